#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running Tessary need,
# skipping apt entirely when everything is already there.
# Usage: scripts/deps.sh [run]   (run: only what building and running the two programs need)
set -euo pipefail

run_packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools
  # Large clipboard transfers on X11 go through libxcb itself
  libxcb1-dev
  # Qt draws the toolbar's SVG pictures with the plug-in in libqt6svg6; a Wayland session
  # needs Qt's Wayland platform
  libqt6svg6 qt6-wayland
  # Courier New's metric twin, which the text is shown in
  fonts-liberation fonts-dejavu-core
)

packages=(
  # Building
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools
  # Large clipboard transfers on X11 go through libxcb itself
  libxcb1-dev
  # The accessibility test reaches Qt's platform accessibility switch
  qt6-base-private-dev libxkbcommon-dev
  # Run time: Qt draws the toolbar's SVG pictures with the plug-in in libqt6svg6; Wayland
  libqt6svg6 qt6-wayland
  # Unit tests, benchmarks, the fuzz target (libFuzzer comes with clang)
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  # The fonts the window tests and screenshots measure
  fonts-liberation fonts-dejavu-core
  # End-to-end tests: a private X server, synthetic input, screenshots (import)
  xvfb xdotool imagemagick python3
  # The PRIMARY selection scenario reads and offers it as another program would
  xclip
  # The clipboard scenarios read and offer text as a GTK 3 program does (tests/e2e/gtk_clipboard.py)
  python3-gi gir1.2-gtk-3.0
  # The Wayland scenarios: a private headless compositor, synthetic keys, the clipboard from the
  # command line, screenshots
  sway wtype wl-clipboard grim
  # The screen-reader test: a private accessibility bus read through pyatspi
  python3-pyatspi at-spi2-core dbus
  # Package checks: building and reviewing the .deb, manual pages, MIME type, desktop entry
  dpkg-dev binutils lintian groff-base shared-mime-info desktop-file-utils appstream
  # The fxtconv tests try the git diff recipe
  git
  # The saving tests set and read ACLs and extended attributes as users do (setfacl, getfacl,
  # setfattr, getfattr)
  acl attr
  # The Windows build and its tests: MinGW-w64 (posix threads, for GoogleTest), GoogleTest's
  # sources, Wine, NSIS for the installer; Qt for Windows is built from Debian's source
  # package (scripts/qt-windows.sh, which needs dpkg-source from dpkg-dev, listed above)
  g++-mingw-w64-x86-64-posix googletest wine64 nsis
  # The Wine scenarios type with German and Polish layouts (setxkbmap) and build those locales
  # from glibc's sources in their own folder, so that Wine takes the language's code page
  x11-xkb-utils locales
)

if [ "${1:-}" = run ]; then
  packages=("${run_packages[@]}")
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null; then
    as_root=(sudo)
  else
    echo "Installing packages needs root. As root, run:" >&2
    echo "  apt-get install --no-install-recommends ${missing[*]}" >&2
    exit 1
  fi
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
