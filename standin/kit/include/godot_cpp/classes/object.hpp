/*
 * Object is the root of the kit's class tree. Its statics name the top class, and subclasses
 * override get_class and _is_ref_counted.
 */
#pragma once

#include "godot_cpp/classes/wrapped.hpp"

namespace godot {

class Object : public Wrapped {
public:
    static const StringName& get_class_static() {
        static const StringName name("Object");
        return name;
    }
    static const char* _engine_class_name() { return "Object"; }
    virtual String get_class() const { return "Object"; }
    virtual bool _is_ref_counted() const { return false; }
};

}  // namespace godot

GODOT_KIT_ANNOUNCE_ENGINE_CLASS(Object)
