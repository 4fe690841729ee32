// Saves: the game state to bytes for the script to keep, and back.

#include "quarn_world.h"

#include <cstring>
#include <string>
#include <vector>

#include "world/save.h"

namespace godot {

PackedByteArray QuarnWorld::save_state() const {
    PackedByteArray out;
    if (!map_loaded) return out;
    const std::vector<uint8_t> bytes = quarn::save_world(world);
    out.resize(int64_t(bytes.size()));
    if (!bytes.empty()) std::memcpy(out.ptrw(), bytes.data(), bytes.size());
    return out;
}

// The reveal-hostiles flag and the contours belong to this object, not to the game: a load keeps them.
String QuarnWorld::load_state(const PackedByteArray& bytes) {
    if (!map_loaded) return String("no map loaded");
    std::string refusal;
    if (quarn::load_world(world, bytes.is_empty() ? nullptr : bytes.ptr(), size_t(bytes.size()), &refusal)) return String();
    return String(refusal.c_str());
}

}  // namespace godot
