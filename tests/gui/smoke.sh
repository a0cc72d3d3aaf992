#!/usr/bin/env bash
# Starts the real program under Xvfb (1024 x 768), without a window manager and
# under openbox where it is installed:
# - with a small picture: its window, titled with the picture's name, appears;
# - with a picture larger than the screen: the window fits the screen with its
#   title bar on it, and turning the mouse wheel shows the picture's far
#   corner, pixel for pixel, at the view's far corner;
# - under openbox, the about box comes up centred, at the same place twice.
#   smoke.sh PATH-TO-quorrel
set -euo pipefail

program="$1"

# Generous bounds for a loaded machine: every wait polls for what it waits
# for and ends as soon as it is there.
xvfb_seconds=60
wait_seconds=120

# The X server is our own: other programs start X servers on this machine
# at the same time, so Xvfb picks a display that no server holds and writes
# its number once it accepts clients (xvfb-run -a picks one by looking for
# lock files, which races with them, and waits for a signal it can miss).
if [ "${2:-}" != --inside-xvfb ]; then
  command -v Xvfb >/dev/null || { echo "Xvfb is missing (Debian package xvfb)" >&2; exit 1; }
  scratch="$(mktemp -d)"
  xvfb=""
  stop_xvfb() {
    if [ -n "$xvfb" ]; then
      kill -TERM "$xvfb" 2>/dev/null || true
      wait "$xvfb" 2>/dev/null || true
    fi
    rm -rf "$scratch"
  }
  trap stop_xvfb EXIT
  mkfifo "$scratch/display"
  # -noreset: without it the server resets whenever its last client leaves,
  # and the next program that connects meanwhile cannot open the display.
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$scratch/display" 2>"$scratch/xvfb.log" &
  xvfb=$!
  display=""
  read -r -t "$xvfb_seconds" display <"$scratch/display" || true
  if [ -z "$display" ]; then
    echo "Xvfb did not start within $xvfb_seconds s:" >&2
    cat "$scratch/xvfb.log" >&2
    exit 1
  fi
  status=0
  DISPLAY=":$display" "$0" "$program" --inside-xvfb || status=$?
  exit "$status"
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

# Runs the command until it succeeds; false when it has not within
# wait_seconds, or at once when it gives 2 (what it waits for cannot come).
wait_until() {
  local deadline=$((SECONDS + wait_seconds)) status
  for (( ; ; )); do
    status=0
    "$@" || status=$?
    if [ "$status" -eq 0 ]; then
      return 0
    fi
    if [ "$status" -eq 2 ] || [ "$SECONDS" -ge "$deadline" ]; then
      return 1
    fi
    sleep 0.2
  done
}

# Starts the program with a picture and sets window_id to its window once it
# is up and titled with the picture's name.
window_id=""
window_shown() { # title
  local id
  id=$(xwininfo -root -tree 2>/dev/null | grep -F "\"$1\"" | awk '{print $1}' | head -n 1 || true)
  if [ -n "$id" ] && xwininfo -id "$id" 2>/dev/null | grep -q "Map State: IsViewable"; then
    window_id="$id"
    return 0
  fi
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "quorrel ended before its window appeared" >&2
    exit 1
  fi
  return 1
}
start() {
  local picture="$1" title="Quorrelフィルタ  $(basename "$1")"
  "$program" "$picture" &
  pid=$!
  if ! wait_until window_shown "$title"; then
    echo "no window titled \"$title\" within $wait_seconds s; windows seen:" >&2
    xwininfo -root -tree >&2 || true
    return 1
  fi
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

# Reads the window's place and size; true when it and its frame, if it has
# one, are within the screen. The window manager and the program may still
# move the window just after it appears: a window that does not settle
# within the screen fails all the same.
x=0 y=0 w=0 h=0 rx=0 ry=0
window_fits() {
  local info
  info=$(xwininfo -id "$window_id" 2>/dev/null) || return 1
  x=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
  y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
  rx=$(sed -n 's/.*Relative upper-left X: *//p' <<<"$info")
  ry=$(sed -n 's/.*Relative upper-left Y: *//p' <<<"$info")
  w=$(sed -n 's/.*Width: *//p' <<<"$info")
  h=$(sed -n 's/.*Height: *//p' <<<"$info")
  # Under a window manager the window sits in its frame, rx, ry inside it.
  [ $((x - rx)) -ge 0 ] && [ $((y - ry)) -ge 0 ] && [ $((x + w)) -le $screen_width ] &&
    [ $((y + h)) -le $screen_height ]
}

# Takes a picture of the screen; true when the picture's marked far corner is
# at the view's far corner (the program may take its time over the wheel
# turns on a loaded machine, so this is asked until it holds).
cx="" cy="" corner=""
far_corner_shown() {
  local shot="$folder/shot.png"
  import -window root "$shot" 2>/dev/null || return 1
  corner=$(convert "$shot" -fill black +opaque red -trim -format '%X %Y' info: 2>/dev/null | tr -d '+') || return 1
  read -r cx cy <<<"$corner"
  [ -n "$cx" ] && [ -n "$cy" ] && [ "$(colour_at "$shot" "$cx" "$cy")" = "255,0,0" ] &&
    [ "$(colour_at "$shot" $((cx - 1)) "$cy")" = "0,255,0" ] &&
    [ "$(colour_at "$shot" "$cx" $((cy - 1)))" = "0,0,255" ] &&
    [ "$(colour_at "$shot" $((cx + 1)) "$cy")" != "128,128,128" ] &&
    [ "$(colour_at "$shot" "$cx" $((cy + 1)))" != "128,128,128" ] &&
    [ "$cx" -lt $((x + w)) ] && [ "$cy" -lt $((y + h)) ]
}

big_picture_case() {
  start "$big"
  if ! wait_until window_fits; then
    echo "$1: window ${w}x${h} at $x,$y (frame offset $rx,$ry) does not fit the screen" >&2
    return 1
  fi
  xdotool mousemove $((x + w / 2)) $((y + h / 2))
  # Down (5) and right (7), far more than the picture needs.
  xdotool click --repeat 40 --delay 20 5
  xdotool click --repeat 40 --delay 20 7
  if ! wait_until far_corner_shown; then
    echo "$1: the picture's far corner is not shown at the view's far corner (red found at $corner)" >&2
    return 1
  fi
  echo "$1: ${w}x${h} window at $x,$y shows the far corner of a ${width}x${height} picture at $cx,$cy"
  stop
}

# The about box under a window manager: opened twice from the Help menu, it
# comes up centred on the work area, frame included, at the same place both
# times (the first time the frame becomes known only once it is shown).
about_id=""
about_up() {
  about_id=$(xdotool search --name "ﾊﾞｰｼﾞｮﾝ情報" 2>/dev/null | head -n 1 || true)
  [ -n "$about_id" ] && xwininfo -id "$about_id" 2>/dev/null | grep -q "Map State: IsViewable"
}
about_gone() { ! xwininfo -id "$about_id" 2>/dev/null | grep -q "Map State: IsViewable"; }
# Opens the box with the keys; the menu may take a moment to come up, so the
# keys are tried again a few times.
open_about_box() {
  local attempt
  for attempt in 1 2 3 4 5; do
    xdotool windowactivate --sync "$window_id" 2>/dev/null || true
    xdotool key alt+h
    sleep 0.5
    xdotool key a
    for _ in $(seq 1 25); do
      about_up && return 0
      sleep 0.2
    done
    xdotool key Escape Escape
  done
  return 1
}
about_place=""
about_centred() {
  local info extents left right top bottom area ax ay aw ah
  info=$(xwininfo -id "$about_id" 2>/dev/null) || return 1
  extents=$(xprop -id "$about_id" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.* = //p' | tr -d ' ')
  [ -n "$extents" ] || return 1
  IFS=, read -r left right top bottom <<<"$extents"
  area=$(xprop -root _NET_WORKAREA 2>/dev/null | sed -n 's/.* = //p' | tr -d ' ')
  IFS=, read -r ax ay aw ah _ <<<"${area:-0,0,$screen_width,$screen_height}"
  x=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
  y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
  w=$(sed -n 's/.*Width: *//p' <<<"$info")
  h=$(sed -n 's/.*Height: *//p' <<<"$info")
  about_place="$((x - left)),$((y - top)) outer $((w + left + right))x$((h + top + bottom))"
  [ $((x - left)) -eq $((ax + (aw - w - left - right) / 2)) ] &&
    [ $((y - top)) -eq $((ay + (ah - h - top - bottom) / 2)) ]
}
about_box_case() {
  local places=() showing
  start "$small"
  for showing in 1 2; do
    if ! open_about_box; then
      echo "openbox: the about box did not come up (showing $showing)" >&2
      return 1
    fi
    if ! wait_until about_centred; then
      echo "openbox: the about box is not centred at showing $showing: $about_place" >&2
      return 1
    fi
    places+=("$about_place")
    xdotool windowactivate --sync "$about_id" 2>/dev/null || true
    xdotool key Return
    if ! wait_until about_gone; then
      echo "openbox: the about box did not close on Enter" >&2
      return 1
    fi
  done
  if [ "${places[0]}" != "${places[1]}" ]; then
    echo "openbox: the about box moved between showings: ${places[*]}" >&2
    return 1
  fi
  echo "openbox: the about box came up centred twice at ${places[0]}"
  stop
}

start "$small"
echo "window found: Quorrelフィルタ  smoke.bmp"
stop
big_picture_case "no window manager"

if command -v openbox >/dev/null; then
  openbox >"$folder/openbox.log" 2>&1 &
  wm=$!
  # Managing the screen once it has announced itself on the root window.
  wm_running() {
    kill -0 "$wm" 2>/dev/null || return 2
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"
  }
  if ! wait_until wm_running; then
    echo "openbox did not start within $wait_seconds s:" >&2
    cat "$folder/openbox.log" >&2
    exit 1
  fi
  big_picture_case "openbox"
  about_box_case
fi
