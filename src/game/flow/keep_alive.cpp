// Classes: DontDestroyTwo, DontDestroyThree, DontDestroyFour, DontDestroyFive,
//   DontDestroySix, DontDestry, DontDestry2, DontDestry3, DontDestry4,
//   DontDestry5, DontDestry6 (described in keep_alive.h).
#include "game/flow/keep_alive.h"

#include "platform/declare.h"

namespace game {

namespace {
// None of these constants is read again here; they exist so that their initializers run Declare
// during static initialization, pairing each class with its string name. Each class needs its own
// line because KeepAlive counts instances by exact type, so objects of two different classes never
// displace each other.
const auto k1 = knack::Declare<DontDestroyTwo>("DontDestroyTwo");
const auto k2 = knack::Declare<DontDestroyThree>("DontDestroyThree");
const auto k3 = knack::Declare<DontDestroyFour>("DontDestroyFour");
const auto k4 = knack::Declare<DontDestroyFive>("DontDestroyFive");
const auto k5 = knack::Declare<DontDestroySix>("DontDestroySix");
const auto k6 = knack::Declare<DontDestry>("DontDestry");
const auto k7 = knack::Declare<DontDestry2>("DontDestry2");
const auto k8 = knack::Declare<DontDestry3>("DontDestry3");
const auto k9 = knack::Declare<DontDestry4>("DontDestry4");
const auto k10 = knack::Declare<DontDestry5>("DontDestry5");
const auto k11 = knack::Declare<DontDestry6>("DontDestry6");
}  // namespace

}  // namespace game
