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
)
# Box2D runs in every frame: optimised for speed, as the game's own code.
# The others are optimised for size: FreeType and libpng work only when a
# text or an emoji is first drawn, and SDL's part of a frame is handing the
# drawing to WebGL (the frames at 4x CPU measured the same, docs/web.md).
# CMake's release flags come after CMAKE_C_FLAGS, so they are what is set.
speed=(-DCMAKE_C_FLAGS_RELEASE="-O3 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="-O3 -DNDEBUG")
size=(-DCMAKE_C_FLAGS_RELEASE="-Oz -DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="-Oz -DNDEBUG")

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
# so its dozen C files are compiled directly. Z_HAVE_UNISTD_H is what zlib's
# own configure would write into zconf.h (the gz* files call read and lseek);
# the CRC tables are computed at the first CRC (libpng checks every chunk's)
# instead of shipping some 10 kB of tables that hardly compress.
echo "web:   zlib" >&2
zdir=$(src zlib)
mkdir -p "$work/build-zlib" "$prefix/lib" "$prefix/include"
(
  cd "$work/build-zlib"
  for f in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate inftrees trees uncompr zutil; do
    emcc -Oz -DZ_HAVE_UNISTD_H -DDYNAMIC_CRC_TABLE -c "$zdir/$f.c" -o "$f.o" || exit 1
  done
  emar rcs "$prefix/lib/libz.a" ./*.o
) >>"$log" 2>&1 || { echo "web: building zlib failed; see $log" >&2; exit 1; }
cp "$zdir/zlib.h" "$zdir/zconf.h" "$prefix/include/"
build libpng "$(src libpng1.6)" "${size[@]}" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
  -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include"
# The game reads only TrueType fonts (DejaVu, and Noto Color Emoji's PNG
# bitmaps) and draws them anti-aliased: FreeType keeps its TrueType driver,
# the sfnt tables, the auto-hinter and the smooth rasteriser. The other
# drivers (CFF, Type 1, CID, PFR, Type 42, Windows FNT, PCF, BDF), the
# PostScript hinter, glyph names (the page's fonts have none, and map
# characters by their cmap), SDF, SVG and the one-bit rasteriser are left out
# of the module list, so the linker drops their code.
cat > "$(src freetype)/include/freetype/config/ftmodule.h" <<'MODULES'
FT_USE_MODULE( FT_Module_Class, autofit_module_class )
FT_USE_MODULE( FT_Driver_ClassRec, tt_driver_class )
FT_USE_MODULE( FT_Module_Class, sfnt_module_class )
FT_USE_MODULE( FT_Renderer_Class, ft_smooth_renderer_class )
MODULES
# The page's fonts carry no hinting instructions (scripts/web_fonts.py), so
# FreeType hints them with its auto-hinter (Latin only) and needs no
# TrueType interpreter. Nor does it need glyph names (the Adobe glyph list
# alone is 56 kB), font variations, colour layers (the emoji are PNG
# bitmaps), Mac resource forks, SVG glyphs or incremental loading.
for option in TT_CONFIG_OPTION_BYTECODE_INTERPRETER TT_CONFIG_OPTION_GX_VAR_SUPPORT \
              FT_CONFIG_OPTION_POSTSCRIPT_NAMES FT_CONFIG_OPTION_ADOBE_GLYPH_LIST \
              TT_CONFIG_OPTION_POSTSCRIPT_NAMES \
              TT_CONFIG_OPTION_COLOR_LAYERS TT_CONFIG_OPTION_BDF FT_CONFIG_OPTION_MAC_FONTS \
              FT_CONFIG_OPTION_SVG FT_CONFIG_OPTION_INCREMENTAL FT_CONFIG_OPTION_USE_LZW \
              AF_CONFIG_OPTION_CJK AF_CONFIG_OPTION_INDIC; do
  sed -i "s|^#define $option\\b.*|#undef $option|" "$(src freetype)/include/freetype/config/ftoption.h"
  grep -q "^#undef $option\$" "$(src freetype)/include/freetype/config/ftoption.h" || {
    echo "web: FreeType's ftoption.h has no $option to turn off" >&2
    exit 1
  }
done
build freetype "$(src freetype)" "${size[@]}" -DFT_REQUIRE_PNG=ON -DFT_REQUIRE_ZLIB=ON \
  -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_BROTLI=ON \
  -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include" \
  -DPNG_LIBRARY="$prefix/lib/libpng16.a" -DPNG_PNG_INCLUDE_DIR="$prefix/include"
# The page draws through SDL's WebGL renderer and blits surfaces only as
# copies (the text's pieces, in one format): SDL_LEAN_AND_MEAN leaves out the
# specialised blitters (what is left: copies, and one slow general blit), RLE
# and YUV. The software renderer stays: a browser without WebGL plays on it
# (slowly, through the general blit) instead of stopping at "cannot draw
# into the window". The game reads no joystick, haptic, power, locale or URL
# opener in a browser, and needs no dummy or disk drivers.
build sdl2 "$(src libsdl2)" "${size[@]}" -DCMAKE_C_FLAGS="-DSDL_LEAN_AND_MEAN=1 -DSDL_VIDEO_RENDER_SW=1" \
  -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_THREADS=OFF \
  -DSDL_JOYSTICK=OFF -DSDL_HAPTIC=OFF -DSDL_HIDAPI=OFF -DSDL_POWER=OFF -DSDL_LOCALE=OFF -DSDL_MISC=OFF \
  -DSDL_DUMMYVIDEO=OFF -DSDL_OFFSCREEN=OFF -DSDL_DUMMYAUDIO=OFF -DSDL_DISKAUDIO=OFF
build sdl2_ttf "$(src libsdl2-ttf)" "${size[@]}" -DSDL2TTF_SAMPLES=OFF -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF \
  -DSDL2_DIR="$prefix/lib/cmake/SDL2"
build box2d "$(src box2d)" "${speed[@]}" -DBOX2D_BUILD_UNIT_TESTS=OFF -DBOX2D_BUILD_TESTBED=OFF -DBOX2D_BUILD_DOCS=OFF

