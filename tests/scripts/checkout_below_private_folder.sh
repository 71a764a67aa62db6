#!/usr/bin/env bash
# Runs a command (a test program with its filter) as if the checkout lay below a folder only its owner may
# enter, as in a clone into `mktemp -d` or a private home: in a mount namespace of its own, the checkout's
# parent folder is a fresh folder of mode 0700 holding the checkout, and a build tree beside it, under the
# same names. A test that runs anything as another user passes there only if that user needs nothing from
# the checkout or the build tree. Ends with 77 (skipped) where no such namespace can be made.
# Usage: checkout_below_private_folder.sh SOURCE_DIR BUILD_DIR COMMAND...
set -euo pipefail
source_dir=$(realpath "$1")
build_dir=$(realpath "$2")
shift 2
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
private=$(mktemp -d)
case "$private/" in
"$parent"/*)
    rmdir "$private"
    echo "the temporary folder $private lies below the checkout's parent $parent: set TMPDIR elsewhere"
    exit 77
    ;;
esac
for name in "${names[@]}"; do
    mkdir "$private/$name"
done
# Only empty mount points are left here once the namespace is gone: rmdir, never a recursive removal.
trap 'for name in "${names[@]}"; do rmdir "$private/$name"; done; rmdir "$private"' EXIT
unshare -m --propagation private -- bash -euc '
    private=$1 parent=$2 count=$3
    shift 3
    for ((i = 0; i < count; i++)); do
        mount --bind "$parent/$1" "$private/$1"
        shift
    done
    mount --rbind "$private" "$parent"
    # The proof holds only where another user is really stopped at the parent.
    if setpriv --reuid=65534 --regid=65534 --clear-groups -- test -x "$parent" 2>/dev/null; then
        echo "another user still enters $parent"
        exit 1
    fi
    exec "$@"' checkout "$private" "$parent" "${#names[@]}" "${names[@]}" "$@"
