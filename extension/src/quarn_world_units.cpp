// The unit snapshot: every unit the player may see, 39 floats each, for the map view to draw in
// one call a frame. Written in place into one array sized for the whole table and cut to the
// listed count at the end, so a frame allocates nothing per unit.

#include "quarn_world.h"

#include "world/unit_views.h"

namespace godot {

namespace {

constexpr int64_t kStride = 39;
constexpr float kNever = -1000000.0f;

enum class SnapshotClass { Omitted, Own, Live, Ghost };

SnapshotClass classify(const quarn::World& w, const quarn::Unit& u, bool reveal) {
    if (!u.alive) return SnapshotClass::Omitted;
    if (u.side == quarn::Side::Company) return SnapshotClass::Own;
    if (w.minute < u.visible_until[0] || (reveal && w.sandbox)) return SnapshotClass::Live;
    if (w.minute - u.last_seen[0] <= 60) return SnapshotClass::Ghost;
    return SnapshotClass::Omitted;
}

float flags_of(const quarn::World& w, const quarn::Unit& u, bool own) {
    int32_t flags = 1;
    if (!u.halted()) flags |= 4;
    if (own && u.pending) flags |= 8;
    if (u.order == quarn::OrderKind::FallBack) flags |= 16;
    if (w.minute - u.last_fired <= 2) flags |= 32;
    if (w.minute - u.last_hit <= 2) flags |= 64;
    return float(flags);
}

void write_own(const quarn::World& w, const quarn::Unit& u, float* r) {
    const int32_t id = u.id;
    const bool moving = !u.halted();
    const quarn::EngageFactors engage = w.engage_factors(u);
    const int32_t standoff = w.effective_standoff(id);
    const quarn::Group* group = nullptr;
    if (u.group >= 0 && size_t(u.group) < w.groups.size() && w.groups[size_t(u.group)].active) {
        group = &w.groups[size_t(u.group)];
    }
    const bool leads = group != nullptr && group->leader == id;
    const int32_t zone = u.type == quarn::UnitType::HQ || leads ? w.command_zone(id) : 0;
    const int32_t superior = w.superior_of(id);
    const int32_t link = quarn::command_link(w, id, superior);
    const quarn::FireSupportLink fire = w.fire_support_link(id);

    r[5] = u.strength;
    r[6] = float(u.zone);
    r[7] = flags_of(w, u, true);
    r[8] = u.morale;
    r[9] = u.pending ? float(u.due_at - w.minute) : -1.0f;
    r[10] = float(u.formation);
    r[11] = moving ? float(u.move_mode) : -1.0f;
    r[12] = float(u.roe);
    r[13] = u.mounting ? 5.0f : float(u.order);
    r[14] = float(u.last_fired);
    r[15] = float(u.last_target);
    r[16] = float(u.last_fired_upon);
    r[17] = engage.engage;
    r[18] = float(u.elements_active);
    r[19] = float(u.elements_max);
    r[20] = group != nullptr ? float(u.group) : -1.0f;
    r[21] = group == nullptr ? -1.0f : leads ? 2.0f : u.in_formation ? 1.0f : 0.0f;
    r[22] = group != nullptr ? float(group->color) : -1.0f;
    r[23] = float(zone);
    r[24] = float(standoff);
    r[25] = float(superior);
    r[26] = float(link);
    r[27] = float(fire.role);
    r[28] = float(fire.status);
    r[29] = float(fire.battery);
    r[30] = float(fire.relay);
    r[31] = fire.role == 0 ? float(u.weapon_range()) : 0.0f;
    const bool has_team = u.team >= 0 && size_t(u.team) < w.units.size();
    if (has_team) {
        const quarn::Unit& team = w.units[size_t(u.team)];
        r[32] = team.aboard ? float(team.elements_active) : 0.0f;
        r[33] = team.alive ? float(team.id) : -1.0f;
    } else {
        r[32] = -1.0f;
        const bool carried = u.carrier >= 0 && size_t(u.carrier) < w.units.size() && w.units[size_t(u.carrier)].alive;
        r[33] = carried ? float(u.carrier) : -1.0f;
    }
    r[34] = u.suppression + (u.pinned ? 1000.0f : 0.0f);
    r[35] = u.militia ? 1.0f : 0.0f;
    const bool column = u.type == quarn::UnitType::SupplyCol;
    r[36] = column ? float(u.convoy_state) : -1.0f;
    r[37] = column ? float(u.cargo_l / 1190.0 + u.cargo_t + u.cargo_kg / 1000.0) : -1.0f;
    r[38] = float(u.standoff_setting);
}

// Slots 5 to 38 of a unit of another side: only what the player can see of it.
void write_other(const quarn::World& w, const quarn::Unit& u, float* r, bool live) {
    for (int i = 5; i < kStride; ++i) r[i] = -1.0f;
    r[6] = 0.0f;
    r[7] = live ? flags_of(w, u, false) : 2.0f;
    r[14] = live ? float(u.last_fired) : kNever;
    r[15] = live ? float(u.last_target) : -1.0f;
    r[16] = kNever;
    r[23] = 0.0f;
    r[28] = 0.0f;
    r[31] = 0.0f;
    r[35] = live && u.militia ? 1.0f : 0.0f;
}

}  // namespace

PackedFloat32Array QuarnWorld::get_units_snapshot() const {
    PackedFloat32Array out;
    out.resize(int64_t(world.units.size()) * kStride);
    float* data = out.ptrw();
    int64_t count = 0;
    const bool reveal = reveal_hostiles;
    for (const quarn::Unit& u : world.units) {
        const SnapshotClass c = classify(world, u, reveal);
        if (c == SnapshotClass::Omitted) continue;
        float* r = data + count * kStride;
        const quarn::HexCoord at = c == SnapshotClass::Ghost ? u.last_known[0] : u.hex;
        const quarn::Point2 centre = quarn::hex_center(at);
        r[0] = float(u.id);
        r[1] = float(u.side);
        r[2] = float(u.type);
        r[3] = float(centre.x);
        r[4] = float(centre.y);
        if (c == SnapshotClass::Own) {
            write_own(world, u, r);
        } else {
            write_other(world, u, r, c == SnapshotClass::Live);
        }
        ++count;
    }
    out.resize(count * kStride);
    return out;
}

}  // namespace godot
