#!/usr/bin/env bash
# Runs commands (test programs with their filters) as if the checkout lay below a folder of the given mode: in
# a mount namespace of its own, the checkout's parent folder is a fresh folder of root's holding the checkout,
# and a build tree beside it, under the same names.
# - 0700, only its owner may enter (a clone into `mktemp -d`, a private home): a test that runs anything as
#   another user passes there only if that user needs nothing from the checkout or the build tree.
# - 1777, everyone may write, sticky (a clone into /tmp): a test passes there only if it does not depend on
#   the programs lying where nobody else may change them (what they rightly say about that is no failure).
# Each command runs, even after one failed; the status is the first failure's. Ends with 77 (skipped) where
# no such namespace can be made.
# Usage: checkout_below_folder.sh MODE SOURCE_DIR BUILD_DIR COMMAND... [-- COMMAND...]...
set -euo pipefail
mode=$1
source_dir=$(realpath "$2")
build_dir=$(realpath "$3")
shift 3
case "$mode" in
0700 | 1777) ;;
*)
    echo "mode $mode: 0700 or 1777"
    exit 2
    ;;
esac
if [ "$(id -u)" -ne 0 ]; then
    echo "needs root to run the test's other users and to make a mount namespace"
    exit 77
fi
if ! unshare -m true 2>/dev/null; then
    echo "no mount namespace can be made here"
    exit 77
fi
parent=$(dirname "$source_dir")
names=("$(basename "$source_dir")")
case "$build_dir/" in
"$source_dir"/*) ;;
*)
    if [ "$(dirname "$build_dir")" != "$parent" ]; then
        echo "the build tree $build_dir lies neither in nor beside the checkout $source_dir"
        exit 77
    fi
    names+=("$(basename "$build_dir")")
    ;;
esac
folder=$(mktemp -d)
case "$folder/" in
"$parent"/*)
    rmdir "$folder"
    echo "the temporary folder $folder lies below the checkout's parent $parent: set TMPDIR elsewhere"
    exit 77
    ;;
esac
chmod "$mode" "$folder"
for name in "${names[@]}"; do
    mkdir "$folder/$name"
done
# Only empty mount points are left here once the namespace is gone: rmdir, never a recursive removal.
trap 'for name in "${names[@]}"; do rmdir "$folder/$name"; done; rmdir "$folder"' EXIT
unshare -m --propagation private -- bash -euc '
    folder=$1 parent=$2 mode=$3 count=$4
    shift 4
    for ((i = 0; i < count; i++)); do
        mount --bind "$parent/$1" "$folder/$1"
        shift
    done
    mount --rbind "$folder" "$parent"
    # The proof holds only where the parent is what it stands for to another user.
    if [ "$mode" = 0700 ] && setpriv --reuid=65534 --regid=65534 --clear-groups -- test -x "$parent" 2>/dev/null; then
        echo "another user still enters $parent"
        exit 1
    fi
    if [ "$mode" = 1777 ] && ! setpriv --reuid=65534 --regid=65534 --clear-groups -- test -w "$parent" 2>/dev/null; then
        echo "another user may not write $parent"
        exit 1
    fi
    status=0
    while [ $# -gt 0 ]; do
        command=()
        while [ $# -gt 0 ] && [ "$1" != -- ]; do
            command+=("$1")
            shift
        done
        [ $# -gt 0 ] && shift
        echo "== ${command[*]}"
        "${command[@]}" || { ran=$?; [ "$status" -ne 0 ] || status=$ran; }
    done
    exit "$status"' checkout "$folder" "$parent" "$mode" "${#names[@]}" "${names[@]}" "$@"
