// How a component class tells the scene loader what it has: its class name,
// its public fields (with the names scene files use) and its bindable
// operations. Each component declares itself once, next to its class:
//
//   namespace {
//   const auto kDeclared = knack::Declare<LevelLoader>("LevelLoader")
//       .Field("begin", &LevelLoader::begin)
//       .Op("Begin", &LevelLoader::Begin);
//   }
//
// The loader reads only these declarations: a field or operation that is not
// declared cannot be set or bound from a scene file.
//
// A base class that several components share declares its fields once,
// without a name (it cannot be placed in a scene by itself), and each
// subclass names it:
//
//   const auto kUiElement = knack::Declare<UiElement>()
//       .Field("rect", &UiElement::rect);
//   const auto kLabel = knack::Declare<Label>("Label").Base<UiElement>()
//       .Field("text", &Label::text);
//
// A field that takes one of a few names is an enum with its names listed:
//
//   .Field("align", &Label::align, {{"left", TextAlign::Left}, {"center", TextAlign::Center}})
//
// The loader refuses any other name, listing the allowed ones.
#pragma once

#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/scene.h"
#include "platform/status.h"

namespace knack {

/// The kinds of value a scene file can give a field.
enum class FieldKind {
    Int, Float, Bool, Text, Vec2, Vec3, Color, Rect,
    ObjectRef, ComponentRef, Event,
    IntList, FloatList, TextList, Vec2List, Vec3List, ObjectRefList, ComponentRefList,
    Choice,  ///< one of a list of names, stored as an enum
};

/// The name of a kind as error messages write it ("a number", "an object id").
const char* FieldKindName(FieldKind kind);

/// A value the loader has parsed and checked for a field of a given kind.
struct FieldValue {
    double number = 0;                    // Int, Float; Choice: the index of the name
    bool boolean = false;
    std::string text;
    std::vector<double> numbers;          // Vec2, Vec3, Color, Rect, IntList, FloatList
    std::vector<std::string> texts;       // TextList
    std::vector<Vec3> points;             // Vec2List, Vec3List
    std::vector<Object*> objects;         // ObjectRef, ObjectRefList
    std::vector<Component*> components;   // ComponentRef, ComponentRefList
    struct Binding {
        Component* target = nullptr;
        std::string op;
        OpArg arg;
    };
    std::vector<Binding> bindings;        // Event
};

/// One public field of a component class.
struct FieldDecl {
    std::string name;
    FieldKind kind = FieldKind::Int;
    /// For component references: the class a target must have, and a test.
    std::function<std::string()> refClass;
    std::function<bool(const Component&)> accepts;
    /// For choices: the names a scene file may write, in the enum's order.
    std::vector<std::string> choices;
    std::function<void(Component&, const FieldValue&)> set;
};

/// The argument an operation takes.
enum class ArgKind { None, Int, Float, Bool, Text };

/// One bindable operation of a component class.
struct OpDecl {
    std::string name;
    ArgKind arg = ArgKind::None;
    std::function<void(Component&, const OpArg&)> call;
};

/// Everything declared about one component class.
struct ClassDecl {
    std::string name;
    std::string declaredAt;  ///< "file:line" of the declaration, for messages
    std::type_index type = typeid(void);
    std::function<std::unique_ptr<Component>()> make;
    std::function<std::unique_ptr<Component>(const Component&)> copy;
    std::vector<FieldDecl> fields;
    std::vector<OpDecl> ops;
    /// Optional check of a component once all its fields are set: returns an
    /// error message ("" when the values are fine). The loader refuses the
    /// scene with that message, so nothing invalid reaches the engine.
    std::function<Status(const Component&)> check;
    /// The declared base class whose fields and operations this class shares
    /// (typeid(void) when none). Looked up when used, so the order in which
    /// source files declare their classes does not matter.
    std::type_index base = typeid(void);
    /// False for a base declared without a name: scene files cannot place it.
    bool placeable = true;

    /// A field or operation of this class or of a base, or null.
    const FieldDecl* FindField(const std::string& n) const;
    const OpDecl* FindOp(const std::string& n) const;
    /// Every field, the bases' first.
    std::vector<const FieldDecl*> AllFields() const;
    /// Runs this class's check, then its bases': the first problem.
    Status Check(const Component& c) const;
    /// The declaration of the base class (null when none is declared).
    const ClassDecl* Base() const;
};

/// Every declared component class, by name and by C++ type.
class Registry {
public:
    static Registry& Instance();
    /// Declares a class under `name`. A second class under a name already
    /// declared is refused: the first stays, and Problem() names both places.
    ClassDecl& Add(std::string name, std::type_index type, std::string declaredAt = "");
    /// Declares a base class, known by its type only.
    ClassDecl& AddBase(std::type_index type);
    const ClassDecl* Find(const std::string& name) const;
    const ClassDecl* Find(std::type_index type) const;
    /// The declared class name of a component ("" if undeclared).
    const std::string& NameOf(const Component& c) const;
    std::vector<std::string> Names() const;
    /// What was declared wrongly: the engine refuses to start with it.
    Status Problem() const { return problem_.empty() ? Status::Ok() : Status::Fail(problem_); }

private:
    std::map<std::string, std::unique_ptr<ClassDecl>> byName_;
    // Looked up whenever a component is copied: hashing a type beats a
    // tree that compares type names.
    std::unordered_map<std::type_index, ClassDecl*> byType_;
    std::vector<std::unique_ptr<ClassDecl>> bases_;
    std::vector<std::unique_ptr<ClassDecl>> refused_;  // second declarations, kept so their builders stay valid
    std::string problem_;
};

namespace detail {
/// "src/game/x.cpp:12" from the compiler's path of a source file and a line.
std::string Place(const char* file, int line);
template <class M>
struct HandleTraits : std::false_type {};
template <class U>
struct HandleTraits<Handle<U>> : std::true_type {
    using Target = U;
};
template <class M>
struct ListTraits : std::false_type {};
template <class U>
struct ListTraits<std::vector<U>> : std::true_type {
    using Item = U;
};
template <class U>
std::string RefClassName() {
    if constexpr (std::is_same_v<U, Component>) {
        return "Component";
    } else {
        const ClassDecl* d = Registry::Instance().Find(std::type_index(typeid(U)));
        return d && d->placeable ? d->name : std::string(typeid(U).name());
    }
}
}  // namespace detail

/// The builder a component's source file uses to declare its class.
template <class T>
class Declare {
public:
    explicit Declare(std::string name, const char* file = __builtin_FILE(), int line = __builtin_LINE())
        : decl_(&Registry::Instance().Add(std::move(name), typeid(T), detail::Place(file, line))) {
        static_assert(std::is_base_of_v<Component, T>, "only components can be declared");
        static_assert(std::is_copy_constructible_v<T>, "components must be copyable (objects are copied)");
        static_assert(!std::is_abstract_v<T>, "an abstract class is declared as a base: Declare<T>()");
        decl_->make = [] { return std::make_unique<T>(); };
        decl_->copy = [](const Component& c) { return std::make_unique<T>(static_cast<const T&>(c)); };
    }
    /// Declares a base class: its fields, operations and check, shared by
    /// every declared subclass that names it with Base<T>().
    Declare() : decl_(&Registry::Instance().AddBase(typeid(T))) {
        static_assert(std::is_base_of_v<Component, T>, "only components can be declared");
        decl_->placeable = false;
    }

    /// Shares the fields, operations and check declared for the base class B.
    template <class B>
    Declare& Base() {
        static_assert(std::is_base_of_v<B, T> && !std::is_same_v<B, T>, "Base<B>() needs a base class of T");
        decl_->base = typeid(B);
        return *this;
    }

    /// Declares an enum field that scene files write as one of `choices`' names.
    template <class M, class B>
    Declare& Field(std::string name, M B::*member, std::initializer_list<std::pair<const char*, M>> choices) {
        static_assert(std::is_enum_v<M>, "named choices are for enum fields");
        static_assert(std::is_base_of_v<B, T>, "the field must belong to the class or a base");
        FieldDecl f;
        f.name = std::move(name);
        f.kind = FieldKind::Choice;
        std::vector<M> values;
        for (const auto& [text, value] : choices) {
            f.choices.emplace_back(text);
            values.push_back(value);
        }
        f.set = [member, values = std::move(values)](Component& c, const FieldValue& v) {
            static_cast<T&>(c).*member = values[static_cast<size_t>(v.number)];
        };
        decl_->fields.push_back(std::move(f));
        return *this;
    }

    /// Declares a public field under the name scene files use.
    template <class M, class B>
    Declare& Field(std::string name, M B::*member) {
        static_assert(std::is_base_of_v<B, T>, "the field must belong to the class or a base");
        FieldDecl f;
        f.name = std::move(name);
        if constexpr (std::is_arithmetic_v<M> || std::is_same_v<M, std::string>) {
            SetScalarField(f, member);
        } else if constexpr (std::is_same_v<M, Vec2> || std::is_same_v<M, Vec3> || std::is_same_v<M, Color> ||
                             std::is_same_v<M, Rect>) {
            SetVectorField(f, member);
        } else if constexpr (std::is_same_v<M, Event> || detail::HandleTraits<M>::value) {
            SetReferenceField(f, member);
        } else if constexpr (detail::ListTraits<M>::value) {
            using Item = typename detail::ListTraits<M>::Item;
            SetListField<M, Item, B>(f, member);
        } else if constexpr (std::is_enum_v<M>) {
            static_assert(sizeof(M) == 0, "an enum field lists its names: .Field(name, member, {{\"a\", E::A}, ...})");
        } else {
            static_assert(sizeof(M) == 0, "this field type cannot be set from a scene file");
        }
        decl_->fields.push_back(std::move(f));
        return *this;
    }

    /// Declares a bindable operation (no argument, or one int, float, bool or text).
    template <class B>
    Declare& Op(std::string name, void (B::*fn)()) {
        return AddOp(std::move(name), ArgKind::None,
                     [fn](Component& c, const OpArg&) { (static_cast<T&>(c).*fn)(); });
    }
    template <class B>
    Declare& Op(std::string name, void (B::*fn)(int)) {
        return AddOp(std::move(name), ArgKind::Int, [fn](Component& c, const OpArg& a) {
            (static_cast<T&>(c).*fn)(std::holds_alternative<int>(a) ? std::get<int>(a) : 0);
        });
    }
    template <class B>
    Declare& Op(std::string name, void (B::*fn)(float)) {
        return AddOp(std::move(name), ArgKind::Float, [fn](Component& c, const OpArg& a) {
            (static_cast<T&>(c).*fn)(std::holds_alternative<float>(a) ? std::get<float>(a) : 0.0f);
        });
    }
    template <class B>
    Declare& Op(std::string name, void (B::*fn)(bool)) {
        return AddOp(std::move(name), ArgKind::Bool, [fn](Component& c, const OpArg& a) {
            (static_cast<T&>(c).*fn)(std::holds_alternative<bool>(a) && std::get<bool>(a));
        });
    }
    template <class B>
    Declare& Op(std::string name, void (B::*fn)(std::string)) {
        return AddOp(std::move(name), ArgKind::Text, [fn](Component& c, const OpArg& a) {
            (static_cast<T&>(c).*fn)(std::holds_alternative<std::string>(a) ? std::get<std::string>(a) : "");
        });
    }
    template <class B>
    Declare& Op(std::string name, void (B::*fn)(const std::string&)) {
        return AddOp(std::move(name), ArgKind::Text, [fn](Component& c, const OpArg& a) {
            static const std::string empty;
            (static_cast<T&>(c).*fn)(std::holds_alternative<std::string>(a) ? std::get<std::string>(a) : empty);
        });
    }

    /// Adds a check of the field values (see ClassDecl::check).
    Declare& Check(std::function<Status(const T&)> fn) {
        decl_->check = [fn = std::move(fn)](const Component& c) { return fn(static_cast<const T&>(c)); };
        return *this;
    }

private:
    Declare& AddOp(std::string name, ArgKind kind, std::function<void(Component&, const OpArg&)> call) {
        decl_->ops.push_back(OpDecl{std::move(name), kind, std::move(call)});
        return *this;
    }

    template <class M, class B>
    static void SetScalarField(FieldDecl& f, M B::*member) {
        if constexpr (std::is_same_v<M, int> || std::is_same_v<M, int32_t>) {
            f.kind = FieldKind::Int;
            f.set = [member](Component& c, const FieldValue& v) { static_cast<T&>(c).*member = static_cast<M>(v.number); };
        } else if constexpr (std::is_same_v<M, float> || std::is_same_v<M, double>) {
            f.kind = FieldKind::Float;
            f.set = [member](Component& c, const FieldValue& v) { static_cast<T&>(c).*member = static_cast<M>(v.number); };
        } else if constexpr (std::is_same_v<M, bool>) {
            f.kind = FieldKind::Bool;
            f.set = [member](Component& c, const FieldValue& v) { static_cast<T&>(c).*member = v.boolean; };
        } else if constexpr (std::is_same_v<M, std::string>) {
            f.kind = FieldKind::Text;
            f.set = [member](Component& c, const FieldValue& v) { static_cast<T&>(c).*member = v.text; };
        } else {
            static_assert(sizeof(M) == 0, "this number type cannot be set from a scene file");
        }
    }

    template <class M, class B>
    static void SetVectorField(FieldDecl& f, M B::*member) {
        if constexpr (std::is_same_v<M, Vec2>) {
            f.kind = FieldKind::Vec2;
            f.set = [member](Component& c, const FieldValue& v) {
                static_cast<T&>(c).*member = Vec2{float(v.numbers[0]), float(v.numbers[1])};
            };
        } else if constexpr (std::is_same_v<M, Vec3>) {
            f.kind = FieldKind::Vec3;
            f.set = [member](Component& c, const FieldValue& v) {
                static_cast<T&>(c).*member = Vec3{float(v.numbers[0]), float(v.numbers[1]), float(v.numbers[2])};
            };
        } else {
            // Color and Rect: four numbers.
            f.kind = std::is_same_v<M, Color> ? FieldKind::Color : FieldKind::Rect;
            f.set = [member](Component& c, const FieldValue& v) {
                static_cast<T&>(c).*member =
                    M{float(v.numbers[0]), float(v.numbers[1]), float(v.numbers[2]), float(v.numbers[3])};
            };
        }
    }

    template <class M, class B>
    static void SetReferenceField(FieldDecl& f, M B::*member) {
        if constexpr (std::is_same_v<M, Event>) {
            f.kind = FieldKind::Event;
            f.set = [member](Component& c, const FieldValue& v) {
                Event& e = static_cast<T&>(c).*member;
                for (const auto& b : v.bindings) e.Bind(b.target, b.op, b.arg);
            };
        } else if constexpr (std::is_same_v<M, ObjRef>) {
            f.kind = FieldKind::ObjectRef;
            f.set = [member](Component& c, const FieldValue& v) {
                static_cast<T&>(c).*member = v.objects.empty() ? ObjRef{} : ObjRef{v.objects[0]};
            };
        } else {
            using U = typename detail::HandleTraits<M>::Target;
            f.kind = FieldKind::ComponentRef;
            f.refClass = [] { return detail::RefClassName<U>(); };
            f.accepts = [](const Component& c) { return dynamic_cast<const U*>(&c) != nullptr; };
            f.set = [member](Component& c, const FieldValue& v) {
                static_cast<T&>(c).*member =
                    v.components.empty() ? Handle<U>{} : Handle<U>{dynamic_cast<U*>(v.components[0])};
            };
        }
    }

    /// A setter that fills the list `member` from the parsed values in
    /// `source`, each converted by `convert`.
    template <class M, class B, class Source, class Convert>
    static std::function<void(Component&, const FieldValue&)> ListSetter(M B::*member, Source FieldValue::*source,
                                                                         Convert convert) {
        return [member, source, convert](Component& c, const FieldValue& v) {
            auto& out = static_cast<T&>(c).*member;
            out.clear();
            for (const auto& x : v.*source) out.push_back(convert(x));
        };
    }

    template <class M, class Item, class B>
    static void SetListField(FieldDecl& f, M B::*member) {
        if constexpr (std::is_same_v<Item, int>) {
            f.kind = FieldKind::IntList;
            f.set = ListSetter(member, &FieldValue::numbers, [](double d) { return static_cast<int>(d); });
        } else if constexpr (std::is_same_v<Item, float>) {
            f.kind = FieldKind::FloatList;
            f.set = ListSetter(member, &FieldValue::numbers, [](double d) { return static_cast<float>(d); });
        } else if constexpr (std::is_same_v<Item, std::string>) {
            f.kind = FieldKind::TextList;
            f.set = ListSetter(member, &FieldValue::texts, [](const std::string& t) { return t; });
        } else if constexpr (std::is_same_v<Item, Vec2>) {
            f.kind = FieldKind::Vec2List;
            f.set = ListSetter(member, &FieldValue::points, [](Vec3 p) { return p.xy(); });
        } else if constexpr (std::is_same_v<Item, Vec3>) {
            f.kind = FieldKind::Vec3List;
            f.set = ListSetter(member, &FieldValue::points, [](Vec3 p) { return p; });
        } else if constexpr (std::is_same_v<Item, ObjRef>) {
            f.kind = FieldKind::ObjectRefList;
            f.set = ListSetter(member, &FieldValue::objects, [](Object* o) { return ObjRef{o}; });
        } else if constexpr (detail::HandleTraits<Item>::value) {
            using U = typename detail::HandleTraits<Item>::Target;
            f.kind = FieldKind::ComponentRefList;
            f.refClass = [] { return detail::RefClassName<U>(); };
            f.accepts = [](const Component& c) { return dynamic_cast<const U*>(&c) != nullptr; };
            f.set = ListSetter(member, &FieldValue::components, [](Component* t) { return Handle<U>{dynamic_cast<U*>(t)}; });
        } else {
            static_assert(sizeof(Item) == 0, "this list type cannot be set from a scene file");
        }
    }

    ClassDecl* decl_;
};

}  // namespace knack
