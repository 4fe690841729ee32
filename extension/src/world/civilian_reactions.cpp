// Civilian reactions and emergency services: register_combat (danger spots and scenes opened by
// fighting), vehicles pulling over or fleeing, emergency vehicles sent to scenes and back home, and
// which vehicles the company sees.

#include "world/world.h"

namespace quarn {

}  // namespace quarn
