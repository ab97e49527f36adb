// One texture that holds the frame's pictures (emoji and texts) side by
// side, with a white block for the filled shapes, so that a GPU renderer
// draws a whole run of sprites, shapes and labels from one texture with one
// program: SDL's GL renderers start a new draw call, and set their state
// anew, at every change of texture and between filled and textured
// drawing. SDL's software renderer gains nothing from it and never gets one.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace knack {

class PictureSheet {
public:
    /// A sheet for `renderer`, or null where it would not help or cannot be
    /// made (the software renderer, no render targets, no texture made).
    static std::unique_ptr<PictureSheet> Make(SDL_Renderer* renderer);
    ~PictureSheet();
    PictureSheet(const PictureSheet&) = delete;
    PictureSheet& operator=(const PictureSheet&) = delete;

    /// The sheet's texture.
    SDL_Texture* Texture() const { return sheet_; }
    /// Where `picture` (a whole texture that never changes) lies on the
    /// sheet; nothing when it is not on the sheet (too large, another
    /// format, new this frame, no room): the caller draws it from its own
    /// texture. A new picture is copied onto the sheet by the next frame's
    /// CopyPending, with every other new one at once: each change of target
    /// makes a GPU renderer run what it has queued and switch framebuffers
    /// (in a browser, a wait on the GPU's process), so a first frame with
    /// thirty new texts would otherwise switch sixty times. The caller
    /// keeps `picture` alive for as long as it asks for it, and for at
    /// least kKeptFrames frames after the last time (a texture's address
    /// may be reused).
    std::optional<SDL_Rect> Find(SDL_Texture* picture);
    /// Copies the pictures that Find met new since the last call onto the
    /// sheet, with one change of target for all; called before a frame
    /// draws anything, while the window is the target.
    void CopyPending();
    /// The texture coordinate of the white block's middle: a filled shape
    /// drawn with it from the sheet has exactly its vertex colours.
    SDL_FPoint White() const { return white_; }
    /// Pictures not asked for in kKeptFrames frames leave the sheet.
    void EndFrame();
    static constexpr uint64_t kKeptFrames = 60;
    /// How many times pictures were copied onto the sheet, and how many
    /// times it was emptied to make room (tests read them).
    int Copies() const { return copies_; }
    int Restarts() const { return restarts_; }

    /// The sheet of `renderer` that the filled shapes are drawn from, or null.
    static const PictureSheet* Of(SDL_Renderer* renderer);

private:
    PictureSheet(SDL_Renderer* renderer, SDL_Texture* sheet, int side);
    /// Empties the sheet but for the white block.
    bool Restart();
    /// Copies `picture` (w x h) with a border of its own edge pixels into
    /// the free place at (x, y), the sheet being the target; false when the
    /// renderer refused.
    bool CopyIn(SDL_Texture* picture, int w, int h, int x, int y);
    /// A free place for a box of w x h on the sheet (emptying it once a
    /// frame when full; the sheet is the target), or nothing.
    std::optional<SDL_Point> Room(int w, int h);

    struct Placed {
        SDL_Rect rect;
        uint64_t lastUsed = 0;
    };
    SDL_Renderer* r_;
    SDL_Texture* sheet_;
    int side_;
    Uint32 format_ = 0;
    SDL_FPoint white_{};
    std::unordered_map<SDL_Texture*, Placed> placed_;
    std::vector<SDL_Texture*> pending_;  // met new this frame, in the order met
    // Shelves: pictures fill a row left to right; the next row starts
    // below the tallest one.
    int shelfX_ = 0, shelfY_ = 0, shelfH_ = 0;
    uint64_t frame_ = 0;
    uint64_t restartedIn_ = UINT64_MAX;  // the frame of the last restart
    int copies_ = 0;
    int restarts_ = 0;
};

}  // namespace knack
