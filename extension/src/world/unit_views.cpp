#include "world/unit_views.h"

namespace quarn {

const char* unit_activity_text(const Unit& unit) {
    switch (unit.order) {
        case OrderKind::Move:
            switch (unit.move_mode) {
                case MoveMode::Hasty: return "Moving";
                case MoveMode::RoadMarch: return "Road march";
                case MoveMode::Deliberate: return "Deliberate";
                case MoveMode::Assault: return "Assault";
                default: return "Hasty";
            }
        case OrderKind::FallBack: return "Falling back";
        case OrderKind::Regroup: return "Regrouping on HQ";
        case OrderKind::RestResupply: return unit.halted() ? "Resting" : "Moving to rest";
        default: return "Holding";
    }
}

int32_t command_link(const World& world, int32_t unit, int32_t superior) {
    if (unit < 0 || size_t(unit) >= world.units.size()) return -1;
    const Unit& u = world.units[size_t(unit)];
    if (u.type == UnitType::HQ) {
        // An HQ answers to nobody unless it follows a team leader.
        const bool follower = u.group >= 0 && size_t(u.group) < world.groups.size() &&
                              world.groups[size_t(u.group)].active && world.groups[size_t(u.group)].leader != unit;
        if (!follower) return -1;
    }
    if (superior < 0 || size_t(superior) >= world.units.size()) return 0;
    const int32_t d = hex_distance(u.hex, world.units[size_t(superior)].hex);
    if (u.radio_range() < d) return 3;
    if (world.command_zone(superior) < d) return 2;
    return 1;
}

}  // namespace quarn
