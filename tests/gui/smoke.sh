#!/usr/bin/env bash
# Starts the real program under Xvfb (1024 x 768), without a window manager and
# under openbox where it is installed:
# - with a small picture: its window, titled with the picture's name, appears;
# - with a picture larger than the screen: the window fits the screen with its
#   title bar on it, and turning the mouse wheel shows the picture's far
#   corner, pixel for pixel, at the view's far corner.
#   smoke.sh PATH-TO-quorrel
set -euo pipefail

program="$1"

if [ "${2:-}" != --inside-xvfb ]; then
  command -v xvfb-run >/dev/null || { echo "xvfb-run is missing (Debian package xvfb)" >&2; exit 1; }
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$program" --inside-xvfb
fi
screen_width=1024
screen_height=768

folder="$(mktemp -d)"
pid=""
wm=""
stop() {
  if [ -n "$pid" ]; then
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    pid=""
  fi
}
cleanup() {
  stop
  if [ -n "$wm" ]; then
    kill -TERM "$wm" 2>/dev/null || true
    wait "$wm" 2>/dev/null || true
  fi
  rm -rf "$folder"
}
trap cleanup EXIT
unset QT_QPA_PLATFORM

# Starts the program with a picture and sets window_id to its window once it
# is up and titled with the picture's name.
window_id=""
start() {
  local picture="$1" title="Quorrelフィルタ  $(basename "$1")"
  "$program" "$picture" &
  pid=$!
  for _ in $(seq 1 100); do
    local id
    id=$(xwininfo -root -tree 2>/dev/null | grep -F "\"$title\"" | awk '{print $1}' | head -n 1 || true)
    if [ -n "$id" ] && xwininfo -id "$id" | grep -q "Map State: IsViewable"; then
      window_id="$id"
      return 0
    fi
    if ! kill -0 "$pid" 2>/dev/null; then
      echo "quorrel ended before its window appeared" >&2
      return 1
    fi
    sleep 0.2
  done
  echo "no window titled \"$title\"; windows seen:" >&2
  xwininfo -root -tree >&2 || true
  return 1
}

# A 2 x 2 24-bit BMP: 54 header bytes, then two rows of 8 bytes (6 + padding).
small="$folder/smoke.bmp"
printf 'BM\106\0\0\0\0\0\0\0\66\0\0\0' >"$small"
printf '\50\0\0\0\2\0\0\0\2\0\0\0\1\0\30\0\0\0\0\0\20\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0' >>"$small"
printf '\0\0\377\0\377\0\0\0\377\0\0\377\377\377\0\0' >>"$small"

# A grey P6 picture larger than the screen whose far corner is marked: the
# last pixel red, the one left of it green, the one above it blue.
width=1500
height=1100
big="$folder/big.ppm"
header="P6 $width $height 255
"
printf '%s' "$header" >"$big"
head -c $((width * height * 3)) /dev/zero | tr '\0' '\200' >>"$big"
put_pixel() { # x y bytes
  printf "$3" | dd of="$big" bs=1 seek=$((${#header} + ($2 * width + $1) * 3)) conv=notrunc status=none
}
put_pixel $((width - 1)) $((height - 1)) '\377\0\0'
put_pixel $((width - 2)) $((height - 1)) '\0\377\0'
put_pixel $((width - 1)) $((height - 2)) '\0\0\377'

colour_at() { # shot x y
  convert "$1" -format '%[fx:int(255*p{'"$2,$3"'}.r)],%[fx:int(255*p{'"$2,$3"'}.g)],%[fx:int(255*p{'"$2,$3"'}.b)]' info:
}

big_picture_case() {
  start "$big"
  local id="$window_id" info x y w h rx ry
  info=$(xwininfo -id "$id")
  x=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
  y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
  rx=$(sed -n 's/.*Relative upper-left X: *//p' <<<"$info")
  ry=$(sed -n 's/.*Relative upper-left Y: *//p' <<<"$info")
  w=$(sed -n 's/.*Width: *//p' <<<"$info")
  h=$(sed -n 's/.*Height: *//p' <<<"$info")
  # Under a window manager the window sits in its frame, rx, ry inside it.
  if [ $((x - rx)) -lt 0 ] || [ $((y - ry)) -lt 0 ] || [ $((x + w)) -gt $screen_width ] ||
    [ $((y + h)) -gt $screen_height ]; then
    echo "$1: window ${w}x${h} at $x,$y (frame offset $rx,$ry) does not fit the screen" >&2
    return 1
  fi
  xdotool mousemove $((x + w / 2)) $((y + h / 2))
  # Down (5) and right (7), far more than the picture needs.
  xdotool click --repeat 40 --delay 20 5
  xdotool click --repeat 40 --delay 20 7
  sleep 0.5
  local shot="$folder/shot.png" corner at
  import -window root "$shot"
  corner=$(convert "$shot" -fill black +opaque red -trim -format '%X %Y' info: | tr -d '+')
  read -r cx cy <<<"$corner"
  at=$(colour_at "$shot" "$cx" "$cy")
  if [ "$at" != "255,0,0" ] || [ "$(colour_at "$shot" $((cx - 1)) "$cy")" != "0,255,0" ] ||
    [ "$(colour_at "$shot" "$cx" $((cy - 1)))" != "0,0,255" ] ||
    [ "$(colour_at "$shot" $((cx + 1)) "$cy")" = "128,128,128" ] ||
    [ "$(colour_at "$shot" "$cx" $((cy + 1)))" = "128,128,128" ] ||
    [ "$cx" -ge $((x + w)) ] || [ "$cy" -ge $((y + h)) ]; then
    echo "$1: the picture's far corner is not shown at the view's far corner (red found at $corner)" >&2
    return 1
  fi
  echo "$1: ${w}x${h} window at $x,$y shows the far corner of a ${width}x${height} picture at $cx,$cy"
  stop
}

start "$small"
echo "window found: Quorrelフィルタ  smoke.bmp"
stop
big_picture_case "no window manager"

if command -v openbox >/dev/null; then
  openbox >/dev/null 2>&1 &
  wm=$!
  sleep 1
  big_picture_case "openbox"

  # The about box comes up at the same centred place each time, the first
  # time too, when the frame becomes known only after it is shown.
  start "$small"
  places=()
  for _ in 1 2; do
    xdotool windowactivate --sync "$window_id" 2>/dev/null || true
    xdotool key alt+h
    sleep 0.5
    xdotool key a
    about=""
    for _ in $(seq 1 25); do
      about=$(xdotool search --name "ﾊﾞｰｼﾞｮﾝ情報" 2>/dev/null | head -n 1 || true)
      [ -n "$about" ] && xwininfo -id "$about" | grep -q "Map State: IsViewable" && break
      sleep 0.2
    done
    sleep 0.5
    places+=("$(xwininfo -id "$about" | sed -n 's/.*Absolute upper-left [XY]: *//p' | tr '\n' ,)")
    xdotool key Return
    sleep 0.7
  done
  if [ "${places[0]}" != "${places[1]}" ]; then
    echo "openbox: the about box moved between showings: ${places[*]}" >&2
    exit 1
  fi
  echo "openbox: the about box came up twice at ${places[0]}"
  stop
fi
