#include "engine/png_file.h"

#if KNACK_HAVE_SDL_IMAGE
#include <SDL_image.h>
#endif

namespace knack {

Status SavePng(SDL_Surface* surface, const std::string& path) {
#if KNACK_HAVE_SDL_IMAGE
    if (IMG_SavePNG(surface, path.c_str()) != 0) {
        return Status::Fail("cannot write the screenshot " + path + ": " + IMG_GetError());
    }
    return Status::Ok();
#else
    (void)surface;
    return Status::Fail("cannot write the screenshot " + path + ": this build has no PNG writer");
#endif
}

}  // namespace knack
