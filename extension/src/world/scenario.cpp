// Scenario set-up: a world with a map becomes a game at 06:00 on the first day. Every random draw
// comes from rng after it is seeded from the map seed, in a fixed order, so one seed always gives
// the same forces.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "map/hex_round.h"
#include "map/random.h"
#include "world/world.h"

namespace quarn {

namespace {

struct UnitPlan {
    const char* name;
    UnitType type;
    const char* equipment;
    int32_t dcol, drow;  // added to the town hex's column and row as they are
};

constexpr UnitPlan kCompany[] = {
    {"Quarn HQ", UnitType::HQ, "UAZ-469, R-145 radio", 0, 0},
    {"1st Tank", UnitType::TankPlt, "4x T-55A", 3, 0},
    {"2nd Tank", UnitType::TankPlt, "4x T-55A", 3, 2},
    {"1st Mech", UnitType::MechPlt, "3x BMP-1", 2, -2},
    {"2nd Mech", UnitType::MechPlt, "3x BMP-1", 4, 1},
    {"3rd Mech", UnitType::MechPlt, "3x BTR-60PB", 1, 3},
    {"1st Rifle", UnitType::RiflePlt, "35 men, RPG-7", 0, -1},
    {"2nd Rifle", UnitType::RiflePlt, "35 men, RPG-7", -1, 1},
    {"1st Recon", UnitType::ReconSect, "2x BRDM-2", 6, -1},
    {"2nd Recon", UnitType::ReconSect, "2x BRDM-2", 6, 3},
    {"Battery", UnitType::ArtyBty, "4x 2S1 Gvozdika", -3, 0},
    {"Supply Column", UnitType::SupplyCol, "6x Ural-375D", -1, 1},
};

constexpr UnitPlan kRemnant[] = {
    {"7G HQ", UnitType::HQ, "BTR-60PU", 0, 0},
    {"7G 1st Tank", UnitType::TankPlt, "3x T-72M", -2, 0},
    {"7G 2nd Tank", UnitType::TankPlt, "3x T-72M", -2, 2},
    {"7G 1st Mech", UnitType::MechPlt, "3x BMP-2", -1, -2},
    {"7G 2nd Mech", UnitType::MechPlt, "3x BMP-2", -3, 1},
    {"7G Rifles", UnitType::RiflePlt, "30 men", 0, 1},
    {"7G Recon", UnitType::ReconSect, "BRDM-2", -4, 0},
    {"7G Battery", UnitType::ArtyBty, "3x 2S1", 2, 0},
};

constexpr UnitPlan kFreeCorps[] = {
    {"FT HQ", UnitType::HQ, "BTR-60PU", 0, 0},
    {"FT 1st Tank", UnitType::TankPlt, "3x T-72M", 2, 0},
    {"FT 2nd Tank", UnitType::TankPlt, "3x T-55A", 2, -2},
    {"FT 1st Mech", UnitType::MechPlt, "3x BMP-1", 1, 2},
    {"FT 2nd Mech", UnitType::MechPlt, "3x BTR-70", 3, -1},
    {"FT Rifles", UnitType::RiflePlt, "30 men, RPG-7", 0, -1},
    {"FT Recon", UnitType::ReconSect, "2x BRDM-2", 4, 0},
    {"FT Battery", UnitType::ArtyBty, "3x D-30 howitzers", -2, 0},
};

constexpr const char* kBandNames[12] = {
    "Black Eagle Militia", "Free Corps Velmond", "Wolny Legion",   "Red Banner Remnant",
    "River Wolves",        "Zadrik's Raiders",   "Grey Coats",     "Iron Road Band",
    "Northern Levy",       "Lake Rangers",       "3rd Rifle Remnant", "Ostmark Guard",
};

// A save holds at most 4096 forces: the company, two main forces and this many bands.
constexpr int32_t kMaxBands = 4093;

// Nearest settlement of min..max inhabitants to a hex; a strictly nearer one replaces the best, so
// the first wins ties. Settlement 0 when none qualifies.
int32_t nearest_town(const Map& map, HexCoord target, int32_t min_population, int32_t max_population) {
    int32_t best = -1;
    int32_t best_distance = 0;
    for (size_t i = 0; i < map.settlements.size(); ++i) {
        const Settlement& s = map.settlements[i];
        if (s.population < min_population || s.population > max_population) continue;
        const int32_t d = hex_distance(target, s.hex);
        if (best < 0 || d < best_distance) {
            best = int32_t(i);
            best_distance = d;
        }
    }
    return best < 0 ? 0 : best;
}

int32_t trunc_to_int(double x) {
    // Truncation toward zero; the values come from map sizes, so they always fit.
    return int32_t(x);
}

// The hex containing a point in map metres, by the one cube rounding, clamped into the map.
HexCoord point_to_hex(double px, double py, int32_t cols, int32_t rows) {
    const HexCoord h = world_to_hex(px, py);
    return HexCoord{std::clamp(h.col, 0, cols - 1), std::clamp(h.row, 0, rows - 1)};
}

}  // namespace

const char* side_noun(const World& world, Side side) {
    return world.scenario == ScenarioKind::ThreeWay && side == Side::Rival ? "rival" : "hostile";
}

int32_t World::first_main_formation() const {
    for (size_t i = 0; i < formations.size(); ++i) {
        if (formations[i].main) return int32_t(i);
    }
    return -1;
}

std::vector<int32_t> World::main_formations() const {
    std::vector<int32_t> out;
    for (size_t i = 0; i < formations.size(); ++i) {
        if (formations[i].main) out.push_back(int32_t(i));
    }
    return out;
}

int32_t World::effective_count(int32_t formation) const {
    const Formation* f = find_formation(formation);
    if (f == nullptr) return 0;
    int32_t count = 0;
    for (int32_t id : f->members) {
        const Unit* member = find_unit(id);
        if (member == nullptr) continue;
        const Unit& u = *member;
        if (!u.alive || u.militia || u.strength < 30.0f) continue;
        if (u.type != UnitType::TankPlt && u.type != UnitType::MechPlt && u.type != UnitType::RiflePlt &&
            u.type != UnitType::ReconSect) {
            continue;
        }
        // A team counts only in place of a carrier that has stopped counting.
        const Unit* c = find_unit(u.carrier);
        if (c != nullptr && c->alive && c->strength >= 30.0f) continue;
        ++count;
    }
    return count;
}

namespace {

// Everything of the previous game goes: tables, events, stores, score, switches, and both random
// states are seeded afresh.
void reset_game_state(World& w) {
    // Markings go too: a marking of an earlier, larger map would make every save of this game
    // unloadable.
    w.clear_game_tables();
    w.events.clear();

    // The company trains.
    w.stores = CompanyStores{};
    w.stores.diesel_l = 30000.0;
    w.stores.ammo_t = 60.0;
    w.stores.food_kg = 6000.0;
    w.stores.cash = 20000.0;
    w.diesel_issued = 0.0;
    w.ammo_issued = 0.0;

    // Score, clock and switches.
    w.outcome = Outcome::Ongoing;
    w.outcome_text.clear();
    w.default_standoff = 0;
    w.derived.trains_holder = -1;
    w.kills = 0;
    w.losses = 0;
    w.minute = 360;
    w.sandbox = false;
    w.hostile_ai = true;
    w.clock_started = false;
    w.next_civilian_id = 0;
    // Set again by build_main_forces; never left pointing at a town of an earlier map.
    w.home_settlement = -1;

    w.seed_random_states();
}

// Adds a force and its units, each placed at its offset from the town; answers the force's index.
int32_t build_force(World& w, const char* name, Side side, int32_t settlement, bool main, HexCoord town,
                    const UnitPlan* plan, size_t count) {
    Formation f;
    f.name = name;
    f.side = side;
    f.settlement = settlement;
    f.main = main;
    w.formations.push_back(std::move(f));
    const int32_t index = int32_t(w.formations.size() - 1);
    std::vector<int32_t> taken;
    for (size_t i = 0; i < count; ++i) {
        w.add_unit(index, side, plan[i].type, plan[i].name, plan[i].equipment,
                   HexCoord{town.col + plan[i].dcol, town.row + plan[i].drow}, taken);
    }
    return index;
}

// The rival's town: the town nearest the enemy town's place turned a sixth of a circle either way
// round the home town (the first of the two that is neither home nor the enemy's and lies in the
// home town's region); else the town nearest a fixed place west of home.
int32_t choose_rival_town(const World& w, HexCoord home_hex, int32_t enemy_town, HexCoord enemy_hex) {
    const int32_t cols = w.map.cols();
    const int32_t rows = w.map.rows();
    const Point2 h = hex_center(home_hex);
    const Point2 e = hex_center(enemy_hex);
    const double dx = e.x - h.x;
    const double dy = e.y - h.y;
    const double angles[2][2] = {{0.4999999999970535, 0.8660254037861398},
                                 {std::cos(-1.0471975512), std::sin(-1.0471975512)}};
    for (const auto& cs : angles) {
        const double px = h.x + dx * cs[0] - dy * cs[1];
        const double py = h.y + dx * cs[1] + dy * cs[0];
        const int32_t t = nearest_town(w.map, point_to_hex(px, py, cols, rows), 2000, 400000);
        if (t != w.home_settlement && t != enemy_town && w.same_region(w.map.settlements[size_t(t)].hex, home_hex)) {
            return t;
        }
    }
    const double dcols = double(cols);
    const double drows = double(rows);
    return nearest_town(w.map, HexCoord{trunc_to_int((0.38 - 120.0 / dcols) * dcols), trunc_to_int(drows * 0.54)},
                        2000, 400000);
}

// The company at its home town, the enemy remnant at its own town to the east, and in the three-way
// game the rival at a town a third of a turn from the enemy's, seen from home. Answers the rival's
// town, -1 without a rival.
int32_t build_main_forces(World& w, bool three_way) {
    const int32_t cols = w.map.cols();
    const int32_t rows = w.map.rows();
    const double dcols = double(cols);
    const double drows = double(rows);

    w.home_settlement =
        nearest_town(w.map, HexCoord{trunc_to_int(dcols * 0.38), trunc_to_int(drows * 0.52)}, 8000, 250000);
    const Settlement home = w.map.settlements[size_t(w.home_settlement)];

    build_force(w, "Company Quarn", Side::Company, w.home_settlement, false, home.hex, kCompany, std::size(kCompany));
    Unit& column = w.units.back();
    column.roe = Roe::ReturnFire;
    column.break_contact = BreakContact::LightLosses;

    // The enemy remnant moves on the home town from its own.
    const int32_t enemy_town = nearest_town(
        w.map, HexCoord{trunc_to_int((120.0 / dcols + 0.38) * dcols), trunc_to_int(drows * 0.5)}, 2000, 400000);
    const HexCoord enemy_hex = w.map.settlements[size_t(enemy_town)].hex;
    build_force(w, "7th Guards Remnant", Side::Hostile, w.home_settlement, true, enemy_hex, kRemnant,
                std::size(kRemnant));

    if (!three_way) return -1;
    const int32_t rival_town = choose_rival_town(w, home.hex, enemy_town, enemy_hex);
    build_force(w, "Torvesk's Free Corps", Side::Rival, rival_town, true, w.map.settlements[size_t(rival_town)].hex,
                kFreeCorps, std::size(kFreeCorps));
    return rival_town;
}

// Armed bands in random towns at least 60 hexes from home, each of 6 to 10 units of random types;
// in the three-way game they alternate between the enemy's side and the rival's.
void build_bands(World& w, int32_t hostile_groups, bool three_way) {
    const HexCoord home = w.map.settlements[size_t(w.home_settlement)].hex;
    const int32_t bands = std::clamp(hostile_groups, 0, kMaxBands);
    const uint64_t settlement_count = w.map.settlements.size();
    for (int32_t n = 0; n < bands; ++n) {
        int32_t town = -1;
        for (int attempt = 0; attempt < 50 && town < 0; ++attempt) {
            const int32_t i = int32_t(random_below(w.rng, settlement_count));
            if (hex_distance(w.map.settlements[size_t(i)].hex, home) >= 60) town = i;
        }
        if (town < 0) continue;  // the band is missing; its name is used up all the same
        std::string band_name = kBandNames[n % 12];
        if (n >= 12) band_name += format(" %d", n / 12 + 1);
        Formation f;
        f.name = band_name;
        f.side = three_way ? Side(1 + n % 2) : Side::Hostile;
        f.settlement = town;
        f.main = false;
        const Side side = f.side;
        w.formations.push_back(std::move(f));
        const int32_t index = int32_t(w.formations.size() - 1);
        const HexCoord town_hex = w.map.settlements[size_t(town)].hex;
        const int32_t count = 6 + int32_t(random_below(w.rng, 5));
        std::vector<int32_t> taken;
        for (int32_t k = 0; k < count; ++k) {
            const double u = random_unit(w.rng);  // drawn for the HQ too, which ignores it
            UnitType type = UnitType::HQ;
            const char* equipment = "trucks";
            if (k > 0) {
                if (u < 0.2) {
                    type = UnitType::TankPlt;
                    equipment = "T-55";
                } else if (u < 0.45) {
                    type = UnitType::MechPlt;
                    equipment = "BTR-70";
                } else if (u < 0.8) {
                    type = UnitType::RiflePlt;
                    equipment = "riflemen";
                } else if (u < 0.92) {
                    type = UnitType::ReconSect;
                    equipment = "technicals";
                } else {
                    type = UnitType::ArtyBty;
                    equipment = "D-30 howitzers";
                }
            }
            const int32_t dcol = int32_t(random_below(w.rng, 7)) - 3;
            const int32_t drow = int32_t(random_below(w.rng, 7)) - 3;
            w.add_unit(index, side, type, format("%.10s %d", band_name.c_str(), k + 1), equipment,
                       HexCoord{town_hex.col + dcol, town_hex.row + drow}, taken);
        }
    }
}

// Dismount teams for every mechanised platoon made so far, the company's personnel (teams are
// counted in their carriers' men) and every force's effective units at the start.
void finish_forces(World& w) {
    const size_t made = w.units.size();
    for (size_t id = 0; id < made; ++id) {
        if (w.units[id].type == UnitType::MechPlt) w.add_dismounts(int32_t(id));
    }
    for (const Unit& u : w.units) {
        if (u.side == Side::Company && u.carrier < 0) w.stores.personnel += u.info().men;
    }
    for (size_t i = 0; i < w.formations.size(); ++i) w.formations[i].start_effective = w.effective_count(int32_t(i));
}

// The opening message: where the company stands and who is coming.
void announce_scenario(World& w, int32_t rival_town) {
    const std::string& home = w.map.settlements[size_t(w.home_settlement)].name;
    if (rival_town >= 0) {
        w.post_event(EventKind::Info, -1, false,
                     format("Company Quarn is billeted at %s. The 7th Guards Remnant is coming from the east and "
                            "Torvesk's Free Corps from %s, and they are at war with each other as much as with you: "
                            "outlast them both.",
                            home.c_str(), w.map.settlements[size_t(rival_town)].name.c_str()));
    } else {
        w.post_event(EventKind::Info, -1, false,
                     format("Company Quarn is billeted at %s. The 7th Guards Remnant is moving on the town from the "
                            "east: break it before it breaks you.",
                            home.c_str()));
    }
}

}  // namespace

void World::setup_scenario(int32_t hostile_groups, int32_t kind) {
    reset_game_state(*this);
    scenario = kind == 1 ? ScenarioKind::ThreeWay : ScenarioKind::TwoSided;
    const bool three_way = scenario == ScenarioKind::ThreeWay;
    // Without towns there is nothing to build a game around.
    if (map.settlements.empty()) return;

    const int32_t rival_town = build_main_forces(*this, three_way);
    build_bands(*this, hostile_groups, three_way);
    finish_forces(*this);
    place_holdings();
    announce_scenario(*this, rival_town);
    // Proximity queries and contact zones are ready before the first tick.
    rebuild_buckets();
    update_zones();
}

}  // namespace quarn
