#!/usr/bin/env bash
# Builds the libraries of the web build (zlib, libpng, FreeType, SDL2,
# SDL2_ttf, Box2D) from Debian's source packages with Debian's Emscripten,
# as static WebAssembly libraries. Emscripten's own ports download their
# sources, so they are not used. The recipe is scripts/web_deps_build.sh
# (KNACK_WEB_DEPS_RECIPE names another one, for the tests).
#
# The result is kept outside the checkout, keyed by the versions and the
# recipe, so a fresh clone on the same machine reuses it:
#   ${KNACK_WEB_DEPS:-${XDG_CACHE_HOME:-$HOME/.cache}/twenty-tricks/web-deps}/<key>
# Prints the prefix's path on its last line.
#
# Two builds may run at once: the libraries are built under a lock
# (<key>.lock, flock) into a temporary folder beside the prefix, which is
# renamed into place only when complete. A second build waits for the first
# and then uses its result; a build that was killed leaves no half-built prefix.
set -euo pipefail
cd "$(dirname "$0")/.."

export NODE_PATH=/usr/share/nodejs   # Debian's emcc finds its acorn there
export EM_CACHE=${EM_CACHE:-}

# Debian source package -> the version the native build uses (the same
# library on both sides).
packages=(zlib libpng1.6 freetype libsdl2 libsdl2-ttf box2d)
recipe=${KNACK_WEB_DEPS_RECIPE:-$PWD/scripts/web_deps_build.sh}

command -v flock >/dev/null || {
  echo "web: flock (util-linux) is needed to share the library cache" >&2
  exit 2
}
versions=""
for p in "${packages[@]}"; do
  v=$(apt-cache showsrc "$p" 2>/dev/null | awk '/^Version:/ {print $2; exit}')
  if [ -z "$v" ]; then
    echo "web: no source package '$p' is known to apt; scripts/setup.sh adds Debian's deb-src entry" >&2
    exit 2
  fi
  versions+="$p=$v "
done
emcc_version=$(emcc --version 2>/dev/null | head -1)
key=$( (echo "$versions"; echo "$emcc_version"; cat "$recipe") | sha256sum | cut -c1-16)
root=${KNACK_WEB_DEPS:-${XDG_CACHE_HOME:-$HOME/.cache}/twenty-tricks/web-deps}
prefix=$root/$key
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

mkdir -p "$root"
exec 9>"$root/$key.lock"
if ! flock -n 9; then
  echo "web: another build is making the web libraries in $prefix; waiting for it" >&2
  flock 9
fi
# The one holding the lock may have finished them meanwhile.
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

# Whatever lies here now was left by a build that was killed (or by an older
# version of this script that built in place): nobody else holds the lock.
rm -rf "$prefix" "$root/.$key".tmp.*
work=$(mktemp -d "${TMPDIR:-/tmp}/web-deps.XXXXXX")
stage=$(mktemp -d "$root/.$key.tmp.XXXXXX")
chmod 755 "$stage"
trap 'rm -rf "$work" "$stage"' EXIT
log=$root/$key.log
: > "$log"
echo "web: building the web libraries into $prefix (once per machine; log: $log)" >&2

# The recipe's processes inherit the lock: it is free again only when the
# last of them is gone, even if this script is killed.
bash "$recipe" "$stage" "$work" "$log" "${packages[@]}"

# The libraries' CMake, pkg-config and -config files name the folder they
# were installed into: point them at the prefix before it takes its name.
grep -rlIF -- "$stage" "$stage" | while IFS= read -r f; do
  sed -i "s|$stage|$prefix|g" "$f"
done
touch "$stage/.complete"
mv -T "$stage" "$prefix"
echo "$prefix"
