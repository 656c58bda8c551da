# Shared by the end-to-end scripts (sourced): a work folder, clean-up of the
# program and the X server on exit, failure reports with a screenshot, a
# private Xvfb without a window manager, waits for the program's output and
# windows, popup menus, and the main window's status line.

# zef_need_tools TOOL...: ends the script with SKIP when there is no Xvfb, and
# fails it when one of the tools is missing.
zef_need_tools() {
  if ! command -v Xvfb >/dev/null 2>&1; then
    echo "SKIP: Xvfb is not installed, the end-to-end test needs a real X server"
    exit 0
  fi
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null 2>&1 || { echo "FAIL: $tool is missing"; exit 1; }
  done
}

# zef_e2e_begin PREFIX: makes $WORK and installs the clean-up.
zef_e2e_begin() {
  WORK=$(mktemp -d "/tmp/$1_XXXXXX")
  XPID="" APP=""
  trap zef_e2e_cleanup EXIT
}

zef_e2e_cleanup() {
  [ -n "$APP" ] && kill "$APP" 2>/dev/null
  [ -n "$XPID" ] && kill "$XPID" 2>/dev/null
  wait 2>/dev/null
}

fail() {
  echo "FAIL: $*"
  [ -n "${DISPLAY:-}" ] && import -display "$DISPLAY" -window root "$WORK/failure.png" 2>/dev/null &&
    echo "screen at the failure: $WORK/failure.png"
  echo "program output:"; cat "$WORK/app.log" 2>/dev/null
  exit 1
}

# zef_wait_for COMMAND...: runs the command every 0.1 s until it succeeds
# (status 0) or 15 s have passed (status 1).
zef_wait_for() {
  for _ in $(seq 150); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# zef_start_xvfb FIRST LAST: starts Xvfb on the first free display number of
# the range and exports DISPLAY; the backend is then the real X one.
zef_start_xvfb() {
  local n D=""
  for n in $(seq "$1" "$2"); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then D=$n; break; fi
  done
  [ -n "$D" ] || fail "no free display number"
  Xvfb ":$D" -screen 0 1280x1024x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
  XPID=$!
  export DISPLAY=":$D"
  unset WAYLAND_DISPLAY QT_QPA_PLATFORM
  for _ in $(seq 100); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
  xdotool getdisplaygeometry >/dev/null 2>&1 || fail "Xvfb did not start"
}

# Waits (at most 15 s) until the program's output ($WORK/app.log) holds the text.
wait_output() {
  for _ in $(seq 150); do
    grep -q "$1" "$WORK/app.log" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

# Waits (at most 15 s) for a visible window whose name matches; prints its id.
wait_window() {
  local id=""
  for _ in $(seq 150); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}

# Visible top-level windows (the program's windows, popup menus, dialogs).
visible_windows() { xdotool search --onlyvisible --maxdepth 1 --classname '.*' 2>/dev/null | wc -l; }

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

# zef_find_status MAIN_WINDOW: where the main window's status line is on the
# screen (STATUS_X, STATUS_Y): 6 pixels into the client area, below the
# 20-pixel menu bar; native windows are whole frames (4-pixel borders, a
# 20-pixel caption).
zef_find_status() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$1")"
  STATUS_X=$((X + 4)) STATUS_Y=$((Y + 24 + 20 + 6))
}

# The status line as an image, and a wait (at most 10 s) until it differs
# from (or, with "same", equals) an earlier one.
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

# zef_save_as X Y PATH WxH: saves the image of the window under the screen
# point as BMP (the save dialog's first filter) through its right-click menu
# ("&Save as") and the dialog, typing the path; fails unless a W x H picture
# is there within 10 s.
zef_save_as() {
  local save _
  popup_at "$1" "$2" || fail "right click opened no menu"
  xdotool key s
  save=$(wait_window '^Save as$') || fail "the save dialog did not open"
  xdotool windowfocus --sync "$save"
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 10 "$3"
  xdotool key Return
  for _ in $(seq 100); do
    [ "$(identify -format '%wx%h' "$3" 2>/dev/null)" = "$4" ] && return 0
    sleep 0.1
  done
  fail "no $4 image saved at $3"
}

# zef_exit_by_x MAIN_WINDOW: Exit as the user does, with X in the main
# window; fails unless the program ($APP) ends within 5 s.
zef_exit_by_x() {
  local _
  xdotool windowfocus --sync "$1" && xdotool key x
  for _ in $(seq 50); do kill -0 "$APP" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$APP" 2>/dev/null && fail "the program did not end on Exit"
  APP=""
}

# zef_start_canvas PROGRAM [NAME=VALUE...]: starts the canvas program in
# $WORK (with the variables given) and waits for it: APP its process, WIN its
# "Canvas" window with the client area's screen origin CX, CY (native windows
# are whole frames: 4-pixel borders, a 20-pixel caption), MAIN the main window
# with its status line found, and the status line at rest shot as "idle".
zef_start_canvas() {
  local program=$1 X Y WIDTH HEIGHT SCREEN WINDOW
  shift
  (cd "$WORK" && exec env "$@" "$program") >"$WORK/app.log" 2>&1 &
  APP=$!
  wait_output "ready" || fail "the canvas program did not start"
  WIN=$(wait_window '^Canvas') || fail "no canvas window"
  MAIN=$(wait_window '^ZEFLIB$') || fail "no main window"
  eval "$(xdotool getwindowgeometry --shell "$WIN")"
  CX=$((X + 4)) CY=$((Y + 24))
  zef_find_status "$MAIN"
  status_shot idle
}
