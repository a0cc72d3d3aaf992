#!/usr/bin/env bash
# Runs the same conversions on Linux and on Windows (under Wine) and compares
# the results byte for byte: the pixels decoded from PNG and JPEG files of
# the kinds Debian's writers make (ImageMagick, cjpeg), and the PNG and JPEG
# files written from the same pictures.
#   same-bytes.sh LINUX_PROGRAM WINDOWS_COMMAND...
# WINDOWS_COMMAND is the Windows program after what runs it (tools/wine-run
# PREFIX PROGRAM.exe). Both programs take "versions" and "VERB IN OUT", with
# the verbs of the table below; paths reach the Windows one on drive Z:.
set -euo pipefail
linux=$1
shift
windows=("$@")

for tool in convert cjpeg cmp; do
  command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 1; }
done

# The same library versions on both sides, or the bytes may differ for good
# reason: named, so that the failure says what to bring in line.
linux_versions=$("$linux" versions)
windows_versions=$("${windows[@]}" versions | tr -d '\r')
if [ "$linux_versions" != "$windows_versions" ]; then
  echo "The libraries differ: Linux has $linux_versions; Windows $windows_versions" >&2
  exit 1
fi
echo "Libraries on both systems: $linux_versions"

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
mkdir "$folder/linux" "$folder/windows"
# The pictures are made in the folder; the programs are given whole paths.
pushd "$folder" >/dev/null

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
# with restart markers, grey, and Adobe's CMYK.
cjpeg -quality 90 -sample 1x1 photo.ppm >q90-444.jpg
cjpeg -quality 75 photo.ppm >q75-420.jpg
cjpeg -sample 2x1 -restart 1 photo.ppm >restart-422.jpg
cjpeg -progressive photo.ppm >progressive.jpg
cjpeg -arithmetic photo.ppm >arithmetic.jpg
cjpeg -grayscale photo.ppm >grey.jpg
cjpeg -quality 90 edges.ppm >edges-420.jpg
convert photo.ppm -colorspace CMYK cmyk.jpg
popd >/dev/null

# verb input output
cases=(
  "decode rgb8.png rgb8.pam"
  "decode rgb16-interlaced.png rgb16-interlaced.pam"
  "decode rgba8.png rgba8.pam"
  "decode grey16.png grey16.pam"
  "decode grey2.png grey2.pam"
  "decode palette4.png palette4.pam"
  "decode palette-trns.png palette-trns.pam"
  "decode q90-444.jpg q90-444.pam"
  "decode q75-420.jpg q75-420.pam"
  "decode restart-422.jpg restart-422.pam"
  "decode progressive.jpg progressive.pam"
  "decode arithmetic.jpg arithmetic.pam"
  "decode grey.jpg grey.pam"
  "decode edges-420.jpg edges-420.pam"
  "decode cmyk.jpg cmyk.pam"
  "png photo.ppm photo.png"
  "png edges.ppm edges.png"
  "jpeg photo.ppm photo.jpg"
  "jpeg edges.ppm edges.jpg"
  "jpeg-optimized photo.ppm photo-optimized.jpg"
)

failures=0
for line in "${cases[@]}"; do
  read -r verb input output <<<"$line"
  if ! "$linux" "$verb" "$folder/$input" "$folder/linux/$output"; then
    echo "FAILED on Linux: $line" >&2
    failures=$((failures + 1))
    continue
  fi
  if ! "${windows[@]}" "$verb" "Z:$folder/$input" "Z:$folder/windows/$output"; then
    echo "FAILED on Windows: $line" >&2
    failures=$((failures + 1))
    continue
  fi
  if [ ! -s "$folder/linux/$output" ]; then
    echo "FAILED: $line wrote nothing" >&2
    failures=$((failures + 1))
  elif ! difference=$(cmp "$folder/linux/$output" "$folder/windows/$output" 2>&1); then
    echo "DIFFERENT: $line: $difference" >&2
    failures=$((failures + 1))
  else
    echo "same: $line ($(stat -c %s "$folder/linux/$output") bytes)"
  fi
done
if [ "$failures" -ne 0 ]; then
  echo "$failures of ${#cases[@]} conversions failed or differ between Linux and Windows" >&2
  exit 1
fi
echo "All ${#cases[@]} conversions give the same bytes on Linux and Windows"
