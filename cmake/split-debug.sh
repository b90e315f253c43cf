#!/bin/sh
# Linker launcher for the shipped files: runs the link command it is given,
# then moves the debug information of the file it wrote (-o) into
# DEBUG_DIR/<file>.debug, strips the file and leaves a .gnu_debuglink naming
# the debug file in it (gdb finds it beside the file or in its debug-file-directory).
#   split-debug.sh OBJCOPY DEBUG_DIR LINK-COMMAND...
set -eu
objcopy=$1
debug_dir=$2
shift 2
"$@"
out=
prev=
for arg in "$@"; do
    [ "$prev" = "-o" ] && out=$arg
    prev=$arg
done
if [ -z "$out" ]; then
    echo "split-debug.sh: the link command names no output (-o)" >&2
    exit 1
fi
mkdir -p "$debug_dir"
debug="$debug_dir/$(basename "$out").debug"
"$objcopy" --only-keep-debug "$out" "$debug"
"$objcopy" --strip-all "$out"
"$objcopy" --add-gnu-debuglink="$debug" "$out"
