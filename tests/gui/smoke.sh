#!/usr/bin/env bash
# Starts the real program under Xvfb with a picture path and waits for its
# window, titled with the picture's name, to appear; then ends it.
#   smoke.sh PATH-TO-quorrel
set -euo pipefail

program="$1"

# Generous bounds for a loaded machine: every wait ends as soon as what it
# waits for is there.
xvfb_seconds=60
window_seconds=120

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
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$scratch/display" 2>"$scratch/xvfb.log" &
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

folder="$(mktemp -d)"
pid=""
cleanup() {
  if [ -n "$pid" ]; then
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  rm -rf "$folder"
}
trap cleanup EXIT

# A 2 x 2 24-bit BMP: 54 header bytes, then two rows of 8 bytes (6 + padding).
picture="$folder/smoke.bmp"
printf 'BM\106\0\0\0\0\0\0\0\66\0\0\0' >"$picture"
printf '\50\0\0\0\2\0\0\0\2\0\0\0\1\0\30\0\0\0\0\0\20\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0' >>"$picture"
printf '\0\0\377\0\377\0\0\0\377\0\0\377\377\377\0\0' >>"$picture"

unset QT_QPA_PLATFORM
"$program" "$picture" &
pid=$!

title="Quorrelフィルタ  smoke.bmp"
deadline=$((SECONDS + window_seconds))
while [ "$SECONDS" -lt "$deadline" ]; do
  if xwininfo -root -tree 2>/dev/null | grep -qF "\"$title\""; then
    echo "window found: $title"
    exit 0
  fi
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "quorrel ended before its window appeared" >&2
    exit 1
  fi
  sleep 0.2
done
echo "no window titled \"$title\" within $window_seconds s; windows seen:" >&2
xwininfo -root -tree >&2 || true
exit 1
