#!/bin/sh
# objcopy for CPack's debug symbols packages: its stripping of a program also drops the
# compilers' notes (.comment), as Debian's own strip step does; any other call is
# objcopy's own.
set -e
for arg in "$@"; do
    if [ "$arg" = "--strip-unneeded" ]; then
        exec objcopy --remove-section=.comment "$@"
    fi
done
exec objcopy "$@"
