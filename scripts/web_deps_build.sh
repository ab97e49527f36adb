#!/usr/bin/env bash
# The recipe of the web build's libraries, run by scripts/web_deps.sh:
#   web_deps_build.sh PREFIX WORK LOG PACKAGE...
# fetches the Debian source packages into WORK and installs zlib, libpng,
# FreeType, SDL2, SDL2_ttf and Box2D, built with Emscripten, into PREFIX.
# Messages go to stderr, the tools' output to LOG. scripts/web_deps.sh keys
# its cache on this file, so any change here builds the libraries again.
set -euo pipefail
prefix=$1 work=$2 log=$3
shift 3
packages=("$@")

(cd "$work" && apt-get source -qq "${packages[@]}" >>"$log" 2>&1) || {
  echo "web: apt-get source failed; see $log" >&2
  exit 1
}
src() { find "$work" -maxdepth 1 -type d -name "$1-[0-9]*" | head -1; }

jobs=$(nproc)
common=(
  -G Ninja
  -DCMAKE_BUILD_TYPE=Release
  -DCMAKE_INSTALL_PREFIX="$prefix"
  -DCMAKE_FIND_ROOT_PATH="$prefix"
  -DCMAKE_PREFIX_PATH="$prefix"
  -DBUILD_SHARED_LIBS=OFF
  -DCMAKE_POSITION_INDEPENDENT_CODE=OFF
  -DCMAKE_C_FLAGS="-O2"
  -DCMAKE_CXX_FLAGS="-O2"
)

build() {  # name source-dir cmake-args...
  local name=$1 dir=$2
  shift 2
  echo "web:   $name" >&2
  if ! { emcmake cmake -S "$dir" -B "$work/build-$name" "${common[@]}" "$@" &&
         cmake --build "$work/build-$name" -j "$jobs" &&
         cmake --install "$work/build-$name"; } >>"$log" 2>&1; then
    echo "web: building $name failed; the last lines of $log:" >&2
    tail -20 "$log" >&2
    exit 1
  fi
}

# Debian's zlib source leaves out the Windows files its CMake list names,
# so its dozen C files are compiled directly.
echo "web:   zlib" >&2
zdir=$(src zlib)
mkdir -p "$work/build-zlib" "$prefix/lib" "$prefix/include"
(
  cd "$work/build-zlib"
  for f in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate inftrees trees uncompr zutil; do
    emcc -O2 -c "$zdir/$f.c" -o "$f.o"
  done
  emar rcs "$prefix/lib/libz.a" ./*.o
) >>"$log" 2>&1 || { echo "web: building zlib failed; see $log" >&2; exit 1; }
cp "$zdir/zlib.h" "$zdir/zconf.h" "$prefix/include/"
build libpng "$(src libpng1.6)" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
  -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include"
# The game reads only TrueType fonts (DejaVu, and Noto Color Emoji's PNG
# bitmaps): FreeType keeps its TrueType driver, the sfnt tables, glyph names,
# the auto-hinter and the two rasterisers. The other drivers (CFF, Type 1,
# CID, PFR, Type 42, Windows FNT, PCF, BDF), the PostScript hinter, SDF and
# SVG are left out of the module list, so the linker drops their code.
cat > "$(src freetype)/include/freetype/config/ftmodule.h" <<'MODULES'
FT_USE_MODULE( FT_Module_Class, autofit_module_class )
FT_USE_MODULE( FT_Driver_ClassRec, tt_driver_class )
FT_USE_MODULE( FT_Module_Class, psnames_module_class )
FT_USE_MODULE( FT_Module_Class, sfnt_module_class )
FT_USE_MODULE( FT_Renderer_Class, ft_smooth_renderer_class )
FT_USE_MODULE( FT_Renderer_Class, ft_raster1_renderer_class )
MODULES
build freetype "$(src freetype)" -DFT_REQUIRE_PNG=ON -DFT_REQUIRE_ZLIB=ON \
  -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_BROTLI=ON \
  -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include" \
  -DPNG_LIBRARY="$prefix/lib/libpng16.a" -DPNG_PNG_INCLUDE_DIR="$prefix/include"
build sdl2 "$(src libsdl2)" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_THREADS=OFF
build sdl2_ttf "$(src libsdl2-ttf)" -DSDL2TTF_SAMPLES=OFF -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF \
  -DSDL2_DIR="$prefix/lib/cmake/SDL2"
build box2d "$(src box2d)" -DBOX2D_BUILD_UNIT_TESTS=OFF -DBOX2D_BUILD_TESTBED=OFF -DBOX2D_BUILD_DOCS=OFF

