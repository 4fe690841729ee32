#pragma once
// Allocation of objects through the engine's allocator.

#include <cstddef>
#include <new>

namespace godot {

class Memory {
public:
    // The engine's allocator once the library is initialised, the C++ heap before. Each block
    // records how it is given back, so free_static is right for any block whoever calls it.
    static void* alloc_static(size_t p_bytes);
    static void free_static(void* p_ptr);
};

namespace internal {
struct MemnewTag {};
}  // namespace internal

template <class T>
void memdelete(T* p_object) {
    if (!p_object) return;
    p_object->~T();
    Memory::free_static(p_object);
}

}  // namespace godot

inline void* operator new(size_t p_bytes, godot::internal::MemnewTag) { return godot::Memory::alloc_static(p_bytes); }
// Only called if a constructor throws, which kit classes never do.
inline void operator delete(void* p_ptr, godot::internal::MemnewTag) { godot::Memory::free_static(p_ptr); }

#define memnew(m_class) (new (::godot::internal::MemnewTag{}) m_class)
