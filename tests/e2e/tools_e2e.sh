#!/usr/bin/env bash
# End to end in a real X server, with real mouse and keyboard input: the
# processing menu opened with Ctrl+right click on an image window, "Draw
# Box..." > "Fill" chosen from it, two corners clicked while the status line
# prompts for them, the image saved through the window's own menu and dialog,
# and the box's pixels checked in the saved file with ImageMagick.
#
#   tools_e2e.sh BUILD_DIR
set -u
BUILD=$(cd "${1:?usage: tools_e2e.sh BUILD_DIR}" && pwd)
CANVAS="$BUILD/tests/prog_tools_canvas"

if ! command -v Xvfb >/dev/null 2>&1; then
  echo "SKIP: Xvfb is not installed, the end-to-end test needs a real X server"
  exit 0
fi
for tool in xdotool convert identify compare import; do
  command -v "$tool" >/dev/null 2>&1 || { echo "FAIL: $tool is missing"; exit 1; }
done
[ -x "$CANVAS" ] || { echo "FAIL: $CANVAS is not built"; exit 1; }

source "$(dirname "${BASH_SOURCE[0]}")/lib/xserver.sh"
zef_e2e_begin zef_tools_e2e
export ZEFLIB_RUNTIME_DIR="$WORK/runtime"
unset ZEFLIB_AUTOANSWER
zef_start_xvfb 131 160

# Clicks with the given button at a screen point (Ctrl held when $3 is "ctrl")
# and waits (at most 5 s) until a popup menu has appeared.
popup_at() {
  local before
  before=$(visible_windows)
  if [ "${3:-}" = ctrl ]; then
    xdotool mousemove --sync "$1" "$2" keydown ctrl click 3 keyup ctrl
  else
    xdotool mousemove --sync "$1" "$2" click 3
  fi
  for _ in $(seq 50); do
    [ "$(visible_windows)" -gt "$before" ] && return 0
    sleep 0.1
  done
  return 1
}

# The main window's status line as an image, and a wait (at most 10 s) until
# it differs from (or, with "same", equals) an earlier one.
status_shot() { import -display "$DISPLAY" -window root -crop "234x20+$STATUS_X+$STATUS_Y" +repage "$WORK/$1.png"; }
wait_status() {
  local diff
  for _ in $(seq 100); do
    status_shot now
    diff=$(compare -metric AE "$WORK/$1.png" "$WORK/now.png" null: 2>&1)
    if [ "${2:-}" = same ]; then [ "$diff" = "0" ] && return 0; else [ "$diff" != "0" ] && return 0; fi
    sleep 0.1
  done
  return 1
}

(cd "$WORK" && exec "$CANVAS") >"$WORK/app.log" 2>&1 &
APP=$!
wait_output "ready" || fail "the canvas program did not start"
WIN=$(wait_window '^Canvas') || fail "no canvas window"
MAIN=$(wait_window '^ZEFLIB$') || fail "no main window"
# Native windows are whole frames: 4-pixel borders and a 20-pixel caption.
eval "$(xdotool getwindowgeometry --shell "$WIN")"
CX=$((X + 4)) CY=$((Y + 24))
eval "$(xdotool getwindowgeometry --shell "$MAIN")"
# The status line: 6 pixels into the client area, below the 20-pixel menu bar.
STATUS_X=$((X + 4)) STATUS_Y=$((Y + 24 + 20 + 6))
status_shot idle

# Ctrl+right click: the processing menu.  "Draw Box..." is its seventh item
# (separators are skipped by the arrow keys), "Fill" the second of its submenu.
popup_at $((CX + 100)) $((CY + 100)) ctrl || fail "Ctrl+right click opened no menu"
xdotool key Down Down Down Down Down Down Down Right Down Return
wait_status idle || fail "no prompt for the first corner"
status_shot first
xdotool mousemove --sync $((CX + 40)) $((CY + 30)) click 1
wait_status first || fail "no prompt for the second corner"
xdotool mousemove --sync $((CX + 120)) $((CY + 90))
xdotool mousemove --sync $((CX + 200)) $((CY + 150)) click 1
wait_status idle same || fail "the pick did not end"
echo "ok: box drawn through the processing menu"

# Save as BMP (the dialog's first filter): right click, "&Save as", the path.
popup_at $((CX + 20)) $((CY + 20)) || fail "right click opened no menu"
xdotool key s
SAVE=$(wait_window '^Save as$') || fail "the save dialog did not open"
xdotool windowfocus --sync "$SAVE"
xdotool key --clearmodifiers ctrl+a
SAVED="$WORK/box.bmp"
xdotool type --delay 10 "$SAVED"
xdotool key Return
for _ in $(seq 100); do
  [ "$(identify -format '%wx%h' "$SAVED" 2>/dev/null)" = "320x200" ] && break
  sleep 0.1
done
[ "$(identify -format '%wx%h' "$SAVED" 2>/dev/null)" = "320x200" ] || fail "no 320 x 200 image saved at $SAVED"

# Every pixel of the closed rectangle (40, 30)-(200, 150) white, every other black.
wrong=$(convert "$SAVED" -fx "(i>=40 && i<=200 && j>=30 && j<=150) ? (u<1) : (u>0)" -format '%[fx:maxima]' info: 2>&1)
[ "$wrong" = "0" ] || fail "the saved image does not hold the filled box (fx: $wrong)"
white=$(convert "$SAVED" -colorspace gray -format '%[fx:round(mean*w*h)]' info:)
[ "$white" = "$((161 * 121))" ] || fail "$white white pixels, not $((161 * 121))"
echo "ok: the saved file holds the box"

# Exit as the user does: X in the main window.
xdotool windowfocus --sync "$MAIN" && xdotool key x
for _ in $(seq 50); do kill -0 "$APP" 2>/dev/null || break; sleep 0.1; done
kill -0 "$APP" 2>/dev/null && fail "the program did not end on Exit"
APP=""
echo "PASS: image tools end to end"
rm -rf "$WORK"
