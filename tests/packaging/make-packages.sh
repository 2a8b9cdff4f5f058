#!/usr/bin/env bash
# Makes the Debian packages of a build once for the package checks: cpack into OUT_DIR
# (emptied first), its log beside them.
# Usage: tests/packaging/make-packages.sh BUILD_DIR OUT_DIR
set -euo pipefail
build="$(realpath "$1")"
out="$2"
rm -rf "$out"
mkdir -p "$out"
out="$(realpath "$out")"
(cd "$build" && cpack -G DEB -B "$out" >"$out/cpack.log" 2>&1) ||
    { cat "$out/cpack.log" >&2; echo "packages: cpack failed" >&2; exit 1; }
ls "$out"/*.deb "$out"/*.ddeb 2>/dev/null | sed 's|.*/|packages: made |'
