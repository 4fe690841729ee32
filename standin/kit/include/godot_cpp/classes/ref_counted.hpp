/*
 * RefCounted keeps a count that Ref raises when it takes a pointer and lowers when it drops one. A
 * new object starts at 0, so its first Ref makes it 1, and the drop that brings it back to 0
 * deletes it.
 */
#pragma once

#include <cstdint>

#include "godot_cpp/classes/object.hpp"

namespace godot {

class RefCounted : public Object {
    GDEXTENSION_CLASS(RefCounted, Object)
    int64_t refcount = 0;

public:
    RefCounted() = default;
    bool _is_ref_counted() const override { return true; }
    bool init_ref() { return reference(); }
    bool reference() {
        ++refcount;
        return true;
    }
    // True when the last reference went and the object must be destroyed.
    bool unreference() { return --refcount <= 0; }
    int64_t get_reference_count() const { return refcount; }
};

// A counted reference; a null Ref is a valid value.
template <class T>
class Ref {
    T* reference = nullptr;

    void take(T* p) {
        reference = p;
        if (reference) reference->reference();
    }
    void drop() {
        // Through an Object pointer, memdelete runs the virtual destructor of the full object
        // before freeing its block.
        if (reference && reference->unreference()) memdelete(static_cast<Object*>(reference));
        reference = nullptr;
    }

public:
    Ref() = default;
    Ref(T* p) { take(p); }
    Ref(const Ref& o) { take(o.reference); }
    // The new object is referenced before the old one is dropped, so when both are the same object
    // its count never reaches zero in between.
    Ref& operator=(const Ref& o) {
        if (this != &o) {
            T* keep = o.reference;
            if (keep) keep->reference();
            drop();
            reference = keep;
        }
        return *this;
    }
    ~Ref() { drop(); }

    // The temporary Ref takes the count to 1, the assignment to 2, and the temporary's destruction
    // back to 1.
    void instantiate() { *this = Ref(memnew(T)); }
    void unref() { drop(); }
    bool is_valid() const { return reference != nullptr; }
    bool is_null() const { return reference == nullptr; }
    T* ptr() const { return reference; }
    T* operator->() const { return reference; }
    T& operator*() const { return *reference; }
    operator Variant() const { return Variant(static_cast<Object*>(reference)); }
};

}  // namespace godot

GODOT_KIT_ANNOUNCE_ENGINE_CLASS(RefCounted)
