/*
 * Holds the declarations of component classes and finds them by name or by C++ type. Add and
 * AddBase create a declaration in the one shared Registry and return it by reference for the
 * caller to fill in. A declaration stores only the type of its direct base, so the ClassDecl
 * methods that cover inherited members walk up through Base, which asks the registry again at each
 * step.
 */
#include "platform/declare.h"

namespace knack {

const char* FieldKindName(FieldKind kind) {
    // Without a default case, compilers that check enum switches can point out a kind with no text
    // here.
    switch (kind) {
        case FieldKind::Int: return "a whole number";
        case FieldKind::Float: return "a number";
        case FieldKind::Bool: return "true or false";
        case FieldKind::Text: return "a text";
        case FieldKind::Vec2: return "a list of 2 numbers [x, y]";
        case FieldKind::Vec3: return "a list of 2 or 3 numbers [x, y, z]";
        case FieldKind::Color: return "a colour \"#rrggbb\", \"#rrggbbaa\" or [r, g, b, a] in 0..1";
        case FieldKind::Rect: return "a list of 4 numbers [x, y, width, height]";
        case FieldKind::ObjectRef: return "an object id";
        case FieldKind::ComponentRef: return "the id of an object that has the component";
        case FieldKind::Event: return "a list of bindings {\"target\": id, \"op\": name}";
        case FieldKind::IntList: return "a list of whole numbers";
        case FieldKind::FloatList: return "a list of numbers";
        case FieldKind::TextList: return "a list of texts";
        case FieldKind::Vec2List: return "a list of [x, y] points";
        case FieldKind::Vec3List: return "a list of [x, y, z] points";
        case FieldKind::ObjectRefList: return "a list of object ids";
        case FieldKind::ComponentRefList: return "a list of ids of objects that have the component";
        case FieldKind::Choice: return "one of the names listed";
    }
    return "a value";
}

// typeid(void) marks a class without a base. As the look-up happens at call time, a base may be
// registered after its derived class; one never registered gives null and ends the walk.
const ClassDecl* ClassDecl::Base() const {
    return base == typeid(void) ? nullptr : Registry::Instance().Find(base);
}

// The class itself is searched before its bases, so a field declared again in a derived class
// hides the inherited one.
const FieldDecl* ClassDecl::FindField(const std::string& n) const {
    for (const ClassDecl* d = this; d; d = d->Base()) {
        for (const auto& f : d->fields) {
            if (f.name == n) return &f;
        }
    }
    return nullptr;
}

const OpDecl* ClassDecl::FindOp(const std::string& n) const {
    for (const ClassDecl* d = this; d; d = d->Base()) {
        for (const auto& o : d->ops) {
            if (o.name == n) return &o;
        }
    }
    return nullptr;
}

// Fields come root class first, this class last. Unlike in FindField, a name declared at two
// levels appears twice.
std::vector<const FieldDecl*> ClassDecl::AllFields() const {
    std::vector<const FieldDecl*> out;
    if (const ClassDecl* b = Base()) out = b->AllFields();
    for (const auto& f : fields) out.push_back(&f);
    return out;
}

// Runs this class's check before those of its bases and stops at the first failure.
Status ClassDecl::Check(const Component& c) const {
    for (const ClassDecl* d = this; d; d = d->Base()) {
        if (!d->check) continue;
        if (Status st = d->check(c); !st) return st;
    }
    return Status::Ok();
}

namespace detail {
std::string Place(const char* file, int line) {
    std::string path = file ? file : "";
    // From the source tree's own folders on: the build machine's part of the
    // path says nothing.
    for (const char* root : {"/src/", "/tests/", "/bench/", "/fuzz/"}) {
        if (size_t at = path.rfind(root); at != std::string::npos) {
            path = path.substr(at + 1);
            break;
        }
    }
    return path + ":" + std::to_string(line);
}
}  // namespace detail

Registry& Registry::Instance() {
    // Built on the first call, so declarations made during static initialisation find it ready in
    // whatever order the files are initialised.
    static Registry registry;
    return registry;
}

ClassDecl& Registry::Add(std::string name, std::type_index type, std::string declaredAt) {
    auto decl = std::make_unique<ClassDecl>();
    decl->name = name;
    decl->type = type;
    decl->declaredAt = std::move(declaredAt);
    ClassDecl& ref = *decl;
    if (auto it = byName_.find(name); it != byName_.end()) {
        // Replacing the first would leave whatever points at it dangling,
        // and a scene would get one class or the other by link order.
        if (problem_.empty()) {
            problem_ = "the component class name '" + name + "' is declared twice: at " +
                       (it->second->declaredAt.empty() ? "?" : it->second->declaredAt) + " and at " +
                       (ref.declaredAt.empty() ? "?" : ref.declaredAt);
        }
        // The refused declaration is in neither map but stays owned here, because the caller goes
        // on filling it through the returned reference.
        refused_.push_back(std::move(decl));
        return ref;
    }
    // The raw pointer stays good when the unique_ptr moves into the other map, as the declaration
    // itself does not move.
    byType_[type] = &ref;
    byName_[std::move(name)] = std::move(decl);
    return ref;
}

// A base has no name, so it can be found by type only and is absent from Names.
ClassDecl& Registry::AddBase(std::type_index type) {
    auto decl = std::make_unique<ClassDecl>();
    decl->name = "";
    decl->type = type;
    ClassDecl& ref = *decl;
    byType_[type] = &ref;
    bases_.push_back(std::move(decl));
    return ref;
}

const ClassDecl* Registry::Find(const std::string& name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second.get();
}

const ClassDecl* Registry::Find(std::type_index type) const {
    auto it = byType_.find(type);
    return it == byType_.end() ? nullptr : it->second;
}

const std::string& Registry::NameOf(const Component& c) const {
    static const std::string none;
    // typeid of the reference gives the object's actual class. An undeclared class yields the
    // static empty string, which outlives the call.
    const ClassDecl* d = Find(std::type_index(typeid(c)));
    return d ? d->name : none;
}

std::vector<std::string> Registry::Names() const {
    std::vector<std::string> out;
    for (const auto& [name, decl] : byName_) out.push_back(name);
    return out;
}

}  // namespace knack
