#!/usr/bin/env bash
# End to end in a real X server: the composer started as a user starts it, the
# movie chosen by typing its path into the file dialog, the control panel
# worked by mouse clicks, the multi-view image saved as PNG through the image
# window's menu, and the saved file compared with frames that ffmpeg extracts
# on its own, and with the headless command's output; then the multi-view
# image cut to the clipboard, read by xclip, placed back by it and pasted.
#
#   composer_e2e.sh BUILD_DIR
set -u
BUILD=$(cd "${1:?usage: composer_e2e.sh BUILD_DIR}" && pwd)

if ! command -v Xvfb >/dev/null 2>&1; then
  echo "SKIP: Xvfb is not installed, the end-to-end test needs a real X server"
  exit 0
fi
for tool in xdotool ffmpeg convert compare import xclip; do
  command -v "$tool" >/dev/null 2>&1 || { echo "FAIL: $tool is missing"; exit 1; }
done
for bin in zefmv zef-sample-movie; do
  [ -x "$BUILD/$bin" ] || { echo "FAIL: $BUILD/$bin is not built"; exit 1; }
done

source "$(dirname "${BASH_SOURCE[0]}")/lib/xserver.sh"
zef_e2e_begin zef_e2e
zef_start_xvfb 71 99

# The movie: the sample scene, 60 frames of 320 x 180, stored losslessly in
# RGB (FFV1) so that the program and ffmpeg decode the very same pixels.
"$BUILD/zef-sample-movie" "$WORK/src.avi" 60 320 180 >/dev/null || fail "sample movie"
ffmpeg -hide_banner -loglevel error -y -i "$WORK/src.avi" -c:v ffv1 -pix_fmt bgr0 "$WORK/movie.avi" ||
  fail "ffmpeg could not encode the movie"
MOVIE="$WORK/movie.avi"

(cd "$WORK" && exec "$BUILD/zefmv") >"$WORK/app.log" 2>&1 &
APP=$!

DIALOG=$(wait_window '^Open$') || fail "the movie dialog did not open"
PANEL=$(wait_window '^ButtonBox$') || fail "no control panel"
xdotool windowfocus --sync "$DIALOG"
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 10 "$MOVIE"
xdotool key Return
wait_window '^ZEFLIB window' >/dev/null || fail "the movie window did not open"

# The panel sits at 0,0: client origin at (4, 24) inside its frame (4-pixel
# borders, 20-pixel caption); button i at column i % 2, row i / 2, each
# 98 x 26 with 4-pixel gaps and a 4-pixel margin.
click() {
  local i=$1 x y
  x=$((4 + (i % 2) * 102 + 4 + 49))
  y=$((24 + (i / 2) * 30 + 4 + 13))
  xdotool windowraise "$PANEL"
  xdotool mousemove --sync "$x" "$y" click 1
  sleep 0.5
}
PLAY=0 PAUSE=1 STEP_FWD=5 BACK10=6 FWD10=7 FIRST=8 LAST=9 VIEWS_UP=13 MARK_L=14 MARK_R=16 MAKE_FWD=19

sleep 1
click $PAUSE
click $PLAY
sleep 1
click $PAUSE
click $FIRST      # position 1: frame 2 on screen
click $FWD10      # frame 12
click $MARK_L     # left mark 12
click $LAST       # frame 60
click $BACK10     # frame 50
click $STEP_FWD   # frame 51
click $MARK_R     # right mark 51
click $VIEWS_UP
click $VIEWS_UP   # 12 views
click $MAKE_FWD
MULTI=$(wait_window '^Multi View') || fail "no multi-view window after make>"
sleep 0.5
import -display "$DISPLAY" -window root "$WORK/screen.png"
cp "$WORK/screen.png" "$BUILD/e2e-composer-screen.png" 2>/dev/null

# Save as PNG: right click in the image, "&Save as", the PNG filter, the path.
eval "$(xdotool getwindowgeometry --shell "$MULTI")"
xdotool mousemove --sync $((X + 40)) $((Y + 60)) click 3
sleep 0.5
xdotool key s
SAVE=$(wait_window '^Save as$') || fail "the save dialog did not open"
eval "$(xdotool getwindowgeometry --shell "$SAVE")"
SX=$X SY=$Y SW=$WIDTH SH=$HEIGHT
# "Files of type" is the lowest row of the dialog, "File name" the row above.
xdotool mousemove --sync $((SX + SW / 2)) $((SY + SH - 24)) click 1
sleep 0.5
[ -n "${ZEF_E2E_DEBUG:-}" ] && import -display "$DISPLAY" -window root "$WORK/dbg_combo.png"
xdotool key P Return
sleep 0.3
xdotool mousemove --sync $((SX + SW / 2)) $((SY + SH - 53)) click 1
xdotool key --clearmodifiers ctrl+a
SAVED="$WORK/multiview.png"
xdotool type --delay 10 "$SAVED"
[ -n "${ZEF_E2E_DEBUG:-}" ] && import -display "$DISPLAY" -window root "$WORK/dbg_name.png"
xdotool key Return
for _ in $(seq 100); do [ -s "$SAVED" ] && break; sleep 0.1; done
[ -s "$SAVED" ] || fail "nothing was saved at $SAVED"
sleep 0.5
file "$SAVED" 2>/dev/null | grep -q PNG || head -c 8 "$SAVED" | grep -q PNG || fail "the saved file is not a PNG"

# The frames the image must hold: positions 12 + trunc((i * 39 + 0.5) / 12).
FRAMES=$(awk 'BEGIN { for (i = 0; i < 12; i++) printf "%d ", 12 + int((i * 39 + 0.5) / 12) }')
echo "views of frames: $FRAMES"
SELECT=""
for f in $FRAMES; do SELECT="$SELECT+eq(n\\,$((f - 1)))"; done
ffmpeg -hide_banner -loglevel error -y -i "$MOVIE" -vf "select=${SELECT#+},tile=12x1" -frames:v 1 \
  -pix_fmt rgb24 "$WORK/expected.png" || fail "ffmpeg could not extract the frames"
size=$(identify -format '%wx%h' "$SAVED")
[ "$size" = "3840x180" ] || fail "saved image is $size, not 3840x180"
diff=$(compare -metric AE "$WORK/expected.png" "$SAVED" null: 2>&1)
[ "$diff" = "0" ] || fail "saved image differs from ffmpeg's frames in $diff pixels"

# The headless command gives the same image.
"$BUILD/zefmv" --compose "$MOVIE" --output "$WORK/headless.png" --views 12 --left 12 --right 51 \
  >"$WORK/headless.out" 2>"$WORK/headless.err" || fail "headless command failed: $(cat "$WORK/headless.err")"
diff=$(compare -metric AE "$WORK/headless.png" "$SAVED" null: 2>&1)
[ "$diff" = "0" ] || fail "headless image differs from the saved one in $diff pixels"

# Through the clipboard and back: Ctrl+X puts the multi-view image there and
# clears the window, xclip reads it as a PNG and places that again, Ctrl+V
# brings it back, and Ctrl+C offers it as a BMP; pixel-exact all the way.
offers() { xclip -o -selection clipboard -t TARGETS 2>/dev/null | grep -qx "$1"; }
focused() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }
eval "$(xdotool getwindowgeometry --shell "$MULTI")"
xdotool mousemove $((X + 40)) $((Y + 60)) click 1
zef_wait_for focused "$MULTI" || fail "the multi-view window did not take the focus"
xdotool key --clearmodifiers ctrl+x
zef_wait_for offers image/png || fail "Ctrl+X put nothing on the clipboard"
xclip -o -selection clipboard -t image/png >"$WORK/clip.png" || fail "xclip could not read the picture"
diff=$(compare -metric AE "$WORK/expected.png" "$WORK/clip.png" null: 2>&1)
[ "$diff" = "0" ] || fail "the picture xclip read differs in $diff pixels"
xclip -selection clipboard -t image/png -i "$WORK/clip.png" || fail "xclip could not place the picture"
zef_wait_for bash -c "! xclip -o -selection clipboard -t TARGETS 2>/dev/null | grep -qx image/bmp" ||
  fail "xclip does not hold the clipboard"
xdotool key --clearmodifiers ctrl+v ctrl+c
zef_wait_for offers image/bmp || fail "no copy after the paste"
xclip -o -selection clipboard -t image/bmp >"$WORK/back.bmp" || fail "xclip could not read the copy"
diff=$(compare -metric AE "$WORK/expected.png" "$WORK/back.bmp" null: 2>&1)
[ "$diff" = "0" ] || fail "the picture pasted back differs in $diff pixels"
echo "ok: the multi-view image through xclip and back"

# Exit as the user does: X in the main window.
MAIN=$(wait_window '^ZEFLIB$') && xdotool windowfocus --sync "$MAIN" && xdotool key x
for _ in $(seq 50); do kill -0 "$APP" 2>/dev/null || break; sleep 0.1; done
kill -0 "$APP" 2>/dev/null && fail "the program did not end on Exit"
APP=""
echo "PASS: composer end to end (screen shot kept as $BUILD/e2e-composer-screen.png)"
rm -rf "$WORK"
