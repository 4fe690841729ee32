// Marking methods: the player's map markings. Until the marking rules are in, each answers its
// refusal value.

#include "quarn_world.h"

namespace godot {

Array QuarnWorld::get_markings() const { return Array(); }

int32_t QuarnWorld::add_marking(int32_t /*kind*/, const String& /*name*/, const PackedVector2Array& /*points*/) {
    return -1;
}

bool QuarnWorld::rename_marking(int32_t /*index*/, const String& /*name*/) { return false; }

bool QuarnWorld::remove_marking(int32_t /*index*/) { return false; }

void QuarnWorld::clear_markings() {}

}  // namespace godot
