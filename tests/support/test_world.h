#pragma once
// The one hand-built test world: flat open ground without settlements, the clock at 06:00 and one
// force per side, formation index = side: the company (0), the hostile remnant (1, a main force)
// and, when asked for, the rival (2). Units are placed through World::add_unit.

#include <string>
#include <vector>

#include "world/world.h"

namespace quarn::test {

inline void make_test_world(World& w, int32_t chunks_x = 1, int32_t chunks_y = 1, bool rival = false) {
    w.map.reset(chunks_x, chunks_y);
    w.on_map_changed();
    w.minute = 360;
    Formation company;
    company.name = "Company Quarn";
    company.side = Side::Company;
    w.formations.push_back(company);
    Formation hostile;
    hostile.name = "7th Guards Remnant";
    hostile.side = Side::Hostile;
    hostile.main = true;
    w.formations.push_back(hostile);
    if (rival) {
        Formation free_corps;
        free_corps.name = "Torvesk's Free Corps";
        free_corps.side = Side::Rival;
        free_corps.main = true;
        w.formations.push_back(free_corps);
    }
}

// A unit of its side's force on the first free land cell around the hex (the hex itself when it is
// free land); one draw from rng, as every placement makes. Buckets are left to the caller.
inline int32_t add_test_unit(World& w, Side side, UnitType type, HexCoord hex, std::string name = "Unit",
                             std::string equipment = "") {
    std::vector<int32_t> taken;
    return w.add_unit(int32_t(side), side, type, std::move(name), std::move(equipment), hex, taken);
}

}  // namespace quarn::test
