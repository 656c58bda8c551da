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

zef_start_canvas "$CANVAS"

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

SAVED="$WORK/box.bmp"
zef_save_as $((CX + 20)) $((CY + 20)) "$SAVED" 320x200

# Every pixel of the closed rectangle (40, 30)-(200, 150) white, every other black.
wrong=$(convert "$SAVED" -fx "(i>=40 && i<=200 && j>=30 && j<=150) ? (u<1) : (u>0)" -format '%[fx:maxima]' info: 2>&1)
[ "$wrong" = "0" ] || fail "the saved image does not hold the filled box (fx: $wrong)"
white=$(convert "$SAVED" -colorspace gray -format '%[fx:round(mean*w*h)]' info:)
[ "$white" = "$((161 * 121))" ] || fail "$white white pixels, not $((161 * 121))"
echo "ok: the saved file holds the box"

zef_exit_by_x "$MAIN"
echo "PASS: image tools end to end"
rm -rf "$WORK"
