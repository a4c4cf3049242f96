#!/usr/bin/env bash
# Builds the Debian package, checks it with lintian, desktop-file-validate and appstreamcli,
# checks that its dependencies can be met, then unpacks it into a throwaway folder and starts
# the program from there once under Xvfb and once on Wayland (weston's headless backend).
# Nothing gets installed on this machine.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$SECONDS

build=build/release
cmake --preset release >/dev/null
cmake --build --preset release -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
rm -f "$build"/oskaren_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
# The version is the build's own (the project's VERSION, as CMake handed it to CPack).
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
[ -n "$version" ] || { echo "no CPACK_PACKAGE_VERSION in $build/CPackConfig.cmake"; exit 1; }
package=$build/oskaren_${version}_$(dpkg --print-architecture).deb
[ -f "$package" ] || { echo "cpack made no $package"; exit 1; }
echo "== built $package"
dpkg-deb --field "$package" Package Version Maintainer Installed-Size Depends Recommends
[ "$(dpkg-deb --field "$package" Version)" = "$version" ] ||
    { echo "the package's Version is not $version"; exit 1; }

work=$(mktemp -d)
weston_pid=
cleanup() {
    if [ -n "$weston_pid" ]; then
        kill "$weston_pid" 2>/dev/null || true
        wait "$weston_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

echo "== lintian"
# Any tag fails, informational and pedantic ones included. A tag that has to stay needs an
# override installed as /usr/share/lintian/overrides/oskaren, with its reason in a comment
# beside it. lintian's own remark on running as root is no tag.
status=0
lintian -I --pedantic --fail-on error,warning,info,pedantic "$package" >"$work/lintian.log" 2>&1 ||
    status=$?
grep -v '^running with root privileges is not recommended!$' "$work/lintian.log" || true
[ "$status" -eq 0 ] || { echo "lintian found tags in $package"; exit 1; }
echo "lintian: no tags"

echo "== dependencies"
# A simulated install: apt fails when the dependencies cannot be met, and installs nothing.
apt-get install --simulate "./$package" >"$work/apt.log" 2>&1 || {
    cat "$work/apt.log"
    exit 1
}
echo "apt-get install --simulate: the dependencies can be met"

root=$work/root
dpkg-deb -x "$package" "$root"
for path in usr/bin/oskaren usr/bin/oskaren-virtual-gateway usr/bin/oskarenctl \
    usr/share/man/man1/oskarenctl.1.gz usr/share/bash-completion/completions/oskarenctl \
    usr/share/doc/oskaren/settings-file.md usr/share/doc/oskaren/settings-file.schema.json \
    usr/share/applications/io.github.oskaren.oskaren.desktop \
    usr/share/metainfo/io.github.oskaren.oskaren.metainfo.xml \
    usr/share/doc/oskaren/copyright usr/share/doc/oskaren/changelog.gz \
    usr/share/man/man1/oskaren.1.gz usr/share/man/man1/oskaren-virtual-gateway.1.gz \
    usr/share/icons/hicolor/scalable/apps/oskaren.svg; do
    [ -e "$root/$path" ] || { echo "missing from the package: /$path"; exit 1; }
done
for size in 16 24 32 48 64 128 256; do
    icon=$root/usr/share/icons/hicolor/${size}x${size}/apps/oskaren.png
    [ "$(identify -format '%wx%h' "$icon" 2>/dev/null)" = "${size}x${size}" ] ||
        { echo "no ${size}x${size} icon in the package"; exit 1; }
done
du -s --block-size=1024 "$root" | awk '{print "unpacked: " $1 " KiB"}'
# Stripped in the package; the debug information of each binary stays beside it, by build id.
for binary in "$root"/usr/bin/*; do
    id=$(readelf --notes "$binary" | sed -n 's/.*Build ID: //p')
    debug=$build/debug-info/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug
    [ -n "$id" ] && [ -s "$debug" ] || { echo "no debug information for $binary"; exit 1; }
done
du -s --block-size=1024 "$build/debug-info" | awk '{print "debug information beside it: " $1 " KiB"}'

echo "== desktop-file-validate"
desktop-file-validate "$root/usr/share/applications/io.github.oskaren.oskaren.desktop"
echo "desktop-file-validate: valid"

echo "== appstreamcli validate"
appstreamcli validate --pedantic --no-net \
    "$root/usr/share/metainfo/io.github.oskaren.oskaren.metainfo.xml"
# The unpacked tree as a software centre sees it: metainfo, desktop entry and icon together.
appstreamcli validate-tree --pedantic --no-net "$root"

echo "== the unpacked programs"
shown_version=$("$root/usr/bin/oskaren-virtual-gateway" --version)
echo "$shown_version"
[ "$shown_version" = "oskaren-virtual-gateway $version" ] ||
    { echo "the unpacked gateway is not version $version"; exit 1; }
# The command-line tool runs without a display.
"$root/usr/bin/oskarenctl" defaults | grep -q '"format": "oskaren-settings"'
echo "the unpacked oskarenctl gave the window's defaults"

# A runtime folder of the test's own, so that neither run meets the user's virtual ports.
runtime=$work/runtime
mkdir -m 700 "$runtime"

# The window must come up under X11; it is then closed again.
XDG_RUNTIME_DIR=$runtime xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
    "$1" & pid=$!
    if ! timeout 60 xdotool search --sync --onlyvisible --name "^Oskaren V1.0$" >/dev/null; then
        kill "$pid"; exit 1
    fi
    kill "$pid"; wait "$pid" 2>/dev/null || true' _ "$root/usr/bin/oskaren"
echo "the unpacked oskaren opened its window on Xvfb"

# And natively on Wayland, in a weston of its own: the client's protocol log shows the window
# named, paired with its desktop entry and given a picture.
XDG_RUNTIME_DIR=$runtime weston --backend=headless-backend.so --socket=oskaren-test \
    --idle-time=0 >"$work/weston.log" 2>&1 &
weston_pid=$!
for _ in $(seq 100); do
    [ -S "$runtime/oskaren-test" ] && break
    sleep 0.1
done
[ -S "$runtime/oskaren-test" ] || { cat "$work/weston.log"; echo "weston did not start"; exit 1; }
XDG_RUNTIME_DIR=$runtime WAYLAND_DISPLAY=oskaren-test QT_QPA_PLATFORM=wayland \
    WAYLAND_DEBUG=client "$root/usr/bin/oskaren" 2>"$work/wayland.log" &
oskaren_pid=$!
shown=0
for _ in $(seq 600); do
    if grep -q 'set_app_id("io.github.oskaren.oskaren")' "$work/wayland.log" &&
        grep -q 'set_title("Oskaren V1.0")' "$work/wayland.log" &&
        sed -n '/set_title("Oskaren V1.0")/,$p' "$work/wayland.log" | grep -q '\.attach(wl_buffer'; then
        shown=1
        break
    fi
    kill -0 "$oskaren_pid" 2>/dev/null || break
    sleep 0.1
done
kill "$oskaren_pid" 2>/dev/null || true
wait "$oskaren_pid" 2>/dev/null || true
if [ "$shown" != 1 ]; then
    tail -n 40 "$work/wayland.log"
    echo "the unpacked oskaren showed no window on Wayland"
    exit 1
fi
echo "the unpacked oskaren opened its window on Wayland as io.github.oskaren.oskaren"

echo "== package test passed in $((SECONDS - started)) s"
