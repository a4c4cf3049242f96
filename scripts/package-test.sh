#!/usr/bin/env bash
# Builds the Debian package, installs it on this machine, starts the installed program under
# Xvfb until its window shows, then removes the package again.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
(cd build/release && cpack -G DEB >/dev/null)
package=$(ls build/release/oskaren_1.0.0.1_*.deb)
echo "== built $package"
dpkg-deb --field "$package" Package Version Depends

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
if dpkg-query -W -f='${Status}' oskaren 2>/dev/null | grep -q 'install ok installed'; then
    echo "An oskaren package is installed already; remove it first (this test installs its own)."
    exit 1
fi
remove_package() { "${sudo_cmd[@]}" dpkg --purge oskaren >/dev/null 2>&1 || true; }
trap remove_package EXIT
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "./$package" >/dev/null

for path in /usr/bin/oskaren /usr/bin/oskaren-virtual-gateway /usr/bin/oskarenctl \
    /usr/share/man/man1/oskarenctl.1 /usr/share/bash-completion/completions/oskarenctl \
    /usr/share/doc/oskaren/settings-file.md \
    /usr/share/applications/oskaren.desktop /usr/share/metainfo/oskaren.metainfo.xml; do
    [ -e "$path" ] || { echo "missing after install: $path"; exit 1; }
done
ls /usr/share/icons/hicolor/*/apps/oskaren.* >/dev/null
# The installed command-line tool runs without a display.
/usr/bin/oskarenctl defaults | grep -q '"format": "oskaren-settings"'
echo "== the installed oskarenctl gave the defaults"

# The installed program must come up with its window; it is then closed again.
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
    /usr/bin/oskaren & pid=$!
    if ! timeout 60 xdotool search --sync --onlyvisible --name "^Oskaren V1.0$" >/dev/null; then exit 1; fi
    kill "$pid"; wait "$pid" 2>/dev/null || true'
echo "== the installed oskaren opened its window"
