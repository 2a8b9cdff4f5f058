#!/usr/bin/env bash
# Lintian over the Debian packages of a build (made by make-packages.sh in PACKAGES_DIR):
# no error and no warning on any of them. The informational tags that remain are printed.
# Usage: tests/packaging/lintian.sh PACKAGES_DIR
set -euo pipefail
packages="$(realpath "$1")"
command -v lintian >/dev/null || { echo "lintian: not installed (scripts/setup.sh installs it)" >&2; exit 1; }
debs=("$packages"/kaz_*.deb "$packages"/kaz-server_*.deb "$packages"/kaz-server-tools_*.deb)
# Lintian's own exit status counts only errors: the tags are read instead.
report="$(lintian --info --display-info --no-tag-display-limit "${debs[@]}" 2>&1)" || true
echo "$report"
if grep -E '^[EW]: ' <<<"$report" >/dev/null; then
    echo "lintian: errors or warnings on the packages" >&2
    exit 1
fi
echo "lintian: no error or warning on $(basename -a "${debs[@]}" | tr '\n' ' ')"
