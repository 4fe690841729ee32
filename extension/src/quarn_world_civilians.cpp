// Civilian methods: the snapshot of the visible traffic, one vehicle's panel, and placing and
// removing vehicles in the sandbox.

#include <string>

#include "quarn_world.h"
#include "quarn_world_values.h"

namespace godot {

// The array is sized for every civilian, the world writes kCivilianSnapshotStride floats for each
// one it reports (passing reveal_hostiles on), and the array is cut back to the count it returns:
// with 10 civilians of which 6 are written, the result holds 6 strides and the 4 unused slots are
// dropped.
PackedFloat32Array QuarnWorld::get_civilians_snapshot() const {
    PackedFloat32Array out;
    const int64_t stride = int64_t(quarn::kCivilianSnapshotStride);
    if (world.civilians.empty()) return out;  // an empty array has no element to write at
    out.resize(int64_t(world.civilians.size()) * stride);
    const size_t count = world.write_civilians_snapshot(reveal_hostiles, out.ptrw());
    out.resize(int64_t(count) * stride);
    return out;
}

Dictionary QuarnWorld::get_civilian_info(int32_t id) const {
    Dictionary d;
    const quarn::Civilian* c = world.find_civilian(id);
    if (c == nullptr) return d;
    // Home and destination are settlement indices; an index that settlement_at does not resolve
    // gives an empty text, so the panel is still filled.
    const auto settlement_name = [this](int32_t index) {
        const quarn::Settlement* s = world.settlement_at(index);
        return s == nullptr ? String() : utf8_text(s->name);
    };
    d["id"] = c->id;
    // Kind and state go through uint8_t, so the script sees the enum's byte value as an int.
    d["kind"] = int32_t(uint8_t(c->kind));
    const std::string name = quarn::civilian_display_name(*c);
    d["name"] = utf8_text(name);
    d["state"] = String(quarn::civilian_state_name(int32_t(uint8_t(c->state))));
    d["home"] = settlement_name(c->home);
    d["dest"] = settlement_name(c->dest);
    d["fleeing"] = c->fleeing;
    d["hex"] = Vector2i(c->hex.col, c->hex.row);
    return d;
}

// Kind and hex go to the world unchecked, and the world's answer is returned as it is.
int32_t QuarnWorld::sandbox_place_civilian(int32_t kind, const Vector2i& hex) {
    return world.place_civilian(kind, quarn::HexCoord{hex.x, hex.y});
}

bool QuarnWorld::sandbox_remove_civilian(int32_t id) { return world.remove_civilian(id); }

}  // namespace godot
