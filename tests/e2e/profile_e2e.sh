#!/usr/bin/env bash
# End to end in a real X server, with real mouse and keyboard input: the
# first frame of the sample movie in an image window, "Information..." >
# "Line(RGB)" chosen from its processing menu, a row clicked while the status
# line prompts for it; the graph window appears with its title and size, is
# saved through its own menu and dialog, and the saved file holds the three
# curves where the frame's row puts them.
#
#   profile_e2e.sh BUILD_DIR
set -u
BUILD=$(cd "${1:?usage: profile_e2e.sh BUILD_DIR}" && pwd)
CANVAS="$BUILD/tests/prog_tools_canvas"

source "$(dirname "${BASH_SOURCE[0]}")/lib/xserver.sh"
zef_need_tools xdotool xwininfo ffmpeg convert identify compare import awk
[ -x "$CANVAS" ] || { echo "FAIL: $CANVAS is not built"; exit 1; }
zef_e2e_begin zef_profile_e2e
export ZEFLIB_RUNTIME_DIR="$WORK/runtime"
unset ZEFLIB_AUTOANSWER

# The frame: the sample movie's first, from the sample generator when it is
# built, else from ffmpeg's own test movie of the same size.
if [ -x "$BUILD/zef-sample-movie" ]; then
  "$BUILD/zef-sample-movie" "$WORK/sample.avi" >/dev/null || fail "the sample generator failed"
else
  ffmpeg -hide_banner -loglevel error -f lavfi -i testsrc2=size=640x360:rate=25 -frames:v 25 "$WORK/sample.avi" ||
    fail "ffmpeg could not make a movie"
fi
ffmpeg -hide_banner -loglevel error -y -i "$WORK/sample.avi" -frames:v 1 -pix_fmt rgb24 "$WORK/frame.png" ||
  fail "ffmpeg could not extract the first frame"
SIZE=$(identify -format '%wx%h' "$WORK/frame.png")
FW=${SIZE%x*}
ROW=$(( ${SIZE#*x} / 2 ))

zef_start_xvfb 161 190
zef_start_canvas "$CANVAS" ZEF_CANVAS_PICTURE="$WORK/frame.png" ZEF_CANVAS_SIZE="$SIZE"

# Ctrl+right click: "Information..." is the second item of the processing
# menu, "Line(RGB)" the second of its submenu.
popup_at $((CX + 300)) $((CY + 20)) ctrl || fail "Ctrl+right click opened no menu"
xdotool key Down Down Right Down Return
wait_status idle || fail "no prompt for the row"
xdotool mousemove --sync $((CX + 50)) $((CY + ROW - 20))
xdotool mousemove --sync $((CX + 60)) $((CY + ROW)) click 1
wait_status idle same || fail "the pick did not end"
GRAPH=$(wait_window "^RGB\\(Y=$ROW\\)") || fail "no graph window titled RGB(Y=$ROW)"
# The client area inside the frame: 4-pixel borders and a 20-pixel caption.
GEOMETRY=$(xwininfo -id "$GRAPH")
GW=$(echo "$GEOMETRY" | awk '/Width:/ {print $2}')
GH=$(echo "$GEOMETRY" | awk '/Height:/ {print $2}')
[ "$((GW - 8))x$((GH - 28))" = "$((FW + 12))x128" ] ||
  fail "the graph window's client area is $((GW - 8))x$((GH - 28)), not $((FW + 12))x128"
echo "ok: graph window RGB(Y=$ROW) of $((FW + 12)) x 128"

eval "$(xdotool getwindowgeometry --shell "$GRAPH")"
SAVED="$WORK/graph.bmp"
zef_save_as $((X + 4 + FW / 2)) $((Y + 24 + 64)) "$SAVED" "$((FW + 12))x128"

# For every column x of the row, in the graph's column x + 12: the blue
# sample's pixel blue (its curve is drawn last), the green one's green or
# blue, the red one's red, green or blue; a value v stands on row
# 127 - v * 127 / 255.  The labels R, G, B stand in the margin in their colours.
convert "$WORK/frame.png" -crop "${FW}x1+0+$ROW" +repage -depth 8 txt:- >"$WORK/row.txt"
convert "$SAVED" -depth 8 txt:- >"$WORK/graph.txt"
wrong=$(awk -v fw="$FW" '
  function hex(s) { return tolower(substr(s, 2, 6)) }
  FNR == 1 { file++ }
  file == 1 && /^[0-9]/ {
    split($1, xy, /[,:]/); split($2, c, /[(),]/)
    r[xy[1]] = c[2]; g[xy[1]] = c[3]; b[xy[1]] = c[4]; n++
  }
  file == 2 && /^[0-9]/ { split($1, xy, /[,:]/); px[xy[1] "," xy[2]] = hex($3) }
  END {
    bad = 0
    if (n != fw) { print "row of " n " pixels"; exit }
    for (x = 0; x < fw; x++) {
      by = 127 - int(b[x] * 127 / 255); gy = 127 - int(g[x] * 127 / 255); ry = 127 - int(r[x] * 127 / 255)
      v = px[(x + 12) "," by]; if (v != "0000ff") { bad++; if (bad < 5) print "blue at " x ": " v }
      v = px[(x + 12) "," gy]; if (v != "00ff00" && v != "0000ff") { bad++; if (bad < 5) print "green at " x ": " v }
      v = px[(x + 12) "," ry]
      if (v != "ff0000" && v != "00ff00" && v != "0000ff") { bad++; if (bad < 5) print "red at " x ": " v }
    }
    split("ff0000 00ff00 0000ff", colour, " ")
    for (k = 1; k <= 3; k++) {
      ink = 0
      for (y = 26 + 32 * (k - 1); y < 40 + 32 * (k - 1); y++) for (x = 0; x < 12; x++) ink += px[x "," y] == colour[k]
      if (ink < 5) { bad++; print "label " k " has " ink " pixels" }
    }
    print bad
  }' "$WORK/row.txt" "$WORK/graph.txt" | tail -5)
[ "$(echo "$wrong" | tail -1)" = "0" ] || fail "the saved graph does not show the row: $wrong"
echo "ok: the saved graph holds the three curves of row $ROW"

zef_exit_by_x "$MAIN"
echo "PASS: row profile end to end"
rm -rf "$WORK"
