#pragma once
// A map marking drawn by the player: an objective, a phase line, a target reference point or a
// note, with a name and its points in whole metres from the map's north-west corner.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quarn {

enum class MarkingKind : uint8_t {
    Objective = 0,             // exactly 1 point
    PhaseLine = 1,             // 2 to 64 points
    TargetReferencePoint = 2,  // exactly 1 point
    Note = 3,                  // exactly 1 point
};

// "Objective", "Phase line", "Target reference point", "Note"; any other value is "?".
const char* marking_kind_name(int32_t kind);

// The marking table never holds more.
inline constexpr size_t kMaxMarkings = 500;
// Bytes of a marking's name.
inline constexpr size_t kMaxMarkingName = 80;
// Points of a phase line; every other kind has exactly one.
inline constexpr size_t kMaxMarkingPoints = 64;

struct Marking {
    MarkingKind kind = MarkingKind::Note;
    std::string name;             // at most 80 bytes
    std::vector<int32_t> points;  // x and y alternating, whole metres east and south of the north-west corner
};

// Whether a marking may be stored on a map of these chunk counts: a kind of 0..3, a name of at most
// 80 bytes, the kind's number of points, each within the map's extent in metres. Adding a marking
// and reading a save both ask it.
bool marking_valid(int32_t chunks_x, int32_t chunks_y, const Marking& marking);

}  // namespace quarn
