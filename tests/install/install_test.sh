#!/usr/bin/env bash
# `cmake --install` into a temporary prefix: the files a user gets, the
# desktop entry, icon and man page checked, and examples/clock.cpp built out
# of tree against the installed library, once through find_package(ZEFLIB) and
# once through pkg-config, both run headless to a clean exit.
# Usage: install_test.sh BUILD_DIR SOURCE_DIR CXX
set -uo pipefail
build="$1"
src="$2"
cxx="$3"
source "$(dirname "${BASH_SOURCE[0]}")/lib/install.sh"
zef_install_begin zef_install
prefix="$WORK/prefix"

cmake --install "$build" --prefix "$prefix" >"$WORK/install.log" 2>&1 ||
  { cat "$WORK/install.log"; fail "cmake --install failed"; }
ok "installed into a temporary prefix"

for f in bin/zefmv lib/libzeflib.a lib/libzeflib_main.a include/zeflib/zeflib.h \
  lib/cmake/ZEFLIB/ZEFLIBConfig.cmake lib/cmake/ZEFLIB/ZEFLIBConfigVersion.cmake \
  lib/cmake/ZEFLIB/ZEFLIBTargets.cmake lib/cmake/ZEFLIB/zeflib_add_program.cmake \
  lib/pkgconfig/zeflib.pc share/applications/zefmv.desktop \
  share/icons/hicolor/scalable/apps/zefmv.svg share/man/man1/zefmv.1.gz \
  share/doc/zefmv/copyright share/doc/libzeflib-dev/copyright \
  share/doc/libzeflib-dev/examples/clock.cpp share/doc/libzeflib-dev/examples/CMakeLists.txt; do
  [ -f "$prefix/$f" ] || fail "not installed: $f"
done
[ -x "$prefix/bin/zefmv" ] || fail "bin/zefmv is not executable"
for h in "$src"/include/zeflib/*.h; do
  cmp -s "$h" "$prefix/include/zeflib/$(basename "$h")" || fail "installed header differs: $(basename "$h")"
done
cmp -s "$src/examples/clock.cpp" "$prefix/share/doc/libzeflib-dev/examples/clock.cpp" ||
  fail "installed example differs from examples/clock.cpp"
version=$("$prefix/bin/zefmv" --version) || fail "zefmv --version failed"
ok "every file in place ($version)"

# ---------------------------------------------------------------- desktop entry
entry="$prefix/share/applications/zefmv.desktop"
report=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate: $report"
! grep -E "(error|warning):" <<<"$report" || fail "desktop-file-validate complains"
grep -qx "Exec=zefmv %f" "$entry" || fail "the entry does not start zefmv with the file"
icon=$(sed -n 's/^Icon=//p' "$entry")
[ -f "$prefix/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "no icon named $icon"
types=$(sed -n 's/^MimeType=//p' "$entry" | tr ';' ' ')
for t in video/mp4 video/x-matroska video/webm video/x-msvideo video/quicktime video/mpeg video/mp2t; do
  [[ " $types " == *" $t "* ]] || fail "the entry does not open $t"
done
# Each type is one the MIME database knows by that name (no misspelt or alias names).
for t in $types; do
  [ -f "/usr/share/mime/$t.xml" ] || fail "unknown MIME type in the entry: $t"
done
ok "desktop entry valid, $(wc -w <<<"$types") movie types"

rsvg-convert -w 48 -h 48 "$prefix/share/icons/hicolor/scalable/apps/$icon.svg" -o "$WORK/icon.png" ||
  fail "the icon does not render"
[ "$(identify -format '%wx%h' "$WORK/icon.png")" = 48x48 ] || fail "the icon renders at the wrong size"
ok "icon renders"

# ---------------------------------------------------------------- man page
LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/zefmv.1.gz" 2>"$WORK/man.err" |
  col -b >"$WORK/man.txt" || fail "man cannot show the page: $(cat "$WORK/man.err")"
[ ! -s "$WORK/man.err" ] || fail "man page warnings: $(cat "$WORK/man.err")"
grep -q "${version#zefmv }" "$WORK/man.txt" || fail "the man page does not carry the version ${version#zefmv }"
# Every option of the usage text is documented.
options=$("$prefix/bin/zefmv" --help | grep -oE -- '--[a-z][a-z-]*' | sort -u)
[ -n "$options" ] || fail "no options in zefmv --help"
for o in $options; do
  grep -q -- "$o" "$WORK/man.txt" || fail "the man page does not document $o"
done
ok "man page renders without warnings and documents $(wc -w <<<"$options") options"

# ---------------------------------------------------------------- out-of-tree programs
cp -r "$prefix/share/doc/libzeflib-dev/examples" "$WORK/examples"
cmake -S "$WORK/examples" -B "$WORK/examples/build" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CXX_COMPILER="$cxx" >"$WORK/cmake.log" 2>&1 || { cat "$WORK/cmake.log"; fail "configuring the examples failed"; }
found=$(sed -n 's/^ZEFLIB_DIR:PATH=//p' "$WORK/examples/build/CMakeCache.txt")
[ "$found" = "$prefix/lib/cmake/ZEFLIB" ] || fail "find_package found ZEFLIB in '$found', not in the prefix"
cmake --build "$WORK/examples/build" --target clock -j 4 >"$WORK/build.log" 2>&1 ||
  { cat "$WORK/build.log"; fail "building clock with find_package failed"; }
ok "clock built with find_package(ZEFLIB)"

export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
flags=$(pkg-config --cflags --libs zeflib) || fail "pkg-config does not know zeflib"
[[ " $flags " == *" -I$prefix/include "* ]] || fail "pkg-config gives no include folder under the prefix: $flags"
[ "$(pkg-config --modversion zeflib)" = "${version#zefmv }" ] || fail "zeflib.pc has another version"
# shellcheck disable=SC2086
"$cxx" -o "$WORK/clock-pc" "$WORK/examples/clock.cpp" $flags >"$WORK/pc.log" 2>&1 ||
  { cat "$WORK/pc.log"; fail "building clock with pkg-config failed"; }
ok "clock built with pkg-config"

zef_run_to_exit "$WORK/examples/build/clock"
ok "clock (find_package) ran headless and ended cleanly"
zef_run_to_exit "$WORK/clock-pc"
ok "clock (pkg-config) ran headless and ended cleanly"
