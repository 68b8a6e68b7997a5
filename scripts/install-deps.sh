#!/usr/bin/env bash
# Installs every Debian package the project needs. A no-op when all of them are present.
set -euo pipefail
PACKAGES=(
  cmake g++ clang ninja-build ccache pkg-config
  libsdl2-dev xvfb xauth libgl1-mesa-dri libegl1 libegl-dev libgl-dev python3-glad libstb-dev
  libbullet-dev libopenal-dev libimgui-dev fonts-wqy-microhei fonts-comfortaa fonts-noto-cjk libglm-dev nlohmann-json3-dev
  libcurl4-openssl-dev libcpp-httplib-dev libtweeny-dev libcli11-dev libspdlog-dev libfmt-dev
  libgtest-dev libgmock-dev libbenchmark-dev librsvg2-bin imagemagick
  clang libclang-rt-14-dev
)
missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
echo "install-deps: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
