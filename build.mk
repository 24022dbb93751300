# How every Orvel kernel and plug-in is compiled and what each links, written
# once: CMakeLists.txt, pkg/Makefile (the Octave package) and orvel_build.m
# (MATLAB) all read this file, so the three routes build the same code.
# Make syntax, one "NAME := value" a line; nothing else is read.

# Results are specified to the operation: no fused multiply-adds, never
# fast-math, whatever the host's own flags say.
ORVEL_EXACT_FLAGS := -ffp-contract=off
# Optimisation (the CMake Release build; the Debug and sanitizer builds keep
# their own).
ORVEL_OPT_FLAGS := -O3 -DNDEBUG
# With the version script mex/exports.map, mexFunction is each plug-in's only
# export.
ORVEL_VISIBILITY_FLAGS := -fvisibility=hidden -fvisibility-inlines-hidden
ORVEL_STD_FLAGS := -std=c++20

# The plug-ins that link the min-cut library (Debian: libmaxflow-dev) and the
# min-cut kernels over it (kernels/mincut); every other plug-in links nothing
# beyond the host. The plug-ins are the sources in plugins/.
ORVEL_MINCUT_PLUGINS := Orvel_Move_Cut Orvel_Move_AlphaExpansion Orvel_Move_ExpandShrinkLoop orvel_maxflow
