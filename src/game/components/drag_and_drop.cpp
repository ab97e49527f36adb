#include "game/components/drag_and_drop.h"

#include "platform/declare.h"

namespace game {

void DragAndDrop::PointerDragged() {
    // The engine reports the pointer over the collider; a held button selects,
    // wherever the press began. A pointer that carries one object passes over
    // the others without picking them up: a word carried onto another to
    // stack them must not glue the two into one drag.
    if (input().PointerHeld() && !selected && !AnotherCarried()) selected = true;
}

bool DragAndDrop::AnotherCarried() const {
    for (DragAndDrop* d : world().FindAll<DragAndDrop>()) {
        if (d != this && d->selected && d->ActiveAndEnabled()) return true;
    }
    return false;
}

void DragAndDrop::EveryFrame() {
    const knack::InputState& in = input();
    if (selected) {
        knack::Vec3 p = world().MainCamera().ScreenToWorld(in.PointerPosition());
        transform().SetPosition({p.x, p.y, 0});
    }
    if (in.PointerWentUp()) selected = false;
    // Shift+R belongs to the level loader's store wipe; a plain r turns.
    if (in.KeyWentDown(knack::Key::R) && !in.ShiftHeld()) transform().Rotate({0, 0, 90});
}

namespace {
const auto kDeclared = knack::Declare<DragAndDrop>("DragAndDrop");
}  // namespace

}  // namespace game
