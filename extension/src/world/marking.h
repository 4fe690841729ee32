#pragma once
// A map marking drawn by the player.

#include <cstdint>
#include <string>
#include <vector>

namespace quarn {

enum class MarkingKind : uint8_t { Objective = 0, PhaseLine = 1, TargetReferencePoint = 2, Note = 3 };

struct Marking {
    MarkingKind kind = MarkingKind::Note;
    std::string name;             // at most 80 bytes
    std::vector<int32_t> points;  // x, y alternating, whole metres from the north-west corner
};

// Whether a marking may be stored on a map of these chunk counts.
bool marking_valid(int32_t chunks_x, int32_t chunks_y, const Marking& marking);

}  // namespace quarn
