#!/usr/bin/env bash
# Builds the two Debian packages, oskarenctl (the tools, without Qt) and oskaren (the window),
# checks each with lintian, desktop-file-validate and appstreamcli, checks that their
# dependencies can be met and that the tools' closure holds no Qt and no font, then unpacks them
# into a throwaway folder, runs oskarenctl from there and starts the window once under Xvfb and
# once on Wayland (weston's headless backend). Nothing gets installed on this machine.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$SECONDS

build=build/release
cmake --preset release >/dev/null
cmake --build --preset release -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
rm -f "$build"/oskaren_*.deb "$build"/oskarenctl_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
# The version is the build's own (the project's VERSION, as CMake handed it to CPack).
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
[ -n "$version" ] || { echo "no CPACK_PACKAGE_VERSION in $build/CPackConfig.cmake"; exit 1; }
arch=$(dpkg --print-architecture)
tools_package=$build/oskarenctl_${version}_${arch}.deb
window_package=$build/oskaren_${version}_${arch}.deb
packages=("$tools_package" "$window_package")
for package in "${packages[@]}"; do
    [ -f "$package" ] || { echo "cpack made no $package"; exit 1; }
    echo "== built $package"
    dpkg-deb --field "$package" Package Version Maintainer Installed-Size Depends Recommends
    [ "$(dpkg-deb --field "$package" Version)" = "$version" ] ||
        { echo "$package's Version is not $version"; exit 1; }
done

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

# An install rule that names no component would land in neither package.
cmake --install "$build" --prefix "$work/unspecified" --component Unspecified >/dev/null
if [ -n "$(find "$work/unspecified" -type f 2>/dev/null)" ]; then
    find "$work/unspecified" -type f
    echo "installed by a rule with no component, so in neither package"
    exit 1
fi

echo "== lintian"
# Any tag fails, informational and pedantic ones included. A tag that has to stay needs an
# override installed as /usr/share/lintian/overrides/<package>, with its reason in a comment
# beside it. lintian's own remark on running as root is no tag.
for package in "${packages[@]}"; do
    status=0
    lintian -I --pedantic --fail-on error,warning,info,pedantic "$package" >"$work/lintian.log" \
        2>&1 || status=$?
    grep -v '^running with root privileges is not recommended!$' "$work/lintian.log" || true
    [ "$status" -eq 0 ] || { echo "lintian found tags in $package"; exit 1; }
    echo "lintian: no tags in $(basename "$package")"
done

echo "== dependencies"
# A simulated install: apt fails when the dependencies cannot be met, and installs nothing.
apt-get install --simulate "./$tools_package" "./$window_package" >"$work/apt.log" 2>&1 || {
    cat "$work/apt.log"
    exit 1
}
echo "apt-get install --simulate: the dependencies of both can be met"
# The tools' whole dependency closure, as apt would install it on a system with nothing
# installed: an empty status file.
: >"$work/empty-status"
apt-get install --simulate -o Dir::State::status="$work/empty-status" "./$tools_package" \
    >"$work/apt-tools.log" 2>&1 || { cat "$work/apt-tools.log"; exit 1; }
closure=$(sed -n 's/^Inst \([^ ]*\) .*/\1/p' "$work/apt-tools.log")
echo "oskarenctl on an empty system pulls in: $(echo $closure)"
if grep -E '^(libqt|qt6-|fonts-|libx|libwayland|libgl|libegl|libfontconfig)' <<<"$closure"; then
    echo "the oskarenctl package pulls in Qt, a display library or a font"
    exit 1
fi

root=$work/root
for package in "${packages[@]}"; do
    dpkg-deb -x "$package" "$root"
done
expect_in() {
    local package=$1
    shift
    local listing
    listing=$(dpkg-deb --contents "$package" | awk '{print $6}')
    for path in "$@"; do
        grep -qxF "./$path" <<<"$listing" || { echo "missing from $package: /$path"; exit 1; }
    done
}
expect_in "$tools_package" usr/bin/oskaren-virtual-gateway usr/bin/oskarenctl \
    usr/share/man/man1/oskarenctl.1.gz usr/share/man/man1/oskaren-virtual-gateway.1.gz \
    usr/share/bash-completion/completions/oskarenctl \
    usr/share/doc/oskarenctl/settings-file.md usr/share/doc/oskarenctl/settings-file.schema.json \
    usr/share/doc/oskarenctl/trace.md usr/share/doc/oskarenctl/trace.schema.json \
    usr/share/doc/oskarenctl/record.md usr/share/doc/oskarenctl/record.schema.json \
    usr/share/doc/oskarenctl/copyright usr/share/doc/oskarenctl/changelog.gz \
    usr/share/metainfo/io.github.oskaren.oskarenctl.metainfo.xml
expect_in "$window_package" usr/bin/oskaren \
    usr/share/applications/io.github.oskaren.oskaren.desktop \
    usr/share/metainfo/io.github.oskaren.oskaren.metainfo.xml \
    usr/share/doc/oskaren/copyright usr/share/doc/oskaren/changelog.gz \
    usr/share/man/man1/oskaren.1.gz usr/share/icons/hicolor/scalable/apps/oskaren.svg \
    usr/share/oskaren/translations/oskaren_en.qm
for size in 16 24 32 48 64 128 256; do
    icon=$root/usr/share/icons/hicolor/${size}x${size}/apps/oskaren.png
    [ "$(identify -format '%wx%h' "$icon" 2>/dev/null)" = "${size}x${size}" ] ||
        { echo "no ${size}x${size} icon in the package"; exit 1; }
done
du -s --block-size=1024 "$root" | awk '{print "both unpacked: " $1 " KiB"}'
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
# --strict: an informational hint fails too, as lintian's do.
appstreamcli validate --strict --pedantic --no-net "$root"/usr/share/metainfo/*.metainfo.xml
# The unpacked tree as a software centre sees it: metainfo, desktop entry and icon together.
appstreamcli validate-tree --strict --pedantic --no-net "$root"

echo "== the unpacked programs"
# The tools from their own package alone, without a display.
tools_root=$work/tools-root
dpkg-deb -x "$tools_package" "$tools_root"
shown_version=$(env -u DISPLAY -u WAYLAND_DISPLAY "$tools_root/usr/bin/oskaren-virtual-gateway" --version)
echo "$shown_version"
[ "$shown_version" = "oskaren-virtual-gateway $version" ] ||
    { echo "the unpacked gateway is not version $version"; exit 1; }
env -u DISPLAY -u WAYLAND_DISPLAY "$tools_root/usr/bin/oskarenctl" defaults |
    grep -q '"format": "oskaren-settings"'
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
