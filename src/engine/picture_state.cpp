/*
 * Folds what can be seen in the world into one 64-bit hash and decides from it whether a frame has
 * to be drawn again. ReadPictureState walks the active objects and their enabled components,
 * feeding their values to a running digest, and notes separately whether something moves without a
 * value changing. PresentGate mixes that digest with the caller's view number and compares the
 * result with the key of the last frame it let through. Its Count keeps separate running totals,
 * from which it makes a line of figures about once a second.
 */
#include "engine/picture_state.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/fnv1a.h"
#include "platform/camera.h"
#include "platform/joystick.h"
#include "platform/ui.h"
#include "sdk/sdk_services.h"

namespace knack {

namespace {

/// FNV-1a over the bytes of each value added.
class Digest {
public:
    // The hash so far is the start value of the next round, so the order of the calls counts as
    // much as the values.
    void Bytes(const void* p, size_t n) { h_ = Fnv1a64Bytes(p, n, h_); }
    template <class T>
    void Add(const T& v) {
        static_assert(std::is_trivially_copyable_v<T>);
        // Hashes the raw bytes, so 0.0 and -0.0 count as different, which costs no more than one
        // extra repaint.
        Bytes(&v, sizeof v);
    }
    void Add(const std::string& s) {
        // The length goes in first to keep neighbouring strings apart: "ab" then "c" would
        // otherwise feed the same bytes as "a" then "bc".
        Add(s.size());
        Bytes(s.data(), s.size());
    }
    void Add(const Vec2& v) { Add(v.x), Add(v.y); }
    void Add(const Vec3& v) { Add(v.x), Add(v.y), Add(v.z); }
    void Add(const Quat& q) { Add(q.x), Add(q.y), Add(q.z), Add(q.w); }
    void Add(const Color& c) { Add(c.r), Add(c.g), Add(c.b), Add(c.a); }
    void Add(const Rect& r) { Add(r.x), Add(r.y), Add(r.w), Add(r.h); }
    template <class T>
    void Add(const std::vector<T>& list) {
        Add(list.size());
        for (const T& v : list) Add(v);
    }
    uint64_t Value() const { return h_; }

private:
    uint64_t h_ = kFnv1a64Start;
};

// Adds a control's rectangle, then a number for its kind and the fields of that kind; a component
// that is no UiElement adds nothing. `animating` is only ever set to true here, so what earlier
// components found is kept.
void AddUi(Digest& d, const Component& c, bool& animating) {
    auto* ui = dynamic_cast<const UiElement*>(&c);
    if (!ui) return;
    d.Add(ui->rect);
    if (auto* l = dynamic_cast<const Label*>(ui)) {
        d.Add(1), d.Add(l->text), d.Add(l->fontSize), d.Add(l->color), d.Add(l->rich), d.Add(l->align), d.Add(l->bold);
    } else if (auto* b = dynamic_cast<const Button*>(ui)) {
        d.Add(2), d.Add(b->interactable), d.Add(b->color);
    } else if (auto* t = dynamic_cast<const Toggle*>(ui)) {
        d.Add(3), d.Add(t->isOn), d.Add(t->interactable), d.Add(t->color);
    } else if (auto* f = dynamic_cast<const InputField*>(ui)) {
        d.Add(4), d.Add(f->text), d.Add(f->placeholder), d.Add(f->interactable), d.Add(f->fontSize), d.Add(f->color);
        d.Add(f->Focused());
        if (f->Focused() && f->interactable) animating = true;
    } else if (auto* p = dynamic_cast<const Panel*>(ui)) {
        d.Add(5), d.Add(p->color);
    } else if (auto* j = dynamic_cast<const Joystick*>(ui)) {
        d.Add(6), d.Add(j->color), d.Add(j->knobColor), d.Add(j->Knob());
    }
}

}  // namespace

PictureState ReadPictureState(World& world, const std::function<int(const ParticleSystem*)>& liveParticles) {
    Digest d;
    PictureState out;
    // An ad covers the whole game: the picture is the ad's alone, and
    // nothing under it (particles, a blinking caret) asks for a repaint.
    if (world.sdk()) {
        if (std::string cover = world.sdk()->Cover(); !cover.empty()) {
            d.Add(cover);
            out.digest = d.Value();
            return out;
        }
    }
    for (Object* o : world.Objects()) {
        if (!o->ActiveInHierarchy()) continue;
        // The address stands for the object's identity, so a change in the order of objects alters
        // the digest even where their values are equal.
        d.Add(o);
        const Transform& t = o->transform();
        d.Add(t.Position()), d.Add(t.Rotation()), d.Add(t.LossyScale());
        for (const auto& up : o->Components()) {
            const Component& c = *up;
            if (!c.Enabled()) continue;
            d.Add(&c);
            if (auto* s = dynamic_cast<const Sprite*>(&c)) {
                d.Add(s->shape), d.Add(s->size), d.Add(s->color), d.Add(s->emoji), d.Add(s->text), d.Add(s->points);
                d.Add(s->cornerRadius), d.Add(s->layer), d.Add(s->flipX);
            } else if (auto* l = dynamic_cast<const LineRenderer*>(&c)) {
                d.Add(l->points), d.Add(l->width), d.Add(l->color), d.Add(l->layer);
            } else if (auto* p = dynamic_cast<const ParticleSystem*>(&c)) {
                d.Add(p->preset), d.Add(p->color), d.Add(p->size), d.Add(p->layer), d.Add(p->PlayCount());
                // `liveParticles` is asked only about a system that has stopped playing: its last
                // particles may still be fading on screen.
                if (p->IsPlaying() || liveParticles(p) > 0) out.animating = true;
            } else if (auto* a = dynamic_cast<const Animator*>(&c)) {
                Color look;
                bool tinted = a->CurrentColor(look);
                d.Add(a->CurrentEmoji()), d.Add(tinted), d.Add(look), d.Add(a->CurrentRotation()), d.Add(a->CurrentSquash());
            } else if (auto* cam = dynamic_cast<const Camera*>(&c)) {
                d.Add(cam->halfHeight), d.Add(cam->background);
            } else {
                AddUi(d, c, out.animating);
            }
        }
    }
    out.digest = d.Value();
    return out;
}

}  // namespace knack

namespace knack {

bool PresentGate::NeedsPresent(const PictureState& picture, uint64_t view) {
    // The multiplier is odd, so for one digest two different views can't give the same key; view 0
    // leaves the digest as it is.
    uint64_t key = picture.digest ^ (view * 0x9E3779B97F4A7C15ull);
    bool needed = repaint_ || picture.animating || key != shown_;
    if (needed) {
        // The key counts as shown from here on, so a caller that gets true must draw this frame:
        // the same state won't ask again.
        shown_ = key;
        repaint_ = false;
    }
    return needed;
}

void PresentGate::Count(double now, double workSeconds, bool presented) {
    // A negative `since_` means that no counting period has begun; the first call starts one at
    // its own time.
    if (since_ < 0) since_ = now;
    ++frames_;
    presents_ += presented ? 1 : 0;
    work_ += workSeconds;
    // A period lasts at least one second, and the rates are divided by its real length. With 75
    // frames, 25 presents and 0.15 s of work in 1.25 s, the line reads 20 of 60 frames and 2.00
    // ms.
    if (now - since_ < 1.0) return;
    char line[160];
    std::snprintf(line, sizeof line, "Presents per second: %.0f of %.0f frames; frame cost %.2f ms",
                  presents_ / (now - since_), frames_ / (now - since_), 1000.0 * work_ / frames_);
    figures_ = line;
    since_ = now;
    frames_ = presents_ = 0;
    work_ = 0;
}

}  // namespace knack
