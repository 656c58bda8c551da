# Shared by the install and package scripts (sourced): a work folder removed
# on exit, failure reports, and running a ZEFLIB program headless to its end.

# zef_install_begin PREFIX: makes $WORK and installs the clean-up.
zef_install_begin() {
  WORK=$(mktemp -d "/tmp/$1_XXXXXX")
  APP=""
  trap zef_install_cleanup EXIT
}

zef_install_cleanup() {
  [ -n "$APP" ] && kill -KILL "$APP" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$WORK"
}

fail() {
  echo "FAIL: $*"
  exit 1
}

ok() { echo "ok: $*"; }

# zef_catches PID SIGNAL: true when the process has a handler for the signal.
zef_catches() {
  local mask
  mask=$(awk '/^SigCgt:/ {print $2}' "/proc/$1/status" 2>/dev/null) || return 1
  [ -n "$mask" ] && (( (0x$mask >> ($2 - 1)) & 1 ))
}

# zef_run_to_exit PROGRAM: starts a ZEFLIB program on Qt's off-screen
# platform, waits until it takes termination requests, asks it to end with
# SIGTERM and fails unless it ends through Exit with status 0.
zef_run_to_exit() {
  local prog="$1" log="$WORK/run-$(basename "$1").log" rc
  mkdir -p -m 0700 "$WORK/runtime"  # a lock folder must be private
  QT_QPA_PLATFORM=offscreen ZEFLIB_NO_ANIMATION=1 ZEFLIB_AUTOANSWER=1 \
    ZEFLIB_RUNTIME_DIR="$WORK/runtime" "$prog" >"$log" 2>&1 &
  APP=$!
  for _ in $(seq 600); do
    zef_catches "$APP" 15 && break
    kill -0 "$APP" 2>/dev/null || break
    sleep 0.05
  done
  zef_catches "$APP" 15 || { cat "$log"; fail "$prog did not come up"; }
  kill -TERM "$APP"
  for _ in $(seq 600); do
    [ "$(awk '{print $3}' "/proc/$APP/stat" 2>/dev/null)" = Z ] && break  # ended, not yet reaped
    kill -0 "$APP" 2>/dev/null || break
    sleep 0.05
  done
  [ "$(awk '{print $3}' "/proc/$APP/stat" 2>/dev/null)" = Z ] || ! kill -0 "$APP" 2>/dev/null ||
    { cat "$log"; fail "$prog did not end after SIGTERM"; }
  rc=0
  wait "$APP" || rc=$?
  APP=""
  [ "$rc" = 0 ] || { cat "$log"; fail "$prog ended with status $rc"; }
}
