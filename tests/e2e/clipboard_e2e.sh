#!/usr/bin/env bash
# End to end in a real X server with xclip as the other program: Ctrl+C in an
# image window, read back by xclip as image/png and image/bmp and checked
# with ImageMagick; BMP files of several kinds and a PNG placed by xclip and
# pasted with Ctrl+V, pixel-exact; the menu's Paste placed with real mouse
# moves and clicks (and cancelled with a right click); the main window's
# Paste making a window of the picture's size.
#
#   clipboard_e2e.sh BUILD_DIR
set -u
BUILD=$(cd "${1:?usage: clipboard_e2e.sh BUILD_DIR}" && pwd)
PROG="$BUILD/tests/prog_clip_canvas"

source "$(dirname "${BASH_SOURCE[0]}")/lib/xserver.sh"
zef_need_tools xdotool xclip convert compare identify import
[ -x "$PROG" ] || { echo "FAIL: $PROG is not built"; exit 1; }
zef_e2e_begin zef_clipboard_e2e
export ZEFLIB_RUNTIME_DIR="$WORK/runtime" ZEFLIB_NO_ANIMATION=1
unset ZEFLIB_AUTOANSWER
zef_start_xvfb 131 160

targets() { xclip -o -selection clipboard -t TARGETS 2>/dev/null; }
offers() { targets | grep -qx "$1"; }
# Places a file on the clipboard as xclip does (it serves it until another
# program takes the clipboard) and waits until xclip holds it: the one
# picture type offered is the file's.
xclip_holds() { [ "$(targets | grep -c '^image/')" = 1 ] && offers "$1"; }
place() {
  xclip -selection clipboard -t "$1" -i "$2" || fail "xclip could not place $2"
  zef_wait_for xclip_holds "$1" || fail "xclip does not hold the clipboard"
}
same() { [ "$(compare -metric AE "$1" "$2" null: 2>&1)" = "0" ]; }
focused() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }
# Clicks into the client area of a window (at x, y of its client) and waits for its focus.
focus_at() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$1")"
  # No --sync: it waits for a move that never comes when the pointer is there already.
  xdotool mousemove $((X + 4 + $2)) $((Y + 24 + $3)) click 1
  zef_wait_for focused "$1" || fail "window $1 did not take the focus"
}
# Ctrl+C in a window, then waits until the clipboard is the program's (it
# offers both picture types) and saves what xclip reads as image/png.
copy_out() {
  focus_at "$1" 2 2
  xdotool key --clearmodifiers ctrl+c
  zef_wait_for offers image/png || fail "Ctrl+C put no picture on the clipboard"
  zef_wait_for offers image/bmp || fail "the copy offers no image/bmp"
  xclip -o -selection clipboard -t image/png >"$2" 2>/dev/null || fail "xclip could not read image/png"
}
pixel() { convert "$1" -crop "1x1+$2+$3" -depth 8 txt:- | sed -n 2p | grep -o '#[0-9A-F]\{6\}'; }
screen_pixel() {
  import -display "$DISPLAY" -window root -crop "1x1+$1+$2" +repage "$WORK/px.png" 2>/dev/null
  pixel "$WORK/px.png" 0 0
}

cd "$WORK"
"$PROG" >"$WORK/app.log" 2>&1 &
APP=$!
wait_output "^ready saved 0 zoom [0-9]* 100$" || fail "the canvas program did not start"
SRC=$(wait_window '^Source') || fail "no source window"
TGT=$(wait_window '^Target') || fail "no target window"
MAIN=$(wait_window '^ZEFLIB$') || fail "no main window"

# ---------------------------------------------------------------- Copy, read by xclip
copy_out "$SRC" "$WORK/copy.png"
same "$WORK/copy.png" "$WORK/source.png" || fail "image/png differs from the window's pixels"
xclip -o -selection clipboard -t image/bmp >"$WORK/copy.bmp" 2>/dev/null || fail "xclip could not read image/bmp"
[ "$(stat -c %s "$WORK/copy.bmp")" = $((14 + 40 + 64 * 3 * 48)) ] || fail "image/bmp is $(stat -c %s "$WORK/copy.bmp") bytes"
same "$WORK/copy.bmp" "$WORK/source.png" || fail "image/bmp differs from the window's pixels"
echo "ok: Copy read by xclip as image/png and image/bmp"

# ---------------------------------------------------------------- Paste from xclip
# A 50 x 40 picture in several kinds of file; each pasted at the target's
# corner with Ctrl+V and read back with Ctrl+C.
convert -size 50x40 xc: -fx "r=i/49; g=j/39; b=(i+j)%7/6" -depth 8 "$WORK/pic.ppm"
convert -size 50x40 xc: -fx "(i+j)%5/4" -colors 5 -depth 8 "$WORK/few.ppm"
kinds=(
  "bmp3-24 image/bmp BMP3: pic"
  "bmp5-24 image/bmp BMP: pic"
  "bmp5-32 image/bmp BMP: pic -alpha on"
  "bmp3-8 image/bmp BMP3: pic -colors 150 -type Palette"
  "bmp3-4 image/bmp BMP3: few -type Palette"
  "bmp3-1 image/bmp BMP3: pic -monochrome"
  "bmp3-rle8 image/bmp BMP3: pic -colors 150 -type Palette -compress RLE"
  "png image/png PNG24: pic"
)
for k in "${kinds[@]}"; do
  read -r name type prefix src options <<<"$k"
  file="$WORK/$name.${type#image/}"
  # shellcheck disable=SC2086
  convert "$WORK/$src.ppm" $options "$prefix$file" || fail "ImageMagick could not write $name"
  convert "$file" -depth 8 "PNG24:$WORK/$name.expected.png"
  place "$type" "$file"
  focus_at "$TGT" 100 100
  xdotool key --clearmodifiers ctrl+v ctrl+c
  if [ "$type" = image/png ]; then zef_wait_for offers image/bmp; else zef_wait_for offers image/png; fi ||
    fail "$name: no copy after the paste"
  xclip -o -selection clipboard -t image/png >"$WORK/back.png" 2>/dev/null || fail "xclip could not read the copy"
  convert "$WORK/back.png" -crop 50x40+0+0 +repage "$WORK/back-crop.png"
  same "$WORK/back-crop.png" "$WORK/$name.expected.png" ||
    fail "$name pasted with $(compare -metric AE "$WORK/back-crop.png" "$WORK/$name.expected.png" null: 2>&1) pixels wrong"
done
echo "ok: BMP kinds and a PNG placed by xclip paste pixel-exact"

# ---------------------------------------------------------------- the menu's Paste, placed with the mouse
eval "$(xdotool getwindowgeometry --shell "$TGT")"
CX=$((X + 4)) CY=$((Y + 24))
white_at() { [ "$(screen_pixel $((CX + $1)) $((CY + $2)))" = "#FFFFFF" ]; }
popup_open() { [ "$(visible_windows)" -gt "$1" ]; }
# A right click in the target, its menu's "Paste" (the third item), and the
# pointer to client point (x, y): the 21 x 15 frame's top-left corner, half
# its size up and left, turns white.
menu_paste_to() {
  local before
  before=$(visible_windows)
  xdotool mousemove $((CX + 20)) $((CY + 20)) click 3
  zef_wait_for popup_open "$before" || fail "a right click opened no menu"
  xdotool key Down Down Down Return
  xdotool mousemove --sync $((CX + $1)) $((CY + $2))
  zef_wait_for white_at $(($1 - 10)) $(($2 - 7)) || fail "no frame around the pointer at ($1, $2)"
}
focus_at "$TGT" 5 5
xdotool key --clearmodifiers ctrl+x          # the target black again (its picture on the clipboard)
zef_wait_for offers image/png || fail "Ctrl+X put nothing on the clipboard"
convert -size 21x15 xc:'#20A040' -fill '#C03060' -draw 'point 0,0' "PNG24:$WORK/small.png"
place image/png "$WORK/small.png"
menu_paste_to 40 40
xdotool mousemove --sync $((CX + 80)) $((CY + 70))
zef_wait_for white_at 70 63 || fail "the frame did not follow the pointer"
[ "$(screen_pixel $((CX + 30)) $((CY + 33)))" = "#000000" ] || fail "the old frame stayed"
xdotool click 1                               # the picture's centre at (80, 70): top-left (70, 63)
copy_out "$TGT" "$WORK/placed.png"
convert -size 160x120 xc:black "$WORK/small.png" -geometry +70+63 -composite "PNG24:$WORK/placed.expected.png"
same "$WORK/placed.png" "$WORK/placed.expected.png" ||
  fail "the placed paste is off in $(compare -metric AE "$WORK/placed.png" "$WORK/placed.expected.png" null: 2>&1) pixels"
# Once more, cancelled with a right click: nothing changes.
place image/png "$WORK/small.png"
menu_paste_to 120 30
xdotool click 3
copy_out "$TGT" "$WORK/cancelled.png"
same "$WORK/cancelled.png" "$WORK/placed.expected.png" || fail "a cancelled paste changed the window"
echo "ok: the placed paste follows the pointer, lands on the click, is cancelled by a right click"

# ---------------------------------------------------------------- the main window's Paste
convert -size 200x100 xc: -fx "r=i/199; g=j/99; b=0.5" -depth 8 "PNG24:$WORK/wide.png"
place image/png "$WORK/wide.png"
eval "$(xdotool getwindowgeometry --shell "$MAIN")"
xdotool mousemove --sync $((X + 120)) $((Y + HEIGHT - 14)) click 1
zef_wait_for focused "$MAIN" || fail "the main window did not take the focus"
xdotool key --clearmodifiers ctrl+v
NEW=$(wait_window '^002') || fail "Paste in the main window made no window 002"
copy_out "$NEW" "$WORK/new.png"
[ "$(identify -format '%wx%h' "$WORK/new.png")" = "200x100" ] || fail "window 002 is not 200 x 100"
same "$WORK/new.png" "$WORK/wide.png" || fail "window 002 does not hold the picture"
echo "ok: the main window's Paste"

eval "$(xdotool getwindowgeometry --shell "$MAIN")"
xdotool mousemove --sync $((X + 120)) $((Y + HEIGHT - 14)) click 1
zef_wait_for focused "$MAIN" || fail "the main window did not take the focus"
xdotool key x
zef_wait_for bash -c "! kill -0 $APP 2>/dev/null" || fail "the program did not end on Exit"
APP=""
echo "PASS: pictures through the clipboard end to end"
rm -rf "$WORK"
