// Saves: the game state to bytes and back. Until the save rules are in, each answers its refusal
// value.

#include "quarn_world.h"

namespace godot {

PackedByteArray QuarnWorld::save_state() const { return PackedByteArray(); }

String QuarnWorld::load_state(const PackedByteArray& /*bytes*/) {
    if (!map_loaded) return String("no map loaded");
    return String("save is truncated or corrupt");
}

}  // namespace godot
