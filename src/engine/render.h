// The one drawing path of the game, shared by the window and the headless
// screenshots: it draws a world into an SDL_Renderer whose logical size is the
// 1280x720 game view. World objects (sprites, lines, particles) come first in
// layer order, then the user interface in scene order, then whatever an ad
// covers the game with, then the help overlay.
#pragma once

#include <SDL.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "engine/particles.h"
#include "engine/text.h"
#include "platform/drawing.h"
#include "platform/scene.h"
#include "platform/ui.h"

namespace knack {

struct SpritePose;
class PictureSheet;

class Renderer {
public:
    /// Sets the renderer's logical size to the game view and its blend mode.
    explicit Renderer(SDL_Renderer* renderer);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    /// Draws the whole frame (does not present). `dt` advances the particle
    /// effects; 0 redraws the same moment.
    void Draw(World& world, float dt);
    /// The help overlay's lines; shown while `shown` is on.
    void SetOverlay(std::vector<std::string> lines, bool shown) {
        overlay_ = std::move(lines);
        overlayShown_ = shown;
    }
    /// A developer's line of frame statistics, drawn in a strip of its own at
    /// the bottom left while it is not empty (the help overlay never shows it).
    void SetFigures(std::string line) { figures_ = std::move(line); }
    /// Where the statistics strip goes, game-view pixels.
    static constexpr Rect kFiguresBox{8, 8, 620, 30};
    /// The font size a one-line label is drawn at: its own, or smaller (down
    /// to half) so that the text fits its rectangle's width less a small
    /// inset on either side. Labels that may wrap keep their own size.
    float DrawnFontSize(const Label& label);
    /// Pixels a one-line label keeps free at either end of its rectangle.
    static constexpr float kOneLineInset = 6;
    /// The emulated phone's pose while a desktop key moves it; drawn small in
    /// the top right corner, under the menu button, while `caption` is not
    /// empty, as strongly as `strength` says (it fades out at rest).
    struct PhonePose {
        std::string caption;  ///< what the keys do ("tilt left", "face down", ...)
        float planeDegrees = 0, overDegrees = 0, tilt = 0;
        float strength = 1;   ///< 0 (not drawn) to 1
    };
    void SetPhone(PhonePose pose) { phone_ = std::move(pose); }
    /// Where the phone indicator is drawn, game-view pixels: under the top
    /// bar's buttons and right of level 10's clouds, where no level but the
    /// keypads of 5 and 20 and level 6's music draw anything.
    static constexpr Rect kPhoneBox{1172, 500, 96, 136};
    /// The middle of the indicator's phone (its screen, face up, untilted).
    static constexpr Vec2 kPhoneCentre{kPhoneBox.x + kPhoneBox.w / 2, kPhoneBox.y + kPhoneBox.h - 40};
    /// The fingers the desktop's right button emulates (game-view pixels),
    /// drawn over everything while it is held; empty: none.
    void SetFingers(std::vector<Vec2> fingers) { fingers_ = std::move(fingers); }
    /// Whether turned emoji are kept as pictures of their own on SDL's
    /// software renderer (on unless a test compares them with SDL's turning).
    void KeepTurnedPictures(bool keep) { keepTurned_ = keep; }
    /// Output pixels per game-view pixel; text is rendered at that density.
    void SetTextScale(float s) { textScale_ = s > 0 ? s : 1; }
    TextCache& text() { return text_; }
    /// The sheet the pictures are drawn from, or null (SDL's software renderer).
    const PictureSheet* sheet() const { return sheet_.get(); }
    /// Whether a GPU renderer draws from the picture sheet (on unless a test
    /// compares it with drawing each picture from its own texture).
    void UsePictureSheet(bool use);
    /// Live particles of a system (tests and the benchmark read it).
    int ParticleCount(const ParticleSystem* ps) const;

private:
    void DrawSprite(const CameraView& cam, const Sprite& s);
    /// Fills a sprite's outline, given in its local units, where its pose
    /// puts it. A polygon's outline may be concave; every other shape's is
    /// convex (a circle's is drawn as a disc).
    void FillSpriteOutline(const CameraView& cam, const SpritePose& pose, const std::vector<Vec2>& local,
                           SpriteShape shape);
    /// An emoji or text sprite: its picture, tinted, turned and flipped.
    void DrawSpritePicture(const CameraView& cam, const Sprite& s, const SpritePose& pose);
    /// An emoji turned or flipped, for SDL's software renderer: it turns a
    /// picture anew on every draw (scaling, rotating and allocating), so the
    /// turned picture is made once into a texture of its own and copied from
    /// there while the emoji keeps its size and angle. False when it cannot
    /// be made (SDL then turns it as before).
    bool DrawTurnedEmoji(const std::string& glyph, SDL_Texture* source, const SDL_FRect& dst, double angle,
                         SDL_RendererFlip flip, SDL_Color tint);
    /// Draws a whole picture into `dst` tinted, from the picture sheet
    /// where it is there (one draw call with its neighbours on a GPU),
    /// from its own texture otherwise; as SDL_RenderCopyF, and turned and
    /// flipped as SDL_RenderCopyExF.
    void CopyPicture(SDL_Texture* picture, const SDL_FRect& dst, SDL_Color tint);
    void CopyPictureTurned(SDL_Texture* picture, const SDL_FRect& dst, SDL_Color tint, double angle,
                           SDL_RendererFlip flip);
    /// Where the two above draw `picture` from, tinted: the sheet (with the
    /// picture's place in `at`) or the picture's own texture.
    SDL_Texture* PictureSource(SDL_Texture* picture, SDL_Color tint, std::optional<SDL_Rect>& at);
    void DrawLine(const CameraView& cam, const LineRenderer& l);
    void DrawParticles(const CameraView& cam, const ParticleSystem& ps);
    /// The controls of an object (control_drawing.cpp).
    void DrawUi(const Object& o);
    /// Draws `c` as the first of `Controls` it is; false when it is none of them.
    template <class... Controls>
    bool DrawControlAs(const Component& c);
    void DrawControl(const Panel& panel);
    void DrawControl(const Button& b);
    void DrawControl(const Toggle& t);
    void DrawControl(const InputField& f);
    void DrawControl(const Label& l);
    void DrawOverlay();
    void DrawFigures();
    void DrawPhone();
    /// The scene: the camera's background, the world's drawables, the controls.
    void DrawWorld(World& world, float dt);
    void DrawCover(const std::string& cover);
    /// The picture of a text wrapped at `width` game-view pixels (cached).
    const TextImage& LabelImage(const std::string& text, const TextStyle& st, bool rich, float width, int align);
    /// Draws a text centred vertically in `rect`, wrapped at its width;
    /// `fade` below 1 makes it see-through (its picture is the same).
    void DrawLabelText(const std::string& text, const TextStyle& st, bool rich, const Rect& rect, int align,
                       float fade = 1);

    SDL_Renderer* r_;
    TextCache text_;
    std::unique_ptr<PictureSheet> sheet_;  // GPU renderers only
    ParticleEffects particles_;
    std::vector<std::string> overlay_;
    bool overlayShown_ = false;
    std::string figures_;
    PhonePose phone_;
    std::vector<Vec2> fingers_;
    float textScale_ = 1;
    double clock_ = 0;  // seconds drawn so far (the caret blinks on it)
    bool software_ = false;  // SDL's software renderer
    bool keepTurned_ = true;
    struct Turned {
        SDL_Texture* texture = nullptr;
        int size = 0;    // its side, pixels
        int margin = 0;  // texture pixels left of and above the unturned picture's place
        uint64_t lastUsed = 0;
    };
    // Turned emoji by glyph, whole-pixel size, angle and flip.
    std::map<std::tuple<std::string, int, int, double, int>, Turned> turned_;
    uint64_t frame_ = 0;
};

/// The colour of a control that is not interactable: its own colour faded to grey.
Color DisabledColor(Color c);
/// True for SDL's software renderer (headless pictures, windows on displays
/// with no GPU, browsers without WebGL).
bool DrawsInSoftware(SDL_Renderer* r);
/// Converts a colour to SDL's 8-bit channels.
SDL_Color ToSdlColor(Color c);

// Filled shapes in logical pixels (y down), used by the renderer and the overlay.
void FillPolygon(SDL_Renderer* r, const std::vector<SDL_FPoint>& pts, SDL_Color c);
void FillRoundRect(SDL_Renderer* r, SDL_FRect rect, float radius, SDL_Color c);
void FillCircle(SDL_Renderer* r, SDL_FPoint centre, float radius, SDL_Color c);
/// A game-view rectangle (origin lower-left) as SDL's (origin top-left).
SDL_FRect ToSdlRect(const Rect& r);

}  // namespace knack
