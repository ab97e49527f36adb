#include "engine/render.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include "engine/finger_marks.h"
#include "engine/picture_sheet.h"
#include "platform/camera.h"
#include "platform/ui.h"
#include "sdk/sdk_services.h"

namespace knack {

namespace {

constexpr float kPi = 3.14159265358979f;

Uint8 Channel(float v) { return static_cast<Uint8>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }

SDL_FPoint Screen(const CameraView& cam, Vec2 world) {
    Vec2 p = cam.WorldToScreen(world);
    return {p.x, kViewHeight - p.y};
}

/// The object's turn in the plane, in degrees counter-clockwise.
float PlaneAngle(const Transform& t) {
    Vec3 right = t.Rotation() * Vec3{1, 0, 0};
    return std::atan2(right.y, right.x) * 180.0f / kPi;
}

int Segments(float radiusPx) { return std::clamp(static_cast<int>(radiusPx * 0.6f), 8, 64); }

void ArcPoints(std::vector<Vec2>& out, Vec2 c, float rx, float ry, float from, float to, int n) {
    for (int i = 0; i <= n; ++i) {
        float a = from + (to - from) * static_cast<float>(i) / static_cast<float>(n);
        out.push_back({c.x + std::cos(a) * rx, c.y + std::sin(a) * ry});
    }
}

/// Corners of a rounded box centred on the origin (local units).
std::vector<Vec2> RoundBoxPoints(float w, float h, float rad, int n) {
    std::vector<Vec2> pts;
    float hw = w / 2, hh = h / 2;
    rad = std::clamp(rad, 0.0f, std::min(hw, hh));
    if (rad <= 0) return {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}};
    ArcPoints(pts, {hw - rad, -hh + rad}, rad, rad, -kPi / 2, 0, n);
    ArcPoints(pts, {hw - rad, hh - rad}, rad, rad, 0, kPi / 2, n);
    ArcPoints(pts, {-hw + rad, hh - rad}, rad, rad, kPi / 2, kPi, n);
    ArcPoints(pts, {-hw + rad, -hh + rad}, rad, rad, kPi, 1.5f * kPi, n);
    return pts;
}

/// The triangles of one SDL_RenderGeometry call. On SDL's software renderer
/// a blended triangle is filled into a scratch surface the size of its
/// bounding box, which is then blended over the target: many small or long
/// slanted triangles cost far more than the pixels they cover. There, a
/// translucent convex shape is cut instead into rectangles of whole output
/// pixels, one run of equal rows each, which SDL blends straight into the
/// target; a pixel is the shape's when its centre lies inside. Opaque shapes
/// are drawn unblended there (at full alpha blending only replaces), so they
/// too write the target directly. GPU renderers get the triangles as they are.
class Mesh {
public:
    explicit Mesh(SDL_Renderer* r) : r_(r), software_(DrawsInSoftware(r)), sheet_(software_ ? nullptr : PictureSheet::Of(r)) {
        SDL_RenderGetScale(r, &sx_, &sy_);
        if (!(sx_ > 0)) sx_ = 1;
        if (!(sy_ > 0)) sy_ = 1;
    }

    void Reserve(size_t vertices) { v_.reserve(vertices); }

    /// Any polygon, as a fan about its first point.
    void Fan(const std::vector<SDL_FPoint>& pts, SDL_Color c) { Triangles(pts, c, false); }

    /// A convex polygon. `strip` (discs): a zigzag strip from both ends rather
    /// than a fan, whose thin bands' bounding boxes hardly overlap.
    void Convex(const std::vector<SDL_FPoint>& pts, SDL_Color c, bool strip = false) {
        if (software_ && c.a < 255) {
            Spans(pts, c);
        } else {
            Triangles(pts, c, strip);
        }
    }

    /// A band `width` wide from `a` to `b`.
    void Quad(SDL_FPoint a, SDL_FPoint b, float width, SDL_Color c) {
        float dx = b.x - a.x, dy = b.y - a.y;
        float len = std::sqrt(dx * dx + dy * dy);
        if (len < 1e-4f) return;
        float nx = -dy / len * width / 2, ny = dx / len * width / 2;
        Convex({{a.x + nx, a.y + ny}, {b.x + nx, b.y + ny}, {b.x - nx, b.y - ny}, {a.x - nx, a.y - ny}}, c);
    }

    void Circle(SDL_FPoint centre, float rad, SDL_Color col, int n) {
        std::vector<SDL_FPoint> pts;
        pts.reserve(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            float a = 2 * kPi * static_cast<float>(i) / static_cast<float>(n);
            pts.push_back({centre.x + std::cos(a) * rad, centre.y + std::sin(a) * rad});
        }
        Convex(pts, col, true);
    }

    void Draw() {
        if (v_.empty()) return;
        bool opaque = software_ && std::all_of(v_.begin(), v_.end(), [](const SDL_Vertex& x) { return x.color.a == 255; });
        if (opaque) SDL_SetRenderDrawBlendMode(r_, SDL_BLENDMODE_NONE);
        // On a GPU the shapes read the white of the picture sheet, so that
        // they and the pictures around them are one draw call.
        SDL_Texture* from = nullptr;
        if (sheet_) {
            from = sheet_->Texture();
            for (SDL_Vertex& x : v_) x.tex_coord = sheet_->White();
        }
        SDL_RenderGeometry(r_, from, v_.data(), static_cast<int>(v_.size()), idx_.data(), static_cast<int>(idx_.size()));
        if (opaque) SDL_SetRenderDrawBlendMode(r_, SDL_BLENDMODE_BLEND);
    }

private:
    void Triangles(const std::vector<SDL_FPoint>& pts, SDL_Color c, bool strip) {
        if (pts.size() < 3) return;
        int base = static_cast<int>(v_.size());
        for (const SDL_FPoint& p : pts) v_.push_back({p, c, {0, 0}});
        if (!strip) {
            for (int i = 1; i + 1 < static_cast<int>(pts.size()); ++i) idx_.insert(idx_.end(), {base, base + i, base + i + 1});
            return;
        }
        int lo = 0, hi = static_cast<int>(pts.size()) - 1;
        bool fromLow = true;
        while (hi - lo >= 2) {
            if (fromLow) {
                idx_.insert(idx_.end(), {base + lo, base + lo + 1, base + hi});
                ++lo;
            } else {
                idx_.insert(idx_.end(), {base + lo, base + hi - 1, base + hi});
                --hi;
            }
            fromLow = !fromLow;
        }
    }

    /// Pixel columns [a, b) of output row `row` whose centres lie inside the
    /// convex polygon `p` (output pixels); b <= a when none do.
    static std::pair<int, int> Row(const std::vector<SDL_FPoint>& p, int row) {
        const float yc = static_cast<float>(row) + 0.5f;
        float lo = std::numeric_limits<float>::max(), hi = std::numeric_limits<float>::lowest();
        for (size_t i = 0; i < p.size(); ++i) {
            SDL_FPoint a = p[i], b = p[(i + 1) % p.size()];
            if ((a.y <= yc) == (b.y <= yc)) continue;  // the edge does not cross the row's centre line
            float x = a.x + (yc - a.y) / (b.y - a.y) * (b.x - a.x);
            lo = std::min(lo, x);
            hi = std::max(hi, x);
        }
        if (lo > hi) return {0, 0};
        return {static_cast<int>(std::ceil(lo - 0.5f)), static_cast<int>(std::ceil(hi - 0.5f))};
    }

    void Spans(const std::vector<SDL_FPoint>& pts, SDL_Color c) {
        if (pts.size() < 3) return;
        std::vector<SDL_FPoint> p;
        p.reserve(pts.size());
        float top = std::numeric_limits<float>::max(), bottom = std::numeric_limits<float>::lowest();
        for (SDL_FPoint q : pts) {
            p.push_back({q.x * sx_, q.y * sy_});
            top = std::min(top, p.back().y);
            bottom = std::max(bottom, p.back().y);
        }
        const int first = static_cast<int>(std::ceil(top - 0.5f)), end = static_cast<int>(std::ceil(bottom - 0.5f));
        // A run of rows with the same columns is one rectangle. Its edges sit
        // just inside whole pixels, as SDL cuts a rectangle's corner and size
        // to whole pixels separately (see FillRoundRect).
        auto emit = [&](int row0, int row1, std::pair<int, int> cols) {
            if (row1 <= row0 || cols.second <= cols.first) return;
            float ax = (static_cast<float>(cols.first) + 0.4f) / sx_, bx = (static_cast<float>(cols.second) + 0.45f) / sx_;
            float ay = (static_cast<float>(row0) + 0.4f) / sy_, by = (static_cast<float>(row1) + 0.45f) / sy_;
            Triangles({{ax, ay}, {bx, ay}, {bx, by}, {ax, by}}, c, false);
        };
        int runStart = first;
        std::pair<int, int> run{0, 0};
        for (int row = first; row < end; ++row) {
            std::pair<int, int> cols = Row(p, row);
            if (row == first) {
                run = cols;
            } else if (cols != run) {
                emit(runStart, row, run);
                runStart = row;
                run = cols;
            }
        }
        emit(runStart, end, run);
    }

    SDL_Renderer* r_;
    bool software_ = false;
    const PictureSheet* sheet_ = nullptr;
    float sx_ = 1, sy_ = 1;
    std::vector<SDL_Vertex> v_;
    std::vector<int> idx_;
};

/// The first switched-on camera of the scene, as World::MainCamera finds it,
/// with its background colour.
struct MainView {
    CameraView view;
    Color background{0.1f, 0.12f, 0.16f, 1};
};

MainView FindMainView(const std::vector<Object*>& objects) {
    MainView out;
    for (Object* o : objects) {
        if (!o->ActiveInHierarchy()) continue;
        if (auto* cam = o->Get<Camera>()) {
            out.view.position = o->transform().Position();
            out.view.halfHeight = cam->halfHeight;
            out.background = cam->background;
            break;
        }
    }
    return out;
}

}  // namespace

bool DrawsInSoftware(SDL_Renderer* r) {
    SDL_RendererInfo info{};
    return SDL_GetRendererInfo(r, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
}

SDL_Color ToSdlColor(Color c) { return {Channel(c.r), Channel(c.g), Channel(c.b), Channel(c.a)}; }

Color DisabledColor(Color c) {
    float lum = 0.3f * c.r + 0.59f * c.g + 0.11f * c.b;
    float grey = 0.38f + 0.2f * lum;
    return {grey, grey, grey, c.a * 0.8f};
}

SDL_FRect ToSdlRect(const Rect& r) { return {r.x, kViewHeight - (r.y + r.h), r.w, r.h}; }

void FillPolygon(SDL_Renderer* r, const std::vector<SDL_FPoint>& pts, SDL_Color c) {
    Mesh m(r);
    m.Convex(pts, c);
    m.Draw();
}

void FillRoundRect(SDL_Renderer* r, SDL_FRect rect, float radius, SDL_Color c) {
    // Not one fan around the outline: every triangle of a fan spans most of
    // the box, and the software rasteriser's cost goes with each triangle's
    // bounding box. Three bands and four corner fans about the corners'
    // centres cover the same outline with small boxes. The software renderer
    // fills a band as a rectangle, rounded to whole pixels, so every line the
    // pieces meet on is a whole pixel of the output: no row or column is
    // drawn twice or left out.
    if (!(rect.w > 0 && rect.h > 0)) return;  // nothing to cover
    const float rad = std::clamp(radius, 0.0f, std::min(rect.w, rect.h) / 2);
    // Whole pixels of the output, not of the game view: drawn scaled (a
    // window of another size, a browser without WebGL) the software
    // renderer rounds each band by itself, and bands on fractional pixels
    // would leave a column between them or draw one twice.
    float sx = 1, sy = 1;
    SDL_RenderGetScale(r, &sx, &sy);
    if (!(sx > 0)) sx = 1;
    if (!(sy > 0)) sy = 1;
    auto px = [sx](float v) { return std::round(v * sx) / sx; };
    auto py = [sy](float v) { return std::round(v * sy) / sy; };
    const float x0 = px(rect.x), y0 = py(rect.y);
    const float x1 = std::max(x0, px(rect.x + rect.w)), y1 = std::max(y0, py(rect.y + rect.h));
    const float l = std::clamp(px(rect.x + rad), x0, x1), rr = std::clamp(px(rect.x + rect.w - rad), l, x1);
    const float t = std::clamp(py(rect.y + rad), y0, y1), b = std::clamp(py(rect.y + rect.h - rad), t, y1);
    Mesh m(r);
    // A band's edges sit just inside whole output pixels: its first column
    // 0.4 of a pixel in, its last edge 0.45 past the last one it fills.
    // GPUs fill the pixels whose centres lie inside (no centre lies on an
    // edge), and the software renderer, which fills a band as a rectangle by
    // cutting its corner and its size to whole pixels separately, gets the
    // same pixels: no column between two bands is left out or drawn twice.
    const float inX = 0.4f / sx, inY = 0.4f / sy, outX = 0.45f / sx, outY = 0.45f / sy;
    auto box = [&](float ax, float ay, float bx, float by) {
        if (bx > ax && by > ay) {
            ax += inX, ay += inY, bx += outX, by += outY;
            m.Convex({{ax, ay}, {bx, ay}, {bx, by}, {ax, by}}, c);
        }
    };
    box(l, y0, rr, y1);
    box(x0, t, l, b);
    box(rr, t, x1, b);
    const int n = Segments(radius) / 2 + 2;
    // Each corner: its centre, the quarter it turns through, its two radii.
    struct Corner { float cx, cy, from, rx, ry; };
    const Corner corners[] = {
        {rr, t, -kPi / 2, x1 - rr, t - y0},
        {rr, b, 0, x1 - rr, y1 - b},
        {l, b, kPi / 2, l - x0, y1 - b},
        {l, t, kPi, l - x0, t - y0},
    };
    std::vector<Vec2> arc;
    std::vector<SDL_FPoint> fan;
    for (const Corner& k : corners) {
        if (k.rx <= 0 || k.ry <= 0) continue;
        arc.clear();
        ArcPoints(arc, {k.cx, k.cy}, k.rx, k.ry, k.from, k.from + kPi / 2, n);
        fan.assign(1, SDL_FPoint{k.cx, k.cy});
        for (Vec2 p : arc) fan.push_back({p.x, p.y});
        // The arc's ends lie exactly on the bands' edges.
        auto end = [&](float a) {
            float ca = std::cos(a), sa = std::sin(a);
            return SDL_FPoint{std::abs(ca) < 0.5f ? k.cx : k.cx + (ca > 0 ? k.rx : -k.rx),
                              std::abs(sa) < 0.5f ? k.cy : k.cy + (sa > 0 ? k.ry : -k.ry)};
        };
        fan[1] = end(k.from);
        fan.back() = end(k.from + kPi / 2);
        m.Convex(fan, c);
    }
    m.Draw();
}

void FillCircle(SDL_Renderer* r, SDL_FPoint centre, float radius, SDL_Color c) {
    Mesh m(r);
    m.Circle(centre, radius, c, Segments(radius));
    m.Draw();
}

Renderer::Renderer(SDL_Renderer* renderer) : r_(renderer), text_(renderer) {
    SDL_RenderSetLogicalSize(r_, static_cast<int>(kViewWidth), static_cast<int>(kViewHeight));
    SDL_SetRenderDrawBlendMode(r_, SDL_BLENDMODE_BLEND);
    software_ = DrawsInSoftware(r_);
    if (!software_) sheet_ = PictureSheet::Make(r_);
}

Renderer::~Renderer() {
    for (auto& [key, t] : turned_) SDL_DestroyTexture(t.texture);
}

int Renderer::ParticleCount(const ParticleSystem* ps) const { return particles_.Count(ps); }

void Renderer::Draw(World& world, float dt) {
    clock_ += dt;
    // Nothing is queued yet: the last frame's new pictures go onto the
    // sheet now, all with one change of target.
    if (sheet_) sheet_->CopyPending();
    // An ad is a screen of its own: nothing of the game shows through it.
    if (std::string cover = world.sdk() ? world.sdk()->Cover() : ""; !cover.empty()) {
        SDL_SetRenderDrawColor(r_, 0, 0, 0, 255);
        SDL_RenderClear(r_);
        DrawCover(cover);
    } else {
        DrawWorld(world, dt);
    }
    DrawPhone();
    DrawFingerMarks(r_, fingers_);
    if (overlayShown_) DrawOverlay();
    if (!figures_.empty()) DrawFigures();
    // Turned emoji unused for as long as the text cache keeps a texture go.
    ++frame_;
    for (auto it = turned_.begin(); it != turned_.end();) {
        if (frame_ - it->second.lastUsed > 180) {
            SDL_DestroyTexture(it->second.texture);
            it = turned_.erase(it);
        } else {
            ++it;
        }
    }
    if (sheet_) sheet_->EndFrame();
    text_.EndFrame();
}

void Renderer::UsePictureSheet(bool use) {
    if (!use) sheet_.reset();
    else if (!sheet_ && !software_) sheet_ = PictureSheet::Make(r_);
}

SDL_Texture* Renderer::PictureSource(SDL_Texture* picture, SDL_Color tint, std::optional<SDL_Rect>& at) {
    at = sheet_ ? sheet_->Find(picture) : std::nullopt;
    SDL_Texture* from = at ? sheet_->Texture() : picture;
    SDL_SetTextureColorMod(from, tint.r, tint.g, tint.b);
    SDL_SetTextureAlphaMod(from, tint.a);
    return from;
}

void Renderer::CopyPicture(SDL_Texture* picture, const SDL_FRect& dst, SDL_Color tint) {
    std::optional<SDL_Rect> at;
    SDL_Texture* from = PictureSource(picture, tint, at);
    SDL_RenderCopyF(r_, from, at ? &*at : nullptr, &dst);
}

void Renderer::CopyPictureTurned(SDL_Texture* picture, const SDL_FRect& dst, SDL_Color tint, double angle,
                                 SDL_RendererFlip flip) {
    std::optional<SDL_Rect> at;
    SDL_Texture* from = PictureSource(picture, tint, at);
    SDL_RenderCopyExF(r_, from, at ? &*at : nullptr, &dst, angle, nullptr, flip);
}

void Renderer::DrawWorld(World& world, float dt) {
    std::vector<Object*> objects = world.Objects();
    const MainView main = FindMainView(objects);
    const CameraView& cam = main.view;
    SDL_Color b = ToSdlColor(main.background);
    // Letterbox bars are black; the game view gets the camera's background.
    // A clear covers the whole target, bars included, so a target of the
    // view's own shape (no bars) is cleared with the background at once:
    // filling the view after a black clear would draw every pixel twice.
    int outW = 0, outH = 0;
    SDL_GetRendererOutputSize(r_, &outW, &outH);
    if (static_cast<float>(outW) * kViewHeight == static_cast<float>(outH) * kViewWidth) {
        SDL_SetRenderDrawColor(r_, b.r, b.g, b.b, 255);
        SDL_RenderClear(r_);
    } else {
        SDL_SetRenderDrawColor(r_, 0, 0, 0, 255);
        SDL_RenderClear(r_);
        SDL_SetRenderDrawColor(r_, b.r, b.g, b.b, 255);
        SDL_FRect all{0, 0, kViewWidth, kViewHeight};
        SDL_RenderFillRectF(r_, &all);
    }

    // World drawables, stable in scene order within a layer.
    struct Item { int layer; size_t order; Component* c; };
    std::vector<Item> items;
    std::vector<ParticleSystem*> systems;
    for (Object* o : objects) {
        if (!o->ActiveInHierarchy()) continue;
        for (const auto& c : o->Components()) {
            if (!c->Enabled()) continue;
            if (auto* s = dynamic_cast<Sprite*>(c.get())) items.push_back({s->layer, items.size(), s});
            else if (auto* l = dynamic_cast<LineRenderer*>(c.get())) items.push_back({l->layer, items.size(), l});
            else if (auto* p = dynamic_cast<ParticleSystem*>(c.get())) {
                items.push_back({p->layer, items.size(), p});
                systems.push_back(p);
            }
        }
    }
    std::stable_sort(items.begin(), items.end(), [](const Item& x, const Item& y) { return x.layer < y.layer; });
    // The effects move on before anything is drawn; drawing only reads them.
    particles_.Step(systems, dt);
    for (const Item& it : items) {
        if (auto* s = dynamic_cast<Sprite*>(it.c)) DrawSprite(cam, *s);
        else if (auto* l = dynamic_cast<LineRenderer*>(it.c)) DrawLine(cam, *l);
        else if (auto* p = dynamic_cast<ParticleSystem*>(it.c)) DrawParticles(cam, *p);
    }

    for (Object* o : objects) {
        if (o->ActiveInHierarchy()) DrawUi(*o);
    }
}

/// Where and how a sprite stands this frame: its transform with what its
/// animator changes.
struct SpritePose {
    std::string emoji;
    Color color;
    float angle = 0;  // degrees counter-clockwise
    bool flip = false;
    float sx = 1, sy = 1;
    Vec2 pos{};
};

namespace {

SpritePose PoseOf(const Sprite& s) {
    const Object& o = s.object();
    const Transform& t = o.transform();
    SpritePose pose;
    pose.emoji = s.emoji;
    pose.color = s.color;
    pose.angle = PlaneAngle(t);
    float squash = 1;
    if (auto* anim = o.Get<Animator>(); anim && anim->Enabled()) {
        if (!anim->CurrentEmoji().empty()) pose.emoji = anim->CurrentEmoji();
        anim->CurrentColor(pose.color);
        pose.angle += anim->CurrentRotation();
        squash = anim->CurrentSquash();
    }
    Vec3 scale = t.LossyScale();
    pose.flip = s.flipX != (scale.x < 0);
    pose.sx = std::abs(scale.x);
    pose.sy = std::abs(scale.y) * squash;
    pose.pos = t.Position().xy();
    return pose;
}

/// The outline of a filled shape in local units, scaled; false for shapes
/// that are pictures (emoji, text).
bool ShapeOutline(const Sprite& s, const SpritePose& pose, float upp, std::vector<Vec2>& out) {
    float w = s.size.x * pose.sx, h = s.size.y * pose.sy;
    if (s.shape == SpriteShape::Rect) {
        out = RoundBoxPoints(w, h, 0, 1);
    } else if (s.shape == SpriteShape::RoundBox) {
        float rpx = s.cornerRadius / upp;
        out = RoundBoxPoints(w, h, s.cornerRadius * std::min(pose.sx, pose.sy), Segments(rpx) / 2 + 2);
    } else if (s.shape == SpriteShape::Circle) {
        int n = Segments(std::max(w, h) / 2 / upp);
        ArcPoints(out, {0, 0}, w / 2, h / 2, 0, 2 * kPi * (1 - 1.0f / static_cast<float>(n)), n - 1);
    } else if (s.shape == SpriteShape::Polygon) {
        for (Vec2 p : s.points) out.push_back({p.x * pose.sx, p.y * pose.sy});
    } else {
        return false;
    }
    return true;
}

}  // namespace

void Renderer::FillSpriteOutline(const CameraView& cam, const SpritePose& pose, const std::vector<Vec2>& local,
                                 SpriteShape shape) {
    float rad = pose.angle * kPi / 180.0f;
    float ca = std::cos(rad), sa = std::sin(rad);
    std::vector<SDL_FPoint> pts;
    pts.reserve(local.size());
    for (Vec2 p : local) {
        if (pose.flip) p.x = -p.x;
        pts.push_back(Screen(cam, {pose.pos.x + p.x * ca - p.y * sa, pose.pos.y + p.x * sa + p.y * ca}));
    }
    Mesh m(r_);
    if (shape == SpriteShape::Polygon) {
        m.Fan(pts, ToSdlColor(pose.color));
    } else {
        m.Convex(pts, ToSdlColor(pose.color), shape == SpriteShape::Circle);
    }
    m.Draw();
}

void Renderer::DrawSprite(const CameraView& cam, const Sprite& s) {
    SpritePose pose = PoseOf(s);
    float upp = cam.UnitsPerPixel();
    std::vector<Vec2> outline;
    if (ShapeOutline(s, pose, upp, outline)) {
        FillSpriteOutline(cam, pose, outline, s.shape);
    } else if (s.shape == SpriteShape::Emoji || s.shape == SpriteShape::Text) {
        DrawSpritePicture(cam, s, pose);
    }
}

void Renderer::DrawSpritePicture(const CameraView& cam, const Sprite& s, const SpritePose& pose) {
    float w = s.size.x * pose.sx, h = s.size.y * pose.sy;
    float hpx = h / cam.UnitsPerPixel();
    const TextImage* img = nullptr;
    if (s.shape == SpriteShape::Emoji) {
        img = &text_.Emoji(pose.emoji);
    } else {
        TextRequest req;
        req.text = s.text;
        req.style.size = std::max(4.0f, hpx / 1.17f);
        req.style.color = Color{1, 1, 1, 1};
        req.scale = textScale_;
        img = &text_.Text(req);
    }
    float wpx = img->h > 0 ? hpx * img->w / img->h : 0;
    if (!img->texture) {
        // No font for it: a tinted box keeps the object visible.
        FillSpriteOutline(cam, pose, RoundBoxPoints(w, h, std::min(w, h) * 0.2f, 4), SpriteShape::RoundBox);
        return;
    }
    SDL_Color c = ToSdlColor(pose.color);
    SDL_FPoint centre = Screen(cam, pose.pos);
    SDL_FRect dst{centre.x - wpx / 2, centre.y - hpx / 2, wpx, hpx};
    const SDL_RendererFlip flip = pose.flip ? SDL_FLIP_HORIZONTAL : SDL_FLIP_NONE;
    if (software_ && keepTurned_ && s.shape == SpriteShape::Emoji && (pose.angle != 0 || pose.flip) &&
        DrawTurnedEmoji(pose.emoji, img->texture, dst, -pose.angle, flip, c)) {
        return;
    }
    CopyPictureTurned(img->texture, dst, c, -pose.angle, flip);
}

bool Renderer::DrawTurnedEmoji(const std::string& glyph, SDL_Texture* source, const SDL_FRect& dst, double angle,
                               SDL_RendererFlip flip, SDL_Color tint) {
    // SDL places a turned picture from its rectangle cut to whole pixels.
    const int x = static_cast<int>(dst.x), y = static_cast<int>(dst.y);
    const int w = static_cast<int>(dst.w), h = static_cast<int>(dst.h);
    if (w <= 0 || h <= 0) return false;
    auto key = std::make_tuple(glyph, w, h, angle, static_cast<int>(flip));
    auto it = turned_.find(key);
    if (it == turned_.end()) {
        // A square the picture's diagonal wide holds it at any angle. The
        // picture is turned into it by SDL's own code, unblended onto clear
        // pixels, so the texture holds exactly the pixels SDL would have
        // blended over the target; what lies outside them stays clear.
        const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(w) * w + static_cast<double>(h) * h))) + 4;
        const int margin = (side - std::min(w, h)) / 2 + 1;
        const int size = std::max(w, h) + 2 * margin;
        // Turned ahead of time at build time, for the menu's first frames.
        const std::string prepared = TextCache::TurnedKey(glyph, dst.w, dst.h, angle, static_cast<int>(flip));
        SDL_Texture* t = text_.PreparedTurned(prepared, size);
        if (t) {
            it = turned_.emplace(key, Turned{t, size, margin, frame_}).first;
        } else {
        t = SDL_CreateTexture(r_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, size, size);
        if (!t) return false;
        SDL_ScaleMode scale = SDL_ScaleModeLinear;
        SDL_GetTextureScaleMode(source, &scale);
        SDL_SetTextureScaleMode(t, scale);
        SDL_Texture* target = SDL_GetRenderTarget(r_);
        SDL_BlendMode blend = SDL_BLENDMODE_BLEND;
        SDL_GetTextureBlendMode(source, &blend);
        bool made = SDL_SetRenderTarget(r_, t) == 0;
        if (made) {
            SDL_SetRenderDrawColor(r_, 0, 0, 0, 0);
            SDL_RenderClear(r_);
            SDL_SetTextureBlendMode(source, SDL_BLENDMODE_NONE);
            SDL_SetTextureColorMod(source, 255, 255, 255);
            SDL_SetTextureAlphaMod(source, 255);
            // The same size and centre as drawn in place; only the corner moves.
            SDL_FRect into{static_cast<float>(margin), static_cast<float>(margin), dst.w, dst.h};
            made = SDL_RenderCopyExF(r_, source, nullptr, &into, angle, nullptr, flip) == 0;
            SDL_SetTextureBlendMode(source, blend);
        }
        SDL_SetRenderTarget(r_, target);
        if (!made) {
            SDL_DestroyTexture(t);
            return false;
        }
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        text_.CollectTurned(prepared, t, size);
        it = turned_.emplace(key, Turned{t, size, margin, frame_}).first;
        }
    }
    Turned& turned = it->second;
    turned.lastUsed = frame_;
    SDL_SetTextureColorMod(turned.texture, tint.r, tint.g, tint.b);
    SDL_SetTextureAlphaMod(turned.texture, tint.a);
    SDL_FRect at{static_cast<float>(x - turned.margin), static_cast<float>(y - turned.margin),
                 static_cast<float>(turned.size), static_cast<float>(turned.size)};
    SDL_RenderCopyF(r_, turned.texture, nullptr, &at);
    return true;
}

void Renderer::DrawLine(const CameraView& cam, const LineRenderer& l) {
    if (l.points.empty()) return;
    float wpx = std::max(1.0f, l.width / cam.UnitsPerPixel());
    SDL_Color c = ToSdlColor(l.color);
    Mesh m(r_);
    m.Reserve(l.points.size() * 16);
    int n = std::clamp(static_cast<int>(wpx), 6, 16);
    SDL_FPoint prev = Screen(cam, l.points[0].xy());
    m.Circle(prev, wpx / 2, c, n);
    for (size_t i = 1; i < l.points.size(); ++i) {
        SDL_FPoint p = Screen(cam, l.points[i].xy());
        m.Quad(prev, p, wpx, c);
        m.Circle(p, wpx / 2, c, n);  // a round joint keeps corners closed
        prev = p;
    }
    m.Draw();
}

void Renderer::DrawParticles(const CameraView& cam, const ParticleSystem& ps) {
    float upp = cam.UnitsPerPixel();
    Mesh m(r_);
    for (const ParticleEffects::Particle& p : particles_.Of(ps)) {
        float k = p.age / p.life;
        Color c = p.c;
        float size = p.size;
        if (ps.preset == ParticlePreset::Smoke) {
            size *= 1 + 2 * k;
            c.a *= 0.6f * (1 - k);
        } else {
            c.a *= k < 0.7f ? 1.0f : (1 - k) / 0.3f;
        }
        SDL_Color sc = ToSdlColor(c);
        SDL_FPoint at = Screen(cam, p.p);
        float px = std::max(1.0f, size / upp);
        if (ps.preset == ParticlePreset::Rain || ps.preset == ParticlePreset::Sparks) {
            Vec2 dir = p.v.Normalized();
            float len = ps.preset == ParticlePreset::Rain ? px * 4 : px * 2.5f;
            SDL_FPoint tail{at.x - dir.x * len, at.y + dir.y * len};
            m.Quad(tail, at, std::max(1.0f, px * 0.3f), sc);
        } else if (ps.preset == ParticlePreset::Confetti) {
            float a = p.angle * kPi / 180, ca = std::cos(a), sa = std::sin(a);
            float hw = px / 2, hh = px / 4;
            std::vector<SDL_FPoint> q;
            for (Vec2 l : {Vec2{-hw, -hh}, Vec2{hw, -hh}, Vec2{hw, hh}, Vec2{-hw, hh}}) {
                q.push_back({at.x + l.x * ca - l.y * sa, at.y + l.x * sa + l.y * ca});
            }
            m.Convex(q, sc);
        } else {
            m.Circle(at, px / 2, sc, px > 6 ? 12 : 6);
        }
    }
    m.Draw();
}

const TextImage& Renderer::LabelImage(const std::string& text, const TextStyle& st, bool rich, float width, int align) {
    TextRequest req;
    req.text = text;
    req.style = st;
    req.style.color.a = 1;
    req.rich = rich;
    req.wrapWidth = width;
    req.align = align;
    req.scale = textScale_;
    return text_.Text(req);
}

void Renderer::DrawLabelText(const std::string& text, const TextStyle& st, bool rich, const Rect& rect, int align,
                             float fade) {
    if (text.empty()) return;
    const TextImage& img = LabelImage(text, st, rich, rect.w, align);
    SDL_FRect box = ToSdlRect(rect);
    float x = align < 0 ? box.x : align > 0 ? box.x + box.w - img.w : box.x + (box.w - img.w) / 2;
    SDL_FRect dst{x, box.y + (box.h - img.h) / 2, img.w, img.h};
    if (!img.texture) {
        if (img.w > 0) {
            SDL_Color c = ToSdlColor({st.color.r, st.color.g, st.color.b, st.color.a * 0.5f * fade});
            FillRoundRect(r_, {dst.x, dst.y + dst.h * 0.2f, dst.w, dst.h * 0.6f}, 4, c);
        }
        return;
    }
    CopyPicture(img.texture, dst, {255, 255, 255, Channel(st.color.a * fade)});
}

void Renderer::DrawCover(const std::string& cover) {
    // An ad of the SDK stand-ins lies over the whole game, as a real one does:
    // an opaque dark sheet, its first line large, the closing hint below.
    if (cover.empty()) return;
    SDL_FRect all{0, 0, kViewWidth, kViewHeight};
    SDL_SetRenderDrawColor(r_, 6, 8, 14, 255);
    SDL_RenderFillRectF(r_, &all);
    auto cut = cover.find('\n');
    std::string head = cover.substr(0, cut);
    std::string tail = cut == std::string::npos ? "" : cover.substr(cut + 1);
    TextStyle big;
    big.size = 44;
    big.bold = true;
    big.color = Color{1, 1, 1, 1};
    DrawLabelText(head, big, false, {80, 380, kViewWidth - 160, 70}, 0);
    TextStyle small;
    small.size = 28;
    small.color = Color{0.8f, 0.84f, 0.9f, 1};
    if (!tail.empty()) DrawLabelText(tail, small, false, {80, 290, kViewWidth - 160, 50}, 0);
}

void Renderer::DrawOverlay() {
    if (overlay_.empty()) return;
    Rect box{240, 90, 800, 540};
    FillRoundRect(r_, ToSdlRect(box), 20, {8, 12, 24, 225});
    // Each line takes the height it is drawn with, so one that wraps pushes
    // the next down instead of lying over it.
    float top = box.y + box.h - 40;
    for (size_t i = 0; i < overlay_.size(); ++i) {
        TextStyle st;
        st.size = i == 0 ? 32 : 24;
        st.bold = i == 0;
        st.color = i == 0 ? Color{1, 0.84f, 0.35f, 1} : Color{0.92f, 0.94f, 0.98f, 1};
        int align = i == 0 ? 0 : -1;
        Rect line{box.x + 40, 0, box.w - 80, 0};
        line.h = std::max(LabelImage(overlay_[i], st, true, line.w, align).h, st.size * 1.2f);
        line.y = top - line.h;
        DrawLabelText(overlay_[i], st, true, line, align);
        top = line.y - (i == 0 ? 14 : 6);
    }
}

void Renderer::DrawFigures() {
    FillRoundRect(r_, ToSdlRect(kFiguresBox), 8, {8, 12, 24, 225});
    TextStyle st;
    st.size = 18;
    st.color = Color{0.92f, 0.94f, 0.98f, 1};
    DrawLabelText(figures_, st, false, {kFiguresBox.x + 10, kFiguresBox.y, kFiguresBox.w - 20, kFiguresBox.h}, -1);
}

void Renderer::DrawPhone() {
    const float strength = std::clamp(phone_.strength, 0.0f, 1.0f);
    if (phone_.caption.empty() || strength <= 0) return;
    auto faded = [strength](SDL_Color c) {
        c.a = static_cast<Uint8>(std::lround(c.a * strength));
        return c;
    };
    FillRoundRect(r_, ToSdlRect(kPhoneBox), 12, faded({8, 12, 24, 200}));
    // The phone: turned in the screen plane, narrowed as it turns over, pushed
    // sideways by a tilt; its screen is lit face up and dark face down. Turned
    // a quarter and tilted all the way it still fits the box.
    const float cx = kPhoneCentre.x + phone_.tilt * 22;
    const float cy = kViewHeight - kPhoneCentre.y;
    const float over = phone_.overDegrees * 3.14159265f / 180;
    const float hw = 15 * std::max(0.12f, std::abs(std::cos(over))), hh = 28;
    const float a = -phone_.planeDegrees * 3.14159265f / 180;
    auto quad = [&](float w, float h) {
        std::vector<SDL_FPoint> pts;
        for (Vec2 c : {Vec2{-w, -h}, Vec2{w, -h}, Vec2{w, h}, Vec2{-w, h}}) {
            pts.push_back({cx + c.x * std::cos(a) - c.y * std::sin(a), cy + c.x * std::sin(a) + c.y * std::cos(a)});
        }
        return pts;
    };
    FillPolygon(r_, quad(hw, hh), faded({226, 232, 240, 255}));
    bool faceDown = phone_.overDegrees > 90;
    FillPolygon(r_, quad(hw * 0.8f, hh * 0.78f),
                faded(faceDown ? SDL_Color{51, 65, 85, 255} : SDL_Color{56, 189, 248, 255}));
    // The caption under it, in smaller letters when several things act at
    // once, so that it never leaves the box.
    TextStyle st;
    st.bold = true;
    st.color = Color{0.95f, 0.96f, 0.98f, 1};
    const Rect caption{kPhoneBox.x + 4, kPhoneBox.y + 4, kPhoneBox.w - 8, 54};
    for (st.size = 14; st.size > 9; --st.size) {
        const TextImage& img = LabelImage(phone_.caption, st, false, caption.w, 0);
        if (img.h <= caption.h && img.w <= caption.w) break;
    }
    DrawLabelText(phone_.caption, st, false, caption, 0, strength);
}

}  // namespace knack
