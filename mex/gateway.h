#pragma once
// The gateway pattern, written once for every plug-in: the one header a
// plug-in includes. A gateway runs:
//   begin (argument and output counts) -> requireInt32 (the class check with
//   the plug-in's fixed message) -> sizes and the checks below -> outputs ->
//   scratch -> kernel -> finish.
// Every check runs before any output or scratch exists and before any argument
// is written, so a refused call leaves nothing behind. Errors added by Orvel
// carry the identifier Orvel:<plug-in>:<mnemonic> and say which argument,
// which entry and which range. Nothing here throws: the host's error call ends
// the call, and no C++ exception may leave mexFunction.
//
// Argument positions are 0-based in code and reported 1-based. The layers:
//   mex/call.h            counts, errors and warnings, outputs, scratch, finish
//   mex/argumentChecks.h  the class check and checks of single arguments
//   mex/modelChecks.h     checks of a model's arrays as a whole
//   mex/conditionalChecks.h  the conditional model's, returning its view
#include "mex/argumentChecks.h"
#include "mex/call.h"
#include "mex/conditionalChecks.h"
#include "mex/modelChecks.h"
