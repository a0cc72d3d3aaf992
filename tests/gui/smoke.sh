#!/usr/bin/env bash
# Starts the real program under Xvfb (1024 x 768), without a window manager and
# under openbox where it is installed:
# - with a small picture: its window, titled with the picture's name, appears;
# - with a picture larger than the screen: the window fits the screen with its
#   title bar on it and shows the whole picture scaled down to its area
#   average; Ctrl + the wheel, then Ctrl+1, each with Ctrl+End, show the
#   picture's far corner exactly (big_picture_view in xvfb.sh);
# - under openbox, the about box comes up centred, at the same place twice.
#   smoke.sh PATH-TO-quorrel
set -euo pipefail

program="$1"

# shellcheck source=../support/xvfb.sh
source "$(dirname "$0")/../support/xvfb.sh"

# A generous bound for a loaded machine: every wait polls for what it waits
# for and ends as soon as it is there.
wait_seconds=120

if [ "${2:-}" != --inside-xvfb ]; then
  run_in_xvfb "$0" "$program"
fi

make_scratch
stop() { end_process pid; }
unset QT_QPA_PLATFORM

# Starts the program with a picture and sets window_id to its window once it
# is up and titled with the picture's name.
window_id=""
window_shown() { # title
  local id
  id=$(xwininfo -root -tree 2>/dev/null | grep -F "\"$1\"" | awk '{print $1}' | head -n 1 || true)
  if [ -n "$id" ] && window_viewable "$id"; then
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

small="$folder/smoke.bmp"
make_small_bmp "$small"

big="$folder/big.ppm"
make_big_picture "$big"

big_picture_case() {
  start "$big"
  # The keys go to the focused window; without a window manager, nothing
  # activates it.
  xdotool windowactivate --sync "$window_id" 2>/dev/null || xdotool windowfocus --sync "$window_id"
  big_picture_view "$1" "$window_id" "$folder" "$big"
  stop
}

# The about box under a window manager: opened twice from the Help menu, it
# comes up centred on the work area, frame included, at the same place both
# times (the first time the frame becomes known only once it is shown).
about_id=""
about_up() {
  about_id=$(xdotool search --name "ﾊﾞｰｼﾞｮﾝ情報" 2>/dev/null | head -n 1 || true)
  [ -n "$about_id" ] && window_viewable "$about_id"
}
about_gone() { ! window_viewable "$about_id"; }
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
  local extents left right top bottom ax ay aw ah
  window_geometry "$about_id" || return 1
  extents=$(xprop -id "$about_id" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.* = //p' | tr -d ' ')
  [ -n "$extents" ] || return 1
  IFS=, read -r left right top bottom <<<"$extents"
  work_area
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
  start_openbox "$folder/openbox.log"
  big_picture_case "openbox"
  about_box_case
fi
