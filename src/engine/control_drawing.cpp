// How the controls of platform/ui.h look: panels, buttons, toggles, input
// fields and labels, drawn by the renderer in scene order over the world.
// Classes drawn: Panel, Button, Toggle, InputField, Label. The texts' pictures
// come from Renderer::LabelImage and DrawLabelText (render.cpp).
#include <algorithm>
#include <cmath>

#include "engine/render.h"

namespace knack {

// Components are drawn in their stored order, so a later control covers an earlier one on the same
// object.
void Renderer::DrawUi(const Object& o) {
    for (const auto& comp : o.Components()) {
        if (comp->Enabled()) DrawControlAs<Panel, Button, Toggle, InputField, Label>(*comp);
    }
}

template <class... Controls>
bool Renderer::DrawControlAs(const Component& c) {
    auto one = [&](auto* control) {
        if (!control) return false;
        DrawControl(*control);
        return true;
    };
    // The fold over || stops at the first type that matches, so a component is drawn at most once,
    // and one of no listed type is passed over.
    return (one(dynamic_cast<const Controls*>(&c)) || ...);
}

void Renderer::DrawControl(const Panel& panel) {
    FillRoundRect(r_, ToSdlRect(panel.rect), 16, ToSdlColor(panel.color));
}

void Renderer::DrawControl(const Button& b) {
    SDL_FRect box = ToSdlRect(b.rect);
    // The radius never exceeds half the height: a box 30 high gets 15, which rounds its ends
    // fully.
    float rad = std::min(18.0f, box.h / 2);
    Color body = b.interactable ? b.color : DisabledColor(b.color);
    FillRoundRect(r_, {box.x, box.y + 4, box.w, box.h}, rad, {0, 0, 0, 60});  // shadow
    FillRoundRect(r_, box, rad, ToSdlColor(body));
    if (b.interactable) {
        // A soft light on the upper part gives the button its face.
        FillRoundRect(r_, {box.x + 3, box.y + 3, box.w - 6, box.h * 0.42f}, std::max(0.0f, rad - 3), {255, 255, 255, 20});
    }
}

void Renderer::DrawControl(const Toggle& t) {
    SDL_FRect box = ToSdlRect(t.rect);
    // The track keeps its shape in a large rect: for 200 by 60 it is 83.6 by 44, at the left edge
    // and 8 down, so centred in height.
    float th = std::min(box.h, 44.0f), tw = std::min(box.w, th * 1.9f);
    SDL_FRect track{box.x, box.y + (box.h - th) / 2, tw, th};
    Color on = t.interactable ? t.color : DisabledColor(t.color);
    Color off = t.interactable ? Color{0.39f, 0.45f, 0.55f, 1} : DisabledColor({0.39f, 0.45f, 0.55f, 1});
    FillRoundRect(r_, track, th / 2, ToSdlColor(t.isOn ? on : off));
    // The knob keeps a gap of 4 to the track: with a height of 44 its radius is 18 and its centre
    // lies 22 from the end.
    float kr = th / 2 - 4;
    float kx = t.isOn ? track.x + tw - th / 2 : track.x + th / 2;
    FillCircle(r_, {kx, track.y + th / 2}, kr, t.interactable ? SDL_Color{255, 255, 255, 255} : SDL_Color{200, 200, 200, 255});
}

void Renderer::DrawControl(const InputField& f) {
    SDL_FRect box = ToSdlRect(f.rect);
    bool focused = f.Focused() && f.interactable;
    SDL_Color border = focused ? SDL_Color{255, 214, 90, 255} : SDL_Color{255, 255, 255, 110};
    // The border is a full fill that the inner box then covers, leaving a rim 2 wide.
    FillRoundRect(r_, box, 10, border);
    FillRoundRect(r_, {box.x + 2, box.y + 2, box.w - 4, box.h - 4}, 8,
                  f.interactable ? SDL_Color{15, 23, 42, 230} : SDL_Color{60, 60, 60, 200});
    TextStyle st;
    st.size = f.fontSize;
    st.color = f.color;
    bool empty = f.text.empty();
    if (empty) {
        st.italic = true;
        st.color.a *= 0.5f;
    }
    const std::string& shown = empty ? f.placeholder : f.text;
    SDL_Rect clip{static_cast<int>(box.x + 4), static_cast<int>(box.y), static_cast<int>(box.w - 8), static_cast<int>(box.h)};
    SDL_RenderSetClipRect(r_, &clip);
    float textW = 0;
    float pad = 14;
    TextRequest req;
    req.text = shown;
    req.style = st;
    // The picture is made opaque and the colour's alpha is applied when it is copied, so a faded
    // placeholder is not dimmed twice.
    req.style.color.a = 1;
    req.scale = textScale_;
    const TextImage* img = shown.empty() ? nullptr : &text_.Text(req);
    if (img) textW = img->w;
    // Long text scrolls left so the caret stays in view.
    float caretX = box.x + pad + (empty ? 0 : textW);
    // In a box 200 wide, text 250 wide puts the caret at 264, past the limit of 186, so all moves
    // left by 78; the clip rectangle cuts what sticks out.
    float shift = std::max(0.0f, caretX - (box.x + box.w - pad));
    if (img && img->texture) {
        SDL_FRect dst{box.x + pad - shift, box.y + (box.h - img->h) / 2, img->w, img->h};
        CopyPicture(img->texture, dst, {255, 255, 255, ToSdlColor(st.color).a});
    }
    // The caret blinks: shown for the first 0.6 of each second of clock_.
    if (focused && std::fmod(clock_, 1.0) < 0.6) {
        float ch = f.fontSize * 1.1f;
        SDL_FRect caret{caretX - shift + 1, box.y + (box.h - ch) / 2, 2.5f, ch};
        SDL_Color cc = ToSdlColor(f.color);
        SDL_SetRenderDrawColor(r_, cc.r, cc.g, cc.b, 255);
        SDL_RenderFillRectF(r_, &caret);
    }
    // The clip belongs to the SDL renderer, so left set it would cut whatever is drawn next.
    SDL_RenderSetClipRect(r_, nullptr);
}

float Renderer::DrawnFontSize(const Label& l) {
    if (!l.oneLine || l.text.empty()) return l.fontSize;
    TextStyle st;
    st.size = l.fontSize;
    st.bold = l.bold;
    const float room = l.rect.w - 2 * kOneLineInset;
    // Text shrinks to half its size at most, and never below 1; at that floor it is accepted even
    // if still too wide.
    const float smallest = std::max(1.0f, std::floor(l.fontSize / 2));
    // Text narrows about in proportion to its size; a step or two settles it.
    for (int tries = 0; tries < 6; ++tries) {
        const TextImage& img = LabelImage(l.text, st, l.rich, 0, 0);
        if (img.w <= room || st.size <= smallest) break;
        // Size 40 with a width of 400 and room for 300 goes to 30. Taking at least 1 off makes
        // each try smaller even when rounding would not.
        st.size = std::max(smallest, std::min(st.size - 1, std::floor(st.size * room / img.w)));
    }
    return st.size;
}

void Renderer::DrawControl(const Label& l) {
    TextStyle st;
    st.size = DrawnFontSize(l);
    st.bold = l.bold;
    st.color = l.color;
    int align = l.align == TextAlign::Left ? -1 : l.align == TextAlign::Right ? 1 : 0;
    DrawLabelText(l.text, st, l.rich, l.rect, align);
}

}  // namespace knack
