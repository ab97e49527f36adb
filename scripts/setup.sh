#!/usr/bin/env bash
# Installs the Debian packages the game needs, only those that are missing.
# Safe to run again: it does nothing when everything is present.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  libsdl2-dev libsdl2-ttf-dev libsdl2-image-dev libbox2d-dev nlohmann-json3-dev
  fonts-dejavu-core fonts-noto-color-emoji
  libgtest-dev libgmock-dev
  clang-16 libclang-rt-16-dev libfuzzer-16-dev
  xvfb openbox xdotool x11-utils
  emscripten dpkg-dev fonttools imagemagick
)

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive

# The web build compiles SDL2, SDL2_ttf, FreeType, libpng, zlib and Box2D
# from Debian's source packages (scripts/web_deps.sh): apt needs to know them.
src_list=/etc/apt/sources.list.d/twenty-tricks-src.sources
if ! apt-cache showsrc libsdl2 2>/dev/null | grep -q '^Package:'; then
  echo "setup: adding Debian's source packages to apt ($src_list)"
  $sudo tee "$src_list" >/dev/null <<'SOURCES'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
  $sudo apt-get update -qq
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "setup: installing ${missing[*]}"
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
