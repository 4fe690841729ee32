// Sandbox: placing and removing units by hand, the start time, and the force that sandbox hostiles
// join. Placing and removing civilians belong to the civilian files.

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "world/save.h"
#include "world/world.h"

namespace quarn {

namespace {

// One row of what the sandbox can place; the row index is the kind a script asks for.
struct SandboxEntry {
    UnitType type;
    const char* label;
    const char* company_equipment;
    const char* hostile_equipment;
};

const SandboxEntry sandbox_catalogue[] = {
    {UnitType::TankPlt, "Tank", "4x T-55A", "3x T-72M"},
    {UnitType::MechPlt, "Mech", "3x BMP-1", "3x BMP-2"},
    {UnitType::RiflePlt, "Rifle", "35 men, RPG-7", "30 men"},
    {UnitType::ReconSect, "Recon", "2x BRDM-2", "BRDM-2"},
    {UnitType::ArtyBty, "Battery", "4x 2S1 Gvozdika", "3x 2S1"},
    {UnitType::HQ, "HQ", "UAZ-469, R-145 radio", "BTR-60PU"},
    {UnitType::SupplyCol, "Supply Col", "6x Ural-375D", "6x Ural-375D"},
};

constexpr int64_t kMinutesPerDay = 1440;

// Days of April 1989 the clock can start on.
constexpr int32_t kFirstStartDay = 14;
constexpr int32_t kLastStartDay = 20;

// Men a unit adds to or takes from the company's personnel; a type byte beyond the table counts 25.
int32_t men_of(const Unit& u) { return uint8_t(u.type) < kUnitTypes ? u.info().men : 25; }

// Placed units are numbered per side and kind: "S Tank 1", "S Tank 2", ... Only names that begin
// with the side's prefix and the kind's label count, so a placed Mech's dismount team ("S Mech 1
// Dismounts", a rifle platoon) does not number the rifle platoons.
int32_t next_placement_number(const World& w, Side side, const SandboxEntry& entry, const std::string& stem) {
    int32_t count = 0;
    for (const Unit& u : w.units) {
        if (u.side == side && u.type == entry.type && u.name.compare(0, stem.size(), stem) == 0) ++count;
    }
    return count + 1;
}

}  // namespace

int32_t World::sandbox_hostiles_formation() const {
    for (size_t i = 0; i < formations.size(); ++i) {
        if (formations[i].side == Side::Hostile && formations[i].name == "Sandbox Hostiles") return int32_t(i);
    }
    return -1;
}

int32_t World::sandbox_place(int32_t side, int32_t kind, HexCoord hex) {
    if (!sandbox || formations.empty()) return -1;
    if (kind < 0 || size_t(kind) >= std::size(sandbox_catalogue)) return -1;
    if (side != int32_t(Side::Company) && side != int32_t(Side::Hostile)) return -1;
    if (!map.in_bounds(hex)) return -1;
    const SandboxEntry& entry = sandbox_catalogue[kind];
    const Side s = Side(side);
    if (s == Side::Hostile && entry.type == UnitType::SupplyCol) return -1;
    // A Mech platoon brings its dismount team; the game's save must still hold every unit.
    const size_t adding = entry.type == UnitType::MechPlt ? 2 : 1;
    if (units.size() + adding > kSaveMaxUnits) return -1;

    int32_t formation = kCompanyFormation;
    if (s == Side::Hostile) {
        formation = sandbox_hostiles_formation();
        if (formation < 0) {
            Formation hostiles;
            hostiles.name = "Sandbox Hostiles";
            hostiles.side = Side::Hostile;
            hostiles.settlement = -1;
            hostiles.main = false;
            formation = int32_t(formations.size());
            formations.push_back(std::move(hostiles));
        }
    }

    std::vector<int32_t> taken;
    for (const Unit& u : units) {
        if (u.alive && map.in_bounds(u.hex)) taken.push_back(map.cell_index(u.hex));
    }
    const char* prefix = s == Side::Company ? "S " : "SH ";
    const std::string stem = std::string(prefix) + entry.label + " ";
    const int32_t number = next_placement_number(*this, s, entry, stem);
    const int32_t id = add_unit(formation, s, entry.type, format("%s%d", stem.c_str(), number),
                                s == Side::Company ? entry.company_equipment : entry.hostile_equipment, hex, taken);
    if (id < 0) return -1;

    if (!map.cell(units[size_t(id)].hex).is_land()) {
        // No land near the hex: undo the unit, keeping the new force and the random draw.
        units.pop_back();
        formations[size_t(formation)].members.pop_back();
        return -1;
    }
    Unit& u = units[size_t(id)];
    u.ai_next = minute;
    if (u.type == UnitType::SupplyCol) {
        u.roe = Roe::ReturnFire;
        u.break_contact = BreakContact::LightLosses;
    }
    if (s == Side::Company) stores.personnel += men_of(u);
    if (u.type == UnitType::MechPlt) add_dismounts(id);
    rebuild_buckets();
    update_zones();
    const Unit& placed = units[size_t(id)];
    post_event(EventKind::Info, id, false,
               format("Sandbox: %s placed %s.", placed.name.c_str(), describe_place(placed.hex).c_str()));
    return id;
}

namespace {

// Unties a unit that leaves the map from its team, its supply routes, its holding and its force,
// then takes it out of play.
void take_off_map(World& w, Unit& u) {
    if (Group* g = w.find_group(u.group); g != nullptr && g->active) {
        const int32_t group = u.group;
        if (g->leader == u.id || g->members.empty()) {
            w.disband_group(group);
        } else {
            w.leave_group(u);
            // The last member gone leaves a leader alone: no team any more.
            if (g->members.empty()) w.disband_group(group);
        }
    }
    u.group = -1;
    u.in_formation = false;

    for (SupplyRoute& r : w.supply_routes) {
        if (r.convoy == u.id) {
            r.active = false;
            r.convoy = -1;
        }
    }
    u.convoy_route = -1;

    if (u.militia) {
        if (Holding* h = w.find_holding(u.holding); h != nullptr && h->militia_unit == u.id) h->militia_unit = -1;
    }

    if (Formation* f = w.find_formation(u.formation); f != nullptr) {
        std::erase(f->members, u.id);
    }

    // A team aboard is counted in its carrier's men, and a team removed alone was detached first.
    if (u.side == Side::Company && u.alive && u.carrier < 0) {
        w.stores.personnel = std::max(0, w.stores.personnel - men_of(u));
    }

    u.aboard = false;
    u.pending = false;
    u.alive = false;
    u.stance_pending = false;
    u.removed = true;
    u.path.clear();
    u.route.clear();
    u.path_index = 0;
    u.wp_index = 0;
    u.carrier = -1;
    u.team = -1;
}

}  // namespace

bool World::sandbox_remove(int32_t id) {
    if (!sandbox) return false;
    Unit* u = find_unit(id);
    if (u == nullptr || u->removed || !(u->alive || u->aboard)) return false;
    int32_t team = -1;
    if (const Unit* t = find_unit(u->team); t != nullptr && !t->removed) team = u->team;
    // A dismount team that leaves alone leaves its carrier without one.
    if (u->carrier >= 0) {
        if (Unit* carrier = find_unit(u->carrier); carrier != nullptr) carrier->team = -1;
        u->carrier = -1;
    }
    const std::string name = u->name;
    take_off_map(*this, *u);
    if (team >= 0) take_off_map(*this, units[size_t(team)]);
    rebuild_buckets();
    update_zones();
    post_event(EventKind::Info, -1, false, format("Sandbox: %s taken off the map.", name.c_str()));
    return true;
}

bool World::set_start_time(int32_t day, int32_t hour) {
    if (!sandbox || clock_started) return false;
    if (day < kFirstStartDay || day > kLastStartDay || hour < 0 || hour > 23) return false;
    const int64_t start = int64_t(day - kFirstStartDay) * kMinutesPerDay + int64_t(hour) * 60;
    const int64_t d = start - minute;
    minute = start;
    // Pending orders and stances keep their place in time relative to the start; nothing else moves.
    for (Unit& u : units) {
        if (u.pending) {
            u.issued_at += d;
            u.due_at += d;
        }
        if (u.stance_pending) u.stance_due += d;
        u.ai_next += d;
    }
    return true;
}

}  // namespace quarn
