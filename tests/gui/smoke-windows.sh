#!/usr/bin/env bash
# Drives the real quorrel.exe under Wine on Xvfb (1024 x 768) as a user would:
# - starts it with a picture, waits for the title "Quorrelフィルタ  smoke.bmp",
#   compares the window's picture with the file, presses F3 and compares with
#   what quorrel-cli.exe computes for the edge boost, presses Ctrl+Z and sees
#   the picture back, closes with Alt+F4 and expects exit code 0;
# - starts it with a picture larger than the screen: the window fits the
#   screen with its title bar on it, and turning the mouse wheel shows the
#   picture's far corner, pixel for pixel, at the view's far corner; there
#   Ctrl+O brings up the open dialog, owned by the window and centred over it.
#   smoke-windows.sh QUORREL_EXE QUORREL_CLI_EXE WINEPREFIX
# The prefix is the test's own (Wine's X11 driver; the other tests use a
# prefix without a display), made on first use; its wineserver is ended
# afterwards.
set -euo pipefail

program="$1"
cli="$2"
export WINEPREFIX="$3"

# shellcheck source=../support/xvfb.sh
source "$(dirname "$0")/../support/xvfb.sh"

if [ "${4:-}" != --inside-xvfb ]; then
  for tool in xdotool xwininfo xprop import convert compare wine; do
    command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 1; }
  done
  run_in_xvfb "$0" "$program" "$cli" "$WINEPREFIX"
fi

use_wine

end_wineserver() { wineserver -k 2>/dev/null || true; }
scratch_exit=end_wineserver
make_scratch

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      wine wineboot --init >/dev/null 2>&1
      wineserver -w
    fi
  ) 9>"$WINEPREFIX/.lock"
fi

# A 24 x 16 24-bit BMP with a different colour in every pixel, rows bottom
# first, 72 bytes a row (no padding needed).
width=24
height=16
picture="$folder/smoke.bmp"
byte() { printf "\\$(printf %03o "$1")"; }
le32() { byte $(($1 & 255)); byte $(($1 >> 8 & 255)); byte $(($1 >> 16 & 255)); byte $(($1 >> 24 & 255)); }
{
  printf 'BM'; le32 $((54 + width * height * 3)); le32 0; le32 54
  le32 40; le32 $width; le32 $height; byte 1; byte 0; byte 24; byte 0
  le32 0; le32 $((width * height * 3)); le32 0; le32 0; le32 0; le32 0
  for ((y = height - 1; y >= 0; y--)); do
    for ((x = 0; x < width; x++)); do
      byte $((x * 10)); byte $((y * 15)); byte $(((x * 7 + y * 13) % 256))
    done
  done
} >"$picture"

# What F3 gives, from the same effect in quorrel-cli.exe.
wine "$cli" apply "$(winepath -w "$picture")" "$(winepath -w "$folder/boosted.bmp")" edge >/dev/null

wine "$program" "$(winepath -w "$picture")" &
pid=$!

find_window "Quorrelフィルタ  smoke.bmp"

# The client area is the picture's size, at the bottom of the window below the
# menu bar; its pixels must be the file's (or the expected picture's) exactly.
shows() {
  local expected="$1" what="$2"
  for _ in $(seq 1 50); do
    import -window "$window" "$folder/shot.png"
    local shot_height
    shot_height=$(identify -format %h "$folder/shot.png")
    convert "$folder/shot.png" -crop "${width}x${height}+0+$((shot_height - height))" +repage "$folder/client.png"
    if [ "$(compare -metric AE "$folder/client.png" "$expected" null: 2>&1 || true)" = 0 ]; then
      echo "shows $what"
      return 0
    fi
    sleep 0.2
  done
  echo "the window does not show $what; differing pixels: $(compare -metric AE "$folder/client.png" "$expected" null: 2>&1 || true)" >&2
  exit 1
}

shows "$picture" "the picture"
xdotool key F3
shows "$folder/boosted.bmp" "the edge boost"
xdotool key ctrl+z
shows "$picture" "the picture again after Ctrl+Z"
xdotool key alt+F4

status=0
wait "$pid" || status=$?
pid=""
echo "exit code $status"
[ "$status" -eq 0 ] || exit "$status"

big="$folder/big.ppm"
make_big_picture "$big"

# Ctrl+O: the open dialog belongs to the window and comes up centred over it
# (the window fills the screen here, so the dialog fits); Escape closes it.
dialog=""
dialog_up() { dialog=$(xdotool search --name "^開く\$" 2>/dev/null | head -n 1 || true); [ -n "$dialog" ]; }
dialog_centred() {
  local dx dy dw dh drx dry
  window_geometry "$dialog" d || return 1
  dialog_place="${dw}x${dh} at $dx,$dy"
  # Centres (doubled) within two pixels; both keep the same room for their
  # frames around what they show.
  [ $(((2 * dx + dw) - (2 * x + w))) -le 4 ] && [ $(((2 * x + w) - (2 * dx + dw))) -le 4 ] &&
    [ $(((2 * dy + dh) - (2 * y + h))) -le 4 ] && [ $(((2 * y + h) - (2 * dy + dh))) -le 4 ]
}
dialog_gone() { ! window_viewable "$dialog"; }
open_dialog_case() {
  xdotool key ctrl+o
  if ! wait_until dialog_up; then
    echo "Ctrl+O: no open dialog came up" >&2
    exit 1
  fi
  if ! xprop -id "$dialog" WM_TRANSIENT_FOR 2>/dev/null | grep -qi "$(printf '0x%x' "$window")"; then
    echo "the open dialog does not belong to the window: $(xprop -id "$dialog" WM_TRANSIENT_FOR 2>&1)" >&2
    exit 1
  fi
  if ! wait_until dialog_centred; then
    echo "the open dialog ($dialog_place) is not centred over the ${w}x${h} window at $x,$y" >&2
    exit 1
  fi
  echo "the open dialog belongs to the window and is centred over it: $dialog_place"
  xdotool key Escape
  if ! wait_until dialog_gone; then
    echo "Escape did not close the open dialog" >&2
    exit 1
  fi
}

big_picture_case() { # what runs the screen
  wine "$program" "$(winepath -w "$big")" &
  pid=$!
  find_window "Quorrelフィルタ  big.ppm"
  wheel_to_far_corner "$1" "$window" "$folder"
  [ "$1" != "no window manager" ] || open_dialog_case
  xdotool key alt+F4
  status=0
  wait "$pid" || status=$?
  pid=""
  [ "$status" -eq 0 ] || { echo "$1: exit code $status" >&2; exit 1; }
}

big_picture_case "no window manager"

if command -v openbox >/dev/null; then
  start_openbox "$folder/openbox.log"
  big_picture_case "openbox"
fi
