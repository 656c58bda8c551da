#!/usr/bin/env bash
# End to end in a real X server, with real mouse and keys and xclip as the
# clipboard's peer: a text window of a laid-out program is dragged to a new
# place, Ctrl+W in the main window puts the generated source on the
# clipboard, Ctrl+C in text window 0 its log (byte for byte, CR LF line
# ends).  The pasted source, built into a second program against the
# library, re-creates the layout: its listing and source equal the first.
#
#   loginfo_e2e.sh BUILD_DIR
set -u
BUILD=$(cd "${1:?usage: loginfo_e2e.sh BUILD_DIR}" && pwd)
PROG="$BUILD/tests/prog_wi_layout"

source "$(dirname "${BASH_SOURCE[0]}")/lib/xserver.sh"
zef_need_tools xdotool xclip
[ -x "$PROG" ] || { echo "FAIL: $PROG is not built"; exit 1; }
zef_e2e_begin zef_loginfo_e2e
export ZEFLIB_RUNTIME_DIR="$WORK/runtime" ZEFLIB_NO_ANIMATION=1
unset ZEFLIB_AUTOANSWER
zef_start_xvfb 131 160
mkdir -p "$WORK/a" "$WORK/b"

clipboard() { xclip -o -selection clipboard 2>/dev/null; }
clipboard_has() { clipboard | grep -qF -- "$1"; }
output_has() { grep -q "$1" "$WORK/app.log" 2>/dev/null; }
geometry_is() { [ "$(xdotool getwindowgeometry --shell "$1" | grep -E '^(X|Y)=' | tr '\n' ' ')" = "X=$2 Y=$3 " ]; }
focused() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }

# Clicks into a window, x pixels from its left edge and y from its top (a
# negative y counts from its bottom), and waits for its focus.
click_focus() {
  local X Y WIDTH HEIGHT SCREEN WINDOW at
  eval "$(xdotool getwindowgeometry --shell "$1")"
  at=$(($3 < 0 ? Y + HEIGHT + $3 : Y + $3))
  xdotool mousemove --sync $((X + $2)) "$at" click 1
  zef_wait_for focused "$1" || fail "window $1 did not take the focus"
}

cd "$WORK/a"
WI_MODE=manual "$PROG" >"$WORK/app.log" 2>&1 &
APP=$!
zef_wait_for output_has "wi_layout: ready" || fail "the layout program did not start"
INSTANCE=$(sed -n 's/^wi_layout: ready instance \([0-9]*\)$/\1/p' "$WORK/app.log")
shown() { xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; }
for name in '^ZEFLIB$' '^TextWindow 0$' '^TextWindow 3$' '^ButtonBox$'; do
  zef_wait_for shown "$name" || fail "no window $name on the screen"
done
MAIN=$(xdotool search --onlyvisible --name '^ZEFLIB$' | head -1)
T0=$(xdotool search --onlyvisible --name '^TextWindow 0$' | head -1)
T3=$(xdotool search --onlyvisible --name '^TextWindow 3$' | head -1)

# Drag text window 3 by its caption, 90 pixels right and 60 down.
eval "$(xdotool getwindowgeometry --shell "$T3")"
NX=$((X + 90)) NY=$((Y + 60))
xdotool mousemove --sync $((X + 60)) $((Y + 10)) mousedown 1
for step in 1 2 3 4 5 6; do xdotool mousemove --sync $((X + 60 + 15 * step)) $((Y + 10 + 10 * step)); done
xdotool mouseup 1
zef_wait_for geometry_is "$T3" "$NX" "$NY" || fail "text window 3 did not move to ($NX, $NY)"

# Ctrl+W in the main window: the listing in text window 0, the source on the clipboard.
click_focus "$MAIN" 120 -14
xdotool key --clearmodifiers ctrl+w
zef_wait_for clipboard_has "Automatic Source Generator" || fail "Ctrl+W put no source on the clipboard"
clipboard >"$WORK/first.source"
grep -qF "$(printf '\tZEF_OpenTextWindow(3,%d,%d,200,150);' "$NX" "$NY")" "$WORK/first.source" ||
  fail "the source does not hold the dragged window: $(cat "$WORK/first.source")"
[ "$(tail -n 1 "$WORK/first.source")" = "$(printf '\tZEF_SetForeground(ZEFMAINWINDOW);')" ] ||
  fail "the source does not end with the ZEF_SetForeground line"
echo "ok: Ctrl+W in the main window, source read back with xclip"

# Ctrl+C in text window 0: the whole log on the clipboard, as the file holds it.
LOG="$WORK/a/ZEFLIB${INSTANCE}0.LOG"
click_focus "$T0" 100 100
xdotool key --clearmodifiers ctrl+c
zef_wait_for clipboard_has "window log of text window 0" || fail "Ctrl+C put no log on the clipboard"
clipboard >"$WORK/clip.log"
cmp "$WORK/clip.log" "$LOG" || fail "the clipboard differs from the log file"
grep -q $'\r$' "$LOG" || fail "the log has no CR LF line ends"
echo "ok: Ctrl+C in text window 0, log read back with xclip"

# The pasted source in a second program's setup, built and run.
{
  printf '#include "wi_dump.h"\n\nvoid ZEF_Setup() {\n'
  cat "$WORK/first.source"
  printf '\tzef_start = 1;\n}\n\nvoid ZEF_Main() {\n\tWiDump(0, "second");\n\tWiExit();\n}\n'
} >"$WORK/b/wi_pasted.cpp"
"$BUILD/tests/build-user-program" "$WORK/b/wi_pasted.cpp" "$WORK/build" ||
  fail "the pasted source did not build: $(cat "$WORK/build.log")"
(cd "$WORK/b" && timeout 60 "$WORK/build/wi_pasted" >"$WORK/b/run.log" 2>&1) ||
  fail "the second program failed: $(cat "$WORK/b/run.log")"
tr -d '\r' <"$LOG" | sed -n '/^\*\*\*\*\*\*\* Window information/,$p' >"$WORK/first.listing"
cmp "$WORK/first.listing" "$WORK/b/second.listing" ||
  fail "the listings differ: $(diff "$WORK/first.listing" "$WORK/b/second.listing")"
cmp "$WORK/first.source" "$WORK/b/second.source" || fail "the sources differ"
echo "ok: the pasted source re-creates the layout"

# Esc ends the first program; its log is complete.
click_focus "$MAIN" 120 -14
xdotool key Escape
zef_wait_for bash -c "! kill -0 $APP 2>/dev/null" || fail "the layout program did not end"
wait "$APP" || fail "the layout program failed"
APP=""
tr -d '\r' <"$LOG" | sed -n '/^\*\*\*\*\*\*\* Window information/,$p' | cmp - "$WORK/first.listing" ||
  fail "the log changed after Exit"
echo "PASS"
