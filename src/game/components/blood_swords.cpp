// Classes: Blood, DestroySword, ShieldMovement (described in blood_swords.h).
#include "game/components/blood_swords.h"

#include <algorithm>

#include "game/flow/feedback.h"
#include "platform/declare.h"

namespace game {

namespace {

// Three components turn tagged contacts and device tilt into effects, removals and level restarts.
// Contact callbacks do the immediate part and leave delayed work to a routine, which waits and
// then calls Restart or removes its own object. Restart plays a cue and asks the world to load the
// active scene again. The tree helpers let a copied sword drive its own particles, and the shield
// reads tilt per frame but moves its body per physics step.
void Restart(knack::World& world) {
    PlayCue(world, "beep");
    world.LoadScene(world.ActiveSceneIndex());
}

// Climbs from `o` through its parents, so `root` contains itself and a null `o` gives false.
bool Contains(const knack::Object& root, const knack::Object* o) {
    for (; o; o = o->Parent()) {
        if (o == &root) return true;
    }
    return false;
}

// Depth first, excluding `root` itself; with duplicate ids the first one met wins.
knack::Object* FindDescendant(const knack::Object& root, const std::string& id) {
    for (knack::Object* c : root.Children()) {
        if (c->Id() == id) return c;
        if (knack::Object* d = FindDescendant(*c, id)) return d;
    }
    return nullptr;
}

/// A copy made from a template still refers to the template's own parts; the
/// copy's part of the same id is the one it means.
knack::ObjRef OwnPart(const knack::Object& self, const knack::ObjRef& ref) {
    knack::Object* o = ref.get();
    if (!o || Contains(self, o)) return ref;
    // Ids are matched only for a part outside `self`; without a match the original reference
    // stays.
    if (knack::Object* mine = FindDescendant(self, o->Id())) return mine;
    return ref;
}

}  // namespace

// --- Blood ---------------------------------------------------------------

void Blood::BeforeFirstFrame() {
    if (knack::Object* p = bloodParticles.get()) p->SetActive(false);
}

void Blood::CollisionBegan(const knack::Contact& c) {
    if (c.otherTag != "bullet") return;
    hit_ = true;
    if (knack::Object* p = bloodParticles.get()) p->SetActive(true);
    if (knack::Animator* a = myAnimator.get()) a->SetBool("Death", true);
    StartRoutine(RestartLater());
}

knack::Routine Blood::RestartLater() {
    co_await knack::WaitSeconds{5};
    Restart(world());
}

// --- DestroySword ----------------------------------------------------------

void DestroySword::BeforeFirstFrame() {
    // Must come before the hiding below, or a copy would hide the template's burst instead of its
    // own.
    particles = OwnPart(object(), particles);
    if (knack::Object* p = particles.get()) p->SetActive(false);
}

void DestroySword::CollisionBegan(const knack::Contact& c) {
    if (c.otherTag == "sword") StartRoutine(Burst());
}

void DestroySword::TriggerBegan(const knack::Contact& c) {
    if (c.otherTag == "safe") Restart(world());
}

knack::Routine DestroySword::Burst() {
    if (knack::Object* p = particles.get()) p->SetActive(true);
    co_await knack::WaitSeconds{0.2};
    world().Remove(&object());
}

// --- ShieldMovement --------------------------------------------------------

void ShieldMovement::BeforeFirstFrame() { rb = object().Get<knack::RigidBody>(); }

void ShieldMovement::EveryFrame() {
    // A sideways reading of 0.2 gives 0.2 * 15 = 3 units per second, held until EveryFixedStep
    // applies it.
    dirX = input().Acceleration().x * moveSpeed;
    knack::Vec3 p = transform().Position();
    // An x of 8 is pulled back to 7.5; y is kept and z is forced to 0.
    transform().SetPosition({std::clamp(p.x, -kLimit, kLimit), p.y, 0});
}

void ShieldMovement::EveryFixedStep() {
    if (knack::RigidBody* body = rb.get()) body->SetVelocity({dirX, 0});
}

namespace {
const auto kBlood = knack::Declare<Blood>("Blood")
    .Field("bloodParticles", &Blood::bloodParticles)
    .Field("myAnimator", &Blood::myAnimator);

const auto kDestroySword = knack::Declare<DestroySword>("DestroySword").Field("particles", &DestroySword::particles);

const auto kShield = knack::Declare<ShieldMovement>("ShieldMovement");
}  // namespace

}  // namespace game
