/*
 * Checks scenario set-up on a world whose map is generated once from a fixed seed and set up again
 * by each fixture test. Results are compared three ways: against the force tables, against a
 * step-by-step replay of the random draws, and against digests reckoned by a separate program. The
 * helpers here repeat the world's own rules for town choice, seeding of both random states, FNV-1a
 * digests and text listings, so they must change together with set-up. Set-up clears the previous
 * game and reseeds rng from the map seed. civ_rng, by contrast, is derived from whatever rng held
 * before, which is why several tests pin rng first. Smaller tests build bare worlds to check
 * effective counts, sandbox lookup, side nouns and dismount teams.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>

#include "map/random.h"
#include "world/world.h"

namespace quarn {
namespace {

// Map seed for the shared world. The pinned hexes, settlement 24 and the digests below hold only
// for this seed with 4 x 4 chunks, and seeded_rng(kSeed) must equal the state set-up reseeds to.
constexpr uint32_t kSeed = 1989;

// One generated 4 x 4-chunk map for the whole suite; every test sets up its own scenario on it.
class GeneratedScenario : public ::testing::Test {
protected:
    // Generates the map once for all tests of the fixture. Each test then calls setup_scenario,
    // which clears the previous game, but rng carries over from test to test and must be pinned
    // wherever a result depends on it.
    static void SetUpTestSuite() {
        world_ = std::make_unique<World>();
        world_->generate(kSeed, 4, 4);
    }
    static void TearDownTestSuite() { world_.reset(); }
    World& w() { return *world_; }
    // Shared by every test of the fixture and released in TearDownTestSuite.
    static std::unique_ptr<World> world_;
};
std::unique_ptr<World> GeneratedScenario::world_;

// One row of a force table: the unit set-up must create at that slot, and its offset from the
// anchor town's hex, which gives the unit's target cell.
struct Plan {
    const char* name;
    UnitType type;
    const char* equipment;
    // Added to the town's col and row. For example, a town at {84, 125} with offset (3, 2) gives
    // the target {87, 127}.
    int32_t dcol, drow;
};

// The company in slot order, checked member by member by expect_force. Its three MechPlt rows make
// three dismount teams. The Supply Column shares the 2nd Rifle's offset (-1, 1), so it can never
// take its target. Its tank, mech, rifle and recon rows give the effective count 2 + 3 + 2 + 2 =
// 9.
const Plan kCompany[] = {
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

// The remnant, placed around the enemy town. Its two MechPlt rows add two teams, and its 2 + 2 + 1
// + 1 fighting rows give start_effective 6.
const Plan kRemnant[] = {
    {"7G HQ", UnitType::HQ, "BTR-60PU", 0, 0},          {"7G 1st Tank", UnitType::TankPlt, "3x T-72M", -2, 0},
    {"7G 2nd Tank", UnitType::TankPlt, "3x T-72M", -2, 2}, {"7G 1st Mech", UnitType::MechPlt, "3x BMP-2", -1, -2},
    {"7G 2nd Mech", UnitType::MechPlt, "3x BMP-2", -3, 1}, {"7G Rifles", UnitType::RiflePlt, "30 men", 0, 1},
    {"7G Recon", UnitType::ReconSect, "BRDM-2", -4, 0},   {"7G Battery", UnitType::ArtyBty, "3x 2S1", 2, 0},
};

// The Free Corps of the three-way scenario, placed around the rival town. It also has 6 fighting
// rows and two MechPlt rows.
const Plan kFreeCorps[] = {
    {"FT HQ", UnitType::HQ, "BTR-60PU", 0, 0},             {"FT 1st Tank", UnitType::TankPlt, "3x T-72M", 2, 0},
    {"FT 2nd Tank", UnitType::TankPlt, "3x T-55A", 2, -2},  {"FT 1st Mech", UnitType::MechPlt, "3x BMP-1", 1, 2},
    {"FT 2nd Mech", UnitType::MechPlt, "3x BTR-70", 3, -1}, {"FT Rifles", UnitType::RiflePlt, "30 men, RPG-7", 0, -1},
    {"FT Recon", UnitType::ReconSect, "2x BRDM-2", 4, 0},   {"FT Battery", UnitType::ArtyBty, "3x D-30 howitzers", -2, 0},
};

// Band n takes name n % 12, and from n = 12 on the number n / 12 + 1 is appended. In the three-way
// scenario the same index also picks the band's side.
const char* const kBandNames[12] = {
    "Black Eagle Militia", "Free Corps Velmond", "Wolny Legion", "Red Banner Remnant", "River Wolves",
    "Zadrik's Raiders",    "Grey Coats",         "Iron Road Band", "Northern Levy",    "Lake Rangers",
    "3rd Rifle Remnant",   "Ostmark Guard",
};

// Repeats how set-up reseeds rng from the map seed: seed * 31 + 7, then two xorshift steps. For
// seed 1989 the value before the steps is 61666.
uint64_t seeded_rng(uint32_t seed) { return xorshift_step(xorshift_step(uint64_t(seed) * 31 + 7)); }

// Derives civ_rng from the rng held before set-up: two xorshift steps of rng xor the mask. The one
// input whose xor with the mask is zero gets a fixed value instead.
uint64_t civ_from(uint64_t rng) { return rng == 0x5EEDC1 ? 0x5830920757D41153ULL : xorshift_step(xorshift_step(rng ^ 0x5EEDC1)); }

// Nearest settlement of min..max inhabitants, first on ties, 0 if none.
int32_t nearest_town(const Map& map, HexCoord at, int32_t lo, int32_t hi) {
    // best stays -1 until a town of the right size is seen. The strict < in the update keeps the
    // earlier index when distances are equal.
    int32_t best = -1, best_d = 0;
    for (size_t i = 0; i < map.settlements.size(); ++i) {
        const Settlement& s = map.settlements[i];
        if (s.population < lo || s.population > hi) continue;
        const int32_t d = hex_distance(at, s.hex);
        if (best < 0 || d < best_d) best = int32_t(i), best_d = d;
    }
    // The fallback to 0 means a map with no town in the range still anchors on settlement 0, as in
    // OneTown.
    return best < 0 ? 0 : best;
}

// A digest of everything a set-up decides, to compare two set-ups.
uint64_t digest(const World& w) {
    // Uses the same FNV-1a offset and prime as fnv1a below, but mixes raw bytes instead of text.
    uint64_t h = 1469598103934665603ULL;
    const auto mix = [&h](const void* p, size_t n) {
        for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<const uint8_t*>(p)[i]) * 1099511628211ULL;
    };
    for (const Unit& u : w.units) {
        mix(u.name.data(), u.name.size());
        mix(u.equipment.data(), u.equipment.size());
        mix(&u.type, 1);
        mix(&u.side, 1);
        mix(&u.hex, sizeof u.hex);
        mix(&u.ai_next, sizeof u.ai_next);
        mix(&u.formation, sizeof u.formation);
    }
    for (const Formation& f : w.formations) {
        mix(f.name.data(), f.name.size());
        mix(&f.settlement, sizeof f.settlement);
        // Member ids are hashed as raw int32_t values, so the order of members matters, not only
        // which members there are.
        mix(f.members.data(), f.members.size() * sizeof(int32_t));
    }
    for (const Holding& hd : w.holdings) mix(&hd.settlement, sizeof hd.settlement);
    // Both random states go in, so two set-ups match only if they drew the same numbers and
    // derived the same civilian state.
    mix(&w.rng, sizeof w.rng);
    mix(&w.civ_rng, sizeof w.civ_rng);
    return h;
}

// Checks the first count members of a formation against a plan, in order; later members such as
// dismount teams are ignored. Each unit must carry its plan row's name, type and equipment, the
// formation's side and slot i. It must also stand on land within 11 hexes of its target, in a cell
// no earlier member holds.
void expect_force(const World& w, int32_t formation, const Plan* plan, size_t count, HexCoord town) {
    const Formation& f = w.formations[size_t(formation)];
    ASSERT_GE(f.members.size(), count);
    std::set<int32_t> cells;
    for (size_t i = 0; i < count; ++i) {
        const Unit& u = w.units[size_t(f.members[i])];
        EXPECT_EQ(u.name, plan[i].name);
        EXPECT_EQ(u.type, plan[i].type) << u.name;
        EXPECT_EQ(u.equipment, plan[i].equipment) << u.name;
        EXPECT_EQ(u.side, f.side) << u.name;
        EXPECT_EQ(u.slot, int32_t(i));
        const HexCoord target{town.col + plan[i].dcol, town.row + plan[i].drow};
        // Within the placement rings, on land, one unit a cell.
        EXPECT_LE(hex_distance(u.hex, target), 11) << u.name;
        EXPECT_TRUE(w.map.in_bounds(u.hex));
        EXPECT_TRUE(w.map.cell(u.hex).is_land()) << u.name;
        // cells grows as units are checked, so it holds this unit and the ones before it. A failed
        // insert means two units share a cell.
        EXPECT_TRUE(cells.insert(w.map.cell_index(u.hex)).second) << u.name;
        // A free land target is taken as it is.
        if (w.map.in_bounds(target) && w.map.cell(target).is_land() && !cells.count(w.map.cell_index(target))) {
            ADD_FAILURE() << u.name << " left its free target";
        }
    }
}

TEST_F(GeneratedScenario, the_two_sided_scenario_builds_the_company_and_the_remnant) {
    // Zero bands with kind 0 gives only the company and the remnant, so the counts below are
    // exact.
    w().setup_scenario(0, 0);
    const Map& map = w().map;
    ASSERT_FALSE(map.settlements.empty());
    // The home anchor sits at 38 % of the columns and 52 % of the rows, for towns of 8000 to
    // 250000 people; the world's own choice must agree.
    const int32_t home = nearest_town(map, {int32_t(map.cols() * 0.38), int32_t(map.rows() * 0.52)}, 8000, 250000);
    EXPECT_EQ(w().home_settlement, home);
    // (120 / cols + 0.38) * cols equals 0.38 * cols + 120 up to floating rounding, so the enemy
    // anchor is 120 columns east of the home anchor, at mid-height. It takes towns of 2000 to
    // 400000 people.
    const int32_t enemy =
        nearest_town(map, {int32_t((120.0 / map.cols() + 0.38) * map.cols()), int32_t(map.rows() * 0.5)}, 2000, 400000);

    ASSERT_EQ(w().formations.size(), 2u);
    const Formation& company = w().formations[0];
    EXPECT_EQ(company.name, "Company Quarn");
    EXPECT_EQ(company.side, Side::Company);
    EXPECT_EQ(company.settlement, home);
    EXPECT_FALSE(company.main);
    const Formation& remnant = w().formations[1];
    EXPECT_EQ(remnant.name, "7th Guards Remnant");
    EXPECT_EQ(remnant.side, Side::Hostile);
    EXPECT_EQ(remnant.settlement, home);  // the town it moves on
    EXPECT_TRUE(remnant.main);
    // The company stands around its home town and the remnant around the enemy town it sets out
    // from.
    expect_force(w(), 0, kCompany, 12, map.settlements[size_t(home)].hex);
    expect_force(w(), 1, kRemnant, 8, map.settlements[size_t(enemy)].hex);

    // 20 units, then one team for each of the five mechanised platoons.
    ASSERT_EQ(w().units.size(), 25u);
    // The company has 12 planned units plus the teams of its three mechanised platoons; the
    // remnant has 8 plus 2.
    EXPECT_EQ(company.members.size(), 15u);
    EXPECT_EQ(remnant.members.size(), 10u);
    // By their places in kCompany, unit 11 is the Supply Column and unit 10 is the Battery.
    const Unit& column = w().units[11];
    EXPECT_EQ(column.roe, Roe::ReturnFire);
    EXPECT_EQ(column.break_contact, BreakContact::LightLosses);
    EXPECT_EQ(w().units[10].roe, Roe::FireAtWill);
    EXPECT_EQ(w().units[10].elements_max, 4);

    EXPECT_EQ(w().stores.personnel, 289);
    // Only alive, non-militia tank, mech, rifle and recon units of at least 30 strength count, and
    // teams aboard do not. That gives 2 + 3 + 2 + 2 = 9 and 2 + 2 + 1 + 1 = 6.
    EXPECT_EQ(company.start_effective, 9);
    EXPECT_EQ(remnant.start_effective, 6);
    EXPECT_EQ(w().minute, 360);
    EXPECT_FALSE(w().clock_started);
    EXPECT_FALSE(w().sandbox);
    EXPECT_TRUE(w().hostile_ai);
    EXPECT_EQ(w().scenario, ScenarioKind::TwoSided);
    // Only the remnant is flagged main in this scenario.
    EXPECT_EQ(w().first_main_formation(), 1);
    EXPECT_EQ(w().main_formations(), (std::vector<int32_t>{1}));

    ASSERT_EQ(w().events.size(), 1u);
    EXPECT_EQ(w().events[0].kind, EventKind::Info);
    // The briefing is tied to no unit, hence -1.
    EXPECT_EQ(w().events[0].unit, -1);
    EXPECT_FALSE(w().events[0].pause);
    EXPECT_EQ(w().events[0].text, "Company Quarn is billeted at " + map.settlements[size_t(home)].name +
                                      ". The 7th Guards Remnant is moving on the town from the east: break it "
                                      "before it breaks you.");
    // Holdings start with the company's home town; zones and buckets are in place.
    ASSERT_FALSE(w().holdings.empty());
    EXPECT_EQ(w().holdings[0].settlement, home);
    EXPECT_EQ(w().holdings[0].owner, 0);
    // The five teams start aboard and not alive, so 20 of the 25 units are alive and listed in the
    // buckets.
    EXPECT_EQ(w().stats.alive, 20);
    size_t listed = 0;
    for (const auto& b : w().derived.buckets) listed += b.size();
    EXPECT_EQ(listed, 20u);
}

TEST_F(GeneratedScenario, every_mechanised_platoon_gets_a_team_aboard) {
    // Six bands in the three-way scenario, so the band platoons and the Free Corps carriers are
    // covered too.
    w().setup_scenario(6, 1);
    size_t carriers = 0;
    size_t teams = 0;
    // Starts past the last id, so that with no team at all the later range check is empty.
    size_t first_team = w().units.size();
    for (const Unit& u : w().units) {
        // A team is any unit with a carrier. The carrier must point back at it, and the two must
        // share formation, slot, side, cell, size and AI timer, while the team waits aboard and
        // not alive.
        if (u.carrier >= 0) {
            ++teams;
            first_team = std::min(first_team, size_t(u.id));
            const Unit& c = w().units[size_t(u.carrier)];
            EXPECT_EQ(c.team, u.id);
            EXPECT_EQ(c.type, UnitType::MechPlt);
            EXPECT_EQ(u.name, c.name + " Dismounts");
            EXPECT_EQ(u.type, UnitType::RiflePlt);
            EXPECT_EQ(u.formation, c.formation);
            EXPECT_EQ(u.slot, c.slot);
            EXPECT_EQ(u.side, c.side);
            EXPECT_EQ(u.hex, c.hex);
            EXPECT_EQ(u.elements_max, c.elements_max);
            EXPECT_FALSE(u.alive);
            EXPECT_TRUE(u.aboard);
            EXPECT_EQ(u.ai_next, c.ai_next);
        }
        if (u.type == UnitType::MechPlt) {
            ++carriers;
            EXPECT_GE(u.team, 0) << u.name;
        }
    }
    // Exactly one team per mechanised platoon: every MechPlt has a team, and each team has one
    // carrier.
    EXPECT_EQ(carriers, teams);
    // The teams come after every unit of set-up and are not visited themselves.
    for (size_t id = first_team; id < w().units.size(); ++id) EXPECT_GE(w().units[id].carrier, 0);
    // The BMP-1 carriers of the company carry 8 men a squad, the BTR-60PB too.
    EXPECT_EQ(w().units[size_t(w().units[3].team)].equipment, "3 squads of 8 men (BMP-1)");
    // Unit 5 is the 3rd Mech by kCompany order.
    EXPECT_EQ(w().units[size_t(w().units[5].team)].equipment, "3 squads of 8 men (BTR-60PB)");
    // The figure is the same as with no bands in the two-sided scenario, so neither the bands nor
    // the Free Corps change it.
    EXPECT_EQ(w().stores.personnel, 289);
}

TEST_F(GeneratedScenario, the_random_states_follow_the_draw_order) {
    w().rng = 0xABCDEF;  // whatever the previous game left
    // civ_rng is derived from this value before set-up, while rng itself is reseeded from the map
    // seed.
    const uint64_t before = w().rng;
    // Fourteen bands run past the 12 names, so bands 12 and 13 get numbered names.
    const int32_t bands = 14;
    w().setup_scenario(bands, 0);
    EXPECT_EQ(w().civ_rng, civ_from(before));

    // Replay every draw of the set-up from the seeded state.
    uint64_t r = seeded_rng(kSeed);
    // The first draws give one AI timer of 0 to 30 to each planned unit, in slot order, company
    // first and then the remnant.
    for (size_t id = 0; id < 20; ++id) {
        EXPECT_EQ(w().units[id].ai_next, int64_t(next_random(r) % 31)) << id;
    }
    const Map& map = w().map;
    const HexCoord home = map.settlements[size_t(w().home_settlement)].hex;
    // Band formations follow the company (0) and the remnant (1).
    size_t formation = 2;
    size_t next_unit = 20;
    for (int32_t n = 0; n < bands; ++n) {
        int32_t town = -1;
        // Each band draws up to 50 random settlements and takes the first one at least 60 hexes
        // from home. A band that finds none uses all 50 draws and gets no formation.
        for (int attempt = 0; attempt < 50 && town < 0; ++attempt) {
            const int32_t i = int32_t(next_random(r) % map.settlements.size());
            if (hex_distance(map.settlements[size_t(i)].hex, home) >= 60) town = i;
        }
        if (town < 0) continue;
        ASSERT_LT(formation, w().formations.size());
        const Formation& f = w().formations[formation++];
        // For example, n = 13 gives "Free Corps Velmond 2".
        std::string name = kBandNames[n % 12];
        if (n >= 12) name += " " + std::to_string(n / 12 + 1);
        EXPECT_EQ(f.name, name);
        EXPECT_EQ(f.settlement, town);
        EXPECT_EQ(f.side, Side::Hostile);
        EXPECT_FALSE(f.main);
        // A band has 6 to 10 units, drawn before any of its units.
        const int32_t count = 6 + int32_t(next_random(r) % 5);
        for (int32_t k = 0; k < count; ++k) {
            // The top 53 bits of a draw are scaled into [0, 1). For example, 0.5 falls in
            // 0.45..0.8 and makes a RiflePlt.
            const double u = double(next_random(r) >> 11) * 0x1.0p-53;
            UnitType type = UnitType::HQ;
            const char* equipment = "trucks";
            // Unit 0 is always the HQ on trucks, but its type draw is still made, so the draw
            // order stays the same.
            if (k > 0) {
                if (u < 0.2) type = UnitType::TankPlt, equipment = "T-55";
                else if (u < 0.45) type = UnitType::MechPlt, equipment = "BTR-70";
                else if (u < 0.8) type = UnitType::RiflePlt, equipment = "riflemen";
                else if (u < 0.92) type = UnitType::ReconSect, equipment = "technicals";
                else type = UnitType::ArtyBty, equipment = "D-30 howitzers";
            }
            // Offsets from the band's town in -3..3, then the AI timer: four draws per unit in
            // all.
            const int32_t dcol = int32_t(next_random(r) % 7) - 3;
            const int32_t drow = int32_t(next_random(r) % 7) - 3;
            const int64_t ai = int64_t(next_random(r) % 31);
            ASSERT_LT(next_unit, w().units.size());
            const Unit& unit = w().units[next_unit++];
            EXPECT_EQ(unit.type, type);
            EXPECT_EQ(unit.equipment, equipment);
            // Names take at most the first ten characters of the band name, as in "Black Eagl 1".
            EXPECT_EQ(unit.name, std::string(name, 0, 10) + " " + std::to_string(k + 1));
            EXPECT_EQ(unit.ai_next, ai);
            EXPECT_LE(hex_distance(unit.hex, {map.settlements[size_t(town)].hex.col + dcol,
                                              map.settlements[size_t(town)].hex.row + drow}),
                      11);
        }
    }
    // No extra formation exists beyond the bands replayed, so dropped bands left none behind.
    EXPECT_EQ(formation, w().formations.size());
    EXPECT_EQ(w().rng, r);  // dismount teams and holdings draw nothing
}

// FNV-1a of a text, to pin long listings against values reckoned apart from this code.
uint64_t fnv1a(const std::string& text) {
    uint64_t h = 1469598103934665603ULL;
    for (unsigned char c : text) h = (h ^ c) * 1099511628211ULL;
    return h;
}

// Writes one line per unit, fields joined by '|' and the hex as "col,row". The pinned digests were
// reckoned on exactly this text, so any change to the fields, their order or their format changes
// every unit digest.
std::string unit_listing(const World& w) {
    std::string out;
    for (const Unit& u : w.units) {
        out += std::to_string(u.id) + "|" + u.name + "|" + std::to_string(int(u.type)) + "|" +
               std::to_string(int(u.side)) + "|" + std::to_string(u.formation) + "|" + std::to_string(u.slot) + "|" +
               std::to_string(u.hex.col) + "," + std::to_string(u.hex.row) + "|" + u.equipment + "|" +
               std::to_string(u.elements_max) + "|" + std::to_string(u.ai_next) + "|" + std::to_string(int(u.alive)) +
               "|" + std::to_string(u.carrier) + "\n";
    }
    return out;
}

// Only the member count goes in, not the member ids, so the formation digest checks sizes only.
std::string formation_listing(const World& w) {
    std::string out;
    for (const Formation& f : w.formations) {
        out += f.name + "|" + std::to_string(int(f.side)) + "|" + std::to_string(f.settlement) + "|" +
               std::to_string(int(f.main)) + "|" + std::to_string(f.members.size()) + "|" +
               std::to_string(f.start_effective) + "\n";
    }
    return out;
}

std::string holding_listing(const World& w) {
    std::string out;
    for (const Holding& h : w.holdings) {
        out += std::to_string(h.settlement) + "|" + std::to_string(int(h.kind)) + "|" + std::to_string(int(h.owner)) +
               "|" + std::to_string(h.manpower) + "|" + std::to_string(int64_t(h.diesel_l)) + "\n";
    }
    return out;
}

std::string zone_listing(const World& w) {
    std::string out;
    // One digit per unit, '0' plus the zone value, in unit order.
    for (const Unit& u : w.units) out += char('0' + int(u.zone));
    return out;
}

// Expected values reckoned by a separate program written from the rules of set-up alone (town
// choice, rings, bands, teams, holdings, zones), on the map of seed 1989 with 4 x 4 chunks.
TEST_F(GeneratedScenario, set_up_on_the_generated_map_matches_a_separate_reckoning) {
    // Expected rng and civ_rng after set-up, the list sizes, the three listing digests and the
    // zone string.
    struct Case {
        int32_t kind;
        int32_t bands;
        uint64_t rng, civ_rng;
        size_t units, formations, holdings;
        uint64_t unit_digest, formation_digest, holding_digest;
        const char* zones;
    } cases[] = {
        {0, 8, 0x0E14DE55833C741DULL, 0x80BBA58000535A27ULL, 108, 10, 14, 0xAF2515D321C789A1ULL,
         0x192C62A0A1D2607AULL, 0x0B9613C2D48405C8ULL,
         "00100100010000000000000000000010111000000000000000000000000000000000000000000000000000000000000000000000"
         "0000"},
        {1, 13, 0x16E966EB1080288BULL, 0x80BBA58000535A27ULL, 154, 16, 14, 0x774C8D8A0C3954EEULL,
         0x7B3908101DFDBFE8ULL, 0x0B9613C2D48405C8ULL,
         "11111111111111111111111111112222222211111100000000001111110000000022222222111111111212222222222211111112"
         "22222222222222222222222220000000000000000000000000"},
    };
    // Both cases start from the same rng, so civ_rng agrees between them even though rng after
    // set-up differs.
    for (const Case& c : cases) {
        w().rng = 0xABCDEF;
        w().setup_scenario(c.bands, c.kind);
        // Failure messages print the whole listing, so a mismatch shows the text to compare with
        // the separate reckoning.
        EXPECT_EQ(w().rng, c.rng) << c.kind;
        EXPECT_EQ(w().civ_rng, c.civ_rng) << c.kind;
        EXPECT_EQ(w().units.size(), c.units) << c.kind;
        EXPECT_EQ(w().formations.size(), c.formations) << c.kind;
        EXPECT_EQ(w().holdings.size(), c.holdings) << c.kind;
        EXPECT_EQ(fnv1a(unit_listing(w())), c.unit_digest) << unit_listing(w());
        EXPECT_EQ(fnv1a(formation_listing(w())), c.formation_digest) << formation_listing(w());
        EXPECT_EQ(fnv1a(holding_listing(w())), c.holding_digest) << holding_listing(w());
        EXPECT_EQ(zone_listing(w()), c.zones) << c.kind;
        // The company on its targets, the supply column beside the second rifle platoon.
        const HexCoord company[12] = {{84, 125}, {87, 125}, {87, 127}, {86, 123}, {88, 126}, {85, 128},
                                      {84, 124}, {83, 126}, {90, 124}, {90, 128}, {81, 125}, {82, 125}};
        // The hexes are the same in both kinds, so company placement depends on neither the kind
        // nor the bands. The HQ stands on home at {84, 125} and the 1st Tank at +3,0, {87, 125}.
        // The Supply Column's target {83, 126} is the 2nd Rifle's cell, so it goes to {82, 125}.
        for (int i = 0; i < 12; ++i) EXPECT_EQ(w().units[size_t(i)].hex, company[i]) << w().units[size_t(i)].name;
    }
    // The Free Corps around the rival town, settlement 24.
    ASSERT_EQ(w().formations[2].settlement, 24);
    // Each unit stands on its target: the HQ at the town's {124, 214} and, for example, the 1st
    // Mech at +1,+2, {125, 216}.
    const HexCoord free_corps[8] = {{124, 214}, {126, 214}, {126, 212}, {125, 216},
                                    {127, 213}, {124, 213}, {128, 214}, {122, 214}};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(w().units[size_t(20 + i)].hex, free_corps[i]) << w().units[size_t(20 + i)].name;
}

TEST_F(GeneratedScenario, the_thirteenth_band_is_named_after_the_first_with_a_number) {
    // 13 bands in the two-sided scenario, so band 12 reuses name 0 with the suffix 2.
    w().setup_scenario(13, 0);
    bool found = false;
    for (const Formation& f : w().formations) {
        if (f.name != "Black Eagle Militia 2") continue;
        // The checks run only if that band found a distant town; found catches the case where it
        // did not.
        found = true;
        EXPECT_EQ(w().units[size_t(f.members[0])].name, "Black Eagl 1");
        EXPECT_EQ(w().units[size_t(f.members[1])].name, "Black Eagl 2");
        EXPECT_EQ(w().units[size_t(f.members[0])].type, UnitType::HQ);
        EXPECT_EQ(w().units[size_t(f.members[0])].equipment, "trucks");
    }
    EXPECT_TRUE(found);
}

TEST_F(GeneratedScenario, the_three_way_scenario_adds_the_free_corps_and_alternates_the_bands) {
    // With 8 bands none goes past the 12 names, so each band name matches one entry of kBandNames
    // exactly.
    w().setup_scenario(8, 1);
    EXPECT_EQ(w().scenario, ScenarioKind::ThreeWay);
    ASSERT_GE(w().formations.size(), 3u);
    const Formation& rival = w().formations[2];
    EXPECT_EQ(rival.name, "Torvesk's Free Corps");
    EXPECT_EQ(rival.side, Side::Rival);
    EXPECT_TRUE(rival.main);
    // The Free Corps counts 2 tank + 2 mech + 1 rifle + 1 recon = 6.
    EXPECT_EQ(rival.start_effective, 6);
    EXPECT_EQ(w().formations[0].start_effective, 9);
    EXPECT_EQ(w().formations[1].start_effective, 6);
    expect_force(w(), 2, kFreeCorps, 8, w().map.settlements[size_t(rival.settlement)].hex);
    // In the three-way scenario both enemies are main, listed in formation order.
    EXPECT_EQ(w().main_formations(), (std::vector<int32_t>{1, 2}));
    const std::string& text = w().events.at(0).text;
    EXPECT_EQ(text, "Company Quarn is billeted at " + w().map.settlements[size_t(w().home_settlement)].name +
                        ". The 7th Guards Remnant is coming from the east and Torvesk's Free Corps from " +
                        w().map.settlements[size_t(rival.settlement)].name +
                        ", and they are at war with each other as much as with you: outlast them both.");
    // Bands start at formation 3, after the Free Corps.
    for (size_t i = 3; i < w().formations.size(); ++i) {
        const Formation& f = w().formations[i];
        int n = -1;
        for (int k = 0; k < 12; ++k) {
            if (f.name == kBandNames[k]) n = k;
        }
        ASSERT_GE(n, 0) << f.name;
        // Side follows the index of the name: even indices get side 1 and odd ones side 2, so
        // "Free Corps Velmond", at index 1, gets side 2.
        EXPECT_EQ(f.side, Side(1 + n % 2)) << f.name;
        for (int32_t id : f.members) EXPECT_EQ(w().units[size_t(id)].side, f.side);
    }
}

TEST_F(GeneratedScenario, the_same_seed_gives_the_same_scenario_and_new_civilian_traffic) {
    w().setup_scenario(10, 1);
    const uint64_t rng = w().rng;
    const uint64_t civ = w().civ_rng;
    // A second set-up reseeds rng to the same value. civ_rng, however, comes from the rng left by
    // the first set-up, so civilian traffic changes.
    w().setup_scenario(10, 1);
    EXPECT_EQ(w().rng, rng);
    EXPECT_NE(w().civ_rng, civ);
    EXPECT_EQ(w().civ_rng, civ_from(rng));
    // A world of its own with the same map seed builds the very same game.
    World other;
    other.generate(kSeed, 4, 4);
    other.rng = rng;  // so that civ_rng matches too
    other.setup_scenario(10, 1);
    // w is given the same rng, so both worlds derive civ_rng from one value before their digests
    // are compared.
    w().rng = rng;
    w().setup_scenario(10, 1);
    EXPECT_EQ(digest(other), digest(w()));
    // Another map seed gives another game.
    World third;
    // The next seed gives another map, and with it other towns, placement and draws.
    third.generate(kSeed + 1, 4, 4);
    third.rng = rng;
    third.setup_scenario(10, 1);
    EXPECT_NE(digest(third), digest(w()));
}

TEST_F(GeneratedScenario, set_up_empties_the_previous_game) {
    // A first set-up, then state in every area that the next set-up must clear or restore.
    w().setup_scenario(3, 0);
    w().groups.push_back(Group{});
    w().markings.push_back(Marking{});
    w().supply_routes.push_back(SupplyRoute{});
    // Adds a second event; after set-up only the briefing remains.
    w().post_event(EventKind::Order, 2, true, "old");
    w().minute = 5000;
    w().kills = 4;
    w().losses = 2;
    w().outcome = Outcome::Defeat;
    w().outcome_text = "lost";
    w().sandbox = true;
    w().hostile_ai = false;
    w().default_standoff = 7;
    w().derived.trains_holder = 3;
    w().stores.diesel_l = 1.0;
    w().stores.replacements = 12;
    w().diesel_issued = 40.0;
    w().clock_started = true;
    w().setup_scenario(3, 0);
    EXPECT_TRUE(w().groups.empty());
    EXPECT_TRUE(w().markings.empty());
    EXPECT_TRUE(w().supply_routes.empty());
    ASSERT_EQ(w().events.size(), 1u);
    EXPECT_EQ(w().minute, 360);
    EXPECT_EQ(w().kills, 0);
    EXPECT_EQ(w().losses, 0);
    EXPECT_EQ(w().outcome, Outcome::Ongoing);
    EXPECT_TRUE(w().outcome_text.empty());
    EXPECT_FALSE(w().sandbox);
    EXPECT_TRUE(w().hostile_ai);
    EXPECT_EQ(w().default_standoff, 0);
    EXPECT_EQ(w().derived.trains_holder, -1);
    // Stores are refilled to fixed starting amounts, whatever was left in them.
    EXPECT_EQ(w().stores.diesel_l, 30000.0);
    EXPECT_EQ(w().stores.ammo_t, 60.0);
    EXPECT_EQ(w().stores.food_kg, 6000.0);
    EXPECT_EQ(w().stores.cash, 20000.0);
    EXPECT_EQ(w().stores.replacements, 0);
    // Personnel is set anew from the new company, not carried over.
    EXPECT_EQ(w().stores.personnel, 289);
    EXPECT_EQ(w().diesel_issued, 0.0);
    EXPECT_FALSE(w().clock_started);
}

TEST(ScenarioWithoutSettlements, the_world_is_stocked_seeded_and_empty) {
    World w;
    // A 1 x 1-chunk map with no settlements. Set-up places no force and posts no briefing, but it
    // still resets the clock, kind and stores and reseeds rng.
    w.map.reset(1, 1);
    w.on_map_changed();
    w.seed = 77;
    // A stale home town index, to show that set-up clears it.
    w.home_settlement = 5;
    const uint64_t before = w.rng;
    w.setup_scenario(12, 1);
    EXPECT_TRUE(w.formations.empty());
    EXPECT_TRUE(w.units.empty());
    EXPECT_TRUE(w.holdings.empty());
    EXPECT_TRUE(w.events.empty());
    EXPECT_EQ(w.minute, 360);
    EXPECT_EQ(w.scenario, ScenarioKind::ThreeWay);
    EXPECT_EQ(w.stores.diesel_l, 30000.0);
    // With no company there is no personnel, yet diesel is still stocked.
    EXPECT_EQ(w.stores.personnel, 0);
    // rng follows w.seed even when the seed was set by hand.
    EXPECT_EQ(w.rng, seeded_rng(77));
    EXPECT_EQ(w.civ_rng, civ_from(before));
    EXPECT_EQ(w.home_settlement, -1);  // no town of this map
}

// One town on a small island: every band's fifty draws land on it, 0 hexes from home.
struct OneTown : ::testing::Test {
    World w;
    void SetUp() override {
        w.map.reset(1, 1);
        Settlement s;
        s.name = "Lonely";
        s.hex = {30, 30};
        s.population = 500;  // too small to be picked by size: settlement 0 all the same
        w.map.settlements.push_back(s);
        w.on_map_changed();
    }
};

TEST_F(OneTown, bands_that_find_no_distant_town_are_missing_and_the_count_is_capped) {
    // Two billion bands: each band finds no town 60 hexes away, uses its 50 draws and is dropped.
    w.setup_scenario(2'000'000'000, 0);
    EXPECT_EQ(w.home_settlement, 0);
    EXPECT_EQ(w.formations.size(), 2u);  // the enemy town is settlement 0 as well
    uint64_t r = seeded_rng(w.seed);
    // 20 AI draws for the planned units, then 50 failed town draws for each of 4093 bands, so
    // set-up caps the band count at 4093.
    for (int i = 0; i < 20 + 4093 * 50; ++i) next_random(r);
    EXPECT_EQ(w.rng, r);

    // A negative count acts as zero, leaving only the 20 AI draws.
    w.setup_scenario(-4, 0);
    r = seeded_rng(w.seed);
    for (int i = 0; i < 20; ++i) next_random(r);
    EXPECT_EQ(w.rng, r);
}

TEST_F(OneTown, the_enemy_may_stand_in_the_home_town) {
    w.setup_scenario(0, 1);
    ASSERT_EQ(w.formations.size(), 3u);
    EXPECT_EQ(w.formations[2].settlement, 0);  // no other town for the rival either
    // 12 + 8 + 8 planned units, plus teams for the 3 + 2 + 2 mechanised platoons.
    EXPECT_EQ(w.units.size(), 28u + 7u);  // seven mechanised platoons
    EXPECT_EQ(w.holdings.size(), 1u);
}

TEST(EffectiveCount, a_member_counts_when_it_can_fight) {
    World w;
    w.formations.push_back(Formation{});
    // Adds a unit to formation 0 and returns its id, which is its index in units.
    const auto add = [&](UnitType type) {
        const int32_t id = int32_t(w.units.size());
        w.units.push_back(new_unit(id, 0, 0, Side::Company, type, "u", "", {0, 0}));
        w.formations[0].members.push_back(id);
        return id;
    };
    struct Case {
        const char* what;
        UnitType type;
        bool alive;
        bool militia;
        float strength;
        int counts;
    } cases[] = {
        {"tank", UnitType::TankPlt, true, false, 100.0f, 1},
        {"mech", UnitType::MechPlt, true, false, 100.0f, 1},
        {"rifle", UnitType::RiflePlt, true, false, 100.0f, 1},
        {"recon", UnitType::ReconSect, true, false, 100.0f, 1},
        {"hq", UnitType::HQ, true, false, 100.0f, 0},
        {"battery", UnitType::ArtyBty, true, false, 100.0f, 0},
        {"column", UnitType::SupplyCol, true, false, 100.0f, 0},
        {"dead", UnitType::TankPlt, false, false, 100.0f, 0},
        {"militia", UnitType::RiflePlt, true, true, 100.0f, 0},
        {"at 30", UnitType::TankPlt, true, false, 30.0f, 1},
        {"below 30", UnitType::TankPlt, true, false, 29.9f, 0},
        {"type 9", UnitType(9), true, false, 100.0f, 0},
    };
    // The table gives the rule: alive, not militia, strength at least 30 and one of the four
    // fighting types. 29.9 fails and 30.0 passes, and an unknown type value counts as nothing.
    for (const Case& c : cases) {
        // Clearing both lists leaves one unit at id 0 in each case.
        w.units.clear();
        w.formations[0].members.clear();
        Unit& u = w.units[size_t(add(c.type))];
        u.alive = c.alive;
        u.militia = c.militia;
        u.strength = c.strength;
        EXPECT_EQ(w.effective_count(0), c.counts) << c.what;
    }
    // A team counts only in place of a carrier that has stopped counting.
    w.units.clear();
    w.formations[0].members.clear();
    const int32_t carrier = add(UnitType::MechPlt);
    const int32_t team = add(UnitType::RiflePlt);
    w.units[size_t(team)].carrier = carrier;
    w.units[size_t(carrier)].team = team;
    EXPECT_EQ(w.effective_count(0), 1);  // both alive: the carrier counts, the team does not
    w.units[size_t(carrier)].strength = 30.0f;
    EXPECT_EQ(w.effective_count(0), 1);
    // At 29 strength the carrier stops counting and the team takes its place, so the count stays
    // 1.
    w.units[size_t(carrier)].strength = 29.0f;
    EXPECT_EQ(w.effective_count(0), 1);  // the team stands in for the carrier
    w.units[size_t(carrier)].strength = 100.0f;
    w.units[size_t(carrier)].alive = false;
    EXPECT_EQ(w.effective_count(0), 1);
    w.units[size_t(team)].alive = false;  // aboard a dead carrier
    EXPECT_EQ(w.effective_count(0), 0);
    // Formation ids outside the list give 0 rather than failing.
    EXPECT_EQ(w.effective_count(1), 0);
    EXPECT_EQ(w.effective_count(-1), 0);
}

TEST(SandboxHostiles, only_a_hostile_force_of_exactly_that_name) {
    World w;
    Formation f;
    f.name = "Sandbox Hostiles";
    // The first two have the right name but the wrong side; the third has the right side but a
    // longer name, so none match.
    f.side = Side::Company;
    w.formations.push_back(f);
    f.side = Side::Rival;
    w.formations.push_back(f);
    f.side = Side::Hostile;
    f.name = "Sandbox Hostiles 2";
    w.formations.push_back(f);
    EXPECT_EQ(w.sandbox_hostiles_formation(), -1);
    f.name = "Sandbox Hostiles";
    w.formations.push_back(f);
    // The fourth formation has both the side and the exact name, at index 3.
    EXPECT_EQ(w.sandbox_hostiles_formation(), 3);
}

TEST(SideNoun, rival_only_for_side_two_in_the_three_way_scenario) {
    World w;
    // A default World is not three-way, so the Rival side reads as hostile.
    EXPECT_STREQ(side_noun(w, Side::Rival), "hostile");
    w.scenario = ScenarioKind::ThreeWay;
    EXPECT_STREQ(side_noun(w, Side::Rival), "rival");
    EXPECT_STREQ(side_noun(w, Side::Hostile), "hostile");
}

TEST(Dismounts, a_team_is_made_aboard_from_the_carrier_catalogue) {
    World w;
    w.map.reset(1, 1);
    w.on_map_changed();
    w.formations.push_back(Formation{});
    std::vector<int32_t> taken;
    // taken collects the occupied cells across add_unit calls.
    const int32_t bmp = w.add_unit(0, Side::Company, UnitType::MechPlt, "1st Mech", "3x BMP-1", {5, 5}, taken);
    const int32_t other = w.add_unit(0, Side::Hostile, UnitType::MechPlt, "Band 2", "BTR-7", {9, 9}, taken);
    w.units[size_t(bmp)].morale = 71.0f;
    // Making teams must draw no random numbers, or the set-up draw order replayed above would
    // shift.
    const uint64_t before = w.rng;
    w.add_dismounts(bmp);
    w.add_dismounts(other);
    EXPECT_EQ(w.rng, before);
    // Teams are appended after the two units, so the first team gets id 2 and the second id 3.
    const Unit& t = w.units[2];
    EXPECT_EQ(t.name, "1st Mech Dismounts");
    // Squads and men come from the carrier's vehicle: BMP-1 gives 3 squads of 8 men, all three
    // active at the start.
    EXPECT_EQ(t.equipment, "3 squads of 8 men (BMP-1)");
    EXPECT_EQ(t.elements_max, 3);
    EXPECT_EQ(t.elements_active, 3);
    EXPECT_EQ(t.squad_men, 8);
    // Morale is copied from the carrier.
    EXPECT_EQ(t.morale, 71.0f);
    EXPECT_EQ(t.last_known[1], (HexCoord{5, 5}));
    EXPECT_EQ(t.carrier, bmp);
    EXPECT_EQ(w.units[size_t(bmp)].team, 2);
    EXPECT_EQ(w.formations[0].members.back(), 3);
    const Unit& u = w.units[3];
    EXPECT_EQ(u.equipment, "3 squads of 8 men (APC infantry)");  // "BTR-7" names no carrier
    EXPECT_EQ(u.side, Side::Hostile);
    EXPECT_EQ(u.morale, 65.0f);
    // The slot is copied from the carrier.
    EXPECT_EQ(u.slot, w.units[size_t(other)].slot);
    // Ids out of range add nothing.
    w.add_dismounts(-1);
    w.add_dismounts(99);
    EXPECT_EQ(w.units.size(), 4u);
}

}  // namespace
}  // namespace quarn
