#!/usr/bin/env bash
# Builds check.cpp against a prefix of scripts/web/deps.sh twice, with em++ and the flags of
# pkg-config and with emcmake through the prefix's CMake packages, runs both in node and
# prints the size of each library and of the program's .wasm. Usage: check.sh PREFIX
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
prefix="${1:?usage: check.sh PREFIX}"
out="$prefix/.check"
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf

export NODE_PATH=/usr/share/nodejs
export PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig"
modules=(sdl2 SDL2_ttf SDL2_image SDL2_mixer cairo cairo-ft freetype2 protobuf-lite)

rm -rf "$out" && mkdir -p "$out"
protoc --cpp_out="$out" -I "$here" "$here/check.proto"
# The prefix's headers are system headers to the game: protobuf's warn under -Wextra.
read -ra cflags <<<"$(pkg-config --cflags "${modules[@]}" | sed -E 's/(^| )-I/\1-isystem /g')"
read -ra libs <<<"$(pkg-config --static --libs "${modules[@]}")"
echo "check: cflags ${cflags[*]}"
echo "check: libs ${libs[*]}"
em++ -std=c++20 -O2 -Wall -Wextra -Wpedantic -Werror -I "$out" "${cflags[@]}" -c "$here/check.cpp" -o "$out/check.o"
em++ -std=c++20 -O2 -c "$out/check.pb.cc" -I "$out" "${cflags[@]}" -o "$out/check.pb.o"
em++ -O2 "$out/check.o" "$out/check.pb.o" "${libs[@]}" \
    -sALLOW_MEMORY_GROWTH=1 --embed-file "$font@/fonts/DejaVuSans.ttf" -o "$out/check.js"
# node 18 and later have fetch(), which this emscripten's loader then takes for a page's and
# uses on a file path: load the .wasm through the file system instead.
node --no-experimental-fetch "$out/check.js"

# The same program through CMake's packages, as the game's web build finds them.
echo "check: CMake build"
emcmake cmake -S "$here" -B "$out/cmake" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix"
cmake --build "$out/cmake"
node --no-experimental-fetch "$out/cmake/check.js"

for lib in "$prefix"/lib/*.a; do
    printf 'check: %-28s %9d bytes\n' "$(basename "$lib")" "$(stat -c %s "$lib")"
done
# The embedded font is part of the .wasm (its data), so it is given apart.
printf 'check: %-28s %9d bytes (gzip -9: %d), of which the embedded font %d\n' check.wasm \
    "$(stat -c %s "$out/check.wasm")" "$(gzip -9c "$out/check.wasm" | wc -c)" "$(stat -c %s "$font")"
