#!/usr/bin/env bash
# End to end in a real X server: the main window drops into place at the bottom
# centre, and Start, Stop and Exit work from its menu bar, its popup menu and
# its keys, with real mouse and keyboard input.
#
#   shell_e2e.sh BUILD_DIR
set -u
BUILD=$(cd "${1:?usage: shell_e2e.sh BUILD_DIR}" && pwd)
PROBE="$BUILD/tests/prog_shell_probe"

if ! command -v Xvfb >/dev/null 2>&1; then
  echo "SKIP: Xvfb is not installed, the end-to-end test needs a real X server"
  exit 0
fi
command -v xdotool >/dev/null 2>&1 || { echo "FAIL: xdotool is missing"; exit 1; }
[ -x "$PROBE" ] || { echo "FAIL: $PROBE is not built"; exit 1; }

source "$(dirname "${BASH_SOURCE[0]}")/lib/xserver.sh"
zef_e2e_begin zef_shell_e2e
export ZEFLIB_RUNTIME_DIR="$WORK/runtime"
unset ZEFLIB_AUTOANSWER
zef_start_xvfb 101 130

# Waits (at most 15 s) until the program's output holds the text.
wait_output() { zef_wait_for grep -q "$1" "$WORK/app.log"; }

# Waits (at most 15 s) until the program has ended.
wait_end() {
  for _ in $(seq 150); do
    kill -0 "$APP" 2>/dev/null || { wait "$APP"; return $?; }
    sleep 0.1
  done
  return 124
}

# Starts the probe and waits until the main window has dropped into place:
# its outer rectangle ends on the bottom edge of the screen, centred.
start() {
  : >"$WORK/app.log"
  "$PROBE" manual >"$WORK/app.log" 2>&1 &
  APP=$!
  wait_output "instance 0" || fail "the user thread did not start"
  WIN=$(xdotool search --onlyvisible --name '^ZEFLIB$' | head -1)
  [ -n "$WIN" ] || fail "no main window"
  eval "$(xdotool getwindowgeometry --shell "$WIN")"
  # The native window is the whole frame: 4-pixel borders, a 20-pixel caption.
  LEFT=$X TOP=$Y W=$WIDTH H=$HEIGHT
  [ $((TOP + H)) -eq 1024 ] || fail "main window ends at $((TOP + H)), not on the bottom edge"
  [ "$LEFT" -eq $(((1280 - W) / 2)) ] || fail "main window at x=$LEFT is not centred"
  MENU_Y=$((TOP + 24 + 10))     # the menu bar below the caption
  STATUS_Y=$((TOP + H - 14))    # the status line
}

menu_bar() {  # item 0 Start(S), 1 Stop(C), 2 Exit(X)
  local xs=(30 80 128)
  xdotool mousemove --sync $((LEFT + ${xs[$1]})) "$MENU_Y" click 1
}

# Visible top-level windows (the main window, popup menus).
visible_windows() { xdotool search --onlyvisible --maxdepth 1 --classname '.*' 2>/dev/null | wc -l; }

# Waits (at most 5 s) until the keyboard focus is in the main window.
wait_focus() {
  for _ in $(seq 50); do
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$WIN" ] && return 0
    sleep 0.1
  done
  return 1
}

key() {
  xdotool mousemove --sync $((LEFT + 120)) "$STATUS_Y" click 1
  wait_focus || fail "the main window did not take the focus"
  xdotool key --clearmodifiers "$1"
}

popup_exit() {  # right click, then the mnemonic of "E&xit" once the menu is up
  local before
  before=$(visible_windows)
  xdotool mousemove --sync $((LEFT + 120)) "$STATUS_Y" click 3
  for _ in $(seq 50); do
    [ "$(visible_windows)" -gt "$before" ] && break
    sleep 0.1
  done
  [ "$(visible_windows)" -gt "$before" ] || fail "no popup menu appeared"
  xdotool key x
}

check_end() {
  wait_end || fail "$1: the program did not end"
  grep -q "exit=2" "$WORK/app.log" || fail "$1: exit flag not acknowledged"
  grep -q "returned 0" "$WORK/app.log" || fail "$1: ZEF_Run did not return 0"
  APP=""
  echo "ok: $1"
}

# Menu bar Start, key C, popup Exit.
start
menu_bar 0
wait_output "main running=1" || fail "menu bar Start did not start the program"
key c
wait_output "stop=1" || fail "key C did not raise Stop"
popup_exit
check_end "menu bar Start, key C, popup Exit"

# Key S, menu bar Stop, Esc.
start
key s
wait_output "main running=1" || fail "key S did not start the program"
menu_bar 1
wait_output "stop=1" || fail "menu bar Stop did not raise Stop"
key Escape
check_end "key S, menu bar Stop, Esc"

# Key X before Start: the user thread leaves its idle loop.
start
key x
check_end "key X while idle"
grep -q "main running" "$WORK/app.log" && fail "ZEF_Main ran without Start"

# Menu bar Exit while running.
start
key s
wait_output "main running=1" || fail "key S did not start the program"
menu_bar 2
check_end "menu bar Exit"
echo "PASS"
