# Sourced by ./test and ./run: makes sure Debian's packages are installed.
# As root, missing packages are installed with apt-get; otherwise the missing
# ones are named and the script stops.

quorrel_ensure_packages() {
  local missing=()
  local package
  for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$package")
    fi
  done
  if [ ${#missing[@]} -eq 0 ]; then
    return 0
  fi
  if [ "$(id -u)" -ne 0 ]; then
    echo "These Debian packages are missing: ${missing[*]}" >&2
    echo "Install them with: sudo apt-get install ${missing[*]}" >&2
    exit 1
  fi
  echo "Installing ${missing[*]} ..."
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# What building the program needs: the toolkit, and libpng, zlib and
# libjpeg-turbo for PNG and JPEG.
QUORREL_BUILD_PACKAGES=(build-essential cmake pkg-config qt6-base-dev qt6-translations-l10n libgl-dev fonts-noto-cjk
  libpng-dev zlib1g-dev libjpeg62-turbo-dev)
# The codec tests make their files with Debian's writers and decoders:
# ImageMagick, netpbm, cjpeg and djpeg, Pillow, optipng, pngcrush and
# exiftool (on the build machine in the Windows stage too).
QUORREL_FIXTURE_PACKAGES=(imagemagick libjpeg-turbo-progs netpbm python3-pil optipng pngcrush libimage-exiftool-perl)
# What the tests, benchmarks and fuzzers need on top, and clang-format, which
# ./test runs over the sources first.
QUORREL_TEST_PACKAGES=(libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth x11-utils openbox xdotool
  desktop-file-utils appstream clang clang-format libclang-rt-14-dev dpkg-dev file
  "${QUORREL_FIXTURE_PACKAGES[@]}")

# What the Windows build needs: the cross compiler (posix threads variant, for
# the standard library's threads), NSIS and zip for the installer and the zip,
# and for the picture libraries built from Debian's sources (tools/
# windows-libraries) nasm for libjpeg-turbo's SIMD code and dpkg-source.
QUORREL_WINDOWS_BUILD_PACKAGES=(build-essential cmake g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  nsis zip nasm dpkg-dev)
# What its tests need on top: GoogleTest's sources to cross-build, Wine with
# its fonts, and the locales package for the ja_JP.UTF-8 locale the tests run
# in.
# The window's smoke test and the installer's drive the programs on Xvfb with
# xdotool and compare ImageMagick's screenshots. The comparison of the two
# systems' outputs builds its Linux side against Debian's libpng and
# libjpeg-turbo and makes its pictures with ImageMagick and cjpeg; the codec
# tests make their files on the build machine.
QUORREL_WINDOWS_TEST_PACKAGES=(googletest wine wine64 fonts-wine locales xvfb xauth x11-utils xdotool
  libpng-dev libjpeg62-turbo-dev "${QUORREL_FIXTURE_PACKAGES[@]}")

# Makes sure a locale (such as ja_JP.UTF-8) exists, generating it as root;
# otherwise names the command and stops.
quorrel_ensure_locale() {
  local name=$1
  local normalised
  normalised=$(echo "$name" | sed 's/UTF-8$/utf8/')
  if locale -a 2>/dev/null | grep -qx -e "$name" -e "$normalised"; then
    return 0
  fi
  if [ "$(id -u)" -ne 0 ]; then
    echo "The locale $name is missing. Generate it with: sudo localedef -i ${name%%.*} -f UTF-8 $name" >&2
    exit 1
  fi
  echo "Generating the locale $name ..."
  # Listed in /etc/locale.gen too, so that a later locale-gen keeps it.
  if [ -f /etc/locale.gen ] && command -v locale-gen >/dev/null; then
    sed -i "s/^# *\($name UTF-8\)\$/\1/" /etc/locale.gen
    grep -qx "$name UTF-8" /etc/locale.gen || echo "$name UTF-8" >>/etc/locale.gen
    locale-gen
  else
    localedef -i "${name%%.*}" -f UTF-8 "$name"
  fi
}

# Fetches Debian's source packages (the .dsc and the files it names) into
# folder/download with apt-get, with apt's own state kept in folder, so that
# the system's package sources stay as they are. The list holds the
# codename's release, its stable updates and its security updates: apt takes
# the newest revision of each package.
quorrel_fetch_debian_sources() {
  local folder=$1
  shift
  mkdir -p "$folder/lists/partial" "$folder/cache/archives/partial" "$folder/download"
  local codename
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  local keyring=/usr/share/keyrings/debian-archive-keyring.gpg
  {
    echo "deb-src [signed-by=$keyring] http://deb.debian.org/debian $codename main"
    # The unstable suite has neither.
    if [ "$codename" != sid ]; then
      echo "deb-src [signed-by=$keyring] http://deb.debian.org/debian $codename-updates main"
      echo "deb-src [signed-by=$keyring] http://deb.debian.org/debian-security $codename-security main"
    fi
  } >"$folder/sources.list"
  local options=(-q -o "Dir::Etc::SourceList=$folder/sources.list" -o Dir::Etc::SourceParts=/dev/null
    -o "Dir::State::Lists=$folder/lists" -o "Dir::Cache=$folder/cache" -o APT::Sandbox::User=root)
  apt-get "${options[@]}" update >/dev/null
  rm -f "$folder"/download/*
  (cd "$folder/download" && apt-get "${options[@]}" source --download-only "$@" >/dev/null)
}

# Google Benchmark's sources, for the benchmarks of the Windows build: Debian's
# source package, fetched into folder. Nothing happens when the folder already
# holds them.
quorrel_ensure_benchmark_source() {
  local folder=$1
  if [ -f "$folder/src/CMakeLists.txt" ]; then
    return 0
  fi
  echo "Fetching Debian's source package of Google Benchmark ..."
  quorrel_fetch_debian_sources "$folder/apt" benchmark
  rm -rf "$folder/src"
  mkdir -p "$folder/src"
  tar -xzf "$folder"/apt/download/benchmark_*.orig.tar.gz -C "$folder/src" --strip-components=1
}
