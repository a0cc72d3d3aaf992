#!/usr/bin/env bash
# Takes docs/screenshot.png: the real window under Xvfb and openbox, with
# ImageMagick's built-in picture open and the edge boost (F3) applied.
#   docs/screenshot.sh PATH-TO-quorrel
set -euo pipefail

program="$1"
docs="$(cd "$(dirname "$0")" && pwd)"

# shellcheck source=../tests/support/xvfb.sh
source "$docs/../tests/support/xvfb.sh"

if [ "${2:-}" != --inside-xvfb ]; then
  run_in_xvfb "$0" "$program"
fi

make_scratch
unset QT_QPA_PLATFORM
export LANG=ja_JP.UTF-8

start_openbox "$folder/openbox.log"
picture="$folder/wizard.bmp"
convert logo: -resize 400x -type TrueColor "BMP3:$picture"
"$program" "$picture" &
pid=$!
find_window "Quorrelフィルタ  wizard.bmp"
xdotool key F3
# The edge boost's progress bar goes once the picture is done: wait for the
# picture to change and then hold still.
settled() {
  import -window root "$folder/now.png" 2>/dev/null || return 1
  if [ -f "$folder/last.png" ] && [ "$(compare -metric AE "$folder/now.png" "$folder/last.png" null: 2>&1)" = 0 ]; then
    return 0
  fi
  mv "$folder/now.png" "$folder/last.png"
  return 1
}
wait_until settled
window_fits "$window"
# The frame openbox draws around the window, title bar included.
left=$((x - rx)) top=$((y - ry))
convert "$folder/now.png" -crop "$((w + 2 * rx))x$((h + ry + rx))+$left+$top" +repage \
  -strip -define png:compression-level=9 "PNG8:$docs/screenshot.png"
echo "docs/screenshot.png: $(identify -format '%wx%h' "$docs/screenshot.png"), $(stat -c %s "$docs/screenshot.png") bytes"
