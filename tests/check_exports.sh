#!/bin/sh
# Every plug-in in the given folder exports exactly one symbol: mexFunction.
set -u
dir=$1
status=0
found=0
for lib in "$dir"/*.mex; do
  found=1
  exported=$(nm -D --defined-only "$lib" | awk '{print $NF}' | sort -u | tr '\n' ' ')
  if [ "$exported" != "mexFunction " ]; then
    echo "$lib exports: $exported"
    status=1
  fi
done
[ $found = 1 ] || { echo "no plug-ins in $dir"; exit 1; }
[ $status = 0 ] && echo "every plug-in exports only mexFunction"
exit $status
