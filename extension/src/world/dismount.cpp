// Dismount teams: the infantry a mechanised platoon carries, a unit of its own.

#include "world/world.h"

namespace quarn {

void World::add_dismounts(int32_t carrier) {
    if (carrier < 0 || size_t(carrier) >= units.size()) return;
    const Unit& c = units[size_t(carrier)];
    if (c.formation < 0 || size_t(c.formation) >= formations.size()) return;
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

}  // namespace quarn
