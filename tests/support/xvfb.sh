# Shell helpers for the tests that drive the real program's window on an X
# server of their own. Sourced by tests/gui/smoke.sh, tests/gui/smoke-windows.sh,
# packaging/windows/installer-test.sh and docs/screenshot.sh; each of them
# still runs alone.

# Ends the process started in the background whose id the variable named
# holds, if it has one, and empties the variable.
end_process() { # variable
  local id="${!1}"
  if [ -n "$id" ]; then
    kill -TERM "$id" 2>/dev/null || true
    wait "$id" 2>/dev/null || true
  fi
  printf -v "$1" '%s' ""
}

# Makes the scratch folder $folder; on exit ends the program ($pid) and the
# window manager ($wm) started in the background, runs the command
# scratch_exit names, where the script sets one, and removes the folder.
folder=""
pid=""
wm=""
scratch_exit=""
end_scratch() {
  end_process pid
  end_process wm
  if [ -n "$scratch_exit" ]; then
    "$scratch_exit"
  fi
  rm -rf "$folder"
}
make_scratch() {
  folder="$(mktemp -d)"
  trap end_scratch EXIT
}

# The screen every one of them gets.
screen_width=1024
screen_height=768

# Runs the command given (the sourcing script with its arguments) with
# --inside-xvfb after it, on an X server of its own, and exits with its status.
# The server is our own: other programs start X servers on this machine at the
# same time, so Xvfb picks a display that no server holds and writes its
# number once it accepts clients (xvfb-run -a picks one by looking for lock
# files, which races with them, and waits for a signal it can miss).
xvfb_seconds=60
xvfb_scratch=""
xvfb_pid=""
stop_xvfb() {
  end_process xvfb_pid
  rm -rf "$xvfb_scratch"
}
run_in_xvfb() { # command...
  command -v Xvfb >/dev/null || { echo "Xvfb is missing (Debian package xvfb)" >&2; exit 1; }
  xvfb_scratch="$(mktemp -d)"
  trap stop_xvfb EXIT
  mkfifo "$xvfb_scratch/display"
  # -noreset: without it the server resets whenever its last client leaves,
  # and the next program that connects meanwhile cannot open the display.
  Xvfb -displayfd 3 -screen 0 "${screen_width}x${screen_height}x24" -nolisten tcp -noreset \
    3>"$xvfb_scratch/display" 2>"$xvfb_scratch/xvfb.log" &
  xvfb_pid=$!
  local display="" status=0
  read -r -t "$xvfb_seconds" display <"$xvfb_scratch/display" || true
  if [ -z "$display" ]; then
    echo "Xvfb did not start within $xvfb_seconds s:" >&2
    cat "$xvfb_scratch/xvfb.log" >&2
    exit 1
  fi
  DISPLAY=":$display" "$@" --inside-xvfb || status=$?
  exit "$status"
}

# Runs the command until it succeeds; false when it has not within
# wait_seconds (30 unless the script sets it), or at once when it gives 2
# (what it waits for cannot come).
wait_until() {
  local deadline=$((SECONDS + ${wait_seconds:-30})) status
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

# Wine as the Windows tests run it: in the prefix WINEPREFIX names, without
# Mono, Gecko or menu entries, in Japanese.
use_wine() {
  export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d" WINEARCH=win64
  export LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8
}

# Sets window to the window titled so once it appears, and focuses it; the
# program started last ($pid) must not end before.
window=""
find_window() { # title
  local title="$1"
  window=""
  for _ in $(seq 1 150); do
    window=$(xdotool search --name "^${title}\$" 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && break
    kill -0 "$pid" 2>/dev/null || { echo "the program ended before its window \"$title\" appeared" >&2; exit 1; }
    sleep 0.2
  done
  if [ -z "$window" ]; then
    echo "no window titled \"$title\"; windows seen:" >&2
    xwininfo -root -tree >&2 || true
    exit 1
  fi
  echo "window found: $title"
  xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
}

# A 2 x 2 24-bit BMP: 54 header bytes, then two rows of 8 bytes (6 + padding).
make_small_bmp() { # path
  printf 'BM\106\0\0\0\0\0\0\0\66\0\0\0' >"$1"
  printf '\50\0\0\0\2\0\0\0\2\0\0\0\1\0\30\0\0\0\0\0\20\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0' >>"$1"
  printf '\0\0\377\0\377\0\0\0\377\0\0\377\377\377\0\0' >>"$1"
}

# Debian's Python, with Pillow (python3-pil), and the big picture's maker and
# checks (view-picture.py says how they work).
python=/usr/bin/python3
view_picture="$(dirname "${BASH_SOURCE[0]}")/view-picture.py"

# A picture larger than the screen of random samples whose last pixel alone
# is red. The window opens it fitted, at a zoom between 1/2 and 2/3 on every
# system here: the width's 1024 and the height's 768 less the menu bar and
# the frame, over 1600 and 1200.
big_width=1600
big_height=1200
make_big_picture() { # path
  "$python" "$view_picture" make "$1" "$big_width" "$big_height"
}

# True when the window given is mapped and can be seen.
window_viewable() { # window
  xwininfo -id "$1" 2>/dev/null | grep -q "Map State: IsViewable"
}

# Reads the place and size of the window given, as xwininfo tells them, into
# the variables x, y, w, h and rx, ry (its place in its frame, under a window
# manager), each name after the prefix given; false when the window is gone.
window_geometry() { # window [prefix]
  local info field
  info=$(xwininfo -id "$1" 2>/dev/null) || return 1
  for field in "x:Absolute upper-left X" "y:Absolute upper-left Y" "rx:Relative upper-left X" \
    "ry:Relative upper-left Y" "w:Width" "h:Height"; do
    printf -v "${2:-}${field%%:*}" '%s' "$(sed -n "s/.*${field#*:}: *//p" <<<"$info")"
  done
}

# Reads the work area into ax, ay, aw, ah: the one the window manager
# announces, or without one the whole screen.
work_area() {
  local area
  area=$(xprop -root _NET_WORKAREA 2>/dev/null | sed -n 's/.* = //p' | tr -d ' ')
  IFS=, read -r ax ay aw ah _ <<<"${area:-0,0,$screen_width,$screen_height}"
}

# Reads the window's place and size into x, y, w, h, rx, ry
# (window_geometry); true when it and its frame, if it has one, are within
# the work area.
x=0 y=0 w=0 h=0 rx=0 ry=0
window_fits() { # window
  local ax ay aw ah
  window_geometry "$1" || return 1
  work_area
  # Under a window manager the window sits in its frame, rx, ry inside it.
  [ $((x - rx)) -ge "$ax" ] && [ $((y - ry)) -ge "$ay" ] && [ $((x + w)) -le $((ax + aw)) ] &&
    [ $((y + h)) -le $((ay + ah)) ]
}

# Under a window manager, which announces the window's frame: true when the
# window with its frame is as wide or as high as the work area.
window_largest() { # window
  local extents left right top bottom ax ay aw ah
  extents=$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.* = //p' | tr -d ' ')
  [ -n "$extents" ] || return 1
  IFS=, read -r left right top bottom <<<"$extents"
  window_geometry "$1" || return 1
  work_area
  [ $((w + left + right)) -eq "$aw" ] || [ $((h + top + bottom)) -eq "$ah" ]
}

# What the last look at the big picture's window found.
view_found=""
# True when the window shows the whole big picture at its bottom left,
# scaled down to the window's width: its area average within a level.
fitted_shown() { # window folder picture
  import -window "$1" "$2/window.png" 2>/dev/null || return 1
  view_found=$("$python" "$view_picture" fitted "$3" "$2/window.png" 2>&1)
}
# True when the screen shows the picture's far corner at the zoom given
# (whole), pixel for pixel, within the window; reads its place into x, y, w, h.
corner_shown() { # window folder picture zoom
  window_geometry "$1" || return 1
  import -window root "$2/screen.png" 2>/dev/null || return 1
  view_found=$("$python" "$view_picture" corner "$3" "$2/screen.png" "$4" "$x" "$y" $((x + w)) $((y + h)) \
    2>&1)
}

# The big picture's window, as a user meets it: it opens whole within the
# work area (under a window manager, as wide or as high as the work area),
# scaled down to its area average; Ctrl and three notches of the
# wheel away from the user zoom it in around the pointer to 2 (the ladder's
# 2/3, 1 and 2 from the fitted zoom), where Ctrl+End shows the far corner as
# sharp 2 x 2 squares; Ctrl+1 goes to 1:1 and Ctrl+End shows the corner again,
# pixel for pixel. The window must have the keyboard's focus. Exits when any
# of it does not hold.
big_picture_view() { # what window folder picture
  local what="$1" window="$2" folder="$3" picture="$4"
  if ! wait_until window_fits "$window"; then
    echo "$what: window ${w}x${h} at $x,$y (frame offset $rx,$ry) does not fit the ${screen_width}x${screen_height} screen" >&2
    exit 1
  fi
  if [ -n "$wm" ] && ! wait_until window_largest "$window"; then
    echo "$what: the ${w}x${h} window with its frame is neither as wide nor as high as the work area" >&2
    exit 1
  fi
  if ! wait_until fitted_shown "$window" "$folder" "$picture"; then
    echo "$what: the ${w}x${h} window does not show the picture fitted: $view_found" >&2
    exit 1
  fi
  echo "$what: ${w}x${h} window at $x,$y (frame offset $rx,$ry): $view_found"
  xdotool mousemove $((x + w / 2)) $((y + h / 2))
  xdotool keydown ctrl
  xdotool click --repeat 3 --delay 20 4
  xdotool keyup ctrl
  xdotool key ctrl+End
  if ! wait_until corner_shown "$window" "$folder" "$picture" 2; then
    echo "$what: Ctrl + the wheel and Ctrl+End: $view_found" >&2
    exit 1
  fi
  echo "$what: Ctrl + the wheel and Ctrl+End: $view_found"
  xdotool key ctrl+1 ctrl+End
  if ! wait_until corner_shown "$window" "$folder" "$picture" 1; then
    echo "$what: Ctrl+1 and Ctrl+End: $view_found" >&2
    exit 1
  fi
  echo "$what: Ctrl+1 and Ctrl+End: $view_found"
}

# Starts openbox into wm and waits until it manages the screen (it has
# announced itself on the root window); exits when it does not.
start_openbox() { # log
  openbox >"$1" 2>&1 &
  wm=$!
  wm_running() {
    kill -0 "$wm" 2>/dev/null || return 2
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"
  }
  if ! wait_until wm_running; then
    echo "openbox did not start within ${wait_seconds:-30} s:" >&2
    cat "$1" >&2
    exit 1
  fi
}
