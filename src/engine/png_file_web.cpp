#include "engine/png_file.h"

namespace knack {

// A browser writes no screenshots (the page takes none, and its files live in
// memory): the PNG encoder, libpng's writer and zlib's deflate stay out of the
// page's code. FreeType still reads the emoji's PNG bitmaps with libpng.
Status SavePng(SDL_Surface*, const std::string& path) {
    return Status::Fail("cannot write the screenshot " + path + ": a browser build writes no screenshots");
}

}  // namespace knack
