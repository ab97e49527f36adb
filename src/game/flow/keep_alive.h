// Keep-alive components: the object carrying one survives every scene load,
// and a newcomer of the same class (from loading its scene again) removes
// its own object, so there is never more than one. Each class keys only on
// itself, so one scene can keep up to eleven objects alive.
// Classes: DontDestroyTwo, DontDestroyThree, DontDestroyFour, DontDestroyFive,
//   DontDestroySix, DontDestry, DontDestry2, DontDestry3, DontDestry4,
//   DontDestry5, DontDestry6.
#pragma once

#include <typeinfo>

#include "platform/scene.h"

namespace game {

template <class Self>
class KeepAlive : public knack::Component {
public:
    void Created() override {
        world().KeepAcrossLoads(&object());
        int count = 0;
        for (auto* c : world().template FindAll<Self>()) {
            if (typeid(*c) == typeid(Self)) ++count;
        }
        if (count >= 2) world().Remove(&object());
    }
};

class DontDestroyTwo : public KeepAlive<DontDestroyTwo> {};
class DontDestroyThree : public KeepAlive<DontDestroyThree> {};
class DontDestroyFour : public KeepAlive<DontDestroyFour> {};
class DontDestroyFive : public KeepAlive<DontDestroyFive> {};
class DontDestroySix : public KeepAlive<DontDestroySix> {};
class DontDestry : public KeepAlive<DontDestry> {};
class DontDestry2 : public KeepAlive<DontDestry2> {};
class DontDestry3 : public KeepAlive<DontDestry3> {};
class DontDestry4 : public KeepAlive<DontDestry4> {};
class DontDestry5 : public KeepAlive<DontDestry5> {};
class DontDestry6 : public KeepAlive<DontDestry6> {};

}  // namespace game
