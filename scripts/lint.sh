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

# The tree's sources; generated files (the protobuf code) live in the build folder and are left out.
mapfile -t files < <(python3 - "$build" "$root" <<'PY'
import json, os, sys
build, root = os.path.abspath(sys.argv[1]) + "/", sys.argv[2] + "/"
for entry in json.load(open(build + "compile_commands.json")):
    path = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
    if path.startswith(root) and not path.startswith(build):
        print(path)
PY
)
echo "lint: ${#files[@]} files, $jobs at a time"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
# clang does not detect Asio's coroutine support with libstdc++ on its own.
printf '%s\n' "${files[@]}" | xargs -P "$jobs" -I{} sh -c '
    log="$1/$(printf %s "$2" | md5sum | cut -c1-16)"
    if ! "$0" -p "$3" --quiet --header-filter="^$4/(src|server|tools|tests|bench|fuzz)/" \
        --extra-arg=-DBOOST_ASIO_HAS_CO_AWAIT --extra-arg=-DBOOST_ASIO_HAS_STD_COROUTINE \
        "$2" >"$log" 2>&1; then
        touch "$log.failed"
    fi' "$tidy" "$out" {} "$build" "$root"
status=0
for log in "$out"/*; do
    [[ $log == *.failed ]] && continue
    if [[ -e $log.failed ]]; then
        grep -v '^[0-9]* warnings\? \(and [0-9]* errors\? \)\?generated\.$' "$log" || true
        status=1
    fi
done
if ((status)); then echo "lint: clang-tidy found the above" >&2; else echo "lint: clean"; fi
exit $status
