#!/usr/bin/env bash
# Drives the real quorrel.exe under Wine on Xvfb as a user would: starts it
# with a picture, waits for the title "Quorrelフィルタ  smoke.bmp", compares the
# window's picture with the file, presses F3 and compares with what
# quorrel-cli.exe computes for the edge boost, presses Ctrl+Z and sees the
# picture back, closes with Alt+F4 and expects exit code 0.
#   smoke-windows.sh QUORREL_EXE QUORREL_CLI_EXE WINEPREFIX
# The prefix is the test's own (Wine's X11 driver; the other tests use a
# prefix without a display), made on first use; its wineserver is ended
# afterwards.
set -euo pipefail

program="$1"
cli="$2"
export WINEPREFIX="$3"

if [ "${4:-}" != --inside-xvfb ]; then
  for tool in xvfb-run xdotool import compare wine; do
    command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 1; }
  done
  exec xvfb-run -a -s "-screen 0 1024x768x24 -noreset" "$0" "$program" "$cli" "$WINEPREFIX" --inside-xvfb
fi

export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d" WINEARCH=win64
export LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8

folder="$(mktemp -d)"
pid=""
cleanup() {
  if [ -n "$pid" ]; then
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  wineserver -k 2>/dev/null || true
  rm -rf "$folder"
}
trap cleanup EXIT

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

title="Quorrelフィルタ  smoke.bmp"
window=""
for _ in $(seq 1 150); do
  window=$(xdotool search --name "^${title}\$" 2>/dev/null | head -n 1 || true)
  [ -n "$window" ] && break
  kill -0 "$pid" 2>/dev/null || { echo "quorrel.exe ended before its window appeared" >&2; exit 1; }
  sleep 0.2
done
if [ -z "$window" ]; then
  echo "no window titled \"$title\"; windows seen:" >&2
  xwininfo -root -tree >&2 || true
  exit 1
fi
echo "window found: $title"
xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"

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
exit "$status"
