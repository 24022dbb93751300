#pragma once
// Valid argument lists for every plug-in, drawn at random from each plug-in's
// argument table, and the mutations the fuzzer makes of them.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "mex.h"

namespace orvel::fuzz {

using Rng = std::mt19937_64;

enum class Role {
  data,        // real table: any double value is valid input
  positive,    // reals that must be > 0 (edge weights): others may be refused
  index,       // int32 numbers meant to lie in lo..hi
  scalar,      // int32 scalar read with mxGetScalar
  iterations,  // sweep limit: any value is valid; kept small so calls stay short
  energy,      // reals of the compact energy model: finite, moderate values are valid;
               // others may be refused
  weight,      // edge weights of the compact energy model: as energy, and >= 0
  bounded,     // reals a plug-in may hold to a range (potentials of the move loops, cut
               // weights): any odd real may be refused
};

struct Arg {
  mxClassID cls;
  std::vector<mwSize> dims;
  std::vector<double> values;  // one per element, converted to cls when made
  Role role;
  std::int32_t lo = 0, hi = 0;
  bool complex = false, sparse = false;
};

struct Plugin {
  const char* name;          // after "Orvel_" (the identifiers' middle part)
  int nOutputs;              // most outputs the plug-in gives (functional form included)
  std::vector<int> inPlace;  // 0-based positions written when no output is asked for,
                             // in the order of their functional-form outputs
  const char* classMessage;  // the fixed message of the class check
  std::vector<Arg> (*model)(Rng&);
  const char* file = nullptr;  // the file's name without .mex, when not Orvel_<name>
};

// The plug-in's file name without .mex.
std::string fileName(const Plugin& p);

// Every plug-in with a generator; nullptr when `name` has none.
const Plugin* findPlugin(const char* name);
const std::vector<Plugin>& plugins();

// Mutates args in place; clears `valid` unless every mutation keeps the call
// within what the plug-in must accept (non-finite reals, any sweep limit).
void mutate(std::vector<Arg>& args, Rng& rng, bool& valid);

}  // namespace orvel::fuzz
