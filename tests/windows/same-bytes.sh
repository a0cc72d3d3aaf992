#!/usr/bin/env bash
# Runs quorrel-cli built for Linux and quorrel-cli.exe (under Wine) on the
# same pictures, made here by Debian's writers (ImageMagick, cjpeg,
# exiftool), and compares what the two make of them byte for byte: the
# pixels each reader decodes (every file converted to BMP, and info's lines)
# and the PNG and JPEG files the writers write, also after the edge boost.
#   same-bytes.sh LINUX_CLI WINDOWS_LIBRARIES WINDOWS_COMMAND...
# WINDOWS_LIBRARIES is the prefix of the picture libraries cross-built for
# Windows (tools/windows-libraries); WINDOWS_COMMAND is quorrel-cli.exe
# after what runs it (tools/wine-run PREFIX). Both programs run in the
# pictures' folder and are given relative paths, so that their outputs name
# the same files.
set -euo pipefail
linux=$(realpath "$1")
libraries=$2
shift 2
windows=("$@")

for tool in convert cjpeg exiftool pkg-config cmp; do
  command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 1; }
done

# The same library versions on both sides, or the bytes may differ for good
# reason: named, so that the failure says what to bring in line. Debian's
# revisions (security fixes) may differ and are only shown.
versions() {
  for library in zlib libpng libjpeg; do
    printf '%s %s; ' "$library" "$(pkg-config --modversion "$library")"
  done
}
linux_versions=$(versions)
windows_versions=$(export PKG_CONFIG_LIBDIR="$libraries/lib/pkgconfig" PKG_CONFIG_PATH= && versions)
if [ "$linux_versions" != "$windows_versions" ]; then
  echo "The libraries differ: Linux has $linux_versions Windows $windows_versions" >&2
  exit 1
fi
echo "Libraries on both systems: $linux_versions"
echo "Debian's revisions: Linux" \
  $(dpkg-query -W -f '${source:Package} ${source:Version}; ' zlib1g libpng16-16 libjpeg62-turbo 2>/dev/null || true) \
  "Windows" $(tail -n +2 "$libraries/../stamp" 2>/dev/null | sed 's/$/;/' || true)

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder"
mkdir linux windows

# A photo-like picture (smooth colour and fine detail, of 16 and of 8 bits)
# and one of flat colours with hard edges, at sizes that are no multiple of
# a JPEG block.
convert -seed 3 -size 257x171 plasma:fractal -depth 16 photo16.ppm
convert photo16.ppm -depth 8 photo.ppm
convert -size 97x61 xc:white -fill red -draw "circle 48,30 48,8" -fill navy -draw "rectangle 4,4 30,20" -depth 8 edges.ppm

# PNG of each colour type, of small and large depths, with and without
# transparency, interlaced.
convert photo.ppm PNG24:rgb8.png
convert photo16.ppm -interlace PNG PNG48:rgb16-interlaced.png
convert photo.ppm \( +clone -colorspace gray \) -alpha off -compose copy-opacity -composite PNG32:rgba8.png
convert photo16.ppm -colorspace gray -define png:color-type=0 -define png:bit-depth=16 grey16.png
convert photo.ppm -colorspace gray -depth 2 -define png:color-type=0 -define png:bit-depth=2 grey2.png
convert edges.ppm -colors 16 -define png:bit-depth=4 PNG8:palette4.png
convert edges.ppm -transparent white PNG8:palette-trns.png
# JPEG of every common subsampling, baseline, progressive and arithmetic,
# with restart markers, grey, Adobe's CMYK, and a phone's EXIF orientation.
cjpeg -quality 90 -sample 1x1 photo.ppm >q90-444.jpg
cjpeg -quality 75 photo.ppm >q75-420.jpg
cjpeg -sample 2x1 -restart 1 photo.ppm >restart-422.jpg
cjpeg -progressive photo.ppm >progressive.jpg
cjpeg -arithmetic photo.ppm >arithmetic.jpg
cjpeg -grayscale photo.ppm >grey.jpg
cjpeg -quality 90 edges.ppm >edges-420.jpg
convert photo.ppm -colorspace CMYK cmyk.jpg
cp q75-420.jpg turned.jpg
exiftool -q -overwrite_original -n -Orientation=6 turned.jpg

decoded=(rgb8.png rgb16-interlaced.png rgba8.png grey16.png grey2.png palette4.png palette-trns.png
  q90-444.jpg q75-420.jpg restart-422.jpg progressive.jpg arithmetic.jpg grey.jpg edges-420.jpg cmyk.jpg
  turned.jpg)
# "INPUT OUTPUT [EFFECT...]" for apply: every picture decoded, and the
# writers on photos, hard edges and transparency, from files of each reader.
cases=()
for input in "${decoded[@]}"; do
  cases+=("$input ${input%.*}.bmp")
done
for input in photo.ppm edges.ppm q75-420.jpg rgba8.png; do
  base=${input%.*}-${input##*.}
  cases+=("$input $base.png" "$input $base.jpg" "$input $base-edge.png edge" "$input $base-edge.jpg edge")
done

failures=0
fail() {
  echo "$@" >&2
  failures=$((failures + 1))
}

# info's lines, with each file's load code, size and depth.
if ! "$linux" info "${decoded[@]}" >linux/info.txt; then
  fail "FAILED on Linux: info"
elif ! "${windows[@]}" info "${decoded[@]}" >windows/info.txt; then
  fail "FAILED on Windows: info"
elif ! difference=$(diff linux/info.txt windows/info.txt); then
  fail "DIFFERENT: info:" "$difference"
else
  echo "same: info of ${#decoded[@]} files"
fi

for line in "${cases[@]}"; do
  read -r input output effects <<<"$line"
  # shellcheck disable=SC2086  # the effects are separate words
  if ! "$linux" apply "$input" "linux/$output" $effects; then
    fail "FAILED on Linux: apply $line"
  elif ! "${windows[@]}" apply "$input" "windows/$output" $effects; then
    fail "FAILED on Windows: apply $line"
  elif [ ! -s "linux/$output" ]; then
    fail "FAILED: apply $line wrote nothing"
  elif ! difference=$(cmp "linux/$output" "windows/$output" 2>&1); then
    fail "DIFFERENT: apply $line: $difference"
  else
    echo "same: apply $line ($(stat -c %s "linux/$output") bytes)"
  fi
done
total=$((${#cases[@]} + 1))
if [ "$failures" -ne 0 ]; then
  echo "$failures of $total runs failed or differ between Linux and Windows" >&2
  exit 1
fi
echo "All $total runs give the same bytes on Linux and Windows"
