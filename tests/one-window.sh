#!/usr/bin/env bash
# The main window keeps one native window from its launch to 10 s after it first shows, while
# the embedded browsers load beside it: the X ids of the windows named "Brevlon 1.1", seen from
# outside under a virtual X server.   one-window.sh BIN_DIR
set -euo pipefail

if [ "${1:-}" = "--inside" ]; then
    dir=$2
    "$dir/brevlon" >"$dir/out.log" 2>&1 &
    app=$!
    trap 'kill "$app" 2>/dev/null || true; wait "$app" 2>/dev/null || true' EXIT
    declare -A seen=()
    first=""
    for _ in $(seq 300); do
        ids=$(xwininfo -root -tree 2>/dev/null | awk '/"Brevlon 1.1"/ { print $1 }')
        for id in $ids; do
            seen[$id]=1
        done
        if [ -z "$first" ] && [ -n "$ids" ]; then
            first=$SECONDS
        fi
        if [ -n "$first" ] && [ $((SECONDS - first)) -ge 10 ]; then
            break
        fi
        sleep 0.1
    done
    if [ -z "$first" ]; then
        echo "the main window never appeared"
        cat "$dir/out.log"
        exit 1
    fi
    if [ ${#seen[@]} -ne 1 ]; then
        echo "the main window was made anew: X windows ${!seen[*]}"
        exit 1
    fi
    # A start is quiet on the terminal, with a graphics device or without one.
    if grep -E "AA_ShareOpenGLContexts|initialized from a plugin" "$dir/out.log"; then
        echo "the start printed the lines above"
        exit 1
    fi
    echo "one native window for 10 s: ${!seen[*]}"
    exit 0
fi

bin=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp "$bin/brevlon" "$bin/libbrevlon-browsers.so" "$bin/libbrevlon-desktop.so" "$bin/sites.ini" \
    "$bin/loading.html" "$bin/about.html" "$bin/end.wav" "$dir/"
if [ "$(id -u)" -eq 0 ]; then
    export QTWEBENGINE_DISABLE_SANDBOX=1
fi
xvfb-run -a -s "-screen 0 1280x800x24" "$0" --inside "$dir"
