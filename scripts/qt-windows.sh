#!/usr/bin/env bash
# Builds Qt for 64-bit Windows from Debian's own source package, with Debian's MinGW-w64, and
# installs it into a cache folder outside the tree, which later runs reuse.
#
#   TESSARY_QT_WINDOWS   where Qt for Windows goes (default: ~/.cache/tessary/qt-6.4.2-mingw-w64)
#   TESSARY_QT_JOBS      parallel compile jobs (default: the number of cores)
#
# Prints the install folder on its last line. Nothing of Qt's or Debian's is kept in the tree.
# Only qtbase is built: Debian's mirror here serves no source for qt6-svg, so the Windows build
# draws the toolbar from PNG pictures rendered from our own SVG files instead.
set -euo pipefail

# The exact source, pinned: the .dsc's own SHA-256, which lists the checksums of the tarballs;
# dpkg-source checks those when it unpacks.
QT_SOURCE_PACKAGE=qt6-base
QT_SOURCE_VERSION=6.4.2+dfsg-10
QT_DSC_SHA256=1b4b5c8610a553d4211fa81e268b1a3b0a6339ae5444fdb7e60d7616da651970

prefix="${TESSARY_QT_WINDOWS:-${XDG_CACHE_HOME:-$HOME/.cache}/tessary/qt-6.4.2-mingw-w64}"
stamp="$prefix/.tessary-qt-complete"
# Raise when the configuration below changes, so that a cached build is made again.
QT_CONFIG_REVISION=3
want="$QT_SOURCE_PACKAGE $QT_SOURCE_VERSION configuration $QT_CONFIG_REVISION"

if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ]; then
  echo "$prefix"
  exit 0
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/tessary-qt.XXXXXX")"
trap 'rm -rf "$work"' EXIT

echo "Building Qt for Windows into $prefix (once; later runs reuse it)" >&2

# A private deb-src list: the system's sources stay as they are.
mkdir -p "$work/apt/parts" "$work/apt/lists/partial" "$work/apt/cache/archives/partial"
cat >"$work/apt/parts/debian-src.sources" <<'EOF'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
apt_opts=(-o "Dir::Etc::SourceParts=$work/apt/parts" -o Dir::Etc::SourceList=/dev/null
  -o "Dir::State::Lists=$work/apt/lists" -o "Dir::Cache=$work/apt/cache" -o Debug::NoLocking=1)
apt-get "${apt_opts[@]}" -qq update >&2
(cd "$work" && apt-get "${apt_opts[@]}" -qq source --download-only \
  "$QT_SOURCE_PACKAGE=$QT_SOURCE_VERSION" >&2)

dsc="$work/${QT_SOURCE_PACKAGE}_${QT_SOURCE_VERSION}.dsc"
got="$(sha256sum "$dsc" | cut -d' ' -f1)"
if [ "$got" != "$QT_DSC_SHA256" ]; then
  echo "qt-windows.sh: $dsc has SHA-256 $got, expected $QT_DSC_SHA256" >&2
  exit 1
fi
(cd "$work" && dpkg-source --require-strong-checksums -x "$dsc" src >&2)

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

# Parts of Qt the editor never reaches, off to shorten the build by a fifth: the second Windows
# platform plug-in (Direct2D), PDF and the font subsetting behind it, the text document's
# Markdown and ODF formats, image formats it does not read, the widgets and
# dialogs it does not show, undo classes (the editor has its own), time zones, shared memory.
unused=()
for feature in direct2d1_1 pdf textmarkdownreader textmarkdownwriter textodfwriter \
    syntaxhighlighter jpeg gif movie imageformat_ppm imageformat_xbm calendarwidget \
    datetimeedit mdiarea dial lcdnumber wizard \
    colordialog fontdialog keysequenceedit undocommand undostack undogroup undoview timezone \
    sharedmemory systemsemaphore; do
  unused+=("-DFEATURE_$feature=OFF")
done

# Modules and features the editor does not use are off; tablet events are off because Debian's
# source drops the wintab header the Windows platform plug-in needs for them. With OpenGL off,
# its run-time choice of OpenGL library has to go too, or the platform plug-in does not build.
cmake -S "$work/src" -B "$work/build" -G Ninja "${launcher[@]}" \
  -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR=x86_64 \
  -DCMAKE_C_COMPILER=x86_64-w64-mingw32-gcc-posix \
  -DCMAKE_CXX_COMPILER=x86_64-w64-mingw32-g++-posix \
  -DCMAKE_RC_COMPILER=x86_64-w64-mingw32-windres \
  -DCMAKE_FIND_ROOT_PATH=/usr/x86_64-w64-mingw32 \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
  -DFEATURE_network=OFF -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_opengl=OFF \
  -DFEATURE_dynamicgl=OFF \
  -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF \
  -DFEATURE_vulkan=OFF -DFEATURE_tabletevent=OFF -DFEATURE_sql_sqlite=OFF \
  -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF \
  -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_pcre2=OFF \
  -DFEATURE_system_doubleconversion=OFF \
  "${unused[@]}" >&2

jobs="${TESSARY_QT_JOBS:-$(nproc)}"
nice -n 10 cmake --build "$work/build" --parallel "$jobs" >&2
rm -rf "$prefix"
cmake --install "$work/build" >&2
# The licences Qt is distributed under, for the packages that ship its DLLs.
mkdir -p "$prefix/LICENSES"
cp -R "$work/src/LICENSES/." "$prefix/LICENSES/"
cp "$work/src/debian/copyright" "$prefix/LICENSES/debian-copyright"
echo "$want" >"$stamp"
echo "$prefix"
