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

# What building the program needs.
QUORREL_BUILD_PACKAGES=(build-essential cmake pkg-config qt6-base-dev qt6-translations-l10n libgl-dev fonts-noto-cjk)
# What the tests, benchmarks and fuzzers need on top.
QUORREL_TEST_PACKAGES=(libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth x11-utils openbox xdotool imagemagick
  desktop-file-utils appstream clang libclang-rt-14-dev dpkg-dev file)

# What the Windows build needs: the cross compiler (posix threads variant, for
# the standard library's threads), NSIS and zip for the installer and the zip.
QUORREL_WINDOWS_BUILD_PACKAGES=(build-essential cmake g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  nsis zip)
# What its tests need on top: GoogleTest's sources to cross-build, Wine with
# its fonts, and the locales package for the ja_JP.UTF-8 locale the tests run
# in.
# The window's smoke test and the installer's drive the programs on Xvfb with
# xdotool and compare ImageMagick's screenshots.
QUORREL_WINDOWS_TEST_PACKAGES=(googletest wine wine64 fonts-wine locales xvfb xauth x11-utils xdotool imagemagick)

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

# Google Benchmark's sources, for the benchmarks of the Windows build: Debian's
# source package, fetched with apt-get into folder (with apt's own state kept
# there too, so that the system's package sources stay as they are). Nothing
# happens when the folder already holds them.
quorrel_ensure_benchmark_source() {
  local folder=$1
  if [ -f "$folder/src/CMakeLists.txt" ]; then
    return 0
  fi
  local apt="$folder/apt"
  mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$apt/download"
  local codename
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  echo "deb-src http://deb.debian.org/debian $codename main" >"$apt/sources.list"
  local options=(-q -o "Dir::Etc::SourceList=$apt/sources.list" -o Dir::Etc::SourceParts=/dev/null
    -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache" -o APT::Sandbox::User=root)
  echo "Fetching Debian's source package of Google Benchmark ..."
  apt-get "${options[@]}" update >/dev/null
  (cd "$apt/download" && apt-get "${options[@]}" source --download-only benchmark >/dev/null)
  rm -rf "$folder/src"
  mkdir -p "$folder/src"
  tar -xzf "$apt"/download/benchmark_*.orig.tar.gz -C "$folder/src" --strip-components=1
}
