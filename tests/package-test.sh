#!/usr/bin/env bash
# The Debian package as a user gets it: made with CPack from this build, checked by Debian's
# validators when they are installed, unpacked into a temporary root, and both programs run from
# there with a temporary home against the site simulator, reading the demo list from the
# package's data folder.
#   package-test.sh BUILD_DIR SITEFARM
# Exit 77 (skipped) when the demo's ports are taken.
set -euo pipefail
build=$1
sitefarm=$2
work=$(mktemp -d)
farm=
cleanup() {
    [[ -n $farm ]] && kill "$farm" 2>/dev/null && wait "$farm" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAILED: $*" >&2
    exit 1
}

cpack -G DEB -B "$work/out" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$work"/out/brevlon_*.deb)
echo "package: $(basename "$deb")"
depends=$(dpkg-deb -f "$deb" Depends)
echo "$depends"
# dpkg-shlibdeps finds the libraries the programs link.
for library in libssl3 libcurl4 libpsl5; do
    [[ $depends == *"$library"* ]] || fail "the package does not depend on $library"
done
dpkg-deb -x "$deb" "$work/root"
usr=$work/root/usr
for module in browsers desktop; do
    [[ -f $usr/lib/brevlon/modules/libbrevlon-$module.so ]] || fail "no $module module"
done

# Debian's checks, each when it is installed.
if command -v lintian >/dev/null; then
    lintian --fail-on error "$deb" 2>&1 | grep -v 'running with root privileges' || true
    lintian --fail-on error "$deb" >/dev/null 2>&1 || fail "lintian reports errors"
fi
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$usr"/share/applications/*.desktop || fail "desktop-file-validate"
fi
if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net "$usr"/share/metainfo/*.xml || fail "appstreamcli validate"
fi
for page in "$usr"/share/man/man1/*.1.gz; do
    warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
        man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
    [[ -z $warnings ]] || fail "man $(basename "$page"): $warnings"
done
for program in brevlon brevlon-submit; do
    [[ $("$usr/bin/$program" --version) == "$program "* ]] || fail "$program --version"
    # Linked as they are: the loader names them, as dpkg-shlibdeps read them.
    linked=$(ldd "$usr/bin/$program")
    for library in libssl.so libcurl.so libpsl.so; do
        [[ $linked == *"$library"* ]] || fail "$program does not link $library"
    done
done
# The manual page and the shell completion name exactly the options --help names.
options() { grep -oE -- '--[a-z][a-z-]*' | sort -u; }
helped=$("$usr/bin/brevlon-submit" --help | options)
manned=$(zcat "$usr/share/man/man1/brevlon-submit.1.gz" | sed 's/\\-/-/g' | options)
completed=$(options <"$usr/share/bash-completion/completions/brevlon-submit")
[[ $manned == "$helped" ]] || fail "the manual page's options differ from --help's:
$(diff <(echo "$helped") <(echo "$manned"))"
[[ $completed == "$helped" ]] || fail "the completion's options differ from --help's:
$(diff <(echo "$helped") <(echo "$completed"))"
[[ -f $usr/share/doc/brevlon/README.md ]] || fail "no README in the package's documentation"

# The demo: the simulator plays the shipped list's sites.
"$sitefarm" --port 8420 --tls-port 8421 --write-ca "$work/ca.pem" >"$work/farm.log" 2>&1 &
farm=$!
for _ in $(seq 50); do
    grep -q listening "$work/farm.log" && break
    kill -0 "$farm" 2>/dev/null || { cat "$work/farm.log"; echo "ports 8420/8421 taken"; exit 77; }
    sleep 0.1
done
home=$work/home
mkdir -p "$home/run"
chmod 700 "$home/run"
# In a subshell or in the background: the program takes the subshell's place (and its pid).
run() {
    exec env -i PATH=/usr/bin:/bin HOME="$home" XDG_RUNTIME_DIR="$home/run" \
        QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1 "$@"
}

status=0
# The installed list starts empty: nothing to submit to until the author adds a site.
(run "$usr/bin/brevlon-submit" http://127.0.0.1:8420/pad.xml) >"$work/empty.out" 2>&1 || status=$?
[[ $status == 2 ]] && grep -q "lists no sites (sites=0)" "$work/empty.out" ||
    { cat "$work/empty.out"; fail "the installed list is not the empty one"; }
status=0
(run "$usr/bin/brevlon-submit" --sites "$usr/share/doc/brevlon/examples/sites.ini" \
    --cafile "$work/ca.pem" http://127.0.0.1:8420/pad.xml) >"$work/submit.out" 2>&1 || status=$?
grep -q "Submits Succesfull: 20/28" "$work/submit.out" || { cat "$work/submit.out"; fail "the run"; }
[[ $status == 1 ]] || fail "brevlon-submit exit status $status, not 1 (the demo has failures)"
[[ -f $home/.local/share/brevlon/results/1.html ]] || fail "no results in the home folder"
ls "$home"/.local/share/brevlon/runs/*.csv >/dev/null || fail "no record of the run"

run "$usr/bin/brevlon" >"$work/window.out" 2>&1 &
window=$!
sleep 3
kill -TERM "$window"
status=0
wait "$window" || status=$?
[[ $status == 0 ]] || { cat "$work/window.out"; fail "brevlon exit status $status"; }
[[ -f $home/.config/brevlon/settings.ini ]] || fail "no settings in the home folder"
grep -q "browsers are not available" "$work/window.out" && fail "the browsers' module did not load"
echo "package test passed"
