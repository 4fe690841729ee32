// Saves: the writer that turns the saved state into bytes (walking it with visit_saved_state of
// world/save.h, the same walk hash_world makes) and the reader that validates a save and restores
// it on the same map.

#include "world/world.h"

namespace quarn {

}  // namespace quarn
