#!/usr/bin/env bash
# Starts the real program under Xvfb with a picture path and waits for its
# window, titled with the picture's name, to appear; then ends it.
#   smoke.sh PATH-TO-quorrel
set -euo pipefail

program="$1"

if [ "${2:-}" != --inside-xvfb ]; then
  command -v xvfb-run >/dev/null || { echo "xvfb-run is missing (Debian package xvfb)" >&2; exit 1; }
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$program" --inside-xvfb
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
for _ in $(seq 1 100); do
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
echo "no window titled \"$title\"; windows seen:" >&2
xwininfo -root -tree >&2 || true
exit 1
