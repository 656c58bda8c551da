# Shared by the end-to-end scripts (sourced): a work folder, clean-up of the
# program and the X server on exit, failure reports with a screenshot, a
# private Xvfb without a window manager, and waits for the program's output
# and windows.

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
