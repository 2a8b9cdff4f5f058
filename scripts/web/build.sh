#!/usr/bin/env bash
# Builds the browser build of kaz: its libraries first (deps.sh, cached outside the
# checkout), then the game for WebAssembly with emcmake in build-web/, into the folder the
# servers serve it from (build/web-dist, beside the desktop build: kaz-server and the
# game's built-in server find it there). Each served file gets its compressed twins
# (NAME.gz, and NAME.br where brotli is installed), which the server sends to browsers that
# take them.
#
#   build.sh [OUT]    OUT: the served folder (default build/web-dist)
#   JOBS=N            parallel build jobs
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
out="${1:-$root/build/web-dist}"
jobs="${JOBS:-$(nproc)}"
build="${KAZ_WEB_BUILD:-$root/build-web}"

prefix="$(JOBS="$jobs" bash "$here/deps.sh" | tail -n 1)"
[[ -d "$prefix/lib/pkgconfig" ]] || { echo "web: the libraries were not built" >&2; exit 1; }

# A build made on other libraries starts again: CMake keeps what it found of the old ones.
if [[ "$(cat "$build/.libraries" 2>/dev/null)" != "$prefix" ]]; then
    rm -rf "$build"
fi

# Debian's emscripten finds its JavaScript modules only in Debian's own node folder.
export NODE_PATH=/usr/share/nodejs
generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
emcmake cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DKAZ_WERROR=ON \
    -DKAZ_WEB_DEPS="$prefix" -DKAZ_WEB_OUT="$out" >/dev/null
echo "$prefix" >"$build/.libraries"
cmake --build "$build" -j "$jobs" --target kaz-web

# The compressed twins, made again only for a file newer than its twin.
for file in "$out"/*.html "$out"/*.js "$out"/*.wasm "$out"/*.data; do
    [[ -f "$file" ]] || continue
    if [[ ! -f "$file.gz" || "$file" -nt "$file.gz" ]]; then
        gzip -9 -n -k -f "$file"
    fi
    if command -v brotli >/dev/null 2>&1 && [[ ! -f "$file.br" || "$file" -nt "$file.br" ]]; then
        brotli -q 11 -f -k "$file"
    fi
done
echo "web: the browser build is in $out" >&2
