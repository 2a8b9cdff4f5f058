#!/usr/bin/env bash
# clang-format with the tree's .clang-format over the tree's own C++ sources (the files git
# tracks under src/, server/, tools/, tests/, bench/ and fuzz/; generated files live in the
# build folders and are not among them).
#
#   format.sh --check   list the files whose formatting differs; fails when there is one
#   format.sh --fix     format those files in place
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
format=$(command -v clang-format-14 || command -v clang-format || true)
[[ -n $format ]] || { echo "format: no clang-format (apt-get install clang-format)" >&2; exit 1; }

mapfile -t files < <(git ls-files -- 'src/*' 'server/*' 'tools/*' 'tests/*' 'bench/*' 'fuzz/*' |
    grep -E '\.(h|hpp|cpp|cc)$')

# The files clang-format would change, in the order of the list (a few at a time).
differing() {
    local file
    for file in "${files[@]}"; do
        [[ -f $file ]] && printf '%s\0' "$file"  # not one deleted but not yet committed
    done | FORMAT="$format" xargs -0 -r -n 8 -P 4 sh -c \
        'for f; do "$FORMAT" --style=file --dry-run -Werror "$f" >/dev/null 2>&1 || echo "$f"; done' sh |
        sort
}

case "${1:-}" in
--check)
    mapfile -t bad < <(differing)
    if ((${#bad[@]} > 0)); then
        printf 'format: %s\n' "${bad[@]}"
        echo "format: ${#bad[@]} of ${#files[@]} files differ from .clang-format (scripts/format.sh --fix formats them)"
        exit 1
    fi
    echo "format: ${#files[@]} files, all formatted as .clang-format says"
    ;;
--fix)
    mapfile -t bad < <(differing)
    for file in "${bad[@]}"; do
        "$format" --style=file -i "$file"
        echo "format: formatted $file"
    done
    echo "format: ${#bad[@]} of ${#files[@]} files formatted"
    ;;
*)
    echo "usage: format.sh --check | --fix" >&2
    exit 2
    ;;
esac
