// Marking methods: the player's map markings, listed, added, renamed, removed and cleared.

#include <cmath>
#include <cstdint>
#include <limits>

#include "quarn_world.h"
#include "quarn_world_values.h"

namespace godot {

namespace {

// A script coordinate as whole metres, halves away from zero. A value that is not finite or lies
// beyond the 32-bit range has no such metre and would be off any map: false.
bool to_whole_metres(float value, int32_t& out) {
    const double r = std::round(double(value));
    if (!(r >= double(std::numeric_limits<int32_t>::min()) && r <= double(std::numeric_limits<int32_t>::max()))) {
        return false;
    }
    out = int32_t(r);
    return true;
}

}  // namespace

Array QuarnWorld::get_markings() const {
    Array out;
    for (const quarn::Marking& m : world.markings) {
        Dictionary d;
        d["kind"] = int32_t(m.kind);
        d["name"] = utf8_text(m.name);
        PackedVector2Array points;
        points.resize(int64_t(m.points.size() / 2));
        for (size_t i = 0; i + 1 < m.points.size(); i += 2) {
            points.set(int64_t(i / 2), Vector2(float(m.points[i]), float(m.points[i + 1])));
        }
        d["points"] = points;
        out.append(d);
    }
    return out;
}

int32_t QuarnWorld::add_marking(int32_t kind, const String& name, const PackedVector2Array& points) {
    if (uint32_t(kind) > uint32_t(quarn::MarkingKind::Note)) return -1;
    // Too many points could never be stored; refuse before copying any.
    if (points.size() > int64_t(quarn::kMaxMarkingPoints)) return -1;
    quarn::Marking marking;
    marking.kind = quarn::MarkingKind(kind);
    marking.name = clip_script_text(name);
    marking.points.resize(size_t(points.size()) * 2);
    for (int64_t i = 0; i < points.size(); ++i) {
        const Vector2 p = points[i];
        if (!to_whole_metres(p.x, marking.points[size_t(i) * 2]) ||
            !to_whole_metres(p.y, marking.points[size_t(i) * 2 + 1])) {
            return -1;
        }
    }
    return world.add_marking(marking);
}

bool QuarnWorld::rename_marking(int32_t index, const String& name) {
    return world.rename_marking(index, clip_script_text(name));
}

bool QuarnWorld::remove_marking(int32_t index) { return world.remove_marking(index); }

void QuarnWorld::clear_markings() { world.markings.clear(); }

}  // namespace godot
