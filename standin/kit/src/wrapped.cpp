#include "godot_cpp/classes/wrapped.hpp"

#include <cstdlib>

#include "internal.hpp"

namespace godot {

namespace {
// Each block starts with a header naming the function that gives it back: memory from the engine
// and from the C++ heap differ, and the last reference to an object may be dropped by another
// copy of the kit (the engine's) than the one that made it.
struct alignas(std::max_align_t) BlockHeader {
    void (*release)(void* block);
};
void release_to_engine(void* block) { internal::interface.mem_free(block); }
void release_to_heap(void* block) { ::operator delete(block); }
}  // namespace

void* Memory::alloc_static(size_t p_bytes) {
    const size_t total = sizeof(BlockHeader) + p_bytes;
    void* block;
    BlockHeader header;
    if (internal::interface.mem_alloc) {
        block = internal::interface.mem_alloc(total);
        if (!block) std::abort();  // the engine's allocator failing is fatal, as in the engine
        header.release = &release_to_engine;
    } else {
        block = ::operator new(total);
        header.release = &release_to_heap;
    }
    *static_cast<BlockHeader*>(block) = header;
    return static_cast<char*>(block) + sizeof(BlockHeader);
}

void Memory::free_static(void* p_ptr) {
    if (!p_ptr) return;
    void* block = static_cast<char*>(p_ptr) - sizeof(BlockHeader);
    static_cast<BlockHeader*>(block)->release(block);
}

Wrapped::Wrapped() {
    internal::ExtensionConstruction c = internal::extension_construction;
    internal::extension_construction = {};
    if (!c.class_name) return;  // an engine class of the stand-in: no engine object of its own
    _owner = c.existing ? c.existing : internal::interface.classdb_construct_object(c.engine_class_name);
    internal::interface.object_set_instance(_owner, c.class_name, this);
}

void Wrapped::_postinitialize() {
    if (_owner && internal::interface.object_notify_postinitialize) {
        internal::interface.object_notify_postinitialize(_owner);
    }
}

namespace internal {

static std::vector<const char*>& engine_class_list() {
    static std::vector<const char*> list;
    return list;
}

const std::vector<const char*>& announced_engine_classes() { return engine_class_list(); }

bool announce_engine_class(bool& p_flag, const char* p_name) {
    if (p_flag) return true;
    p_flag = true;
    engine_class_list().push_back(p_name);
    return true;
}

}  // namespace internal
}  // namespace godot
