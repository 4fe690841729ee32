// Map markings: the player's objectives, phase lines, target reference points and notes, their
// validation against the map, and adding, renaming and removing them.

#include <iterator>

#include "world/world.h"

namespace quarn {

const char* marking_kind_name(int32_t kind) {
    static const char* const names[] = {"Objective", "Phase line", "Target reference point", "Note"};
    return kind >= 0 && size_t(kind) < std::size(names) ? names[kind] : "?";
}

bool marking_valid(int32_t chunks_x, int32_t chunks_y, const Marking& marking) {
    if (uint8_t(marking.kind) > uint8_t(MarkingKind::Note)) return false;
    if (marking.name.size() > kMaxMarkingName) return false;
    if (marking.points.size() % 2 != 0) return false;
    const size_t points = marking.points.size() / 2;
    if (points == 0 || points > kMaxMarkingPoints) return false;
    if (marking.kind == MarkingKind::PhaseLine ? points < 2 : points != 1) return false;
    // The map's extent in metres: the east edge of an odd row's last hex, the south tip of the last row.
    const double max_x = (double(kChunkSize) * chunks_x + 0.5) * kHexWidth;
    const double max_y = (double(kChunkSize) * chunks_y - 1.0) * kRowHeight + kHexTall;
    for (size_t i = 0; i < marking.points.size(); i += 2) {
        const int32_t x = marking.points[i];
        const int32_t y = marking.points[i + 1];
        if (x < 0 || y < 0 || double(x) > max_x || double(y) > max_y) return false;
    }
    return true;
}

int32_t World::add_marking(const Marking& marking) {
    if (markings.size() >= kMaxMarkings || !marking_valid(map.chunks_x, map.chunks_y, marking)) return -1;
    markings.push_back(marking);
    return int32_t(markings.size() - 1);
}

bool World::rename_marking(int32_t id, std::string name) {
    Marking* m = find_in(markings, id);
    if (m == nullptr || name.size() > kMaxMarkingName) return false;
    m->name = std::move(name);
    return true;
}

bool World::remove_marking(int32_t id) {
    if (find_in(markings, id) == nullptr) return false;
    markings.erase(markings.begin() + id);
    return true;
}

}  // namespace quarn
