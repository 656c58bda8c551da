#!/usr/bin/env bash
# `cpack -G DEB` in the build folder: the two packages, their declared
# dependencies, lintian, and the packages unpacked with dpkg-deb -x (zefmv
# runs from there, its desktop entry is found by xdg-mime, and a program
# builds against the unpacked library).  Nothing is installed into the system.
# Usage: package_test.sh BUILD_DIR SOURCE_DIR CXX
set -uo pipefail
build="$1"
cxx="$3"
source "$(dirname "${BASH_SOURCE[0]}")/lib/install.sh"
zef_install_begin zef_package

(cd "$build" && cpack -G DEB -B "$WORK/out") >"$WORK/cpack.log" 2>&1 ||
  { cat "$WORK/cpack.log"; fail "cpack -G DEB failed"; }
version=$("$build/zefmv" --version | cut -d' ' -f2)
arch=$(dpkg --print-architecture)
app="$WORK/out/zefmv_${version}_${arch}.deb"
dev="$WORK/out/libzeflib-dev_${version}_${arch}.deb"
[ -f "$app" ] && [ -f "$dev" ] || { ls "$WORK/out"; fail "the packages are not named zefmv_/libzeflib-dev_${version}_${arch}.deb"; }
ok "cpack made $(basename "$app") and $(basename "$dev")"

# ---------------------------------------------------------------- control fields
field() { dpkg-deb -f "$1" "$2"; }
[ "$(field "$app" Package)" = zefmv ] && [ "$(field "$app" Version)" = "$version" ] ||
  fail "zefmv's package name or version is wrong"
[ -n "$(field "$app" Description)" ] && [ -n "$(field "$dev" Description)" ] || fail "a package has no description"
# grep reads all of it: with pipefail, grep -q stopping early could fail the pipe on SIGPIPE.
dpkg-deb -I "$app" | grep -c "^ Depends: " >/dev/null || fail "dpkg-deb -I lists no dependencies"
depends=" $(field "$app" Depends | sed 's/([^)]*)//g; s/[,|]/ /g') "
for p in libqt6widgets6 libqt6gui6 libqt6core6 libgif7 libavformat59 libavcodec59 libswscale6 libavutil57 libc6 \
         libstdc++6 fonts-ipafont-gothic qt6-image-formats-plugins; do
  [[ "$depends" == *" $p "* ]] || fail "zefmv does not depend on $p: $depends"
done
[[ "$depends" != *" libopencv"* ]] || fail "zefmv still depends on OpenCV: $depends"
# Every shared library the program links comes from a package it depends on.
needed=" $(readelf -d "$build/zefmv" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ') "
[ "$needed" != "  " ] || fail "readelf lists no libraries of zefmv"
while read -r lib path; do
  [[ "$needed" == *" $lib "* ]] || continue
  owner=""
  for cand in "$path" "$(realpath "$path")" "$(realpath "$path" | sed 's|^/usr/lib/|/lib/|')"; do
    owner=$(dpkg -S "$cand" 2>/dev/null | head -1 | cut -d: -f1)
    [ -n "$owner" ] && break
  done
  [ -n "$owner" ] || fail "no package owns $path ($lib)"
  [[ "$depends" == *" $owner "* ]] || fail "zefmv links $lib from $owner, which it does not depend on"
done < <(ldd "$build/zefmv" | awk '$2 == "=>" {print $1, $3}')
for p in qt6-base-dev libgif-dev libpng-dev libjpeg-dev zlib1g-dev; do
  [[ " $(field "$dev" Depends | sed 's/,/ /g') " == *" $p "* ]] || fail "libzeflib-dev does not depend on $p"
done
ok "dependencies declared: $(field "$app" Depends)"

# ---------------------------------------------------------------- lintian
lintian --fail-on error "$app" "$dev" >"$WORK/lintian.log" 2>&1 || { cat "$WORK/lintian.log"; fail "lintian reports errors"; }
! grep -q "^E: " "$WORK/lintian.log" || { cat "$WORK/lintian.log"; fail "lintian reports errors"; }
ok "lintian: no errors ($(grep -c "^W: " "$WORK/lintian.log") warnings)"

# ---------------------------------------------------------------- unpacked
root="$WORK/root"
dpkg-deb -x "$app" "$root" && dpkg-deb -x "$dev" "$root" || fail "dpkg-deb -x failed"
[ "$("$root/usr/bin/zefmv" --version)" = "zefmv $version" ] || fail "the unpacked zefmv does not run"
entry="$root/usr/share/applications/zefmv.desktop"
report=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate: $report"
! grep -E "(error|warning):" <<<"$report" || fail "desktop-file-validate complains"
ok "unpacked: zefmv --version runs, the desktop entry is valid"

# "Open with": the entry is found among the data folders and can be made the default for movies.
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config" XDG_DATA_HOME="$WORK/home/.local/share"
export XDG_DATA_DIRS="$root/usr/share:/usr/share" XDG_CURRENT_DESKTOP="" DE=""
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"
xdg-mime default zefmv.desktop video/mp4 || fail "xdg-mime default failed"
[ "$(xdg-mime query default video/mp4)" = zefmv.desktop ] || fail "xdg-mime does not find zefmv for video/mp4"
ok "xdg-mime: zefmv.desktop opens video/mp4"

# The unpacked library (stripped archives) still links a program.
cp -r "$root/usr/share/doc/libzeflib-dev/examples" "$WORK/ex"
cmake -S "$WORK/ex" -B "$WORK/ex/build" -DCMAKE_PREFIX_PATH="$root/usr" -DCMAKE_CXX_COMPILER="$cxx" \
  >"$WORK/ex.log" 2>&1 || { cat "$WORK/ex.log"; fail "configuring against the unpacked library failed"; }
cmake --build "$WORK/ex/build" --target clock -j 4 >>"$WORK/ex.log" 2>&1 ||
  { cat "$WORK/ex.log"; fail "building against the unpacked library failed"; }
zef_run_to_exit "$WORK/ex/build/clock"
ok "clock built against the unpacked libzeflib-dev and ended cleanly"
