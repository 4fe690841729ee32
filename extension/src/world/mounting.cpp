// Mounting and dismounting: the dismount team a mechanised platoon carries (a unit of its own,
// made at set-up), dismounting and mounting up as orders, and the phase that walks teams back to
// their carriers and boards them.

#include "world/world.h"

namespace quarn {

void World::add_dismounts(int32_t carrier) {
    const Unit* found = find_unit(carrier);
    if (found == nullptr || find_formation(found->formation) == nullptr) return;
    const Unit& c = *found;
    const ApcInfo* apc = find_apc(c.equipment);
    const int32_t men = apc != nullptr ? apc->men : 8;
    const char* vehicle = apc != nullptr ? apc->name : "APC infantry";
    const int32_t squads = c.elements_max;
    const int32_t id = int32_t(units.size());
    // No placement and no random draw: the team rides aboard and shares its carrier's hex.
    Unit team = new_unit(id, c.formation, c.slot, c.side, UnitType::RiflePlt, c.name + " Dismounts",
                         format("%d squads of %d men (%s)", squads, men, vehicle), c.hex);
    team.elements_max = squads;
    team.elements_active = squads;
    team.squad_men = men;
    team.alive = false;
    team.aboard = true;
    team.carrier = carrier;
    team.morale = c.morale;
    team.ai_next = c.ai_next;
    formations[size_t(c.formation)].members.push_back(id);
    units.push_back(std::move(team));
    units[size_t(carrier)].team = id;
}

void World::update_mounting() {}

// Called by apply_pending_orders when a Dismount or Mount up order falls due.
void World::execute_dismount(Unit& carrier) { (void)carrier; }

void World::execute_mount(Unit& unit) { (void)unit; }

}  // namespace quarn
