#!/usr/bin/env bash
# clang-tidy over every translation unit of the tree, from a build's compile_commands.json, in
# parallel; the checks and the naming scheme are in .clang-tidy. Warnings are errors there, so
# any finding fails this script. Usage: lint.sh BUILD_DIR [JOBS]
set -euo pipefail
build=${1:?build folder}
jobs=${2:-$(nproc)}
root=$(cd "$(dirname "$0")/.." && pwd)
tidy=$(command -v clang-tidy-14 || command -v clang-tidy)
db="$build/compile_commands.json"
[[ -f $db ]] || { echo "lint: no $db (build first)" >&2; exit 1; }

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
# The tree's sources; generated files (the protobuf code) live in the build folder and are left
# out. The fuzz targets are built only by the fuzz build (clang, libFuzzer): they are checked
# with the include paths of a test that reaches the server, the game and the wire schema.
mkdir "$out/db"
mapfile -t files < <(python3 - "$build" "$root" "$out/db" <<'PY'
import glob, json, os, sys
build, root = os.path.abspath(sys.argv[1]) + "/", sys.argv[2] + "/"
entries = []
# The files that include Asio and Beast are built against their compiled part (kaz_netlib);
# they are checked as if header-only, so that the checks see the library's bodies (what they
# throw), except the one file that compiles that part.
separate = ("-DBOOST_ASIO_SEPARATE_COMPILATION", "-DBOOST_BEAST_SEPARATE_COMPILATION")
for entry in json.load(open(build + "compile_commands.json")):
    path = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
    if path.startswith(root) and not path.startswith(build):
        if not path.endswith("/platform/mp/NetLibrary.cpp"):
            for flag in separate:
                entry["command"] = entry["command"].replace(flag + " ", "")
        entries.append(dict(entry, file=path))
model = next(e for e in entries if e["file"].startswith(root + "tests/")
             and all(f"-I{root}{d}" in e["command"] for d in ("src", "server", "tests"))
             and build + "proto" in e["command"])
for path in sorted(glob.glob(root + "fuzz/*.cpp")):
    command = model["command"].replace(model["file"], path)
    command = command.replace(f"-I{root}tests", f"-I{root}fuzz -I{root}tests")
    entries.append(dict(model, command=command, file=path))
json.dump(entries, open(sys.argv[3] + "/compile_commands.json", "w"))
for entry in entries:
    print(entry["file"])
PY
)
((${#files[@]} > 0)) || { echo "lint: no files found in $db" >&2; exit 1; }
echo "lint: ${#files[@]} files, $jobs at a time"
# clang does not detect Asio's coroutine support with libstdc++ on its own.
printf '%s\n' "${files[@]}" | xargs -P "$jobs" -I{} sh -c '
    log="$1/$(printf %s "$2" | md5sum | cut -c1-16)"
    if ! "$0" -p "$3" --quiet --header-filter="^$4/(src|server|tools|tests|bench|fuzz)/" \
        --extra-arg=-DBOOST_ASIO_HAS_CO_AWAIT --extra-arg=-DBOOST_ASIO_HAS_STD_COROUTINE \
        "$2" >"$log" 2>&1; then
        touch "$log.failed"
    fi' "$tidy" "$out" {} "$out/db" "$root"
status=0
for log in "$out"/*; do
    [[ -d $log ]] && continue
    [[ $log == *.failed ]] && continue
    if [[ -e $log.failed ]]; then
        grep -v '^[0-9]* warnings\? \(and [0-9]* errors\? \)\?generated\.$' "$log" || true
        status=1
    fi
done
if ((status)); then echo "lint: clang-tidy found the above" >&2; else echo "lint: clean"; fi
exit $status
