// Fuzzes the plug-ins' gateways in-process through the stand-in host.
//
//   orvel_fuzz --dir <plug-in folder> [--plugin NAME]... [--calls N] [--seed S]
//              [--from I]
//
// Each call draws a valid argument list for the plug-in, mutates it (or not)
// and runs mexFunction. A call must return or raise an error; after an error
// no argument may have changed, and a call that returns may have changed only
// the arguments its plug-in writes in place, and those only when no output is
// asked for; with outputs asked for, they must equal what the in-place form
// writes. Unmutated arguments, and arguments with non-finite reals or any
// sweep limit, must be accepted. The host itself catches scratch and arrays
// left behind; the sanitizers catch the rest. Call I of seed S is drawn from
// (S, I) alone, so `--from I --calls 1` repeats it (ORVEL_FUZZ_TRACE=1 prints
// each call's arguments first).
#include <dlfcn.h>

#include <csignal>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "host.h"
#include "models.h"

// A sanitizer report aborts, so the SIGABRT handler can say which call it was.
extern "C" const char* __asan_default_options() { return "abort_on_error=1"; }
extern "C" const char* __ubsan_default_options() {
  return "abort_on_error=1:halt_on_error=1:print_stacktrace=1";
}

namespace {

using orvel::fuzz::Arg;
using orvel::fuzz::Plugin;
using orvel::fuzz::Rng;
namespace host = orvel::host;

// Where the running call came from, for a sanitizer report that ends the process.
char current[256];

extern "C" void sayWhere(int) {
  if (current[0] != '\0') {
    const char lead[] = "orvel_fuzz: the fault came from ";
    (void)!write(2, lead, sizeof lead - 1);
    (void)!write(2, current, std::strlen(current));
    (void)!write(2, "\n", 1);
  }
  std::signal(SIGABRT, SIG_DFL);
  std::raise(SIGABRT);
}

mxArray* make(const Arg& a) {
  mxArray* m = host::makeArray(a.cls, a.dims, a.complex, a.sparse);
  const std::size_t n = std::min(a.values.size(), host::storedBytes(m) / mxGetElementSize(m));
  void* data = mxGetData(m);
  for (std::size_t k = 0; k < n; ++k) {
    const double v = a.values[k];
    switch (a.cls) {
      case mxDOUBLE_CLASS: static_cast<double*>(data)[k] = v; break;
      case mxSINGLE_CLASS: static_cast<float*>(data)[k] = static_cast<float>(v); break;
      case mxINT32_CLASS: static_cast<std::int32_t*>(data)[k] = static_cast<std::int32_t>(v); break;
      default:
        static_cast<std::uint8_t*>(data)[k] =
            std::isfinite(v) ? static_cast<std::uint8_t>(static_cast<std::int64_t>(v) & 0xff) : 0;
    }
  }
  return m;
}

struct Snapshot {
  std::vector<mwSize> dims;
  std::vector<unsigned char> bytes;
};

Snapshot snapshot(const mxArray* a) {
  const mwSize* d = mxGetDimensions(a);
  const auto* p = static_cast<const unsigned char*>(mxGetData(a));
  return {std::vector<mwSize>(d, d + mxGetNumberOfDimensions(a)),
          std::vector<unsigned char>(p, p + host::storedBytes(a))};
}

bool same(const Snapshot& s, const mxArray* a) {
  const Snapshot now = snapshot(a);
  return now.dims == s.dims && now.bytes == s.bytes;
}

struct Tally {
  long calls = 0, returned = 0, refused = 0, faults = 0;
  std::map<std::string, long> ids;
};

std::string describe(const std::vector<Arg>& args, int nlhs) {
  // Appended piece by piece: "x" + std::string temporaries trip a false
  // -Wrestrict of GCC 12 at -O3.
  std::string s = "nlhs=";
  s += std::to_string(nlhs);
  s += " args:";
  for (const Arg& a : args) {
    s += ' ';
    s += a.cls == mxDOUBLE_CLASS ? "double" : a.cls == mxINT32_CLASS ? "int32" : "other";
    s += a.complex ? "(complex)" : "";
    s += a.sparse ? "(sparse)" : "";
    s += "[";
    for (std::size_t k = 0; k < a.dims.size(); ++k) {
      if (k) s += 'x';
      s += std::to_string(a.dims[k]);
    }
    s += "]";
    if (a.values.size() <= 8) {
      s += "{";
      for (std::size_t k = 0; k < a.values.size(); ++k) {
        if (k) s += ',';
        s += std::to_string(a.values[k]);
      }
      s += "}";
    }
  }
  return s;
}

// The functional form's outputs must equal what the in-place form writes
// into the caller's arrays for the same arguments.
std::string sameInPlace(const Plugin& p, host::MexFunction f, const std::vector<Arg>& args,
                        int nlhs, const host::Outcome& functional) {
  std::vector<const mxArray*> in;
  for (const Arg& a : args) in.push_back(make(a));
  std::string fault;
  try {
    const host::Outcome out = host::call(f, 0, in);
    if (out.failed) {
      fault = "the in-place form refused what the functional form took: " + out.error.message;
    } else {
      for (std::size_t j = 0; j < p.inPlace.size() && j < static_cast<std::size_t>(nlhs); ++j)
        if (!same(snapshot(functional.outputs[j]), in[static_cast<std::size_t>(p.inPlace[j])]))
          fault = "output " + std::to_string(j + 1) + " differs from what the in-place form writes";
      for (mxArray* o : out.outputs) mxDestroyArray(o);
    }
  } catch (const host::Misuse& m) {
    fault = std::string("host misuse in the in-place form: ") + m.what();
  }
  for (const mxArray* a : in) mxDestroyArray(const_cast<mxArray*>(a));
  return fault;
}

// One call; returns an empty string or what went wrong.
std::string fuzzOnce(const Plugin& p, host::MexFunction f, Rng& rng, Tally& tally) {
  std::vector<Arg> args = p.model(rng);
  bool valid = true;
  if (std::bernoulli_distribution(0.8)(rng)) {
    const int n = std::uniform_int_distribution<int>(1, 3)(rng);
    for (int k = 0; k < n; ++k) orvel::fuzz::mutate(args, rng, valid);
  }
  int nlhs = std::uniform_int_distribution<int>(0, p.nOutputs)(rng);
  if (std::bernoulli_distribution(0.05)(rng)) nlhs = p.nOutputs + 1, valid = false;

  if (std::getenv("ORVEL_FUZZ_TRACE") != nullptr)
    std::fprintf(stderr, "%s\n", describe(args, nlhs).c_str());
  std::vector<const mxArray*> in;
  std::vector<Snapshot> before;
  for (const Arg& a : args) {
    in.push_back(make(a));
    before.push_back(snapshot(in.back()));
  }
  std::string fault;
  host::Outcome out;
  try {
    out = host::call(f, nlhs, in);
  } catch (const host::Misuse& m) {
    fault = std::string("host misuse: ") + m.what();
  } catch (const std::exception& e) {
    fault = std::string("a C++ exception left mexFunction: ") + e.what();
  } catch (...) {
    fault = "an unknown C++ exception left mexFunction";
  }
  ++tally.calls;
  const std::string prefix = std::string("Orvel:") + p.name + ":";
  for (const host::Error& w : out.warnings)
    if (w.id.compare(0, prefix.size(), prefix) != 0 || w.id.size() == prefix.size() ||
        w.message.empty())
      fault = "warning without the plug-in's identifier or a message: [" + w.id + "] " + w.message;
  if (fault.empty() && out.failed) {
    ++tally.refused;
    const std::string& id = out.error.id;
    ++tally.ids[id];
    if (id == prefix + "notInt32" ? out.error.message != p.classMessage
                                  : id.compare(0, prefix.size(), prefix) != 0 &&
                                        id != host::outOfMemoryId)
      fault = "error with a foreign identifier or message: [" + id + "] " + out.error.message;
    else if (id.size() == prefix.size() || out.error.message.empty())
      fault = "error without a mnemonic or message: [" + id + "] " + out.error.message;
    else if (valid && id != host::outOfMemoryId)
      fault = "valid input refused: [" + id + "] " + out.error.message;
    for (std::size_t k = 0; k < in.size(); ++k)
      if (!same(before[k], in[k]))
        fault = "argument " + std::to_string(k + 1) + " changed by a call that failed";
  } else if (fault.empty()) {
    ++tally.returned;
    for (std::size_t k = 0; k < in.size(); ++k) {
      const bool writable =
          nlhs == 0 && std::find(p.inPlace.begin(), p.inPlace.end(), static_cast<int>(k)) !=
                           p.inPlace.end();
      if (!writable && !same(before[k], in[k]))
        fault = "argument " + std::to_string(k + 1) + " changed, which this call may not write";
    }
    if (fault.empty() && nlhs > 0 && !p.inPlace.empty()) fault = sameInPlace(p, f, args, nlhs, out);
  }
  for (mxArray* o : out.outputs) mxDestroyArray(o);
  for (const mxArray* a : in) mxDestroyArray(const_cast<mxArray*>(a));
  if (fault.empty() && (host::liveArrays() != 0 || host::liveBlocks() != 0))
    fault = "memory left alive after the call";
  return fault.empty() ? fault : fault + "\n  " + describe(args, nlhs);
}

int usage() {
  std::fprintf(stderr,
               "usage: orvel_fuzz --dir DIR [--plugin NAME]... [--calls N] [--seed S] [--from I]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir;
  std::vector<std::string> names;
  long calls = 10000, from = 0;
  std::uint64_t seed = 1;
  for (int k = 1; k < argc; ++k) {
    const std::string a = argv[k];
    if (k + 1 >= argc) return usage();
    const char* v = argv[++k];
    if (a == "--dir") dir = v;
    else if (a == "--plugin") names.push_back(v);
    else if (a == "--calls") calls = std::atol(v);
    else if (a == "--seed") seed = std::strtoull(v, nullptr, 10);
    else if (a == "--from") from = std::atol(v);
    else return usage();
  }
  if (dir.empty()) return usage();
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::signal(SIGABRT, sayWhere);
  std::signal(SIGSEGV, sayWhere);
  long faults = 0;
  std::vector<std::string> todo = names;
  if (todo.empty())
    for (const Plugin& p : orvel::fuzz::plugins()) todo.push_back(p.name);
  for (const std::string& name : todo) {
    const Plugin* p = orvel::fuzz::findPlugin(name.c_str());
    if (p == nullptr) {
      std::printf("Orvel_%s: no argument generator in tests/host/models.cpp\n", name.c_str());
      ++faults;
      continue;
    }
    const std::string file = orvel::fuzz::fileName(*p);
    const std::string path = dir + "/" + file + ".mex";
    void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) {
      std::printf("%s: cannot be loaded (%s)\n", file.c_str(), dlerror());
      ++faults;
      continue;
    }
    auto f = reinterpret_cast<host::MexFunction>(dlsym(lib, "mexFunction"));
    if (f == nullptr) {
      std::printf("%s: no mexFunction\n", file.c_str());
      ++faults;
      continue;
    }
    Tally tally;
    for (long i = from; i < from + calls; ++i) {
      std::snprintf(current, sizeof current, "%s call %ld: repeat with --plugin %s --seed %" PRIu64 " --from %ld --calls 1",
                    file.c_str(), i, name.c_str(), seed, i);
      std::seed_seq seq{seed, static_cast<std::uint64_t>(i), std::hash<std::string>{}(name)};
      Rng rng(seq);
      const std::string fault = fuzzOnce(*p, f, rng, tally);
      if (!fault.empty()) {
        ++tally.faults;
        std::printf("FAULT %s\n  %s\n", current, fault.c_str());
        if (tally.faults >= 10) break;
      }
    }
    current[0] = '\0';
    std::printf("%s: %ld calls, %ld returned, %ld refused, %ld faults\n", file.c_str(),
                tally.calls, tally.returned, tally.refused, tally.faults);
    for (const auto& [id, count] : tally.ids) std::printf("    %-58s %ld\n", id.c_str(), count);
    faults += tally.faults;
    dlclose(lib);
  }
  std::fflush(stdout);
  return faults != 0 ? 1 : 0;
}
