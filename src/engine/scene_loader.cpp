/*
 * Turns a scene's JSON text into live objects, and reads the build list that sets the order of the
 * scenes. Build checks the name and reads the file; BuildFromText then replays a recorded recipe,
 * builds again from kept nodes, or parses, expands prefabs and builds while recording. Builder
 * works in two passes, objects with their components first and fields second, since a reference
 * may name an object further down the list. Problems are thrown as LoadError and become a failed
 * Result in the public methods. Replay repeats Builder's steps without the checks, so a change to
 * one has to be matched in the other.
 */
#include "engine/scene_loader.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <nlohmann/json.hpp>
#include <string_view>
#include <unordered_map>

#include "engine/parsed_files.h"
#include "engine/prefab_expander.h"
#include "engine/scene_file.h"
#include "engine/text_file.h"
#include "platform/declare.h"

namespace knack {

using nlohmann::json;

namespace {

// Reading a file and naming a problem's place (scene_file.h); expanding
// prefabs into one list of object entries (prefab_expander.h).
using scene_file::At;
using scene_file::Expander;
using scene_file::Fail;
using scene_file::LoadError;
using scene_file::Node;
using scene_file::Parse;
using scene_file::ReadFile;
using scene_file::Where;

// --- value parsing ----------------------------------------------------------

/// Numbers of a scene (positions, sizes, rotations, speeds, times) stay
/// within this: the game's scenes use a few thousand at most, and far larger
/// ones break the physics' single-precision solver (1e39 is already infinite).
constexpr double kMaxNumber = 1e6;

/// A number that is not a whole-number field, checked against the range.
double Number(const json& n, const Where& w) {
    double v = n.get<double>();
    // Written as a negated "within range" so that a NaN, which compares false with everything,
    // would fail too. The limit itself passes: 1000000 is accepted, 1000001 is not.
    if (!(std::fabs(v) <= kMaxNumber)) {
        Fail(w, "the number " + n.dump() + " is out of range; numbers in a scene lie between -1000000 and 1000000");
    }
    return v;
}

// Reads an array of minCount to maxCount numbers, each held to the scene's range. A wrong count
// and an element that is not a number give the same message, worded from `kind`, so callers pass
// the kind the author of the scene file would recognise.
std::vector<double> Numbers(const json& v, size_t minCount, size_t maxCount, const Where& w, FieldKind kind) {
    if (!v.is_array() || v.size() < minCount || v.size() > maxCount) Fail(w, std::string("expected ") + FieldKindName(kind));
    std::vector<double> out;
    for (const json& n : v) {
        if (!n.is_number()) Fail(w, std::string("expected ") + FieldKindName(kind));
        out.push_back(Number(n, w));
    }
    return out;
}

// Gives 0 to 15 for a hex digit of either case and -1 for anything else, which ParseColor tests
// before using the value.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Gives four channels whichever form was written: a "#" text of six or eight hex digits, or an
// array of three or four numbers. A missing alpha becomes 1.
std::vector<double> ParseColor(const json& v, const Where& w) {
    if (v.is_string()) {
        std::string s = v;
        // The length is settled before any indexing. Both allowed sizes are odd, so after the "#"
        // the digits come in whole pairs and s[i + 1] below stays inside the text.
        if (s.size() != 7 && s.size() != 9) Fail(w, std::string("expected ") + FieldKindName(FieldKind::Color));
        if (s[0] != '#') Fail(w, std::string("expected ") + FieldKindName(FieldKind::Color));
        std::vector<double> out;
        for (size_t i = 1; i < s.size(); i += 2) {
            int hi = HexDigit(s[i]), lo = HexDigit(s[i + 1]);
            if (hi < 0 || lo < 0) Fail(w, "'" + Clipped(s) + "' is not a colour: use hex digits, as in \"#ff8800\"");
            // Each pair becomes a channel from 0 to 1. In "#ff8800", "88" is 8 * 16 + 8 = 136, and
            // 136 / 255 is about 0.533.
            out.push_back((hi * 16 + lo) / 255.0);
        }
        if (out.size() == 3) out.push_back(1.0);
        return out;
    }
    auto n = Numbers(v, 3, 4, w, FieldKind::Color);
    if (n.size() == 3) n.push_back(1.0);
    return n;
}

// Takes two or three numbers and sets a missing z to 0. A caller for which 0 is the wrong default
// has to put z right itself, as ReadTransform does for scale.
Vec3 ParsePoint(const json& v, const Where& w, FieldKind kind) {
    auto n = Numbers(v, 2, 3, w, kind);
    return {float(n[0]), float(n[1]), n.size() > 2 ? float(n[2]) : 0.0f};
}

/// What a build that passed every check did, so the same nodes can be built
/// again without checking: per node its header, transform and components,
/// and per component the values its fields were given. References are kept
/// as node indices (and the component's place on its object).
struct Recipe {
    // Indices instead of pointers, because a replay makes new objects at new addresses while node
    // order and component order stay the same.
    struct ComponentAt {
        int node = 0;
        int index = 0;
    };
    struct Field {
        // Points at the declaration owned by the class registry, so a recipe relies on the
        // registered classes staying in place.
        const FieldDecl* decl = nullptr;
        FieldValue value;  // references left out: they are the lists below
        std::vector<int> objects;
        std::vector<ComponentAt> components;
        std::vector<ComponentAt> targets;  // one per binding of an event
    };
    struct Part {
        const ClassDecl* decl = nullptr;
        // Three states, because an unwritten switch must leave the component at its own default:
        // -1 not written, 0 off, 1 on. Item's `active` works the same way.
        int enabled = -1;  // -1: not written
        std::vector<Field> fields;
    };
    struct Item {
        // Points into the node's JSON entry, so a recipe must not outlive the nodes it was
        // recorded from. Expanded holds the two together for this reason.
        const std::string* tag = nullptr;  // the node's, when written
        int active = -1;
        Vec3 position;
        Quat rotation;
        Vec3 scale;
        std::vector<Part> parts;
    };
    std::vector<Item> items;  // one per node
};

// Builds one scene from expanded nodes with every check on, and fills `record` along the way when
// one is given. An instance serves for a single Run: objects_ is moved out at the end and the
// running indices are not reset. When a check throws, the objects made so far are still owned by
// objects_ and go away with the Builder.
class Builder {
public:
    Builder(World& world, const std::vector<Node>& nodes, Recipe* record = nullptr)
        : world_(world), nodes_(nodes), record_(record) {}

    BuiltScene Run(const std::string& name) {
        BuiltScene out;
        out.name = name;
        objects_.reserve(nodes_.size());
        ids_.reserve(nodes_.size());
        CreateObjects();
        // Starts only after CreateObjects has made the last object, so a field of the first node
        // can refer to the last one. The nodes must be visited in order, because SetFields takes
        // classes from decls_ with a running index.
        for (size_t i = 0; i < nodes_.size(); ++i) SetFields(i);
        out.objects = std::move(objects_);
        return out;
    }

private:
    /// Makes every node's object with its tag, switch, parent, transform
    /// and components (fields are set later, once every object exists).
    void CreateObjects() {
        // A node's parent index refers to this same list and is looked up in objects_, so a parent
        // has to stand before its children in nodes_. A negative index means no parent.
        for (size_t i = 0; i < nodes_.size(); ++i) {
            const Node& n = nodes_[i];
            CheckUniqueId(n);
            CheckObjectKeys(n);
            auto obj = std::make_unique<Object>(world_, n.id);
            ReadHeader(n, *obj);
            // Parent first: authored transforms are local to the parent.
            if (n.parent >= 0) obj->SetParent(objects_[static_cast<size_t>(n.parent)].get());
            ReadTransform(n, obj->transform());
            AttachComponents(n, *obj);
            ids_[n.id] = obj.get();
            if (record_) RecordObject(n, *obj);
            objects_.push_back(std::move(obj));
        }
    }

    // Records what the node ended up with after its checks. The types of tag, active and enabled
    // were tested by then, so they are read here without another test. The transform is read back
    // from the object, which brings in the defaults for keys that were left out.
    void RecordObject(const Node& n, Object& obj) {
        Recipe::Item item;
        if (n.entry.contains("tag")) item.tag = &n.entry["tag"].get_ref<const std::string&>();
        if (n.entry.contains("active")) item.active = n.entry["active"].get<bool>() ? 1 : 0;
        const Transform& t = obj.transform();
        item.position = t.LocalPosition();
        item.rotation = t.LocalRotation();
        item.scale = t.LocalScale();
        if (n.entry.contains("components")) {
            for (const json& c : n.entry["components"]) {
                Recipe::Part part;
                part.enabled = c.contains("enabled") ? (c["enabled"].get<bool>() ? 1 : 0) : -1;
                item.parts.push_back(std::move(part));
            }
        }
        // This node's classes are the last ones pushed to decls_. With 5 classes so far and 2
        // components here, first is 3 and the parts take entries 3 and 4. RecordObject therefore
        // has to run before the next node attaches its components.
        size_t first = decls_.size() - item.parts.size();
        for (size_t i = 0; i < item.parts.size(); ++i) item.parts[i].decl = decls_[first + i];
        record_->items.push_back(std::move(item));
    }

    /// The node index and place of a component made by this build.
    Recipe::ComponentAt PlaceOf(const Component* c) {
        // The map is filled once, on the first call, from all objects. Calling this before
        // CreateObjects has finished would leave later components out for good, and `at` would
        // throw for them.
        if (places_.empty()) {
            for (size_t i = 0; i < objects_.size(); ++i) {
                const auto& list = objects_[i]->Components();
                for (size_t k = 0; k < list.size(); ++k) {
                    places_[list[k].get()] = Recipe::ComponentAt{static_cast<int>(i), static_cast<int>(k)};
                }
            }
        }
        return places_.at(c);
    }

    // Filled on first use like the map in PlaceOf, and likewise only complete once every object
    // exists.
    int IndexOf(const Object* o) {
        if (indices_.empty()) {
            for (size_t i = 0; i < objects_.size(); ++i) indices_[objects_[i].get()] = static_cast<int>(i);
        }
        return indices_.at(o);
    }

    // Stores a field's value with its pointers swapped for indices. The pointers belong to this
    // build's objects, so keeping them would leave a replay pointing into another scene.
    void RecordField(size_t node, size_t component, const FieldDecl& f, const FieldValue& v) {
        Recipe::Field field;
        field.decl = &f;
        for (const Object* o : v.objects) field.objects.push_back(IndexOf(o));
        for (const Component* c : v.components) field.components.push_back(PlaceOf(c));
        for (const auto& b : v.bindings) field.targets.push_back(PlaceOf(b.target));
        field.value = v;
        field.value.objects.clear();
        field.value.components.clear();
        // A binding keeps its operation and argument and loses only its target. `targets` has one
        // place per binding in the same order, which is how Replay puts them back.
        for (auto& b : field.value.bindings) b.target = nullptr;
        record_->items[node].parts[component].fields.push_back(std::move(field));
    }

    /// Claims the node's id (its object is filled in once made).
    void CheckUniqueId(const Node& n) {
        // The null placeholder is replaced in CreateObjects once the object is made. References
        // are resolved in the second pass, so they do not meet it.
        if (!ids_.try_emplace(n.id, nullptr).second) {
            Fail(Where{n.file, n.id, ""}, "the id is used twice in this scene; give each object its own id (use a "
                                          "prefab's \"prefix\" when placing one prefab twice)");
        }
    }

    // Refuses keys outside the list, since a misspelt "positon" would otherwise be ignored and the
    // object would sit at the origin without a word.
    static void CheckObjectKeys(const Node& n) {
        static const char* known[] = {"id", "tag", "active", "position", "rotation", "scale", "components", "children"};
        for (auto& [key, value] : n.entry.items()) {
            bool ok = false;
            for (const char* k : known) ok = ok || key == k;
            if (!ok) Fail(At(n, key), "unknown key; an object has id, tag, active, position, "
                                                      "rotation, scale, components and children");
        }
    }

    /// The object's tag and switched-on flag.
    static void ReadHeader(const Node& n, Object& obj) {
        const json& s = n.entry;
        if (s.contains("tag")) {
            if (!s["tag"].is_string()) Fail(At(n, "tag"), "expected a text");
            obj.SetTag(s["tag"]);
        }
        if (s.contains("active")) {
            if (!s["active"].is_boolean()) Fail(At(n, "active"), "expected true or false");
            obj.SetActive(s["active"].get<bool>());
        }
    }

    /// Local position, rotation (degrees about z, or [x, y, z]) and scale (one
    /// number, or [x, y] / [x, y, z]).
    static void ReadTransform(const Node& n, Transform& t) {
        const json& s = n.entry;
        // Position and rotation are set on every node, written or not, while scale is touched only
        // when the entry has one.
        t.SetLocalPosition(s.contains("position") ? ParsePoint(s["position"], At(n, "position"), FieldKind::Vec3) : Vec3{});
        t.SetLocalRotation(Quat{});
        if (s.contains("rotation")) {
            const json& r = s["rotation"];
            // A single number turns about z and goes through Number for the range check; anything
            // else must be an array of two or three angles, with a missing z read as 0.
            t.SetLocalRotation(r.is_number() ? Quat::FromZ(float(Number(r, At(n, "rotation"))))
                                             : Quat::Euler(ParsePoint(r, At(n, "rotation"), FieldKind::Vec3)));
        }
        if (s.contains("scale")) {
            const json& sc = s["scale"];
            if (sc.is_number()) {
                float f = float(Number(sc, At(n, "scale")));
                // One number scales x and y only: 2 gives (2, 2, 1).
                t.SetLocalScale({f, f, 1});
            } else {
                Vec3 v = ParsePoint(sc, At(n, "scale"), FieldKind::Vec3);
                // ParsePoint filled the missing z with 0, which would flatten the object, so [2,
                // 3] is made (2, 3, 1).
                if (sc.size() == 2) v.z = 1;
                t.SetLocalScale(v);
            }
        }
    }

    /// Makes the components of the entry's list, in order, with their
    /// enabled flags.
    void AttachComponents(const Node& n, Object& obj) {
        const json& s = n.entry;
        if (!s.contains("components")) return;
        if (!s["components"].is_array()) Fail(Where{n.file, n.id, "components"}, "expected a list");
        for (const json& c : s["components"]) {
            // Everything after this check, including SetFields and RecordObject, relies on each
            // entry being an object with a text "type".
            if (!c.is_object() || !c.contains("type") || !c["type"].is_string()) {
                Fail(Where{n.file, n.id, "components"}, "each component needs \"type\": its class name");
            }
            const std::string& type = c["type"].get_ref<const std::string&>();
            const ClassDecl* decl = Registry::Instance().Find(type);
            // Pushed before the null test, but a null class makes the next line throw, so
            // SetFields does not see one.
            decls_.push_back(decl);
            if (!decl) Fail(At(n, type), "unknown component class '" + Clipped(type) + "'; " + Suggest(type));
            auto comp = decl->make();
            if (c.contains("enabled")) {
                if (!c["enabled"].is_boolean()) Fail(At(n, type, "enabled"), "expected true or false");
                // The switch is set before Attach, so the object receives a component that already
                // has its final flag. Replay keeps the same order.
                comp->SetEnabled(c["enabled"].get<bool>());
            }
            obj.Attach(std::move(comp));
        }
    }

    // Offers the registered class name nearest to the misspelt one, or general advice when
    // NearestName finds none close enough.
    static std::string Suggest(const std::string& type) {
        std::string best = NearestName(type, Registry::Instance().Names());
        return best.empty() ? "check the name against the component sources" : "did you mean '" + best + "'?";
    }

    Object* Resolve(const Node& n, const std::string& id) const {
        // Inside a prefab instance with a prefix, its own objects come first.
        if (!n.prefix.empty()) {
            // With prefix "left_" and id "door", "left_door" is tried first and plain "door" after
            // it. A prefab can thus refer to its own parts by their short names and still reach
            // objects of the scene around it.
            if (auto it = ids_.find(n.prefix + id); it != ids_.end()) return it->second;
        }
        auto it = ids_.find(id);
        return it == ids_.end() ? nullptr : it->second;
    }

    Object* ResolveObject(const Node& n, const json& v, const Where& w) const {
        if (!v.is_string()) Fail(w, std::string("expected ") + FieldKindName(FieldKind::ObjectRef));
        Object* o = Resolve(n, v.get<std::string>());
        if (!o) Fail(w, "no object with id '" + Clipped(v.get<std::string>()) + "' in this scene; check the id or add the object");
        return o;
    }

    // Takes the first component, in attach order, that the field accepts. When an object has
    // several that match, the order of its "components" list decides.
    Component* ResolveComponent(const Node& n, const json& v, const FieldDecl& f, const Where& w) const {
        Object* o = ResolveObject(n, v, w);
        for (const auto& c : o->Components()) {
            if (f.accepts(*c)) return c.get();
        }
        Fail(w, "object '" + Clipped(o->Id()) + "' has no " + f.refClass() + " component; add one or point at another object");
    }

    // Finds the component that carries out one binding of an event. The operation is written as
    // "Open", for the first component that declares it, or as "Door.Open", for a component of the
    // class Door.
    FieldValue::Binding ResolveBinding(const Node& n, const json& b, const Where& w) const {
        if (!b.is_object() || !b.contains("target") || !b.contains("op") || !b["op"].is_string()) {
            Fail(w, "each binding is {\"target\": object id, \"op\": operation name, \"arg\": optional value}");
        }
        for (auto& [key, value] : b.items()) {
            if (key != "target" && key != "op" && key != "arg") Fail(w, "unknown key '" + Clipped(key) + "' in a binding");
        }
        Object* target = ResolveObject(n, b["target"], w);
        std::string op = b["op"];
        std::string cls;
        // Splits at the first dot: "Door.Open" gives cls "Door" and op "Open". Without a dot cls
        // stays empty and the loop below takes any class.
        if (auto dot = op.find('.'); dot != std::string::npos) {
            cls = op.substr(0, dot);
            op = op.substr(dot + 1);
        }
        for (const auto& c : target->Components()) {
            const Component& component = *c;
            // typeid on a reference to a polymorphic object gives its dynamic type, so the lookup
            // finds the concrete class rather than Component.
            const ClassDecl* d = Registry::Instance().Find(std::type_index(typeid(component)));
            if (!d || (!cls.empty() && d->name != cls)) continue;
            const OpDecl* od = d->FindOp(op);
            // A component without the operation is passed over and the search goes on, so the
            // failure below is reported only when none of the object's components fits.
            if (!od) continue;
            FieldValue::Binding out{c.get(), op, {}};
            // The argument is checked against the operation that was found, which is why this
            // waits until the component is known. Without "arg" the binding keeps an empty
            // argument, whatever kind the operation declares.
            if (b.contains("arg")) out.arg = ParseOpArg(d->name + "." + op, od->arg, b["arg"], w);
            return out;
        }
        Fail(w, "object '" + Clipped(target->Id()) + "' has no " +
                    (cls.empty() ? "component with an" : Clipped(cls) + " with the") + " operation '" + Clipped(op) + "'");
    }

    /// A binding's argument, checked against what the operation `name` takes.
    static OpArg ParseOpArg(const std::string& name, ArgKind kind, const json& a, const Where& w) {
        switch (kind) {
            // Reached only when the binding has an "arg" key, so even a null argument is refused
            // for an operation that takes none. Fail does not return, so nothing falls through to
            // the next case.
            case ArgKind::None: Fail(w, "operation " + name + " takes no argument");
            case ArgKind::Int:
                if (!a.is_number_integer()) Fail(w, "operation " + name + " takes a whole number");
                return a.get<int>();
            case ArgKind::Float:
                if (!a.is_number()) Fail(w, "operation " + name + " takes a number");
                return float(Number(a, w));
            case ArgKind::Bool:
                if (!a.is_boolean()) Fail(w, "operation " + name + " takes true or false");
                return a.get<bool>();
            case ArgKind::Text:
                if (!a.is_string()) Fail(w, "operation " + name + " takes a text");
                return a.get<std::string>();
        }
        return {};
    }

    // Sets the fields of one node's components, then lets each class check the finished component.
    // It must be called once per node, in the order CreateObjects went.
    void SetFields(size_t index) {
        const Node& n = nodes_[index];
        Object& obj = *objects_[index];
        if (!n.entry.contains("components")) return;
        size_t ci = 0;
        for (const json& c : n.entry["components"]) {
            // Pairs the list entry with the component at the same place, so an object must hold
            // exactly the components of its list, in list order. ci has already moved on after
            // this line, hence the ci - 1 when recording.
            Component& comp = *obj.Components()[ci++];
            const std::string& type = c["type"].get_ref<const std::string&>();
            // Runs across nodes: if the first node has two components, the second node's first one
            // reads decls_[2].
            const ClassDecl* decl = decls_[nextDecl_++];
            for (auto& [key, value] : c.items()) {
                // These two keys were dealt with in AttachComponents; any other key has to be a
                // declared field.
                if (key == "type" || key == "enabled") continue;
                Where w = At(n, type, key);
                const FieldDecl* f = decl->FindField(key);
                if (!f) Fail(w, "unknown field; " + type + " declares " + FieldList(*decl));
                // This is the member Parse below, which hides the scene_file function of the same
                // name inside the class.
                FieldValue v = Parse(n, *f, value, w);
                f->set(comp, v);
                if (record_) RecordField(index, ci - 1, *f, v);
            }
            // Runs after the last field is set, because a rule may involve several fields and they
            // arrive one at a time. nlohmann's default objects keep keys sorted, so that order is
            // alphabetical and not the order in the file.
            std::string problem = decl->Check(comp);
            if (!problem.empty()) Fail(At(n, type), problem);
        }
    }

    /// The position of `v` among the names a choice field allows.
    static size_t ChoiceIndex(const FieldDecl& f, const json& v, const Where& w) {
        // A value that is not a text is treated like an unknown name, so both end in the message
        // that lists the choices.
        auto it = v.is_string() ? std::find(f.choices.begin(), f.choices.end(), v.get<std::string>()) : f.choices.end();
        if (it != f.choices.end()) return static_cast<size_t>(it - f.choices.begin());
        std::string names;
        for (size_t i = 0; i < f.choices.size(); ++i) {
            // Joins the names as in "a, b or c": nothing before the first, " or " before the last,
            // a comma before the others.
            names += (i == 0 ? "" : i + 1 == f.choices.size() ? " or " : ", ") + f.choices[i];
        }
        std::string given = v.is_string() ? "'" + Clipped(v.get<std::string>()) + "'" : Clipped(v.dump());
        Fail(w, f.name + " " + given + " is unknown; use " + names);
    }

    static std::string FieldList(const ClassDecl& d) {
        auto fields = d.AllFields();
        if (fields.empty()) return "no fields";
        std::string s;
        for (const FieldDecl* f : fields) s += (s.empty() ? "" : ", ") + f->name;
        return s;
    }

    /// The value of field `f` as the entry writes it, checked against its kind.
    FieldValue Parse(const Node& n, const FieldDecl& f, const json& v, const Where& w) const {
        FieldValue out;
        // Sorts the kinds into four helpers, each of which fills only the members of FieldValue
        // its kinds use. The helpers switch again and leave one kind to their `default`, so a new
        // kind needs a case here and in its helper.
        switch (f.kind) {
            case FieldKind::Int:
            case FieldKind::Float:
            case FieldKind::Bool:
            case FieldKind::Text: ParseScalar(f, v, w, out); break;
            case FieldKind::Vec2:
            case FieldKind::Vec3:
            case FieldKind::Color:
            case FieldKind::Rect: ParseVector(f, v, w, out); break;
            case FieldKind::IntList:
            case FieldKind::FloatList:
            case FieldKind::TextList:
            case FieldKind::Vec2List:
            case FieldKind::Vec3List: ParseValueList(f, v, w, out); break;
            case FieldKind::ObjectRef:
            case FieldKind::ComponentRef:
            case FieldKind::Event:
            case FieldKind::ObjectRefList:
            case FieldKind::ComponentRefList: ParseReference(n, f, v, w, out); break;
            // A choice travels as the position of its name: the second of three choices is stored
            // as 1.
            case FieldKind::Choice: out.number = static_cast<double>(ChoiceIndex(f, v, w)); break;
        }
        return out;
    }

    static void Expect(bool ok, const FieldDecl& f, const Where& w) {
        if (!ok) Fail(w, std::string("expected ") + FieldKindName(f.kind));
    }

    /// A whole number (in the int range), a number, true/false or a text.
    static void ParseScalar(const FieldDecl& f, const json& v, const Where& w, FieldValue& out) {
        switch (f.kind) {
            case FieldKind::Int:
                // A float without a fraction counts as whole, so 3.0 passes and 3.5 does not.
                Expect(v.is_number_integer() || (v.is_number_float() && std::floor(v.get<double>()) == v.get<double>()),
                       f, w);
                // Keeps the value within a 32-bit int. Number is not used here, so its limit of
                // one million does not apply: 2000000 is accepted for a whole-number field.
                Expect(v.get<double>() >= -2147483648.0 && v.get<double>() <= 2147483647.0, f, w);
                out.number = v.get<double>();
                break;
            case FieldKind::Float:
                Expect(v.is_number(), f, w);
                out.number = Number(v, w);
                break;
            case FieldKind::Bool:
                Expect(v.is_boolean(), f, w);
                out.boolean = v.get<bool>();
                break;
            default:
                Expect(v.is_string(), f, w);
                out.text = v.get<std::string>();
                break;
        }
    }

    /// A point, a colour or a rectangle: a fixed count of numbers.
    static void ParseVector(const FieldDecl& f, const json& v, const Where& w, FieldValue& out) {
        switch (f.kind) {
            case FieldKind::Vec2: out.numbers = Numbers(v, 2, 2, w, f.kind); break;
            case FieldKind::Vec3: {
                // Two numbers are enough for a Vec3 field, and z becomes 0; all three are always
                // passed on to the setter.
                Vec3 p = ParsePoint(v, w, f.kind);
                out.numbers = {p.x, p.y, p.z};
                break;
            }
            case FieldKind::Color: out.numbers = ParseColor(v, w); break;
            default: out.numbers = Numbers(v, 4, 4, w, f.kind); break;
        }
    }

    /// A list of whole numbers, numbers, texts or points.
    static void ParseValueList(const FieldDecl& f, const json& v, const Where& w, FieldValue& out) {
        Expect(v.is_array(), f, w);
        // One bad element refuses the whole list. An empty array is accepted and leaves the
        // value's list empty.
        for (const json& e : v) {
            switch (f.kind) {
                case FieldKind::IntList:
                    Expect(e.is_number_integer(), f, w);
                    Expect(e.get<double>() >= -2147483648.0 && e.get<double>() <= 2147483647.0, f, w);
                    out.numbers.push_back(e.get<double>());
                    break;
                case FieldKind::FloatList:
                    Expect(e.is_number(), f, w);
                    out.numbers.push_back(Number(e, w));
                    break;
                case FieldKind::TextList:
                    Expect(e.is_string(), f, w);
                    out.texts.push_back(e.get<std::string>());
                    break;
                default: out.points.push_back(ParsePoint(e, w, f.kind)); break;
            }
        }
    }

    /// Ids of objects of this scene: an object, a component on one, the
    /// bindings of an event, or a list of objects or components. A single
    /// reference may be null.
    void ParseReference(const Node& n, const FieldDecl& f, const json& v, const Where& w, FieldValue& out) const {
        switch (f.kind) {
            case FieldKind::ObjectRef:
                // A null leaves the list empty, and the setter is still called, so it has to
                // accept a value without an object. Elements of the list kinds get no such
                // exception and must be ids.
                if (!v.is_null()) out.objects.push_back(ResolveObject(n, v, w));
                break;
            case FieldKind::ComponentRef:
                if (!v.is_null()) out.components.push_back(ResolveComponent(n, v, f, w));
                break;
            case FieldKind::Event:
                Expect(v.is_array(), f, w);
                for (const json& b : v) out.bindings.push_back(ResolveBinding(n, b, w));
                break;
            case FieldKind::ObjectRefList:
                Expect(v.is_array(), f, w);
                for (const json& e : v) out.objects.push_back(ResolveObject(n, e, w));
                break;
            default:
                Expect(v.is_array(), f, w);
                for (const json& e : v) out.components.push_back(ResolveComponent(n, e, f, w));
                break;
        }
    }

    World& world_;
    // Held by reference and viewed by the keys of ids_, so the nodes must outlive the Builder and
    // must not be changed during a build.
    const std::vector<Node>& nodes_;
    std::vector<std::unique_ptr<Object>> objects_;
    std::unordered_map<std::string_view, Object*> ids_;  // views of the nodes' ids
    // The class of every component made, in the order SetFields meets them.
    std::vector<const ClassDecl*> decls_;
    // The next entry of decls_ that SetFields will use; it only moves forward.
    size_t nextDecl_ = 0;
    // Null when nothing is to be recorded. Otherwise it gets one item per node, pushed by
    // CreateObjects before RecordField indexes into it.
    Recipe* record_;
    std::unordered_map<const Component*, Recipe::ComponentAt> places_;
    std::unordered_map<const Object*, int> indices_;
};

/// Builds `nodes` again as `recipe` says, with no checks: the recipe was
/// made by a build of the same nodes that passed them all.
BuiltScene Replay(World& world, const std::vector<Node>& nodes, const Recipe& recipe) {
    BuiltScene out;
    // An alias for the result's own list, so the objects are built in place and owned by it from
    // the start.
    std::vector<std::unique_ptr<Object>>& objects = out.objects;
    objects.reserve(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i) {
        const Node& n = nodes[i];
        // Matched to the node by index alone, so the recipe must come from this very list of
        // nodes.
        const Recipe::Item& item = recipe.items[i];
        auto obj = std::make_unique<Object>(world, n.id);
        if (item.tag) obj->SetTag(*item.tag);
        if (item.active >= 0) obj->SetActive(item.active == 1);
        // As in Builder, the parent was made in an earlier turn of the loop, and the parent is set
        // before the local transform.
        if (n.parent >= 0) obj->SetParent(objects[static_cast<size_t>(n.parent)].get());
        Transform& t = obj->transform();
        t.SetLocalPosition(item.position);
        t.SetLocalRotation(item.rotation);
        t.SetLocalScale(item.scale);
        for (const Recipe::Part& part : item.parts) {
            auto comp = part.decl->make();
            if (part.enabled >= 0) comp->SetEnabled(part.enabled == 1);
            obj->Attach(std::move(comp));
        }
        objects.push_back(std::move(obj));
    }
    // Looks a recorded place up among the new objects. It is used only in the second loop, when
    // every object has its components.
    auto componentAt = [&](const Recipe::ComponentAt& at) {
        return objects[static_cast<size_t>(at.node)]->Components()[static_cast<size_t>(at.index)].get();
    };
    FieldValue refs;
    for (size_t i = 0; i < nodes.size(); ++i) {
        const Recipe::Item& item = recipe.items[i];
        for (size_t k = 0; k < item.parts.size(); ++k) {
            Component& comp = *objects[i]->Components()[k];
            for (const Recipe::Field& f : item.parts[k].fields) {
                // Values without references hold no pointers and go to the setter straight from
                // the recipe. A reference written as null also comes this way, since its lists are
                // empty.
                if (f.objects.empty() && f.components.empty() && f.targets.empty()) {
                    f.decl->set(comp, f.value);
                    continue;
                }
                // Works on a copy, because the recipe is shared and has to stay free of pointers
                // to any one build. The assignment also clears what the previous field left in
                // refs.
                refs = f.value;
                for (int o : f.objects) refs.objects.push_back(objects[static_cast<size_t>(o)].get());
                for (const auto& c : f.components) refs.components.push_back(componentAt(c));
                for (size_t b = 0; b < f.targets.size(); ++b) refs.bindings[b].target = componentAt(f.targets[b]);
                f.decl->set(comp, refs);
            }
        }
    }
    return out;
}

/// The expanded nodes of a scene, and how a build of them that passed every
/// check went (null when the build was refused).
struct Expanded {
    std::shared_ptr<const std::vector<Node>> nodes;
    // Its tags point into `nodes`, so the two are kept and dropped together.
    std::shared_ptr<const Recipe> recipe;
};

/// Edit distance (insertions, deletions, substitutions) of two names.
size_t Distance(std::string_view a, std::string_view b) {
    // Two rows are enough: prev[j] is the cost of turning the part of `a` handled so far into the
    // first j characters of `b`. It starts at j, the insertions needed from an empty text.
    std::vector<size_t> prev(b.size() + 1), cur(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) prev[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        cur[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            // The cheapest of dropping a character of `a`, adding one of `b`, or pairing the two,
            // which costs nothing when they are equal. "Dor" and "Door" come out 1 apart.
            cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (a[i - 1] != b[j - 1] ? 1u : 0u)});
        }
        std::swap(prev, cur);
    }
    // The swap has moved the last finished row into prev. With an empty `a` the loop does not run
    // and the answer is b.size().
    return prev[b.size()];
}

}  // namespace

// Returns the nearest of `names`, or an empty text when none is near enough. `compared`, when
// given, is raised by one for each full distance worked out and is not reset first.
std::string NearestName(std::string_view name, const std::vector<std::string>& names, size_t maxEdits,
                        size_t* compared) {
    std::string best;
    // The limit is exclusive: with maxEdits 3 a name two edits away is found and one three edits
    // away is not. As better names turn up the bound tightens, and on a tie the earlier name
    // stays.
    size_t bestCost = maxEdits;
    for (const std::string& n : names) {
        // At least this many insertions or deletions: no nearer than that.
        size_t apart = n.size() > name.size() ? n.size() - name.size() : name.size() - n.size();
        if (apart >= bestCost) continue;
        if (compared) ++*compared;
        size_t cost = Distance(n, name);
        if (cost < bestCost) {
            bestCost = cost;
            best = n;
        }
    }
    return best;
}

// Reads the scene names in build order and checks that the numbered levels follow each other and
// that each scene has a file. The first problem found ends the reading with a message that names
// the build file.
Result<std::vector<std::string>> SceneLoader::ReadBuildList() const {
    using Names = Result<std::vector<std::string>>;
    std::string file = (folder_.filename() / "build.json").string();
    std::vector<std::string> names;
    try {
        std::string text = ReadFile(folder_ / "build.json", file, file + ": the build list is missing");
        json doc = Parse(text, Where{file, "", ""});
        if (!doc.is_object() || !doc.contains("scenes") || !doc["scenes"].is_array()) {
            return Names::Fail(file + ": expected {\"scenes\": [names in build order]}");
        }
        for (const json& n : doc["scenes"]) {
            if (!n.is_string()) return Names::Fail(file + ": every scene name must be a text");
            names.push_back(n);
        }
    } catch (const LoadError& e) {
        return Names::Fail(Printable(e.message));
    } catch (const json::exception& e) {
        return Names::Fail(Printable(file + ": " + e.what()));
    }
    // Levels load "the next scene" by build index, so the order is a contract.
    auto at = [&](const std::string& n) {
        auto it = std::find(names.begin(), names.end(), n);
        // The first occurrence counts. The -1 for a missing name cannot equal any position asked
        // for below, so missing and misplaced are caught by the same comparison.
        return it == names.end() ? -1 : static_cast<int>(it - names.begin());
    };
    int one = at("1");
    if (one < 0) return Names::Fail(file + ": scene \"1\" is missing from the build list");
    for (int i = 2; i <= 20; ++i) {
        // Positions are counted from where "1" stands, so other scenes may come before it. With
        // "1" at index 1, "2" must be at 2, "20" at 20 and "LAST" at 21.
        if (at(std::to_string(i)) != one + i - 1) {
            return Names::Fail(file + ": scenes \"1\" to \"20\" must follow each other in order; \"" +
                               std::to_string(i) + "\" is out of place");
        }
    }
    if (at("LAST") != one + 20) return Names::Fail(file + ": \"LAST\" must come right after \"20\"");
    for (const auto& n : names) {
        // A name too long for the file system has no file either (the
        // throwing form would end the game on it).
        std::error_code ec;
        if (!std::filesystem::exists(folder_ / (n + ".json"), ec)) {
            return Names::Fail(file + ": scene \"" + Clipped(n) + "\" has no file " +
                               (folder_.filename() / (Clipped(n) + ".json")).string());
        }
    }
    return names;
}

Result<BuiltScene> SceneLoader::Build(const std::string& name, World& world) const {
    std::string file = (folder_.filename() / (name + ".json")).string();
    std::string text;
    try {
        // No file system names a file longer than 255 bytes; what a longer
        // name would be is said with the name clipped.
        std::string shown = (folder_.filename() / (Clipped(name) + ".json")).string();
        // The name becomes part of a path, so an empty name and one with a slash or ".." are
        // refused before any file is looked for. The limit of 250 leaves room for the five
        // characters of ".json" within 255.
        if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos ||
            name.size() > 250) {
            throw LoadError{shown + ": no such scene file"};
        }
        text = ReadFile(folder_ / (name + ".json"), shown, shown + ": no such scene file");
    } catch (const LoadError& e) {
        return Result<BuiltScene>::Fail(Printable(e.message));
    }
    Result<BuiltScene> out = BuildFromText(text, file, world);
    // BuildFromText knows only the text and leaves the name empty, so it is filled in here.
    if (out) out->name = name;
    return out;
}

Result<BuiltScene> SceneLoader::BuildFromText(const std::string& text, const std::string& file, World& world) const {
    BuiltScene out;
    try {
        // The expanded objects of this text are kept while the scene and
        // every prefab it placed read as they did when they were expanded.
        std::string path = (folder_ / file).string();
        // Gives the current text of a source file, or false when it cannot be read.
        auto readNow = [](const std::string& p, std::string& now) {
            Result<std::string> r = ReadTextFile(p);
            if (!r) return false;
            now = std::move(*r);
            return true;
        };
        // The cast is unchecked, so whatever is stored through KeepWork under a scene's path has
        // to be an Expanded.
        auto kept = std::static_pointer_cast<const Expanded>(KeptWork(path, text, readNow));
        if (kept && kept->recipe) {
            out = Replay(world, *kept->nodes, *kept->recipe);
            return out;
        }
        if (kept) {
            // Nodes without a recipe come from a build that was refused. Running the checks again
            // gives the caller the same kind of message without parsing or expanding anything.
            out = Builder(world, *kept->nodes).Run("");
            return out;
        }
        {
            // `parsed` has to stay alive through the expansion, since doc below only refers to
            // what it holds.
            auto parsed = ParsedOnce(path, text, [&] { return Parse(text, Where{file, "", ""}); });
            const json& doc = *parsed;
            // doc is const, and nlohmann's const operator[] must not be asked for a missing key,
            // so `contains` comes first.
            if (!doc.is_object() || !doc.contains("objects")) {
                Fail(Where{file, "", ""}, "a scene file is a JSON object with an \"objects\" list");
            }
            for (auto& [key, value] : doc.items()) {
                if (key != "objects" && key != "about") Fail(Where{file, "", key}, "unknown key; a scene has \"objects\" and an optional \"about\" text");
            }
            auto nodes = std::make_shared<std::vector<Node>>();
            Expander expander(folder_, *nodes);
            expander.Expand(doc["objects"], -1, "", file, 0);
            auto expanded = std::make_shared<Expanded>();
            expanded->nodes = nodes;
            // The scene's own text and that of the prefabs it placed; a change in one of them is
            // what makes the kept nodes out of date. It is built after Expand, when the expander
            // knows its sources.
            std::vector<SourceText> sources{SourceText{path, text}};
            for (SourceText& s : expander.Sources()) sources.push_back(std::move(s));
            // Kept before the build: a refused build is refused again from
            // the same nodes, without expanding them again.
            KeepWork(path, sources, expanded);
            auto recipe = std::make_shared<Recipe>();
            recipe->items.reserve(nodes->size());
            out = Builder(world, *nodes, recipe.get()).Run("");
            // Reached only when Run did not throw, so a recipe is stored only for a build that
            // passed. The nodes are shared with the first entry and not copied, which keeps the
            // recipe's tag pointers valid.
            auto done = std::make_shared<Expanded>();
            done->nodes = expanded->nodes;
            done->recipe = recipe;
            KeepWork(path, std::move(sources), done);
        }
    } catch (const LoadError& e) {
        return Result<BuiltScene>::Fail(Printable(e.message));
    } catch (const json::exception& e) {
        // Catches nlohmann's own errors, such as reading a value as the wrong type, so that they
        // too come back as a failed Result naming the file.
        return Result<BuiltScene>::Fail(Printable(file + ": " + e.what()));
    }
    return out;
}

}  // namespace knack
