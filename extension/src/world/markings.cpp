// Map markings: the player's objectives, phase lines, target reference points and notes, their
// validation against the map, and adding, renaming, removing and listing them.

#include <iterator>

#include "world/world.h"

namespace quarn {

const char* marking_kind_name(int32_t kind) {
    static const char* const names[] = {"Objective", "Phase line", "Target reference point", "Note"};
    return kind >= 0 && size_t(kind) < std::size(names) ? names[kind] : "?";
}

}  // namespace quarn
