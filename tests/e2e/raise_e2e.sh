#!/usr/bin/env bash
# End to end in a real X server without a window manager: a click on a
# library window raises and activates it, so a button box that an image
# window covers can be brought forward and its covered buttons pressed, and
# the image window brought back over it, all with real clicks.
#
#   raise_e2e.sh BUILD_DIR
set -u
BUILD=$(cd "${1:?usage: raise_e2e.sh BUILD_DIR}" && pwd)
DEMO="$BUILD/tests/prog_overlap_demo"

source "$(dirname "${BASH_SOURCE[0]}")/lib/xserver.sh"
zef_need_tools xdotool xwininfo
[ -x "$DEMO" ] || { echo "FAIL: $DEMO is not built"; exit 1; }
zef_e2e_begin zef_raise_e2e
export ZEFLIB_RUNTIME_DIR="$WORK/runtime"
unset ZEFLIB_AUTOANSWER
zef_start_xvfb 131 160

has_output() { grep -q "$1" "$WORK/app.log"; }
count_output() { grep -c "^$1\$" "$WORK/app.log"; }
# The X window id of the top-level window whose name starts with $1.
window_of() { xwininfo -root -children | awk -v n="\"$1" 'index($2, n) == 1 { print $1; exit }'; }
# True when window $1 is stacked above window $2 (xwininfo lists the top first).
above() {
  xwininfo -root -children | awk -v a="$1" -v b="$2" '$1 == a { fa = NR } $1 == b { fb = NR }
    END { exit !(fa && fb && fa < fb) }'
}
focused() { [ "$(printf '0x%x' "$(xdotool getwindowfocus)")" = "$(printf '0x%x' "$1")" ]; }
field() { awk -v k="$1" '$1 == k { print $'"$2"'; exit }' "$WORK/app.log"; }

"$DEMO" >"$WORK/app.log" 2>&1 &
APP=$!
zef_wait_for has_output "^ready" || fail "the demo did not start"
BOX=$(window_of ButtonBox)
COVER=$(window_of cover)
[ -n "$BOX" ] && [ -n "$COVER" ] || fail "windows not found"
above "$COVER" "$BOX" || fail "the image window does not start above the button box"
B4X=$(field button4 2) B4Y=$(field button4 3)
B0X=$(field button0 2) B0Y=$(field button0 3)
BOX_LEFT=$(field box 2) BOX_TOP=$(field box 3)
IMG_LEFT=$(field image 2) IMG_BOTTOM=$(field image 5)

# A click on the box's caption brings it forward and makes it active ...
xdotool mousemove --sync $((BOX_LEFT + 60)) $((BOX_TOP + 8)) click 1
zef_wait_for above "$BOX" "$COVER" || fail "a click on the button box's caption did not raise it"
zef_wait_for focused "$BOX" || fail "a click on the button box's caption did not activate it"
# ... and the button the image window hid can be pressed.
xdotool mousemove --sync "$B4X" "$B4Y" click 1
zef_wait_for has_output "^pressed 4" || fail "the uncovered button 4 did not take the click"
echo "ok: the button box comes forward"

# A click on the image window's client area brings it back over the box.
xdotool mousemove --sync $((IMG_LEFT + 40)) $((IMG_BOTTOM - 40)) click 1
zef_wait_for above "$COVER" "$BOX" || fail "a click on the image window did not raise it"
zef_wait_for focused "$COVER" || fail "a click on the image window did not activate it"
# Button 4 is hidden again: its click goes to the image window.  Button 0
# stays in sight above it and marks the end of both clicks.
xdotool mousemove --sync "$B4X" "$B4Y" click 1
xdotool mousemove --sync "$B0X" "$B0Y" click 1
zef_wait_for has_output "^pressed 0" || fail "button 0 did not take the click"
[ "$(count_output "pressed 4")" -eq 1 ] || fail "button 4 took a click while the image window covered it"
echo "ok: the image window comes back"
echo "PASS"
