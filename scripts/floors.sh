#!/usr/bin/env bash
# Checks the floors of the house (docs/architecture.md) from the include lines: a file of
# src/ may include its own folder, any folder of a lower floor, and on its own floor only
# the pairs listed below; server/ is included by the app and the tools only, and includes
# nothing of src/ but the platform; nothing of src/ includes tools/. The platform's
# sub-folders stand on floors of their own inside it, above its root. Inside any folder, a
# file never includes a header that includes the file's own header back (a header above
# it). Prints each include that breaks a floor and fails when there is one.
#
#   floors.sh [ROOT]      check the tree at ROOT (default: this checkout)
#   floors.sh --self-test check that a tree with a wrong include fails and a right one passes
set -euo pipefail

# The floor of each folder of src/ (and of server/ and tools/, which stand beside them).
declare -A FLOOR=(
    [platform]=0 [server]=0
    [cards]=1 [data]=1 [session]=1
    [services]=2 [ads]=2
    [table]=3 [frontend]=3
    [app]=4 [tools]=4
)
# Includes between two folders of one floor, "from>to"; any other pair on a floor is wrong.
SAME_FLOOR_PAIRS=" data>cards session>cards table>frontend server>platform "
# Inside the platform: its root (the runtime, the scene graph and the vocabulary the game
# draws and plays with) is the lowest floor; each sub-folder, with its own sub-folders
# (backends), stands above it. Seen from outside, the whole platform is floor 0.
declare -A PLATFORM_FLOOR=(
    [platform]=0
    [platform/config]=1 [platform/store]=1 [platform/audio]=1 [platform/widgets]=1
    [platform/mp]=1 [platform/browser]=1
    [platform/os]=2 [platform/web]=2 [platform/ads]=2
    [platform/render]=3 [platform/social]=3
)
# The platform's back-ends that only the app and the tools reach (the window and its
# renderer, the sound card): the game's folders draw and play through the root's vocabulary
# and the back-ends' interfaces.
BACKENDS="src/platform/render/ src/platform/audio/sdl/"
# Folders that may include server/ (the relay, embedded by the game and used by the tools).
SERVER_USERS=" app tools "
# The browser is a platform: the game's folders above the platform hold no browser-only
# code (its headers, its macros, the tab's no-threads switch); backends live in platform/.
GAME_FOLDERS="cards data session services ads table frontend"
BROWSER_ONLY="__EMSCRIPTEN__|<emscripten|EM_JS|EM_ASM|EMSCRIPTEN_KEEPALIVE|KAZ_NO_THREADS"

# The folder a file belongs to: its first folder under src/ (for the platform, with its
# first sub-folder: platform/render), or server or tools.
folder_of() {
    local rel="$1"
    case "$rel" in
    src/platform/*/*) rel="${rel#src/platform/}"; echo "platform/${rel%%/*}" ;;
    src/*/*) rel="${rel#src/}"; echo "${rel%%/*}" ;;
    server/*) echo server ;;
    tools/*) echo tools ;;
    *) echo "" ;;
    esac
}

# Where an include of `file` lands, as a path under ROOT; empty when it lands outside
# the checked folders (system, generated and library headers).
resolve() {
    local root="$1" file="$2" inc="$3"
    local dir
    dir="$(dirname "$file")"
    local bases=("$dir")
    case "$file" in
    server/*) bases+=(server src) ;;
    *) bases+=(src server) ;;
    esac
    local base
    for base in "${bases[@]}"; do
        if [[ -f "$root/$base/$inc" ]]; then
            local path="$base/$inc"
            # a path of the form a/../b reads as b
            while [[ "$path" =~ ^(.*/)?[^/]+/\.\./(.*)$ ]]; do
                path="${BASH_REMATCH[1]}${BASH_REMATCH[2]}"
            done
            echo "$path"
            return
        fi
    done
    echo ""
}

# Whether a file of folder `from` may include a file of folder `to`.
allowed() {
    local from="$1" to="$2"
    [[ "$from" == "$to" ]] && return 0
    if [[ "$from" == platform* && "$to" == platform* ]]; then
        local pf="${PLATFORM_FLOOR[$from]:-}" pt="${PLATFORM_FLOOR[$to]:-}"
        [[ -z "$pf" || -z "$pt" ]] && return 1  # a sub-folder without a floor yet
        ((pt < pf))
        return
    fi
    from="${from%%/*}"
    to="${to%%/*}"
    if [[ "$to" == server ]]; then
        [[ "$SERVER_USERS" == *" $from "* ]]
        return
    fi
    [[ "$to" == tools ]] && [[ "$from" != tools ]] && return 1
    local f="${FLOOR[$from]:-}" t="${FLOOR[$to]:-}"
    if [[ -z "$f" || -z "$t" ]]; then
        return 1  # a folder the floors do not know yet: give it a floor above first
    fi
    ((t < f)) && return 0
    ((t == f)) && [[ "$SAME_FLOOR_PAIRS" == *" $from>$to "* ]] && return 0
    return 1
}

# Whether a path lies in one of the platform's back-ends.
backend() {
    local dir
    for dir in $BACKENDS; do
        [[ "$1" == "$dir"* ]] && return 0
    done
    return 1
}

# The floor of folder `a` as the check compares it with folder `b`.
floor_name() {
    local a="$1" b="$2"
    if [[ "$a" == platform* && "$b" == platform* ]]; then
        echo "${PLATFORM_FLOOR[$a]:-?} of the platform"
    else
        echo "${FLOOR[${a%%/*}]:-?}"
    fi
}

# The tree's headers each file includes, and every header they reach in turn.
declare -A INCLUDES=() REACHES=()

# Fills REACHES[header] with the headers it reaches through its includes.
reach() {
    local header="$1"
    [[ -n "${REACHES[$header]+set}" ]] && return
    REACHES[$header]=" "  # while it is being walked: a circle ends here
    local all=" " next
    for next in ${INCLUDES[$header]:-}; do
        reach "$next"
        all+="$next ${REACHES[$next]# }"
    done
    REACHES[$header]="$all"
}

# A header without a source of its own that includes `own` is an inner part of that
# file's unit (ServerImpl.h of Server.h), not a header above it.
inner_part_of() {
    local root="$1" header="$2" own="$3"
    [[ ! -f "$root/${header%.*}.cpp" && " ${INCLUDES[$header]:-} " == *" $own "* ]]
}

# Inside any folder: a file that includes a header which includes the file's own header
# back runs up a floor (that header stands above the file's unit).
check_back_arrows() {
    local root="$1" file own target
    BACK=0
    while IFS= read -r file; do
        own="${file%.*}.h"
        [[ -f "$root/$own" ]] || continue
        for target in ${INCLUDES[$file]}; do
            [[ "$target" == "$own" ]] && continue
            reach "$target"
            if [[ "${REACHES[$target]}" == *" $own "* ]] && ! inner_part_of "$root" "$target" "$own"; then
                echo "floors: $file includes $target, which includes $own back: an include up a floor inside $(dirname "$file")"
                BACK=$((BACK + 1))
            fi
        done
    done < <(printf '%s\n' "${!INCLUDES[@]}" | sort)
}

check() {
    local root="$1"
    local bad=0 checked=0
    local file line inc target from to
    INCLUDES=()
    REACHES=()
    while IFS= read -r file; do
        INCLUDES[$file]=""
        from="$(folder_of "$file")"
        [[ -z "$from" ]] && continue
        while IFS= read -r line; do
            inc="${line#*\"}"
            inc="${inc%%\"*}"
            target="$(resolve "$root" "$file" "$inc")"
            [[ -z "$target" ]] && continue
            INCLUDES[$file]+=" $target"
            to="$(folder_of "$target")"
            [[ -z "$to" ]] && continue
            checked=$((checked + 1))
            if [[ " $GAME_FOLDERS " == *" $from "* ]] && backend "$target"; then
                echo "floors: $file includes \"$inc\": $from may not include a back-end of the platform (only the app and the tools do)"
                bad=$((bad + 1))
            elif ! allowed "$from" "$to"; then
                echo "floors: $file includes \"$inc\": $from (floor $(floor_name "$from" "$to")) may not include $to (floor $(floor_name "$to" "$from"))"
                bad=$((bad + 1))
            fi
        done < <(grep -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$root/$file" || true)
    done < <(cd "$root" && find src server tools -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' \) 2>/dev/null | sort)
    check_back_arrows "$root"
    bad=$((bad + BACK))
    local folder found
    for folder in $GAME_FOLDERS; do
        [[ -d "$root/src/$folder" ]] || continue
        while IFS= read -r found; do
            echo "floors: ${found#"$root"/}: browser-only code above the platform (a backend of platform/ is its place)"
            bad=$((bad + 1))
        done < <(grep -rnE "$BROWSER_ONLY" "$root/src/$folder" --include='*.h' --include='*.cpp' || true)
    done
    if ((bad > 0)); then
        echo "floors: $bad include(s) or lines break a floor (docs/architecture.md says who may include whom)"
        return 1
    fi
    echo "floors: $checked includes of the tree's own files checked, none breaks a floor; no browser-only code above the platform"
}

self_test() {
    local tmp
    tmp="$(mktemp -d)"
    trap 'rm -rf "$tmp"' RETURN
    mkdir -p "$tmp/src/platform" "$tmp/src/cards" "$tmp/src/table" "$tmp/src/frontend" \
        "$tmp/src/app" "$tmp/server/net"
    echo '#pragma once' >"$tmp/src/platform/Clock.h"
    echo '#include "platform/Clock.h"' >"$tmp/src/cards/Card.h"
    echo '#include "cards/Card.h"' >"$tmp/src/table/Table.h"
    echo '#include "cards/Card.h"' >"$tmp/src/frontend/Title.cpp"
    echo '#pragma once' >"$tmp/server/net/Server.h"
    printf '#include "table/Table.h"\n#include "net/Server.h"\n' >"$tmp/src/app/main.cpp"
    # inside the platform: the app above the node, a back-end above the root, the server's
    # inner part including its unit's header
    mkdir -p "$tmp/src/platform/config" "$tmp/src/platform/render"
    echo '#pragma once' >"$tmp/src/platform/Node.h"
    echo '#include "platform/Clock.h"' >"$tmp/src/platform/App.h"
    printf '#include "platform/App.h"\n#include "platform/Node.h"\n' >"$tmp/src/platform/App.cpp"
    printf '#include "platform/Node.h"\n#include "platform/App.h"\n' >"$tmp/src/platform/Node.cpp"
    echo '#include "platform/App.h"' >"$tmp/src/platform/config/Settings.h"
    echo '#include "platform/config/Settings.h"' >"$tmp/src/platform/render/Window.h"
    echo '#include "net/Server.h"' >"$tmp/server/net/ServerImpl.h"
    printf '#include "net/Server.h"\n#include "net/ServerImpl.h"\n' >"$tmp/server/net/Server.cpp"
    check "$tmp" >/dev/null || { echo "floors: self-test: a right tree failed"; return 1; }
    local wrong
    for wrong in 'frontend/Title.cpp:table/Table.h' 'platform/Clock.h:cards/Card.h' \
        'cards/Card.h:net/Server.h' 'platform/App.h:platform/Node.h' \
        'platform/Clock.h:platform/config/Settings.h' \
        'platform/config/Settings.h:platform/render/Window.h' \
        'table/Table.h:platform/render/Window.h'; do
        local into="${wrong%%:*}" inc="${wrong#*:}"
        cp "$tmp/src/$into" "$tmp/src/$into.keep"
        echo "#include \"$inc\"" >>"$tmp/src/$into"
        if check "$tmp" >/dev/null; then
            echo "floors: self-test: src/$into including $inc was not caught"
            return 1
        fi
        mv "$tmp/src/$into.keep" "$tmp/src/$into"
    done
    echo '#ifdef __EMSCRIPTEN__' >>"$tmp/src/table/Table.h"
    if check "$tmp" >/dev/null; then
        echo "floors: self-test: browser-only code in src/table was not caught"
        return 1
    fi
    echo "floors: self-test passed"
}

if [[ "${1:-}" == --self-test ]]; then
    self_test
else
    check "${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
fi
