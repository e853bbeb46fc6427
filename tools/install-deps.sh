#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Emberfall and the updater need.
# Idempotent: asks dpkg first and touches apt only when something is missing.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config clang libclang-rt-14-dev clang-format-14 git python3
  # client libraries
  libssl-dev openssl zlib1g-dev libphysfs-dev libluajit-5.1-dev lua-bit32-dev
  libfreetype-dev libharfbuzz-dev libglew-dev libcurl4-openssl-dev liblzma-dev
  libvorbis-dev libogg-dev libboost-dev libboost-system-dev libboost-filesystem-dev
  libboost-thread-dev libboost-chrono-dev libboost-date-time-dev
  nlohmann-json3-dev libtinyxml-dev
  # window system and OpenGL
  libx11-dev libxext-dev libxtst-dev libxfixes-dev libgl-dev libglx-dev libgl1-mesa-dri libglx-mesa0 mesa-utils
  xvfb xauth x11-utils xclip
  # updater
  qt6-base-dev qt6-qpa-plugins
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev libyaml-cpp-dev libpng-dev apngasm sox vorbis-tools fonts-dejavu-core zip
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "install-deps: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# miniaudio is header-only and first packaged in Debian 13; take that one header package alone.
if ! dpkg-query -W -f='${Status}' libminiaudio-dev 2>/dev/null | grep -q "install ok installed"; then
  echo "install-deps: fetching libminiaudio-dev from trixie"
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  mkdir -p "$tmp/lists" "$tmp/sources.list.d" "$tmp/archives/partial"
  # The same archive the machine's own sources name for its release (a local mirror or proxy
  # included), asked for the next release.
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  mirror=""
  if [ -n "$codename" ]; then
    mirror=$(apt-cache policy 2>/dev/null | awk -v suite="$codename/main" '$3 == suite { print $2; exit }')
  fi
  mirror=${mirror:-http://deb.debian.org/debian}
  echo "install-deps: using $mirror"
  cat > "$tmp/sources.list" <<SRC
deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror trixie main
SRC
  opts=(-o Dir::Etc::SourceList="$tmp/sources.list" -o Dir::Etc::SourceParts="$tmp/sources.list.d"
        -o Dir::State::Lists="$tmp/lists" -o Dir::Cache::Archives="$tmp/archives"
        -o APT::Get::List-Cleanup=0)
  $SUDO apt-get "${opts[@]}" update -qq
  (cd "$tmp" && $SUDO apt-get "${opts[@]}" download libminiaudio-dev)
  $SUDO dpkg -i "$tmp"/libminiaudio-dev_*.deb
fi
