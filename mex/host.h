#pragma once
// The host's MEX interface: the only header outside plugins/ that includes the
// host. Builds take mex.h from the installed host (Octave's include folder) or
// from the project's stand-in host; the gateway sources are the same for both.
#include <mex.h>

// Each plug-in exports only its entry point; everything else is hidden.
extern "C" __attribute__((visibility("default"))) void mexFunction(int nlhs, mxArray* plhs[],
                                                                   int nrhs,
                                                                   const mxArray* prhs[]);
