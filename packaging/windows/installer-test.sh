#!/usr/bin/env bash
# Tests the Windows installer under Wine on Xvfb, in a prefix of its own: a
# silent install puts the files, the Start menu entry and the "Open with"
# registration in place; the installed program starts with a picture and
# shows its title; a silent uninstall leaves no file and no registry value
# that was not there before.
#   installer-test.sh SETUP_EXE WINEPREFIX
set -euo pipefail

setup="$1"
export WINEPREFIX="$2"

# shellcheck source=../../tests/support/xvfb.sh
source "$(dirname "$0")/../../tests/support/xvfb.sh"

if [ "${3:-}" != --inside-xvfb ]; then
  for tool in xdotool wine; do
    command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 1; }
  done
  run_in_xvfb "$0" "$setup" "$WINEPREFIX"
fi

use_wine

folder="$(mktemp -d)"
pid=""
cleanup() {
  end_process pid
  wineserver -k 2>/dev/null || true
  rm -rf "$folder"
}
trap cleanup EXIT

# A fresh prefix each run, so that "before" is a Windows the program never saw.
rm -rf "$WINEPREFIX"
mkdir -p "$WINEPREFIX"
wine wineboot --init >/dev/null 2>&1
wineserver -w

drive="$WINEPREFIX/drive_c"
installed="$drive/Program Files/Quorrel"
shortcut="$drive/ProgramData/Microsoft/Windows/Start Menu/Programs/Quorrelフィルタ.lnk"

# What Windows holds: every file outside the temporary folders, and the
# registry's software keys as text.
snapshot() {
  (cd "$drive" && find . -path '*/Temp' -prune -o -print | LC_ALL=C sort) >"$folder/$1.files"
  wine reg export 'HKLM\Software' "$(winepath -w "$folder/$1.hklm")" /y >/dev/null 2>&1
  wine reg export 'HKCU\Software' "$(winepath -w "$folder/$1.hkcu")" /y >/dev/null 2>&1
  wineserver -w
}

fail() {
  echo "$*" >&2
  exit 1
}

snapshot before
[ -s "$folder/before.hklm" ] && [ -s "$folder/before.hkcu" ] || fail "the registry could not be exported"

cp "$setup" "$folder/setup.exe"
wine "$folder/setup.exe" /S
wineserver -w
for file in quorrel.exe quorrel-cli.exe README.txt uninstall.exe; do
  [ -f "$installed/$file" ] || fail "not installed: $file"
done
[ -f "$shortcut" ] || fail "no Start menu entry"
command=$(wine reg query 'HKLM\Software\Classes\Applications\quorrel.exe\shell\open\command' /ve 2>/dev/null | tr -d '\r')
echo "$command" | grep -qF '"C:\Program Files\Quorrel\quorrel.exe" "%1"' || fail "no open command: $command"
for extension in .bmp .dib .png .jpg .jpeg .ppm .pgm; do
  wine reg query "HKLM\\Software\\Classes\\$extension\\OpenWithList\\quorrel.exe" >/dev/null 2>&1 ||
    fail "not offered under Open with: $extension"
  wine reg query 'HKLM\Software\Classes\Applications\quorrel.exe\SupportedTypes' /v "$extension" >/dev/null 2>&1 ||
    fail "not among the program's supported types: $extension"
done
echo "installed"

picture="$folder/installed.bmp"
make_small_bmp "$picture"

wine "C:\\Program Files\\Quorrel\\quorrel.exe" "$(winepath -w "$picture")" &
pid=$!
find_window "Quorrelフィルタ  installed.bmp"
xdotool key alt+F4
status=0
wait "$pid" || status=$?
pid=""
[ "$status" = 0 ] || fail "the installed quorrel.exe ended with $status"

wine "C:\\Program Files\\Quorrel\\uninstall.exe" /S
# The uninstaller runs on from a copy of itself; the prefix's server waits
# for it.
wineserver -w
snapshot after

diff -u "$folder/before.files" "$folder/after.files" || fail "the uninstall left files behind"
diff -u <(iconv -f UTF-16LE -t UTF-8 "$folder/before.hklm") <(iconv -f UTF-16LE -t UTF-8 "$folder/after.hklm") ||
  fail "the uninstall left machine registry values behind"
diff -u <(iconv -f UTF-16LE -t UTF-8 "$folder/before.hkcu") <(iconv -f UTF-16LE -t UTF-8 "$folder/after.hkcu") ||
  fail "the uninstall left user registry values behind"
echo "uninstalled: no file and no registry value left"
