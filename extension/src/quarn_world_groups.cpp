// Group methods: the player's teams, their shapes and their orders, and the list of teams. Every
// method refuses a team that is not the player's, so a crafted save cannot hand the player another
// side's units.

#include "quarn_world.h"
#include "quarn_world_values.h"

#include <vector>

namespace godot {

// Every id must be a valid unit of side 0 before anything is built, so one foreign or out-of-range
// id refuses the whole list with -1. The leader is passed on unchecked, and duplicates are left to
// world.create_group.
int32_t QuarnWorld::create_group(const PackedInt32Array& ids, int32_t leader) {
    std::vector<int32_t> units;
    units.reserve(size_t(ids.size()));
    for (int64_t i = 0; i < ids.size(); ++i) {
        if (!own_unit(ids[i])) return -1;
        units.push_back(ids[i]);
    }
    return world.create_group(units, leader);
}

// own_group is tested first and && stops there, so the world never sees a gid outside the player's
// groups.
bool QuarnWorld::disband_group(int32_t gid) { return own_group(gid) && world.disband_group(gid); }

bool QuarnWorld::set_group_shape(int32_t gid, int32_t shape, int32_t spacing) {
    return own_group(gid) && world.set_group_shape(gid, shape, spacing);
}

int32_t QuarnWorld::order_group_move(int32_t gid, const Vector2i& hex, int32_t mode) {
    if (!own_group(gid)) return -1;
    // clamp_mode holds the mode to 0..3 before the world sees it.
    return world.order_group_move(gid, quarn::HexCoord{hex.x, hex.y}, clamp_mode(mode));
}

int32_t QuarnWorld::order_group_hold(int32_t gid) { return own_group(gid) ? world.order_group_hold(gid) : -1; }

int32_t QuarnWorld::order_group_route(int32_t gid, const Array& route) {
    if (!own_group(gid)) return -1;
    bool adjust = false;
    return world.order_group_route(gid, parse_route(route), adjust);
}

// Only active groups of the company side are listed. The id is the index in world.groups, so the
// listed ids skip the inactive groups and those of other sides. units holds the leader first, then
// the members in their stored order.
Array QuarnWorld::get_groups() const {
    Array out;
    for (size_t i = 0; i < world.groups.size(); ++i) {
        const quarn::Group& g = world.groups[i];
        if (!g.active || g.side != quarn::Side::Company) continue;
        PackedInt32Array units;
        units.push_back(g.leader);
        for (int32_t id : g.members) units.push_back(id);
        Dictionary d;
        d["id"] = int64_t(i);
        d["name"] = utf8_text(g.name);
        d["color"] = int64_t(g.color);
        d["leader"] = g.leader;
        d["units"] = units;
        d["shape"] = int64_t(g.shape);
        d["shape_name"] = String(quarn::group_shape_name(uint8_t(g.shape)));
        d["spacing"] = g.spacing;
        // The zone is the world's command zone around the leader's unit.
        d["zone_hexes"] = world.command_zone(g.leader);
        out.push_back(d);
    }
    return out;
}

}  // namespace godot
