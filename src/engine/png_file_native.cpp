#include "engine/png_file.h"

#include <csetjmp>
#include <type_traits>
#include <vector>

#include <SDL.h>
#include <png.h>

#include "engine/output_file.h"

namespace knack {

namespace {

/// libpng's functions. A desktop build loads the library when the first
/// screenshot is written rather than at the start, which needs no PNG; a
/// build without KNACK_PNG_LIBRARY links it in.
struct PngFunctions {
    bool loaded = false;
    decltype(&::png_create_write_struct) create_write_struct = nullptr;
    decltype(&::png_create_info_struct) create_info_struct = nullptr;
    decltype(&::png_destroy_write_struct) destroy_write_struct = nullptr;
    decltype(&::png_set_longjmp_fn) set_longjmp_fn = nullptr;
    decltype(&::png_set_write_fn) set_write_fn = nullptr;
    decltype(&::png_get_io_ptr) get_io_ptr = nullptr;
    decltype(&::png_set_IHDR) set_IHDR = nullptr;
    decltype(&::png_write_info) write_info = nullptr;
    decltype(&::png_write_image) write_image = nullptr;
    decltype(&::png_write_end) write_end = nullptr;
};

const PngFunctions& Png() {
    static const PngFunctions functions = [] {
        PngFunctions f;
#if defined(KNACK_PNG_LIBRARY)
        void* lib = SDL_LoadObject(KNACK_PNG_LIBRARY);
        if (!lib) return f;
        bool all = true;
        auto get = [&](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(SDL_LoadFunction(lib, name));
            all = all && fn != nullptr;
        };
        get(f.create_write_struct, "png_create_write_struct");
        get(f.create_info_struct, "png_create_info_struct");
        get(f.destroy_write_struct, "png_destroy_write_struct");
        get(f.set_longjmp_fn, "png_set_longjmp_fn");
        get(f.set_write_fn, "png_set_write_fn");
        get(f.get_io_ptr, "png_get_io_ptr");
        get(f.set_IHDR, "png_set_IHDR");
        get(f.write_info, "png_write_info");
        get(f.write_image, "png_write_image");
        get(f.write_end, "png_write_end");
        if (!all) return PngFunctions{};
#else
        f.create_write_struct = &::png_create_write_struct;
        f.create_info_struct = &::png_create_info_struct;
        f.destroy_write_struct = &::png_destroy_write_struct;
        f.set_longjmp_fn = &::png_set_longjmp_fn;
        f.set_write_fn = &::png_set_write_fn;
        f.get_io_ptr = &::png_get_io_ptr;
        f.set_IHDR = &::png_set_IHDR;
        f.write_info = &::png_write_info;
        f.write_image = &::png_write_image;
        f.write_end = &::png_write_end;
#endif
        f.loaded = true;
        return f;
    }();
    return functions;
}

// The PNG is encoded into memory first and written with the checked writer,
// so a write that a full disk cuts short is reported.
void AppendBytes(png_structp png, png_bytep data, png_size_t size) {
    static_cast<std::string*>(Png().get_io_ptr(png))->append(reinterpret_cast<const char*>(data), size);
}

void NoFlush(png_structp) {}

// libpng reports its errors by jumping back to the setjmp here. The function
// that holds it makes nothing with a destructor: WebAssembly's exceptions
// (the web build) allow no setjmp in a function that has cleanups.
bool EncodePng(const PngFunctions& lib, png_structp png, png_infop info, std::string* bytes, const SDL_Surface* rgba,
               png_bytepp rows) {
    if (setjmp(*lib.set_longjmp_fn(png, longjmp, sizeof(jmp_buf)))) return false;
    lib.set_write_fn(png, bytes, AppendBytes, NoFlush);
    lib.set_IHDR(png, info, static_cast<png_uint_32>(rgba->w), static_cast<png_uint_32>(rgba->h), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    lib.write_info(png, info);
    lib.write_image(png, rows);
    lib.write_end(png, nullptr);
    return true;
}

}  // namespace

Status SavePng(SDL_Surface* surface, const std::string& path) {
    auto fail = [&](const std::string& why) { return Status::Fail("cannot write the screenshot " + path + ": " + why); };
    const PngFunctions& lib = Png();
    if (!lib.loaded) return fail("libpng cannot be loaded (install libpng16-16)");
    // 8-bit RGBA, one byte a channel in that order.
    SDL_Surface* rgba = surface ? SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGBA32, 0) : nullptr;
    if (!rgba) return fail(surface ? SDL_GetError() : "no picture");
    std::string bytes;
    std::vector<png_bytep> rows(static_cast<size_t>(rgba->h));
    for (int y = 0; y < rgba->h; ++y) {
        rows[static_cast<size_t>(y)] = static_cast<png_bytep>(rgba->pixels) + static_cast<ptrdiff_t>(y) * rgba->pitch;
    }
    png_structp png = lib.create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? lib.create_info_struct(png) : nullptr;
    if (!info) {
        lib.destroy_write_struct(&png, nullptr);
        SDL_FreeSurface(rgba);
        return fail("out of memory");
    }
    bool encoded = EncodePng(lib, png, info, &bytes, rgba, rows.data());
    lib.destroy_write_struct(&png, &info);
    SDL_FreeSurface(rgba);
    if (!encoded) return fail("the PNG encoder failed");
    return WriteWholeFile(path, bytes, "the screenshot");
}

}  // namespace knack
