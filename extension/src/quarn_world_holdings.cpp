// Holding methods: the holding at a hex, militia training and levies. Each hands its arguments
// unchanged to the world's holding rules, which refuse what they must.

#include "quarn_world.h"
#include "quarn_world_values.h"

namespace godot {

int32_t QuarnWorld::holding_at(const Vector2i& hex) const { return world.holding_at(quarn::HexCoord{hex.x, hex.y}); }

bool QuarnWorld::set_training(int32_t hid, bool on) { return world.set_training(hid, on); }

String QuarnWorld::levy(int32_t hid, int32_t kind) {
    const std::string refusal = world.levy(hid, kind);
    return utf8_text(refusal);
}

}  // namespace godot
