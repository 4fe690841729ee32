#pragma once
// Registration of extension classes and their bound methods.

#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <gdextension_interface.h>

#include "godot_cpp/classes/object.hpp"
#include "godot_cpp/core/defs.hpp"
#include "godot_cpp/classes/ref_counted.hpp"
#include "godot_cpp/variant/variant.hpp"

namespace godot {

struct MethodDefinition {
    StringName name;
    std::vector<StringName> args;
};

template <class... Names>
MethodDefinition D_METHOD(const char* p_name, Names... p_args) {
    return MethodDefinition{StringName(p_name), std::vector<StringName>{StringName(p_args)...}};
}

#define DEFVAL(m_value) (::godot::Variant(m_value))

// How a C++ argument or result type crosses as a Variant.
template <class T>
struct GetTypeInfo;

#define GODOT_KIT_TYPE_INFO(m_type, m_variant_type, m_meta)                         \
    template <>                                                                     \
    struct GetTypeInfo<m_type> {                                                    \
        static constexpr Variant::Type type = Variant::m_variant_type;              \
        static constexpr int32_t metadata = GDEXTENSION_METHOD_ARGUMENT_METADATA_##m_meta; \
        static const char* class_name() { return ""; }                              \
    };

GODOT_KIT_TYPE_INFO(bool, BOOL, NONE)
GODOT_KIT_TYPE_INFO(int32_t, INT, INT_IS_INT32)
GODOT_KIT_TYPE_INFO(int64_t, INT, NONE)
GODOT_KIT_TYPE_INFO(float, FLOAT, REAL_IS_FLOAT)
GODOT_KIT_TYPE_INFO(double, FLOAT, REAL_IS_DOUBLE)
GODOT_KIT_TYPE_INFO(String, STRING, NONE)
GODOT_KIT_TYPE_INFO(Vector2, VECTOR2, NONE)
GODOT_KIT_TYPE_INFO(Vector2i, VECTOR2I, NONE)
GODOT_KIT_TYPE_INFO(Color, COLOR, NONE)
GODOT_KIT_TYPE_INFO(Dictionary, DICTIONARY, NONE)
GODOT_KIT_TYPE_INFO(Array, ARRAY, NONE)
GODOT_KIT_TYPE_INFO(PackedByteArray, PACKED_BYTE_ARRAY, NONE)
GODOT_KIT_TYPE_INFO(PackedInt32Array, PACKED_INT32_ARRAY, NONE)
GODOT_KIT_TYPE_INFO(PackedFloat32Array, PACKED_FLOAT32_ARRAY, NONE)
GODOT_KIT_TYPE_INFO(PackedVector2Array, PACKED_VECTOR2_ARRAY, NONE)
GODOT_KIT_TYPE_INFO(PackedColorArray, PACKED_COLOR_ARRAY, NONE)
#undef GODOT_KIT_TYPE_INFO

template <class T>
struct GetTypeInfo<Ref<T>> {
    static constexpr Variant::Type type = Variant::OBJECT;
    static constexpr int32_t metadata = GDEXTENSION_METHOD_ARGUMENT_METADATA_NONE;
    static const char* class_name() { return T::_engine_class_name(); }
};

// Reads an argument of type T from a Variant, by the Variant's rules for mismatched types.
template <class T>
struct VariantCaster {
    static T cast(const Variant& v) { return v.operator T(); }
};

// The debug build's check, made where each argument is read: a value that does not convert
// strictly to the declared type reports an invalid argument, and the value is read all the same.
// Each failure overwrites the report, so with several wrong arguments the one named is whichever
// the compiler reads last.
template <class T>
struct VariantCasterAndValidate {
    static T cast(const Variant& v, int32_t p_index, GDExtensionCallError& r_error) {
        if (!Variant::can_convert_strict(v.get_type(), GetTypeInfo<T>::type)) {
            r_error = GDExtensionCallError{GDEXTENSION_CALL_ERROR_INVALID_ARGUMENT, p_index,
                                           int32_t(GetTypeInfo<T>::type)};
        }
        return VariantCaster<T>::cast(v);
    }
};

class MethodBind {
public:
    std::string name;
    std::vector<std::string> argument_names;
    std::vector<GDExtensionPropertyInfo> arguments;
    GDExtensionPropertyInfo result{};
    bool has_result = false;
    bool is_const = false;
    std::vector<Variant> defaults;  // for the last defaults.size() arguments
    std::string result_class;
    std::vector<std::string> argument_classes;

    virtual ~MethodBind() = default;
    // Fills missing trailing arguments from the defaults; p_args holds p_count values. An argument
    // that fails the strict check is reported in r_error (invalid argument) and the method still runs.
    void call(GDExtensionClassInstancePtr p_instance, const GDExtensionConstVariantPtr* p_args,
              GDExtensionInt p_count, Variant& r_result, GDExtensionCallError& r_error) const;

protected:
    virtual Variant invoke(GDExtensionClassInstancePtr p_instance, const Variant* const* p_args,
                           GDExtensionCallError& r_error) const = 0;
};

namespace internal {

template <class T>
using arg_t = std::remove_cv_t<std::remove_reference_t<T>>;

template <class C, bool Const, class R, class... P>
class MethodBindT : public MethodBind {
public:
    using Pointer = std::conditional_t<Const, R (C::*)(P...) const, R (C::*)(P...)>;
    Pointer method;
    explicit MethodBindT(Pointer p_method) : method(p_method) {}

protected:
    template <size_t... I>
    Variant invoke_with(C* instance, const Variant* const* args, GDExtensionCallError& r_error,
                        std::index_sequence<I...>) const {
        if constexpr (std::is_void_v<R>) {
            (instance->*method)(VariantCasterAndValidate<arg_t<P>>::cast(*args[I], int32_t(I), r_error)...);
            return Variant();
        } else {
            return Variant(
                (instance->*method)(VariantCasterAndValidate<arg_t<P>>::cast(*args[I], int32_t(I), r_error)...));
        }
    }
    Variant invoke(GDExtensionClassInstancePtr p_instance, const Variant* const* p_args,
                   GDExtensionCallError& r_error) const override {
        return invoke_with(static_cast<C*>(p_instance), p_args, r_error, std::index_sequence_for<P...>{});
    }
};

template <class C, bool Const, class R, class... P>
std::unique_ptr<MethodBind> make_method_bind(typename MethodBindT<C, Const, R, P...>::Pointer p_method) {
    auto bind = std::make_unique<MethodBindT<C, Const, R, P...>>(p_method);
    bind->is_const = Const;
    bind->has_result = !std::is_void_v<R>;
    if constexpr (!std::is_void_v<R>) {
        bind->result_class = GetTypeInfo<arg_t<R>>::class_name();
        bind->result = GDExtensionPropertyInfo{int32_t(GetTypeInfo<arg_t<R>>::type), "", nullptr,
                                               GetTypeInfo<arg_t<R>>::metadata};
    }
    bind->argument_classes = {std::string(GetTypeInfo<arg_t<P>>::class_name())...};
    bind->arguments = {GDExtensionPropertyInfo{int32_t(GetTypeInfo<arg_t<P>>::type), nullptr, nullptr,
                                               GetTypeInfo<arg_t<P>>::metadata}...};
    return bind;
}

}  // namespace internal

class ClassDB {
public:
    // Registers an extension class with the engine, as the engine's kit does: each call makes a
    // fresh record of the class (its method table empty), appends it to the registration order and
    // asks the engine, which refuses a class it already has and keeps the first. T::_bind_methods
    // runs once a loaded image of the library, and each method reaches the engine as it is bound, so
    // a class registered again from the same image (a second call, or a reload that did not unload
    // the library) gets no methods.
    template <class T>
    static void register_class() {
        GDExtensionClassCreationInfo creation{};
        creation.is_virtual = false;
        creation.is_abstract = false;
        creation.is_exposed = true;
        creation.is_runtime = false;
        creation.create_instance_func = &T::create_instance;
        creation.free_instance_func = &T::free_instance;
        creation.recreate_instance_func = &T::recreate_instance;
        creation.get_virtual_func = &ClassDB::get_virtual_func;
        creation.class_userdata = nullptr;
        if (!register_with_engine(T::get_class_static(), T::get_parent_class_static(), creation)) return;
        if (first_binding(T::get_class_static())) T::_bind_methods();
    }

    template <class C, class R, class... P, class... D>
    static MethodBind* bind_method(const MethodDefinition& p_definition, R (C::*p_method)(P...), D... p_defaults) {
        return add_method(C::get_class_static(), internal::make_method_bind<C, false, R, P...>(p_method),
                          p_definition, std::vector<Variant>{Variant(p_defaults)...});
    }
    template <class C, class R, class... P, class... D>
    static MethodBind* bind_method(const MethodDefinition& p_definition, R (C::*p_method)(P...) const,
                                   D... p_defaults) {
        return add_method(C::get_class_static(), internal::make_method_bind<C, true, R, P...>(p_method),
                          p_definition, std::vector<Variant>{Variant(p_defaults)...});
    }

    // The kit's record of a registered class, from its latest registration until it is withdrawn.
    struct ClassInfo {
        std::string name;
        std::string parent;
        int level = -1;  // initialisation level at which it was registered
        std::vector<std::unique_ptr<MethodBind>> methods;  // deleted when the class is withdrawn
    };
    // The record of a class registered and not yet withdrawn, or null.
    static const ClassInfo* find_class(const StringName& p_name);

    // Withdraws the classes registered at the given level, newest first: each entry of the
    // registration order once, so a class registered twice is withdrawn twice.
    static void deinitialize(int p_level);
    // A new engine session (the entry point ran again): no class is registered with it yet.
    static void forget_registrations();
    static int current_level;

private:
    // False when the kit cannot reach the engine at all.
    static bool register_with_engine(const StringName& p_name, const StringName& p_parent,
                                     const GDExtensionClassCreationInfo& p_creation);
    // True the first time it is asked about a class in this image.
    static bool first_binding(const StringName& p_name);
    static MethodBind* add_method(const StringName& p_class, std::unique_ptr<MethodBind> p_bind,
                                  const MethodDefinition& p_definition, std::vector<Variant> p_defaults);
    static void* get_virtual_func(void* p_userdata, const char* p_name);
};

}  // namespace godot

GODOT_KIT_ANNOUNCE_ENGINE_CLASS(ClassDB)
