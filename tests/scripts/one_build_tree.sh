#!/usr/bin/env bash
# The README's two commands, scripts/demo and scripts/test, build one tree with the same settings, so the
# second compiles nothing again. Each runs here beside stand-ins for setup and build that note what the
# build was asked for.
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/scripts"
cp "$source_dir/scripts/demo" "$source_dir/scripts/test" "$work/scripts/"
printf '#!/bin/sh\nexit 0\n' >"$work/scripts/setup"
printf '#!/bin/sh\necho "${BUILD_DIR:-build} $*" >> "$(dirname "$0")/../built"\nexit 3\n' >"$work/scripts/build"
chmod +x "$work/scripts/"*
for script in demo test; do
    (cd "$work" && "$work/scripts/$script" >/dev/null 2>&1) || true
done
if [ "$(wc -l <"$work/built")" -ne 2 ]; then
    echo "expected one build from each script, got:"
    cat "$work/built"
    exit 1
fi
if [ "$(sed -n 1p "$work/built")" != "$(sed -n 2p "$work/built")" ]; then
    echo "scripts/demo and scripts/test build with different settings (every file would compile twice):"
    cat "$work/built"
    exit 1
fi
