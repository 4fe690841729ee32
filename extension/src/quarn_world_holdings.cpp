// Holding methods: the holding at a hex, militia training and levies. Until the holding rules are
// in, each answers its refusal value.

#include "quarn_world.h"

namespace godot {

int32_t QuarnWorld::holding_at(const Vector2i& /*hex*/) const { return -1; }

bool QuarnWorld::set_training(int32_t /*hid*/, bool /*on*/) { return false; }

String QuarnWorld::levy(int32_t /*hid*/, int32_t /*kind*/) { return String("no such holding"); }


}  // namespace godot
