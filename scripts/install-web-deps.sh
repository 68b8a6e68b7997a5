#!/usr/bin/env bash
# Installs the Debian packages the browser build needs (emscripten, a browser and its driver, the
# font subsetter, the tools to fetch source packages) and enables the release's source archive,
# from which the browser build compiles SDL2, Bullet and Dear ImGui. A no-op when all is present.
set -euo pipefail
PACKAGES=(emscripten binaryen chromium chromium-driver fonttools dpkg-dev)
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

# deb-src for the installed release, once; apt-get source needs it.
src_list=/etc/apt/sources.list.d/runner-web-src.sources
need_update=0
if [ ! -f "$src_list" ]; then
  codename="$(. /etc/os-release && echo "$VERSION_CODENAME")"
  echo "install-web-deps: enabling the $codename source archive ($src_list)"
  printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: %s %s-updates\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
    "$codename" "$codename" | $SUDO tee "$src_list" > /dev/null
  need_update=1
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ] || [ "$need_update" -eq 1 ]; then
  $SUDO apt-get update -qq
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "install-web-deps: installing ${missing[*]}"
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
