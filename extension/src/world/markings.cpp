// Map markings: the player's objectives, phase lines, target reference points and notes, their
// validation against the map, and adding, renaming, removing and listing them.

#include <iterator>

#include "world/world.h"

namespace quarn {

const char* marking_kind_name(int32_t kind) {
    static const char* const names[] = {"Objective", "Phase line", "Target reference point", "Note"};
    return kind >= 0 && size_t(kind) < std::size(names) ? names[kind] : "?";
}

bool marking_valid(int32_t chunks_x, int32_t chunks_y, const Marking& m) {
    if (uint8_t(m.kind) > 3 || m.name.size() > 80 || m.points.size() % 2 != 0) return false;
    const size_t points = m.points.size() / 2;
    if (points == 0 || points > 64) return false;
    if (m.kind == MarkingKind::PhaseLine ? points < 2 : points != 1) return false;
    // The map's extent in metres.
    const double max_x = (64.0 * chunks_x + 0.5) * 500.0;
    const double max_y = (64.0 * chunks_y - 1.0) * 433.01270189221935 + 577.3502691896258;
    for (size_t i = 0; i < m.points.size(); i += 2) {
        const int32_t x = m.points[i];
        const int32_t y = m.points[i + 1];
        if (x < 0 || y < 0 || x > max_x || y > max_y) return false;
    }
    return true;
}

}  // namespace quarn
