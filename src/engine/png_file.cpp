#include "engine/png_file.h"

#include <csetjmp>
#include <vector>

#include <SDL.h>
#include <png.h>

#include "engine/output_file.h"

namespace knack {

namespace {

// The PNG is encoded into memory first and written with the checked writer,
// so a write that a full disk cuts short is reported.
void AppendBytes(png_structp png, png_bytep data, png_size_t size) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), size);
}

void NoFlush(png_structp) {}

}  // namespace

Status SavePng(SDL_Surface* surface, const std::string& path) {
    auto fail = [&](const std::string& why) { return Status::Fail("cannot write the screenshot " + path + ": " + why); };
    // 8-bit RGBA, one byte a channel in that order.
    SDL_Surface* rgba = surface ? SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGBA32, 0) : nullptr;
    if (!rgba) return fail(surface ? SDL_GetError() : "no picture");
    std::string bytes;
    std::vector<png_bytep> rows(static_cast<size_t>(rgba->h));
    for (int y = 0; y < rgba->h; ++y) {
        rows[static_cast<size_t>(y)] = static_cast<png_bytep>(rgba->pixels) + static_cast<ptrdiff_t>(y) * rgba->pitch;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        SDL_FreeSurface(rgba);
        return fail("out of memory");
    }
    // libpng reports its errors by jumping back here; nothing made after this
    // point needs a destructor.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        SDL_FreeSurface(rgba);
        return fail("the PNG encoder failed");
    }
    png_set_write_fn(png, &bytes, AppendBytes, NoFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(rgba->w), static_cast<png_uint_32>(rgba->h), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    SDL_FreeSurface(rgba);
    return WriteWholeFile(path, bytes, "the screenshot");
}

}  // namespace knack
