#!/usr/bin/env bash
# Makes the PNG and JPEG files the codec tests read, with Debian's own
# writers, and beside each one what Debian's own decoders make of it:
#   jpeg/NAME.jpg     cjpeg, ImageMagick, Pillow and exiftool
#   jpeg/NAME.pnm     djpeg's accurate integer IDCT with smooth upsampling;
#                     for a file with an EXIF orientation, turned by pamflip
#   jpeg/NAME-scale-M.pnm  djpeg -scale M/8
#   png/NAME.png      the PngSuite of libpng's sources (SUITE), pnmtopng,
#                     ImageMagick, Pillow, optipng and pngcrush
#   png/NAME.colour.pnm and png/NAME.alpha.pgm
#                     netpbm's pngtopam of it, colour and alpha apart, at 8
#                     bits by pamdepth's rounding
# Usage: make-codec-fixtures.sh OUT SUITE
set -euo pipefail
out=$1
suite=$2
python=/usr/bin/python3  # Debian's, with Pillow (python3-pil)

rm -rf "$out"
mkdir -p "$out/jpeg" "$out/png" "$out/source"
src="$out/source"

# The source pictures: smooth gradients, hard edges and fine noise, at sizes
# that are no multiple of any block or MCU, and one large enough for many
# strips of rows.
"$python" - "$src" <<'EOF'
import random, sys
from PIL import Image

folder = sys.argv[1]
random.seed(19)

def picture(width, height):
    image = Image.new("RGB", (width, height))
    pixels = image.load()
    for y in range(height):
        for x in range(width):
            r = (x * 255 // max(1, width - 1) + random.randrange(-12, 13)) % 256
            g = (y * 255 // max(1, height - 1) + random.randrange(-12, 13)) % 256
            b = 230 if (x // 9 + y // 7) % 2 else 20
            pixels[x, y] = (r, g, b)
    return image

picture(77, 51).save(folder + "/small.ppm")
picture(77, 51).convert("L").save(folder + "/small.pgm")
picture(1021, 771).save(folder + "/large.ppm")

# A 16-bit picture whose low bytes matter, and an alpha plane with every
# value of opaque, clear and between.
with open(folder + "/deep.ppm", "wb") as f:
    f.write(b"P6\n61 37\n65535\n")
    f.write(bytes(random.randrange(256) for _ in range(61 * 37 * 6)))
with open(folder + "/alpha.pgm", "wb") as f:
    f.write(b"P5\n77 51\n255\n")
    f.write(bytes((x * 7 + y * 3) % 256 if x % 5 else (0 if y % 2 else 255) for y in range(51) for x in range(77)))
with open(folder + "/deep-alpha.pgm", "wb") as f:
    f.write(b"P5\n61 37\n65535\n")
    f.write(bytes(random.randrange(256) for _ in range(61 * 37 * 2)))
EOF

# ---- JPEG
jpeg="$out/jpeg"
reference() {  # file.jpg [djpeg options]: djpeg's pixels as NAME.pnm
  local file=$1
  shift
  djpeg -pnm -dct int "$@" "$file" >"${file%.jpg}.pnm"
}

cj() {  # name source cjpeg options...
  local name=$1 source=$2
  shift 2
  cjpeg "$@" "$src/$source" >"$jpeg/$name.jpg"
  reference "$jpeg/$name.jpg"
}
cj baseline-420 small.ppm -quality 85
cj baseline-444 small.ppm -sample 1x1
cj baseline-422 small.ppm -sample 2x1
cj baseline-440 small.ppm -sample 1x2
cj baseline-411 small.ppm -sample 4x1
cj baseline-410 small.ppm -sample 4x2
cj mixed-sampling small.ppm -sample 2x2,1x2,2x1
cj optimised small.ppm -optimize
cj quality-100 small.ppm -quality 100 -sample 1x1
cj progressive small.ppm -progressive
cj progressive-444 small.ppm -progressive -sample 1x1
cj arithmetic small.ppm -arithmetic
cj arithmetic-progressive small.ppm -arithmetic -progressive
cj restart-rows small.ppm -restart 1
cj restart-blocks small.ppm -restart 1B -sample 1x1
cj grey small.ppm -grayscale
cj grey-from-pgm small.pgm
cj grey-progressive small.pgm -progressive
cj rgb small.ppm -rgb
cj large-420 large.ppm
cj large-progressive large.ppm -progressive -sample 2x1

# Progressive grey files of many scans, one under the scan limit (441) and
# one over it (529): cjpeg writes at most 100 scans, so each is spliced from
# files that each send 8 other AC coefficients in 11 steps (Al 10 to 0)
# after the same DC scan. A coefficient's scans depend only on its own
# earlier scans, so the spliced sequence is as valid as each file's; djpeg
# -strict reads both without a warning.
for part in 0 1 2 3 4 5; do
  {
    echo "0: 0 0 0 0;"
    for k in $(seq $((8 * part + 1)) $((8 * part + 8))); do
      echo "0: $k $k 0 10;"
      for al in 9 8 7 6 5 4 3 2 1 0; do
        echo "0: $k $k $((al + 1)) $al;"
      done
    done
  } >"$src/scans-$part.txt"
  cjpeg -grayscale -scans "$src/scans-$part.txt" "$src/small.ppm" >"$src/scans-$part.jpg"
done
"$python" - "$src" "$jpeg" <<'EOF'
import sys

source, folder = sys.argv[1], sys.argv[2]

def first_scan_end(data):
    """Where the entropy-coded data of the first scan ends."""
    at = data.index(b"\xff\xda")
    at += 2 + int.from_bytes(data[at + 2 : at + 4], "big")
    while True:
        at = data.index(b"\xff", at)
        if data[at + 1] != 0 and not 0xD0 <= data[at + 1] <= 0xD7:
            return at
        at += 2

def splice(parts, name):
    files = [open(f"{source}/scans-{k}.jpg", "rb").read() for k in range(parts)]
    assert all(f.endswith(b"\xff\xd9") for f in files)
    spliced = files[0][:-2] + b"".join(f[first_scan_end(f) : -2] for f in files[1:]) + b"\xff\xd9"
    open(f"{folder}/{name}.jpg", "wb").write(spliced)

splice(5, "scans-441")
splice(6, "scans-529")
EOF
djpeg -strict "$jpeg/scans-441.jpg" >"$jpeg/scans-441.pnm"
djpeg -strict "$jpeg/scans-529.jpg" >"$src/scans-529.pnm"

convert "$src/small.ppm" -quality 92 "$jpeg/imagemagick.jpg"
convert "$src/small.ppm" -quality 80 -sampling-factor 4:2:2 -interlace JPEG "$jpeg/imagemagick-progressive.jpg"
convert "$src/small.ppm" -colorspace CMYK -quality 90 "$jpeg/cmyk-imagemagick.jpg"
"$python" - "$src" "$jpeg" <<'EOF'
import sys
from PIL import Image

source, folder = sys.argv[1], sys.argv[2]
image = Image.open(source + "/small.ppm")
image.save(folder + "/pillow.jpg")
image.save(folder + "/pillow-444.jpg", quality=95, subsampling=0)
image.save(folder + "/pillow-progressive.jpg", progressive=True, optimize=True)
image.convert("CMYK").save(folder + "/cmyk-pillow.jpg", quality=90)

# YCCK: the same CMYK file with Adobe's transform flag set to 2, which no
# Debian writer sets; the library then takes the components as YCCK.
data = bytearray(open(folder + "/cmyk-imagemagick.jpg", "rb").read())
at = data.find(b"\xff\xee")
assert at > 0 and data[at + 4 : at + 9] == b"Adobe"
data[at + 15] = 2
open(folder + "/ycck.jpg", "wb").write(bytes(data))
EOF
for name in imagemagick imagemagick-progressive cmyk-imagemagick pillow pillow-444 pillow-progressive cmyk-pillow ycck; do
  reference "$jpeg/$name.jpg"
done

# Every EXIF orientation in both byte orders, on a colour and a grey file;
# the reference is djpeg's pixels turned by pamflip as EXIF defines the
# value.
flips=("" "-null" "-lr" "-r180" "-tb" "-transpose" "-cw" "-transpose -r180" "-ccw")
for base in baseline-420 grey large-420; do
  orders="II MM"
  [ "$base" = large-420 ] && orders=II
  for order in $orders; do
    for value in 1 2 3 4 5 6 7 8; do
      name="$base-orientation-$value-$order"
      exiftool -q -n -Orientation="$value" -ExifByteOrder="$order" -o "$jpeg/$name.jpg" "$jpeg/$base.jpg"
      ppm=$(mktemp "$src/flip.XXXXXX")
      cp "$jpeg/$base.pnm" "$ppm"
      for step in ${flips[$value]}; do
        pamflip "$step" "$ppm" >"$ppm.next"
        mv "$ppm.next" "$ppm"
      done
      mv "$ppm" "$jpeg/$name.pnm"
    done
  done
done

# Reduced sizes for previews, M/8 for every M.
for m in 1 2 3 4 5 6 7 8; do
  djpeg -pnm -dct int -scale "$m/8" "$jpeg/large-420.jpg" >"$jpeg/large-420-scale-$m.pnm"
  djpeg -pnm -dct int -scale "$m/8" "$jpeg/large-progressive.jpg" >"$jpeg/large-progressive-scale-$m.pnm"
done

# ---- PNG
png="$out/png"
for file in "$suite"/*.png "$suite"/interlaced/*.png; do
  cp "$file" "$png/suite-$(basename "$file")"
done
pnmtopng "$src/small.ppm" >"$png/netpbm-rgb.png"
pnmtopng -interlace "$src/small.ppm" >"$png/netpbm-rgb-interlaced.png"
pnmtopng "$src/small.pgm" >"$png/netpbm-grey.png"
pnmtopng -alpha="$src/alpha.pgm" "$src/small.ppm" >"$png/netpbm-rgba.png"
pnmtopng -alpha="$src/alpha.pgm" -interlace "$src/small.pgm" >"$png/netpbm-grey-alpha-interlaced.png"
pnmtopng "$src/deep.ppm" >"$png/netpbm-rgb16.png"
pnmtopng -alpha="$src/deep-alpha.pgm" "$src/deep.ppm" >"$png/netpbm-rgba16.png"
pnmtopng -interlace -alpha="$src/deep-alpha.pgm" "$src/deep.ppm" >"$png/netpbm-rgba16-interlaced.png"
pamdepth 15 "$src/small.pgm" | pnmtopng >"$png/netpbm-grey4.png"
convert "$src/small.ppm" "png24:$png/imagemagick-rgb.png"
convert "$src/deep.ppm" "png48:$png/imagemagick-rgb16.png"
convert "$src/small.ppm" -interlace PNG "png24:$png/imagemagick-interlaced.png"
convert "$src/small.ppm" -colors 12 "png8:$png/imagemagick-palette.png"
"$python" - "$src" "$png" <<'EOF'
import sys
from PIL import Image

source, folder = sys.argv[1], sys.argv[2]
image = Image.open(source + "/small.ppm")
alpha = Image.open(source + "/alpha.pgm")
image.save(folder + "/pillow-rgb.png")
rgba = image.copy()
rgba.putalpha(alpha)
rgba.save(folder + "/pillow-rgba.png")
grey = image.convert("L")
grey_alpha = grey.copy()
grey_alpha.putalpha(alpha)
grey_alpha.save(folder + "/pillow-grey-alpha.png")
palette = image.quantize(colors=7)
palette.save(folder + "/pillow-palette-trns.png", transparency=3)
palette.save(folder + "/pillow-palette-4bit.png", bits=4)
grey.convert("I").point(lambda v: v * 257).save(folder + "/pillow-grey16.png")
grey.convert("1").save(folder + "/pillow-bilevel.png")
EOF
cp "$png/netpbm-rgb.png" "$png/optipng.png"
optipng -quiet -o2 "$png/optipng.png"
convert "$src/small.pgm" "png24:$png/optipng-grey.png"
optipng -quiet -o2 "$png/optipng-grey.png"
pngcrush -q -brute "$png/netpbm-rgba.png" "$png/pngcrush-rgba.png" 2>/dev/null

for file in "$png"/*.png; do
  pngtopam "$file" | pamdepth 255 >"${file%.png}.colour.pnm" 2>/dev/null
  pngtopam -alpha "$file" | pamdepth 255 >"${file%.png}.alpha.pgm" 2>/dev/null
done

# ---- What the JPEG writer is compared with: cjpeg at its settings.
mkdir -p "$out/written"
cjpeg -quality 90 -sample 1x1 -dct int "$src/small.ppm" >"$out/written/cjpeg-90-444.jpg"
