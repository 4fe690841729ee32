#pragma once
// The base of every kit object and the class macros.
//
// An extension class (GDCLASS) is bound to an engine object: the engine's create callback
// constructs it, and its base constructor asks the engine for an object of the nearest engine
// class and binds the new instance to it. Engine classes of the stand-in (Image, ArrayMesh, ...)
// are implemented inside the kit and have no engine object of their own.

#include <gdextension_interface.h>

#include "godot_cpp/core/memory.hpp"
#include "godot_cpp/variant/variant.hpp"

namespace godot {

class ClassDB;

namespace internal {
// Set by the create and re-create callbacks for the duration of one construction.
struct ExtensionConstruction {
    const char* class_name = nullptr;        // the extension class being made
    const char* engine_class_name = nullptr; // its nearest engine class
    GDExtensionObjectPtr existing = nullptr; // re-create: the engine object to bind to
};
extern thread_local ExtensionConstruction extension_construction;

// Load-time announcement of the engine classes a source unit uses, once per class.
const std::vector<const char*>& announced_engine_classes();
bool announce_engine_class(bool& p_flag, const char* p_name);
template <class T>
bool& engine_class_flag() {
    static bool announced = false;
    return announced;
}
}  // namespace internal

class Wrapped {
protected:
    GDExtensionObjectPtr _owner = nullptr;
    Wrapped();

public:
    Wrapped(const Wrapped&) = delete;
    Wrapped& operator=(const Wrapped&) = delete;
    virtual ~Wrapped() = default;

    GDExtensionObjectPtr _get_owner() const { return _owner; }
    // Sends the engine the post-initialise notification of this object's engine object.
    void _postinitialize();
};

}  // namespace godot

// An engine class implemented by the stand-in kit.
#define GDEXTENSION_CLASS(m_class, m_inherits)                                            \
public:                                                                                   \
    using parent_type = m_inherits;                                                       \
    static const ::godot::StringName& get_class_static() {                                \
        static const ::godot::StringName name(#m_class);                                  \
        return name;                                                                      \
    }                                                                                     \
    static const char* _engine_class_name() { return #m_class; }                          \
    ::godot::String get_class() const override { return #m_class; }                       \
                                                                                          \
private:

#define GODOT_KIT_ANNOUNCE_ENGINE_CLASS(m_class)                                          \
    namespace {                                                                           \
    [[maybe_unused]] const bool godot_kit_announced_##m_class =                           \
        ::godot::internal::announce_engine_class(                                         \
            ::godot::internal::engine_class_flag<::godot::m_class>(), #m_class);          \
    }

// An extension class: registered with ClassDB::register_class<T>().
#define GDCLASS(m_class, m_inherits)                                                                      \
private:                                                                                                  \
    friend class ::godot::ClassDB;                                                                        \
                                                                                                          \
public:                                                                                                   \
    using parent_type = m_inherits;                                                                       \
    static const ::godot::StringName& get_class_static() {                                                \
        static const ::godot::StringName name(#m_class);                                                  \
        return name;                                                                                      \
    }                                                                                                     \
    static const ::godot::StringName& get_parent_class_static() { return m_inherits::get_class_static(); } \
    static const char* _engine_class_name() { return m_inherits::_engine_class_name(); }                  \
    ::godot::String get_class() const override { return #m_class; }                                       \
    static GDExtensionObjectPtr create_instance(void* /*class_userdata*/, GDExtensionBool p_notify) {     \
        ::godot::internal::extension_construction = {#m_class, _engine_class_name(), nullptr};             \
        m_class* instance = memnew(m_class);                                                              \
        if (p_notify) instance->_postinitialize();                                                        \
        return instance->_get_owner();                                                                    \
    }                                                                                                     \
    static GDExtensionClassInstancePtr recreate_instance(void* /*class_userdata*/,                        \
                                                         GDExtensionObjectPtr p_object) {                 \
        ::godot::internal::extension_construction = {#m_class, _engine_class_name(), p_object};            \
        m_class* instance = memnew(m_class);                                                              \
        instance->_postinitialize();                                                                      \
        return instance;                                                                                  \
    }                                                                                                     \
    static void free_instance(void* /*class_userdata*/, GDExtensionClassInstancePtr p_instance) {         \
        ::godot::memdelete(static_cast<m_class*>(p_instance));                                            \
    }                                                                                                     \
                                                                                                          \
private:
