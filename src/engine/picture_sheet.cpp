#include "engine/picture_sheet.h"

#include <algorithm>

#include "engine/render.h"

namespace knack {

namespace {

// The sheets by renderer, for the filled shapes (render.cpp's Mesh), which
// are drawn by free functions that know only the SDL renderer.
std::unordered_map<SDL_Renderer*, const PictureSheet*>& Sheets() {
    static std::unordered_map<SDL_Renderer*, const PictureSheet*> sheets;
    return sheets;
}

// The white block in the sheet's corner: four pixels square, so that a
// linearly filtered read at its middle meets only white around it.
constexpr int kWhite = 4;
// The sheet's side: WebGL and every GPU of the last decade take 2048.
constexpr int kSide = 2048;

}  // namespace

std::unique_ptr<PictureSheet> PictureSheet::Make(SDL_Renderer* renderer) {
    if (!renderer || DrawsInSoftware(renderer)) return nullptr;
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) != 0 || (info.flags & SDL_RENDERER_TARGETTEXTURE) == 0) return nullptr;
    int side = kSide;
    if (info.max_texture_width > 0) side = std::min(side, info.max_texture_width);
    if (info.max_texture_height > 0) side = std::min(side, info.max_texture_height);
    if (side < 256) return nullptr;
    SDL_Texture* sheet = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, side, side);
    if (!sheet) return nullptr;
    SDL_SetTextureBlendMode(sheet, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(sheet, SDL_ScaleModeLinear);
    std::unique_ptr<PictureSheet> out(new PictureSheet(renderer, sheet, side));
    const bool emptied = out->Restart();
    SDL_SetRenderTarget(renderer, nullptr);
    if (!emptied) return nullptr;
    out->restarts_ = 0;
    out->restartedIn_ = UINT64_MAX;
    Sheets()[renderer] = out.get();
    return out;
}

PictureSheet::PictureSheet(SDL_Renderer* renderer, SDL_Texture* sheet, int side)
    : r_(renderer), sheet_(sheet), side_(side) {
    SDL_QueryTexture(sheet_, &format_, nullptr, nullptr, nullptr);
    const float middle = static_cast<float>(kWhite / 2) / static_cast<float>(side_);
    white_ = {middle, middle};
}

PictureSheet::~PictureSheet() {
    auto& sheets = Sheets();
    if (auto it = sheets.find(r_); it != sheets.end() && it->second == this) sheets.erase(it);
    SDL_DestroyTexture(sheet_);
}

const PictureSheet* PictureSheet::Of(SDL_Renderer* renderer) {
    const auto& sheets = Sheets();
    auto it = sheets.find(renderer);
    return it == sheets.end() ? nullptr : it->second;
}

bool PictureSheet::Restart() {
    placed_.clear();
    ++restarts_;
    restartedIn_ = frame_;
    // What was drawn from the sheet so far is drawn before it changes: SDL
    // runs its queued drawing when the target changes.
    if (SDL_GetRenderTarget(r_) != sheet_ && SDL_SetRenderTarget(r_, sheet_) != 0) return false;
    SDL_BlendMode blend = SDL_BLENDMODE_BLEND;
    Uint8 cr = 0, cg = 0, cb = 0, ca = 0;
    SDL_GetRenderDrawBlendMode(r_, &blend);
    SDL_GetRenderDrawColor(r_, &cr, &cg, &cb, &ca);
    SDL_SetRenderDrawColor(r_, 0, 0, 0, 0);
    SDL_RenderClear(r_);
    SDL_SetRenderDrawBlendMode(r_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(r_, 255, 255, 255, 255);
    const SDL_Rect white{0, 0, kWhite, kWhite};
    const bool ok = SDL_RenderFillRect(r_, &white) == 0;
    SDL_SetRenderDrawBlendMode(r_, blend);
    SDL_SetRenderDrawColor(r_, cr, cg, cb, ca);
    shelfX_ = kWhite;
    shelfY_ = 0;
    shelfH_ = kWhite;
    return ok;
}

bool PictureSheet::CopyIn(SDL_Texture* picture, int w, int h, int x, int y) {
    SDL_BlendMode blend = SDL_BLENDMODE_BLEND;
    Uint8 cr = 255, cg = 255, cb = 255, ca = 255;
    SDL_GetTextureBlendMode(picture, &blend);
    SDL_GetTextureColorMod(picture, &cr, &cg, &cb);
    SDL_GetTextureAlphaMod(picture, &ca);
    // Copied pixel for pixel, unblended. Around it a border of its own edge
    // pixels: a linearly filtered read at the picture's edge then meets the
    // same pixels as from the picture's own texture, whose edge repeats.
    SDL_SetTextureBlendMode(picture, SDL_BLENDMODE_NONE);
    SDL_SetTextureColorMod(picture, 255, 255, 255);
    SDL_SetTextureAlphaMod(picture, 255);
    struct Piece { SDL_Rect from, to; };
    const Piece pieces[] = {
        {{0, 0, w, h}, {x + 1, y + 1, w, h}},
        {{0, 0, w, 1}, {x + 1, y, w, 1}},
        {{0, h - 1, w, 1}, {x + 1, y + h + 1, w, 1}},
        {{0, 0, 1, h}, {x, y + 1, 1, h}},
        {{w - 1, 0, 1, h}, {x + w + 1, y + 1, 1, h}},
        {{0, 0, 1, 1}, {x, y, 1, 1}},
        {{w - 1, 0, 1, 1}, {x + w + 1, y, 1, 1}},
        {{0, h - 1, 1, 1}, {x, y + h + 1, 1, 1}},
        {{w - 1, h - 1, 1, 1}, {x + w + 1, y + h + 1, 1, 1}},
    };
    bool ok = true;
    for (const Piece& p : pieces) ok = SDL_RenderCopy(r_, picture, &p.from, &p.to) == 0 && ok;
    SDL_SetTextureBlendMode(picture, blend);
    SDL_SetTextureColorMod(picture, cr, cg, cb);
    SDL_SetTextureAlphaMod(picture, ca);
    ++copies_;
    return ok;
}

std::optional<SDL_Rect> PictureSheet::Find(SDL_Texture* picture) {
    if (!picture) return std::nullopt;
    if (auto it = placed_.find(picture); it != placed_.end()) {
        it->second.lastUsed = frame_;
        return it->second.rect;
    }
    if (std::find(pending_.begin(), pending_.end(), picture) == pending_.end()) pending_.push_back(picture);
    return std::nullopt;
}

std::optional<SDL_Point> PictureSheet::Room(int boxW, int boxH) {
    if (shelfX_ + boxW > side_) {
        shelfY_ += shelfH_;
        shelfX_ = 0;
        shelfH_ = 0;
    }
    if (shelfY_ + boxH > side_) {
        // Full: emptied once a frame at most, so that a frame that needs
        // more than the sheet holds does not copy it over and over.
        if (restartedIn_ == frame_ || !Restart()) return std::nullopt;
        if (shelfX_ + boxW > side_) {
            shelfY_ += shelfH_;
            shelfX_ = 0;
            shelfH_ = 0;
        }
    }
    const SDL_Point at{shelfX_, shelfY_};
    shelfX_ += boxW;
    shelfH_ = std::max(shelfH_, boxH);
    return at;
}

void PictureSheet::CopyPending() {
    if (pending_.empty()) return;
    std::vector<SDL_Texture*> pending;
    pending.swap(pending_);
    // Copied only while the window is the target: a target of the caller's
    // own would lose its viewport on the way back.
    if (SDL_GetRenderTarget(r_) != nullptr || SDL_SetRenderTarget(r_, sheet_) != 0) return;
    for (SDL_Texture* picture : pending) {
        if (placed_.count(picture)) continue;  // asked again after a restart
        Uint32 format = 0;
        int access = 0, w = 0, h = 0;
        if (SDL_QueryTexture(picture, &format, &access, &w, &h) != 0 || format != format_ || w <= 0 || h <= 0) {
            continue;
        }
        // Large pictures keep their own textures, and leave room for many small ones.
        const int boxW = w + 2, boxH = h + 2;
        if (boxW > side_ / 2 || boxH > side_ / 2) continue;
        const std::optional<SDL_Point> at = Room(boxW, boxH);
        if (!at) break;  // no room this frame: asked again, they come later
        if (!CopyIn(picture, w, h, at->x, at->y)) continue;
        placed_[picture] = {SDL_Rect{at->x + 1, at->y + 1, w, h}, frame_};
    }
    SDL_SetRenderTarget(r_, nullptr);
}

void PictureSheet::EndFrame() {
    ++frame_;
    for (auto it = placed_.begin(); it != placed_.end();) {
        if (frame_ - it->second.lastUsed > kKeptFrames) {
            it = placed_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace knack
