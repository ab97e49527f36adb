#include "engine/png_file.h"

#include <algorithm>
#include <cstring>

#include <SDL.h>
#if KNACK_HAVE_SDL_IMAGE
#include <SDL_image.h>
#endif

#include "engine/output_file.h"

namespace knack {

#if KNACK_HAVE_SDL_IMAGE
namespace {

// The PNG is encoded into memory first and written with the checked writer:
// SDL_image's own file output does not report a write that a full disk cut
// short.
struct MemoryOut {
    std::string bytes;
    size_t at = 0;
};

MemoryOut& Of(SDL_RWops* rw) { return *static_cast<MemoryOut*>(rw->hidden.unknown.data1); }

Sint64 MemSize(SDL_RWops* rw) { return static_cast<Sint64>(Of(rw).bytes.size()); }

Sint64 MemSeek(SDL_RWops* rw, Sint64 offset, int whence) {
    MemoryOut& m = Of(rw);
    Sint64 base = whence == RW_SEEK_SET ? 0 : whence == RW_SEEK_CUR ? static_cast<Sint64>(m.at)
                                                                     : static_cast<Sint64>(m.bytes.size());
    if (base + offset < 0) return SDL_SetError("seek before the start");
    m.at = static_cast<size_t>(base + offset);
    return static_cast<Sint64>(m.at);
}

size_t MemRead(SDL_RWops* rw, void* ptr, size_t size, size_t count) {
    MemoryOut& m = Of(rw);
    if (size == 0 || m.at >= m.bytes.size()) return 0;
    size_t n = std::min(count, (m.bytes.size() - m.at) / size);
    std::memcpy(ptr, m.bytes.data() + m.at, n * size);
    m.at += n * size;
    return n;
}

size_t MemWrite(SDL_RWops* rw, const void* ptr, size_t size, size_t count) {
    MemoryOut& m = Of(rw);
    size_t n = size * count;
    if (m.bytes.size() < m.at + n) m.bytes.resize(m.at + n);
    std::memcpy(m.bytes.data() + m.at, ptr, n);
    m.at += n;
    return count;
}

int MemClose(SDL_RWops* rw) {
    SDL_FreeRW(rw);
    return 0;
}

}  // namespace
#endif

Status SavePng(SDL_Surface* surface, const std::string& path) {
#if KNACK_HAVE_SDL_IMAGE
    MemoryOut png;
    SDL_RWops* rw = SDL_AllocRW();
    if (!rw) return Status::Fail("cannot write the screenshot " + path + ": " + SDL_GetError());
    rw->size = MemSize;
    rw->seek = MemSeek;
    rw->read = MemRead;
    rw->write = MemWrite;
    rw->close = MemClose;
    rw->type = SDL_RWOPS_UNKNOWN;
    rw->hidden.unknown.data1 = &png;
    if (IMG_SavePNG_RW(surface, rw, 1) != 0) {
        return Status::Fail("cannot write the screenshot " + path + ": " + IMG_GetError());
    }
    return WriteWholeFile(path, png.bytes, "the screenshot");
#else
    (void)surface;
    return Status::Fail("cannot write the screenshot " + path + ": this build has no PNG writer");
#endif
}

}  // namespace knack
