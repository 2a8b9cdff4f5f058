#!/usr/bin/env bash
# Builds the libraries of the browser build (SDL2, SDL2_ttf, SDL2_image, SDL2_mixer,
# FreeType, pixman, cairo, protobuf-lite) for wasm32 with Debian's emscripten, from
# Debian's own source packages, as static libraries in one prefix outside the checkout:
#
#   ${KAZ_WEB_CACHE:-~/.cache/kaz-web}/deps-<key>/{include,lib,lib/pkgconfig,lib/cmake}
#
# <key> follows the source package versions, the emscripten version and the content of
# deps.sh, packages.txt, ftmodule.h, patches/ and check/, so a change of any of them builds
# a new prefix. Each library has its own stamp: an interrupted run resumes with the library
# it was building, and a run that finds everything built ends in about a second. The last
# step links a small program against every library and runs it in node (check/check.sh).
#
# Prints the prefix as the last line of stdout; everything else goes to stderr, and each
# library's build output to <prefix>/.logs/<name>.log (its tail is shown on failure).
#
#   JOBS=6           parallel build jobs
#   KAZ_WEB_CACHE    the cache folder
#   --check          runs the check program again even when it passed before
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
jobs="${JOBS:-6}"
cache="${KAZ_WEB_CACHE:-$HOME/.cache/kaz-web}"
recheck=0
for arg in "$@"; do
    case "$arg" in
        --check) recheck=1 ;;
        *) echo "deps.sh: unknown argument $arg" >&2; exit 2 ;;
    esac
done

# stdout is kept for the prefix alone.
exec 3>&1 1>&2

say() { echo "web deps: $*" >&2; }
die() { echo "web deps: $*" >&2; exit 1; }

sudo_cmd=()
if [[ "$(id -u)" != 0 ]]; then
    sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive

# --- Build tools -------------------------------------------------------------------------
missing=()
while read -r pkg; do
    [[ -z "$pkg" || "$pkg" == \#* ]] && continue
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$pkg")
    fi
done <"$here/packages.txt"
if ((${#missing[@]} > 0)); then
    say "installing ${missing[*]}"
    "${sudo_cmd[@]}" apt-get update -qq
    "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# --- Debian source packages --------------------------------------------------------------
# A deb-src entry for each deb entry of the system's deb822 list: the same URIs, suites,
# components and key.
system_sources=/etc/apt/sources.list.d/debian.sources
src_sources=/etc/apt/sources.list.d/kaz-web-src.sources
if ! apt-cache showsrc --only-source libsdl2 2>/dev/null | grep -q '^Package:'; then
    if [[ ! -e "$src_sources" ]]; then
        [[ -r "$system_sources" ]] || die "no $system_sources to take the deb-src entry from"
        entry="$(awk '
            BEGIN { RS = ""; FS = "\n" }
            {
                deb = 0; out = ""
                for (i = 1; i <= NF; i++) {
                    line = $i
                    if (line ~ /^#/) continue
                    if (line ~ /^Types:/) { if (line ~ /[: ]deb( |$)/) deb = 1; continue }
                    if (line ~ /^Architectures:/) continue
                    out = out line "\n"
                }
                if (deb) printf "%sTypes: deb-src\n%s", (n++ ? "\n" : ""), out
            }' "$system_sources")"
        [[ -n "$entry" ]] || die "no deb entry in $system_sources"
        say "adding $src_sources"
        printf '# Source packages for the browser build (scripts/web/deps.sh).\n%s\n' "$entry" |
            "${sudo_cmd[@]}" tee "$src_sources" >/dev/null
    fi
    "${sudo_cmd[@]}" apt-get update -qq
fi

# Source package and the version to build. protobuf is the version of the system's protoc,
# since the generated code must match the runtime it is linked with.
protoc_version="$(dpkg-query -W -f='${source:Version}' protobuf-compiler)"
declare -A wanted=(
    [freetype]=""
    [libsdl2]=""
    [libsdl2-ttf]=""
    [libsdl2-image]=""
    [libsdl2-mixer]=""
    [pixman]=""
    [cairo]=""
    [protobuf]="$protoc_version"
)
order=(freetype libsdl2 libsdl2-ttf libsdl2-image libsdl2-mixer pixman cairo protobuf)

# The version apt would fetch, from the name of its .dsc (one apt call: each costs ~0.4 s).
specs=()
for pkg in "${order[@]}"; do
    specs+=("$pkg${wanted[$pkg]:+=${wanted[$pkg]}}")
done
uris="$(apt-get source --print-uris -qq "${specs[@]}" 2>&1)" ||
    die "apt cannot find the source packages ${specs[*]}: $uris"
declare -A version=()
for pkg in "${order[@]}"; do
    dsc="$(grep -o "'[^']*/${pkg}_[^']*\.dsc'" <<<"$uris" | head -n1 | tr -d "'")" || true
    [[ -n "$dsc" ]] || die "apt has no source package $pkg"
    dsc="$(basename "$dsc")"
    dsc="${dsc//%2[bB]/+}"
    dsc="${dsc//%3[aA]/:}"
    ver="${dsc#"${pkg}_"}"
    version[$pkg]="${ver%.dsc}"
done
case "${version[libsdl2]}" in 2.26.*) ;; *) die "libsdl2 ${version[libsdl2]}: expected 2.26" ;; esac
case "${version[cairo]}" in 1.16.*) ;; *) die "cairo ${version[cairo]}: expected 1.16" ;; esac

emscripten_version="$(dpkg-query -W -f='${Version}' emscripten)"
key="$({
    echo "emscripten $emscripten_version"
    for pkg in "${order[@]}"; do echo "$pkg ${version[$pkg]}"; done
    # The files that make the libraries (not build.sh, which builds the game on them).
    cd "$here" && sha256sum deps.sh packages.txt ftmodule.h check/* patches/*
} | sha256sum | cut -c1-16)"
prefix="$cache/deps-$key"
stamps="$prefix/.stamps"
logs="$prefix/.logs"
downloads="$cache/src"
# The same build folder for every key, so that ccache finds what an earlier key compiled
# (sources that use __FILE__ hash their path).
work="$cache/work"

if [[ -e "$stamps/check" && "$recheck" == 0 ]]; then
    echo "$prefix" >&3
    exit 0
fi
# One build at a time in the cache (several checkouts may share it).
mkdir -p "$cache"
exec 9>"$cache/build.lock"
flock 9
if [[ -e "$stamps/check" && "$recheck" == 0 ]]; then
    echo "$prefix" >&3
    exit 0
fi
mkdir -p "$stamps" "$logs" "$downloads"
say "prefix $prefix"

# --- The toolchain -----------------------------------------------------------------------
# Debian's emscripten runs its JavaScript tools with the machine's node, which finds
# Debian's node modules only through NODE_PATH.
export NODE_PATH=/usr/share/nodejs
if command -v ccache >/dev/null && [[ -z "${CCACHE_DISABLE:-}" ]]; then
    export EM_COMPILER_WRAPPER=ccache
    export CCACHE_BASEDIR="$cache"
fi
# Emscripten's ports fetch sources from the internet; everything here comes from the
# prefix instead, and emcmake/emconfigure look for .pc files there.
export EM_PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
export PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig"
opt=-O2
# Each build system passes $opt to the libraries' own objects. Configure checks each link a
# program: without -O2 emcc skips optimizing those, which saves a third of the configure time.
unset CFLAGS CXXFLAGS LDFLAGS

cmake_common=(
    -G Ninja
    -DCMAKE_BUILD_TYPE=Release
    "-DCMAKE_C_FLAGS_RELEASE=$opt -DNDEBUG"
    "-DCMAKE_CXX_FLAGS_RELEASE=$opt -DNDEBUG"
    -DCMAKE_INSTALL_PREFIX="$prefix"
    -DCMAKE_INSTALL_LIBDIR=lib
    -DCMAKE_PREFIX_PATH="$prefix"
    -DCMAKE_FIND_ROOT_PATH="$prefix"
    -DBUILD_SHARED_LIBS=OFF
    -DCMAKE_POSITION_INDEPENDENT_CODE=OFF
)

current_log=""
on_exit() {
    local rc=$?
    if ((rc != 0)) && [[ -n "$current_log" && -e "$current_log" ]]; then
        echo "web deps: failed; the end of $current_log:" >&2
        tail -n 40 "$current_log" >&2
    fi
}
trap on_exit EXIT

# Runs a command with its output in the current library's log.
run() {
    echo "+ $*" >>"$current_log"
    "$@" >>"$current_log" 2>&1
}

# Downloads (once) and unpacks a source package into $work/<pkg>, printing the tree.
unpack() {
    local pkg="$1" ver="${version[$1]}"
    local dl="$downloads/${pkg}_$ver" dsc="${pkg}_${ver#*:}.dsc"
    if [[ ! -e "$dl/.complete" ]]; then
        rm -rf "$dl" && mkdir -p "$dl"
        # apt checks what it fetches against the signed index. Some mirrors lack a 1.0
        # package's .diff.gz: the rest is checked here against the .dsc.
        local sandbox=()
        # apt's download user cannot write into a folder of root's.
        [[ "$(id -u)" == 0 ]] && sandbox=(-o APT::Sandbox::User=root)
        (cd "$dl" && run apt-get source "${sandbox[@]}" --download-only -qq "$pkg=$ver") || true
        [[ -e "$dl/$dsc" ]] || die "could not download $pkg $ver"
        local sum size name missing_diff=0
        while read -r sum size name; do
            if [[ ! -e "$dl/$name" ]]; then
                [[ "$name" == *.diff.gz ]] || die "$pkg $ver: $name did not download"
                missing_diff=1
                continue
            fi
            echo "$sum  $dl/$name" | sha256sum -c --quiet - || die "$pkg $ver: $name does not match its .dsc"
        done < <(awk '/^Checksums-Sha256:/ { on = 1; next } /^[^ ]/ { on = 0 } on && NF == 3' "$dl/$dsc")
        if ((missing_diff)); then
            say "$pkg $ver: the mirror has no Debian diff; building the upstream tarball"
            touch "$dl/.no-diff"
        fi
        touch "$dl/.complete"
    fi
    local tree="$work/$pkg"
    rm -rf "$tree" && mkdir -p "$work"
    if [[ -e "$dl/.no-diff" ]]; then
        mkdir -p "$tree"
        run tar -xf "$dl"/*.orig.tar.* -C "$tree" --strip-components=1
    else
        run dpkg-source --no-check -x "$dl/$dsc" "$tree"
    fi
    echo "$tree"
}

# One library's build: begin <name>; ...; finish <name> (which leaves its stamp).
begin() {
    PKGNAME="$1"
    current_log="$logs/$1.log"
    : >"$current_log"
    say "building $1 ${version[$1]} (log: $current_log)"
    SECONDS=0
}
finish() {
    merge_private_pc
    rm -rf "$work/$1"
    touch "$stamps/$1"
    say "built $1 in ${SECONDS}s"
    current_log=""
}
built() { [[ -e "$stamps/$1" ]]; }

# The .pc file of an SDL2 satellite library, which its CMake build writes only for a shared
# library: <source tree> <name> <Requires of the static library>. It names the archive by
# its path: emcc takes -lSDL2_mixer for a request of its own SDL2_mixer port, which it would
# download.
write_sdl_pc() {
    local src="$1" name="$2" requires="$3"
    local sdl ver
    sdl="$(sed -n 's/^set(SDL_REQUIRED_VERSION \(.*\))$/\1/p' "$src/CMakeLists.txt")"
    ver="${version[${PKGNAME}]%%+*}"
    sed -e "s|@prefix@|$prefix|" -e 's|@exec_prefix@|${prefix}|' -e 's|@libdir@|${exec_prefix}/lib|' \
        -e 's|@includedir@|${prefix}/include|' -e "s|@VERSION@|${ver%%-*}|" \
        -e "s|@SDL_VERSION@|$sdl|" -e "s|@PACKAGE@|$name|" \
        -e "s|^Requires:.*|&${requires:+, $requires}|" \
        -e "s|^Libs: -L\${libdir} -l$name\$|Libs: \${libdir}/lib$name.a|" \
        -e '/^Requires.private:/d' -e '/^Libs.private:/d' \
        "$src/$name.pc.in" >"$prefix/lib/pkgconfig/$name.pc"
}

# Every library here is static: what a .pc file lists as private is needed by every user,
# so it moves to Requires and Libs, and plain `pkg-config --libs` (and CMake's
# pkg_check_modules) link everything.
merge_private_pc() {
    local pc
    for pc in "$prefix"/lib/pkgconfig/*.pc; do
        awk '
            /^Requires\.private:/ {
                sub(/^Requires\.private:[ \t]*/, "")
                if ($0 != "") rp = rp (rp == "" ? "" : ", ") $0
                next
            }
            /^Libs\.private:/ { sub(/^Libs\.private:[ \t]*/, ""); if ($0 != "") lp = lp " " $0; next }
            { lines[n++] = $0 }
            END {
                for (i = 0; i < n; i++) {
                    line = lines[i]
                    if (line ~ /^Requires:/ && rp != "") {
                        line = (line ~ /^Requires:[ \t]*$/) ? "Requires: " rp : line ", " rp
                        rp = ""
                    }
                    if (line ~ /^Libs:/ && lp != "") { line = line lp; lp = "" }
                    print line
                }
                if (rp != "") print "Requires: " rp
                if (lp != "") print "Libs:" lp
            }' "$pc" >"$pc.tmp"
        mv "$pc.tmp" "$pc"
    done
}

cmake_build() {
    local src="$1" build="$2"
    shift 2
    run emcmake cmake -S "$src" -B "$build" "${cmake_common[@]}" "$@"
    run cmake --build "$build" -j "$jobs"
    run cmake --install "$build"
}

# --- FreeType: TrueType/CFF, no zlib, bzip2, png, harfbuzz or brotli ----------------------
if ! built freetype; then
    begin freetype
    src="$(unpack freetype)"
    cp "$here/ftmodule.h" "$src/include/freetype/config/ftmodule.h"
    cmake_build "$src" "$src/build" \
        -DFT_DISABLE_ZLIB=TRUE -DFT_DISABLE_BZIP2=TRUE -DFT_DISABLE_PNG=TRUE \
        -DFT_DISABLE_HARFBUZZ=TRUE -DFT_DISABLE_BROTLI=TRUE
    finish freetype
fi

# --- SDL2: Emscripten video, audio and events; no threads ---------------------------------
if ! built libsdl2; then
    begin libsdl2
    src="$(unpack libsdl2)"
    cmake_build "$src" "$src/build" \
        -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL2_DISABLE_SDL2MAIN=ON \
        -DSDL_THREADS=OFF -DSDL_PTHREADS=OFF -DSDL_ATOMIC=OFF -DSDL_CCACHE=OFF \
        -DSDL_DISKAUDIO=OFF -DSDL_OFFSCREEN=OFF
    finish libsdl2
fi

# --- SDL2_ttf: FreeType, no harfbuzz ------------------------------------------------------
if ! built libsdl2-ttf; then
    begin libsdl2-ttf
    src="$(unpack libsdl2-ttf)"
    cmake_build "$src" "$src/build" \
        -DSDL2TTF_SAMPLES=OFF -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF
    write_sdl_pc "$src" SDL2_ttf freetype2
    finish libsdl2-ttf
fi

# --- SDL2_image: PNG and JPEG through its own stb_image -----------------------------------
if ! built libsdl2-image; then
    begin libsdl2-image
    src="$(unpack libsdl2-image)"
    off=()
    for fmt in AVIF BMP GIF JXL LBM PCX PNM QOI SVG TGA TIF WEBP XCF XPM XV; do
        off+=("-DSDL2IMAGE_$fmt=OFF")
    done
    cmake_build "$src" "$src/build" \
        -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_TESTS=OFF -DSDL2IMAGE_VENDORED=OFF \
        -DSDL2IMAGE_DEPS_SHARED=OFF -DSDL2IMAGE_BACKEND_STB=ON \
        -DSDL2IMAGE_PNG=ON -DSDL2IMAGE_JPG=ON "${off[@]}"
    write_sdl_pc "$src" SDL2_image ""
    # Its CMake package looks for libjpeg and libpng even when stb_image reads both.
    config="$prefix/lib/cmake/SDL2_image/SDL2_imageConfig.cmake"
    sed -i -E 's/^if\(SDL2IMAGE_(JPG|PNG) AND NOT SDL2IMAGE_VENDORED/if(SDL2IMAGE_\1 AND NOT SDL2IMAGE_BACKEND_STB AND NOT SDL2IMAGE_VENDORED/' \
        "$config"
    [[ "$(grep -c 'AND NOT SDL2IMAGE_BACKEND_STB AND' "$config")" == 2 ]] ||
        die "SDL2_image: its CMake package no longer reads as this script expects"
    finish libsdl2-image
fi

# --- SDL2_mixer: its own WAV reader only --------------------------------------------------
if ! built libsdl2-mixer; then
    begin libsdl2-mixer
    src="$(unpack libsdl2-mixer)"
    cmake_build "$src" "$src/build" \
        -DSDL2MIXER_SAMPLES=OFF -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_DEPS_SHARED=OFF \
        -DSDL2MIXER_CMD=OFF -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MP3=OFF \
        -DSDL2MIXER_MIDI=OFF -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_VORBIS= -DSDL2MIXER_WAVE=ON
    write_sdl_pc "$src" SDL2_mixer ""
    finish libsdl2-mixer
fi

# --- meson cross file ---------------------------------------------------------------------
cross="$work/emscripten.cross"
mkdir -p "$work"
cat >"$cross" <<EOF
[binaries]
c = 'emcc'
cpp = 'em++'
ar = 'emar'
ranlib = 'emranlib'
strip = 'llvm-strip-14'
pkg-config = 'pkg-config'

[built-in options]
c_args = ['$opt']
cpp_args = ['$opt']

[properties]
needs_exe_wrapper = true

[host_machine]
system = 'emscripten'
cpu_family = 'wasm32'
cpu = 'wasm32'
endian = 'little'
EOF

# --- pixman: plain C, no SIMD, no threads -------------------------------------------------
if ! built pixman; then
    begin pixman
    src="$(unpack pixman)"
    # meson's thread dependency means -pthread under emscripten (shared memory); pixman
    # needs none: its per-thread cache is a __thread variable, a plain global here.
    sed -i "s/^dep_threads = dependency('threads')$/dep_threads = dependency('', required : false)/" \
        "$src/meson.build"
    grep -q "^dep_threads = dependency('', required : false)$" "$src/meson.build" ||
        die "pixman: its thread dependency is no longer where this script expects it"
    run meson setup "$src/build" "$src" --cross-file "$cross" --prefix "$prefix" --libdir lib \
        -Doptimization=2 -Ddebug=false -Db_ndebug=true -Ddefault_library=static \
        -Dloongson-mmi=disabled -Dmmx=disabled -Dsse2=disabled -Dssse3=disabled \
        -Dvmx=disabled -Darm-simd=disabled -Dneon=disabled -Da64-neon=disabled \
        -Diwmmxt=disabled -Dmips-dspr2=disabled -Dgnu-inline-asm=disabled \
        -Dopenmp=disabled -Dtimers=false -Dgtk=disabled -Dlibpng=disabled \
        -Dtests=disabled
    run ninja -C "$src/build" -j "$jobs"
    run meson install -C "$src/build" --no-rebuild
    finish pixman
fi

# --- cairo: image surfaces and FreeType fonts only ----------------------------------------
if ! built cairo; then
    begin cairo
    src="$(unpack cairo)"
    # cairo 1.16 passes two-argument line_to functions where a spline wants its three-
    # argument point callback: harmless in C on a desktop, a trap in WebAssembly's typed
    # indirect calls. Each such place gets a callback of the right shape.
    (cd "$src" && run patch -p1 <"$here/patches/cairo-1.16-spline-points.patch")
    # Debian's patches touch configure.ac and Makefile.am: regenerate as Debian's build does.
    # gtk-doc is not wanted; cairo carries its own gtk-doc.m4.
    (cd "$src" && GTKDOCIZE=true run autoreconf -fi)
    mkdir -p "$src/build"
    # Without threads cairo must be told that it has no mutexes. configure cannot tell the
    # float word order of a wasm object; wasm32 is little-endian throughout.
    (cd "$src/build" && CFLAGS="-DCAIRO_NO_MUTEX=1" run emconfigure ../configure \
        --host=wasm32-unknown-emscripten ax_cv_c_float_words_bigendian=no \
        --prefix="$prefix" --libdir="$prefix/lib" --enable-static --disable-shared \
        --disable-dependency-tracking --disable-silent-rules --disable-maintainer-mode \
        --disable-gtk-doc --disable-valgrind --disable-pthread \
        --enable-ft --disable-fc --disable-png --disable-xlib --disable-xlib-xrender \
        --disable-xcb --disable-xlib-xcb --disable-xcb-shm --disable-qt --disable-quartz \
        --disable-quartz-font --disable-quartz-image --disable-win32 --disable-win32-font \
        --disable-os2 --disable-beos --disable-drm --disable-gallium --disable-gl \
        --disable-glesv2 --disable-glesv3 --disable-cogl --disable-directfb --disable-vg \
        --disable-egl --disable-glx --disable-wgl --disable-script --disable-ps \
        --disable-pdf --disable-svg --disable-tee --disable-xml --disable-gobject \
        --disable-trace --disable-interpreter --disable-symbol-lookup --disable-full-testing \
        --disable-test-surfaces)
    # Only src/: the tests, utilities and docs are not for the browser.
    run emmake make -C "$src/build/src" -j "$jobs" CFLAGS="$opt -DCAIRO_NO_MUTEX=1" install
    rm -f "$prefix/lib/libcairo.la"
    finish cairo
fi

# --- protobuf: libprotobuf-lite only -------------------------------------------------------
if ! built protobuf; then
    begin protobuf
    src="$(unpack protobuf)"
    run emcmake cmake -S "$src" -B "$src/build" "${cmake_common[@]}" \
        -Dprotobuf_BUILD_TESTS=OFF -Dprotobuf_BUILD_CONFORMANCE=OFF \
        -Dprotobuf_BUILD_EXAMPLES=OFF -Dprotobuf_BUILD_PROTOC_BINARIES=OFF \
        -Dprotobuf_BUILD_LIBPROTOC=OFF -Dprotobuf_BUILD_SHARED_LIBS=OFF \
        -Dprotobuf_WITH_ZLIB=OFF
    run cmake --build "$src/build" -j "$jobs" --target libprotobuf-lite
    for component in libprotobuf-lite protobuf-headers Unspecified; do
        run cmake --install "$src/build" --component "$component"
    done
    # Only the lite runtime is built: no .pc file for the full one.
    rm -f "$prefix/lib/pkgconfig/protobuf.pc"
    finish protobuf
fi

# --- Check: every library linked and run once ----------------------------------------------
current_log="$logs/check.log"
: >"$current_log"
say "checking the prefix (log: $current_log)"
"$here/check/check.sh" "$prefix" >>"$current_log" 2>&1
grep -E '^(check:|ok:|FAILED:|SDL )' "$current_log" >&2 || true
touch "$stamps/check"
current_log=""
rm -rf "$work"

echo "$prefix" >&3
