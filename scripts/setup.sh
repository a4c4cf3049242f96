#!/usr/bin/env bash
# Installs the Debian packages Oskaren needs to build, test and run, only those missing.
set -euo pipefail

packages=(
    cmake ninja-build g++ clang libclang-rt-dev pkg-config dpkg-dev file clang-format-14
    googletest libgtest-dev
    qt6-base-dev qt6-base-dev-tools libgl-dev
    # The window's catalogues (lrelease and its CMake functions) and Qt's own translations.
    qt6-l10n-tools qt6-tools-dev qt6-translations-l10n
    nlohmann-json3-dev
    # oskarenctl's command line, the station's watch for devices that come and go, and the
    # production record's SHA-256.
    libcli11-dev libudev-dev nettle-dev
    # The records' PostgreSQL client, and the server that the records tests start for themselves.
    libpq-dev postgresql
    # The production record's and the settings file's schemas, checked by an independent
    # validator in the tests (one whose $ matches before a final line break).
    python3-jsonschema
    # The completion test sources oskarenctl's completion under the real bash-completion.
    bash-completion
    fonts-arphic-uming
    # End-to-end tests: a display, a window manager, input events, the accessibility bus
    # (busctl comes with systemd) and screenshots kept as artefacts.
    python3 xvfb xauth xdotool x11-utils openbox dbus-daemon at-spi2-core systemd imagemagick
    # What a screen reader hears: an AT-SPI event listener through libatspi, and a real screen
    # reader whose speech goes to a file through speech-dispatcher's generic module.
    python3-gi gir1.2-atspi-2.0 orca speech-dispatcher
    # The package test: the checkers, the binutils that split off debug information, and a
    # Wayland compositor with Qt's Wayland platform.
    lintian desktop-file-utils appstream binutils weston qt6-wayland
    # The records bench's wall time and peak memory per command.
    time
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}"
