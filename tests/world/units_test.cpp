/*
 * Tests how a unit's traits follow from its type and its equipment text, and how World::add_unit
 * places and sets up a new unit. The traits covered are element counts, per-type table rows, gun
 * and APC catalogue lookups, weapon range, fire weight, suppression, radio range and engagement
 * factors. Free tests build a bare Unit through unit_of, so no World state or random draw is
 * involved. Fixture tests use a World whose map is reset and whose derived tables are rebuilt
 * before a formation is pushed. add_unit records each placed cell in a caller-owned taken list,
 * and only cells in that list count as occupied.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "map/random.h"
#include "world/world.h"

namespace quarn {
namespace {

// A 64 x 64 map of open ground with one empty formation.
struct UnitWorld : ::testing::Test {
    // A new World per test, because gtest builds a fresh fixture for every TEST_F.
    World w;
    // on_map_changed must follow reset so the derived tables match the new cells. It also empties
    // formations, so the formation is pushed last; pushing it first would leave add_unit with no
    // formation 0.
    void SetUp() override {
        w.map.reset(1, 1);
        w.on_map_changed();
        w.formations.push_back(Formation{});
    }
    // Terrain 0 is water, which placement skips. Only the cell changes and regions are not
    // relabelled, which is enough for placement checks.
    void set_water(HexCoord h) { w.map.cell(h).terrain = 0; }
};

// The three leading arguments are zero and the side, name and hex are fixed, so only type and
// equipment vary between calls.
Unit unit_of(UnitType type, const char* equipment) {
    return new_unit(0, 0, 0, Side::Company, type, "u", equipment, HexCoord{0, 0});
}

// A leading number followed by a lower-case x gives the count directly, as in "4x" giving 4. A
// number followed somewhere by " men" gives men / 11 rounded to nearest, at least 1: 35 / 11 =
// 3.18 gives 3. Any other text falls back to the type's default.
TEST(UnitElements, count_follows_the_leading_number_of_the_equipment_text) {
    struct Case {
        UnitType type;
        const char* equipment;
        int32_t elements;
    } cases[] = {
        {UnitType::TankPlt, "4x T-55A", 4},
        {UnitType::SupplyCol, "6x Ural-375D", 6},
        {UnitType::RiflePlt, "35 men, RPG-7", 3},
        {UnitType::RiflePlt, "30 men", 3},
        {UnitType::RiflePlt, "1 men", 1},    // rounds to 0, at least 1
        {UnitType::RiflePlt, "16 men", 1},   // 16 / 11 = 1.45
        {UnitType::RiflePlt, "17 men", 2},   // 17 / 11 = 1.55
        {UnitType::RiflePlt, "60 men", 5},   // 5.45
        {UnitType::RiflePlt, "61 men", 6},   // 5.55
        {UnitType::RiflePlt, "35 riflemen", 3},  // " men" is not in the text: the default
        {UnitType::RiflePlt, "12 and some men", 1},  // " men" anywhere after the digits
        {UnitType::TankPlt, "", 3},
        {UnitType::TankPlt, "123", 3},       // only digits
        {UnitType::TankPlt, "T-55 x4", 3},   // starts with a letter
        {UnitType::TankPlt, "0x T-55", 3},   // zero
        {UnitType::TankPlt, "4X T-55", 3},   // only a lower-case x counts
        {UnitType::TankPlt, "4 T-55", 3},
        {UnitType::ReconSect, "BRDM-2", 2},
        {UnitType::HQ, "trucks", 2},
        {UnitType::ArtyBty, "D-30 howitzers", 6},
        {UnitType::MechPlt, "3x BMP-1", 3},
        {UnitType::TankPlt, "99999999999999999999x T-55", 2147483647},  // saturates, no overflow
    };
    // Streaming the equipment text names the failing case in the output.
    for (const Case& c : cases) {
        EXPECT_EQ(unit_of(c.type, c.equipment).count_elements(), c.elements) << c.equipment;
    }
    // A type value past the named ones still counts 2 elements, the same fallback default_elements
    // gives for 255.
    Unit odd = unit_of(UnitType::HQ, "");
    odd.type = UnitType(9);
    EXPECT_EQ(odd.count_elements(), 2);
}

// default_elements takes the raw type byte. The nine listed values are pinned, and any byte beyond
// them yields 2.
TEST(UnitElements, default_elements_by_type) {
    const int32_t expected[] = {2, 3, 3, 3, 2, 6, 6, 2, 2};
    for (uint8_t t = 0; t < 9; ++t) EXPECT_EQ(default_elements(t), expected[t]) << int(t);
    EXPECT_EQ(default_elements(255), 2);
}

// Type bytes 7 and 255 both read the HQ row, so any value above six falls back to row 0.
TEST(UnitTypes, a_type_above_six_reads_the_first_row) {
    EXPECT_STREQ(unit_type_info(uint8_t(7)).name, "HQ");
    EXPECT_STREQ(unit_type_info(uint8_t(255)).name, "HQ");
    EXPECT_STREQ(unit_type_info(UnitType::SupplyCol).name, "Supply Col");
    EXPECT_EQ(unit_type_info(UnitType::ArtyBty).weapon_range, 30);
    EXPECT_TRUE(unit_type_info(UnitType::ArtyBty).indirect);
    EXPECT_EQ(unit_type_info(UnitType::RiflePlt).mobility, kOnFoot);
    int32_t men = 0;
    // The sum has seven terms, so it pins both the number of rows and each row's men.
    for (const UnitTypeInfo& row : unit_type_table) men += row.men;
    EXPECT_EQ(men, 25 + 16 + 30 + 35 + 15 + 30 + 12);
}

// A designation matches only as a whole word: the neighbouring characters must not be letters or
// digits, while hyphen, slash and space end a word. The first catalogue row with such an
// occurrence anywhere in the text wins, so "BM-21/RM-70" gives BM-21 and "x2S1 2S1" still finds
// the later 2S1.
TEST(Catalogues, search_finds_only_whole_words_in_table_order) {
    struct Case {
        const char* text;
        const char* gun;  // nullptr none
    } guns[] = {
        {"2S19", "2S19"},           // 2S1 is followed by a digit
        {"3x 2S1", "2S1"},
        {"4x 2S1 Gvozdika", "2S1"},
        {"M109A1", "M109A1"},       // M109 is followed by a letter
        {"4x M109", "M109"},
        {"M109-A1", "M109"},        // a hyphen ends the word
        {"xM109", nullptr},         // a letter before it
        {"2S1x", nullptr},
        {"D-30A battery", "D-30A"},
        {"3x D-30 howitzers", "D-30"},
        {"BM-21/RM-70", "BM-21"},   // the earlier row wins
        {"MLRS M270", "M270"},      // row 41 before row 42
        {"2S1 2S19", "2S1"},
        {"x2S1 2S1", "2S1"},        // a later occurrence still counts
        {"", nullptr},
        {"trucks", nullptr},
    };
    // For a null expectation the result must be null. ASSERT_NE stops the test before a null
    // result could be dereferenced.
    for (const Case& c : guns) {
        const GunInfo* g = find_gun(c.text);
        if (c.gun == nullptr) {
            EXPECT_EQ(g, nullptr) << c.text;
        } else {
            ASSERT_NE(g, nullptr) << c.text;
            EXPECT_STREQ(g->designation, c.gun) << c.text;
        }
    }
    // find_apc follows the same whole-word rule: "BMP-12" does not match BMP-1.
    struct Apc {
        const char* text;
        const char* name;
        int32_t men;
    } apcs[] = {
        {"3x BMP-1", "BMP-1", 8},
        {"3x BTR-60PB", "BTR-60PB", 8},
        {"BTR-50PK", "BTR-50PK", 20},
        {"M2A1 Bradley", "M2A1", 6},
        {"M113A2", "M113A2", 11},
        {"3x BTR-70", "BTR-70", 7},
        {"YPR-765", "YPR-765", 7},
    };
    for (const Apc& c : apcs) {
        const ApcInfo* a = find_apc(c.text);
        ASSERT_NE(a, nullptr) << c.text;
        EXPECT_STREQ(a->name, c.name);
        EXPECT_EQ(a->men, c.men);
    }
    // Text naming no carrier gives null rather than a default row.
    EXPECT_EQ(find_apc("trucks"), nullptr);
    EXPECT_EQ(find_apc("BMP-12"), nullptr);
}

// Pinning the first and last rows catches a row added, dropped or reordered at either end.
TEST(Catalogues, tables_hold_every_row) {
    EXPECT_STREQ(gun_catalogue[0].designation, "2S1");
    EXPECT_STREQ(gun_catalogue[kGunCount - 1].designation, "M30");
    EXPECT_FLOAT_EQ(gun_catalogue[kGunCount - 1].range_km, 6.8f);
    EXPECT_STREQ(apc_catalogue[kApcCount - 1].name, "YPR-765");
}

// An indirect-fire type takes the integer part of its matched gun's range_km, so 30.8 gives 30,
// not 31. With no gun match it falls back to the type table's 30.
TEST(UnitWeapons, weapon_range_of_a_battery_comes_from_its_gun) {
    EXPECT_EQ(unit_of(UnitType::ArtyBty, "4x 2S1 Gvozdika").weapon_range(), 30);  // 30.6
    EXPECT_EQ(unit_of(UnitType::ArtyBty, "4x M109A2").weapon_range(), 36);        // 36.2
    EXPECT_EQ(unit_of(UnitType::ArtyBty, "3x D-30 howitzers").weapon_range(), 30);  // 30.8
    EXPECT_EQ(unit_of(UnitType::ArtyBty, "2S7").weapon_range(), 75);
    EXPECT_EQ(unit_of(UnitType::ArtyBty, "mortars").weapon_range(), 30);  // the table
    EXPECT_EQ(unit_of(UnitType::TankPlt, "2S19").weapon_range(), 5);     // direct fire ignores guns
    EXPECT_EQ(unit_of(UnitType::TankPlt, "").weapon_range(), 5);
    Unit odd = unit_of(UnitType::HQ, "2S7");
    odd.type = UnitType(8);  // reads row 0: direct fire, range 2
    EXPECT_EQ(odd.weapon_range(), 2);
}

// Direct-fire types have a fixed weight. A battery weighs its matched gun's calibre against 155,
// and the count in the text does not scale it: "3x 2S1" gives 122 / 155. The BM-21 row carries an
// extra factor of four that the M270 row lacks. A battery with no match weighs 0.8.
TEST(UnitWeapons, fire_weight_by_type_and_calibre) {
    EXPECT_FLOAT_EQ(unit_of(UnitType::HQ, "").fire_weight(), 0.2f);
    EXPECT_FLOAT_EQ(unit_of(UnitType::TankPlt, "").fire_weight(), 1.6f);
    EXPECT_FLOAT_EQ(unit_of(UnitType::MechPlt, "").fire_weight(), 0.6f);
    EXPECT_FLOAT_EQ(unit_of(UnitType::RiflePlt, "").fire_weight(), 1.0f);
    EXPECT_FLOAT_EQ(unit_of(UnitType::ReconSect, "").fire_weight(), 0.5f);
    EXPECT_FLOAT_EQ(unit_of(UnitType::SupplyCol, "").fire_weight(), 0.1f);
    EXPECT_FLOAT_EQ(unit_of(UnitType::ArtyBty, "4x BM-21").fire_weight(), 122.0f / 155.0f * 4.0f);
    EXPECT_FLOAT_EQ(unit_of(UnitType::ArtyBty, "M270").fire_weight(), 227.0f / 155.0f);  // "MLRS" is not "MRL"
    EXPECT_FLOAT_EQ(unit_of(UnitType::ArtyBty, "3x 2S1").fire_weight(), 122.0f / 155.0f);
    EXPECT_FLOAT_EQ(unit_of(UnitType::ArtyBty, "guns").fire_weight(), 0.8f);
    // An out-of-range type is weighed by its gun's calibre, unlike a real HQ, which weighs 0.2.
    Unit odd = unit_of(UnitType::HQ, "2S3");
    odd.type = UnitType(7);
    EXPECT_FLOAT_EQ(odd.fire_weight(), 152.0f / 155.0f);
}

// Each call adds (100 - s) * (1 - exp(-weight / 3)). Weight 3 from 0 gives about 63.2, so
// suppression nears 100 but never passes it. The hold keeps the largest minute seen, and a weight
// of zero or below changes neither field.
TEST(UnitSuppression, builds_up_towards_one_hundred_and_holds_the_latest_minute) {
    Unit u = unit_of(UnitType::RiflePlt, "");
    u.add_suppression(400, 3.0f);
    EXPECT_NEAR(u.suppression, 100.0 * (1.0 - std::exp(-1.0)), 1e-4);
    EXPECT_EQ(u.suppression_hold, 400);
    const float s = u.suppression;
    u.add_suppression(300, 3.0f);  // an earlier minute keeps the hold
    EXPECT_EQ(u.suppression_hold, 400);
    EXPECT_NEAR(u.suppression, s + (100.0f - s) * (1.0 - std::exp(-1.0)), 1e-4);
    // Minute 900 would have raised the hold had these weights counted.
    u.add_suppression(900, 0.0f);  // no weight, no change
    u.add_suppression(900, -2.0f);
    EXPECT_EQ(u.suppression_hold, 400);
    // Weight 1000 leaves exp(-333) at about zero, so suppression lands just under or at 100.
    u.add_suppression(500, 1000.0f);
    EXPECT_LE(u.suppression, 100.0f);
    EXPECT_GT(u.suppression, 99.9f);
}

// Radio range is 12 for on-foot mobility and 40 for every other mobility. Type 200 falls back to
// row 0, which is not on foot.
TEST(UnitRadio, radio_range_is_twelve_on_foot_and_forty_otherwise) {
    EXPECT_EQ(unit_of(UnitType::RiflePlt, "").radio_range(), 12);
    EXPECT_EQ(unit_of(UnitType::TankPlt, "").radio_range(), 40);
    EXPECT_EQ(unit_of(UnitType::HQ, "").radio_range(), 40);
    Unit odd = unit_of(UnitType::HQ, "");
    odd.type = UnitType(200);
    EXPECT_EQ(odd.radio_range(), 40);
}

// By day every factor of a fresh tank is 1. The battery base rises with its elements: three guns
// give 1.25 and six give 4.0. The night factor of 1.2 multiplies acquire_min and cycle_min; the
// six-gun battery's acquire_min becomes 4.0 * 1.2 = 4.8.
TEST_F(UnitWorld, engage_factors_of_a_fresh_unit_are_one_by_day_and_longer_at_night) {
    std::vector<int32_t> taken;
    const int32_t tank = w.add_unit(0, Side::Company, UnitType::TankPlt, "t", "4x T-55A", {5, 5}, taken);
    const int32_t big = w.add_unit(0, Side::Company, UnitType::ArtyBty, "b", "6x 2S1", {5, 5}, taken);
    const int32_t small = w.add_unit(0, Side::Company, UnitType::ArtyBty, "s", "3x 2S1", {5, 5}, taken);
    w.minute = 12 * 60;
    EngageFactors f = w.engage_factors(w.units[tank]);
    EXPECT_EQ(f.readiness, 1.0f);
    EXPECT_EQ(f.morale, 1.0f);
    EXPECT_EQ(f.ammo, 1.0f);
    EXPECT_EQ(f.supp, 1.0f);
    EXPECT_EQ(f.night, 1.0f);
    EXPECT_EQ(f.engage, 1.0f);
    EXPECT_EQ(f.acquire_min, 1.0f);
    EXPECT_EQ(f.cycle, 1);
    EXPECT_EQ(f.cycle_min, 1.0f);
    EXPECT_EQ(w.engage_factors(w.units[big]).base, 4.0f);
    EXPECT_EQ(w.engage_factors(w.units[big]).cycle_min, 4.0f);
    EXPECT_EQ(w.engage_factors(w.units[small]).base, 1.25f);

    w.minute = 2 * 1440 + 21 * 60;  // 21:00
    f = w.engage_factors(w.units[tank]);
    EXPECT_FLOAT_EQ(f.night, 1.2f);
    EXPECT_FLOAT_EQ(f.acquire_min, 1.2f);
    EXPECT_FLOAT_EQ(f.cycle_min, 1.2f);
    EXPECT_FLOAT_EQ(w.engage_factors(w.units[big]).acquire_min, 4.8f);
    // One minute before the night case the factor is still 1, so the switch falls exactly between
    // these two minutes.
    w.minute = 2 * 1440 + 20 * 60 + 59;  // 20:59 is still day
    EXPECT_EQ(w.engage_factors(w.units[tank]).night, 1.0f);
}

// Worked values: readiness 50 gives 1.5, morale 30 gives 1.5, ammo 10 gives 1.6 and suppression 50
// gives 2.0. engage is the suppression factor times the product of the other three, 2 * 3.6 = 7.2.
// For this MechPlt, cycle_min is three times engage.
TEST_F(UnitWorld, engage_factors_multiply_readiness_morale_ammo_and_suppression) {
    std::vector<int32_t> taken;
    const int32_t id = w.add_unit(0, Side::Company, UnitType::MechPlt, "m", "3x BMP-1", {5, 5}, taken);
    Unit& u = w.units[id];
    u.readiness = 50.0f;
    u.morale = 30.0f;
    u.ammo = 10.0f;
    u.suppression = 50.0f;
    w.minute = 360 + 4 * 60;  // 10:00
    const EngageFactors f = w.engage_factors(u);
    EXPECT_FLOAT_EQ(f.readiness, 1.5f);
    EXPECT_FLOAT_EQ(f.morale, 1.5f);
    EXPECT_FLOAT_EQ(f.ammo, 1.6f);
    EXPECT_FLOAT_EQ(f.supp, 2.0f);
    EXPECT_FLOAT_EQ(f.engage, 2.0f * (1.5f * 1.5f * 1.6f));
    EXPECT_FLOAT_EQ(f.cycle_min, 3.0f * f.engage);
    u.morale = 60.0f;  // the factor starts below 60
    // Ammo at 25, like morale at 60, is already at the point where its factor is back to 1.
    u.ammo = 25.0f;
    EXPECT_EQ(w.engage_factors(u).morale, 1.0f);
    EXPECT_EQ(w.engage_factors(u).ammo, 1.0f);
}

// The requested hex is used if it is land and absent from the taken list. Otherwise ring one is
// scanned row by row, north to south and west to east within a row: north-west, then north-east,
// then west. Each placed cell's index is appended to taken.
TEST_F(UnitWorld, a_new_unit_takes_its_hex_and_a_second_the_first_free_hex_of_ring_one) {
    std::vector<int32_t> taken;
    const HexCoord at{10, 10};
    const int32_t a = w.add_unit(0, Side::Company, UnitType::TankPlt, "a", "4x T-55A", at, taken);
    EXPECT_EQ(w.units[a].hex, at);
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0], w.map.cell_index(at));
    const int32_t b = w.add_unit(0, Side::Company, UnitType::TankPlt, "b", "4x T-55A", at, taken);
    EXPECT_EQ(w.units[b].hex, hex_neighbour(at, 2));  // north-west, first in scan order
    // With north-east made water, the third unit moves on to west, the next candidate in the scan.
    set_water(hex_neighbour(at, 1));                  // north-east, next in scan order
    const int32_t c = w.add_unit(0, Side::Company, UnitType::TankPlt, "c", "4x T-55A", at, taken);
    EXPECT_EQ(w.units[c].hex, hex_neighbour(at, 3));  // west: the same row, scanned west to east
    EXPECT_EQ(taken.size(), 3u);
}

// Only the caller's list marks cells as occupied; units already in the world do not. Odd and even
// rows have different neighbour offsets, hence the odd row here.
TEST_F(UnitWorld, placement_skips_water_and_cells_in_the_taken_list) {
    const HexCoord at{20, 21};  // odd row
    set_water(at);
    std::vector<int32_t> taken = {w.map.cell_index(hex_neighbour(at, 2))};
    const int32_t id = w.add_unit(0, Side::Hostile, UnitType::RiflePlt, "r", "30 men", at, taken);
    EXPECT_EQ(w.units[id].hex, hex_neighbour(at, 1));  // the north-west is taken, the north-east is next
    EXPECT_EQ(taken.back(), w.map.cell_index(hex_neighbour(at, 1)));
    // Another list does not see the first list's cells.
    std::vector<int32_t> other;
    const int32_t again = w.add_unit(0, Side::Hostile, UnitType::RiflePlt, "r", "30 men", at, other);
    EXPECT_EQ(w.units[again].hex, hex_neighbour(at, 2));
}

// The ring search stops at distance eleven. If no free land is found, the unit stands on the
// requested hex and nothing is added to taken.
TEST_F(UnitWorld, without_free_land_within_eleven_hexes_the_unit_stands_on_the_given_hex) {
    for (MapCell& c : w.map.cells) c.terrain = 0;
    // Row 24 is twelve rows straight south of (30, 12) in the same column, so this land sits just
    // past the limit.
    w.map.cell(HexCoord{30, 12}.col, 12 + 12).terrain = 1;  // land 12 hexes away does not count
    std::vector<int32_t> taken;
    const int32_t id = w.add_unit(0, Side::Company, UnitType::HQ, "h", "", {30, 12}, taken);
    EXPECT_EQ(w.units[id].hex, (HexCoord{30, 12}));
    EXPECT_TRUE(taken.empty());
}

// The fallback clamps column and row separately into 0..63, and last_known takes the clamped hex
// too. A fallback hex is never recorded in taken.
TEST_F(UnitWorld, the_fallback_hex_is_clamped_into_the_map) {
    for (MapCell& c : w.map.cells) c.terrain = 0;
    std::vector<int32_t> taken;
    const int32_t a = w.add_unit(0, Side::Company, UnitType::HQ, "h", "", {-40, 100}, taken);
    EXPECT_EQ(w.units[a].hex, (HexCoord{0, 63}));
    EXPECT_EQ(w.units[a].last_known[2], (HexCoord{0, 63}));
    const int32_t b = w.add_unit(0, Side::Company, UnitType::HQ, "h", "", {500, -3}, taken);
    EXPECT_EQ(w.units[b].hex, (HexCoord{63, 0}));
    EXPECT_TRUE(taken.empty());
    // Off the map but with land in reach: the nearest ring on the map is used.
    w.map.cell(HexCoord{0, 0}).terrain = 1;
    // The centre (-3, 0) is off the map, but (0, 0) is three hexes away and on the map, so the
    // ring search finds it.
    const int32_t c = w.add_unit(0, Side::Company, UnitType::HQ, "h", "", {-3, 0}, taken);
    EXPECT_EQ(w.units[c].hex, (HexCoord{0, 0}));
}

// Each add makes exactly one next_random draw, and ai_next is that draw % 31. The slot is the
// formation's member count before the add, and the new id is appended to members. Alternating
// formations checks that slots count per formation.
TEST_F(UnitWorld, each_new_unit_draws_once_and_records_its_slot) {
    w.formations.push_back(Formation{});
    std::vector<int32_t> taken;
    for (int i = 0; i < 5; ++i) {
        // The draw runs on a copy, so the world's rng can then be compared with the advanced copy.
        uint64_t expected_state = w.rng;
        const int64_t expected_ai = int64_t(next_random(expected_state) % 31);
        const int32_t f = i % 2;
        const size_t slot = w.formations[f].members.size();
        const int32_t id = w.add_unit(f, Side::Hostile, UnitType::TankPlt, "t", "3x T-72M", {7, 7}, taken);
        EXPECT_EQ(id, i);
        EXPECT_EQ(w.rng, expected_state);
        EXPECT_EQ(w.units[id].ai_next, expected_ai);
        EXPECT_EQ(w.units[id].slot, int32_t(slot));
        EXPECT_EQ(w.units[id].formation, f);
        EXPECT_EQ(w.formations[f].members.back(), id);
    }
}

// Formation 1 does not exist, because the fixture made only formation 0. A bad index returns -1
// before any draw, placement or push.
TEST_F(UnitWorld, a_unit_for_a_missing_formation_is_refused_without_a_draw) {
    std::vector<int32_t> taken;
    const uint64_t before = w.rng;
    EXPECT_EQ(w.add_unit(1, Side::Company, UnitType::HQ, "h", "", {3, 3}, taken), -1);
    EXPECT_EQ(w.add_unit(-1, Side::Company, UnitType::HQ, "h", "", {3, 3}, taken), -1);
    EXPECT_TRUE(w.units.empty());
    EXPECT_TRUE(taken.empty());
    EXPECT_EQ(w.rng, before);
}

// Morale depends on side: 75 for Company and 65 for Rival here. elements_max and elements_active
// both start at count_elements. Every per-side field starts at the unit's own hex or at a fixed
// far-past minute. Index fields start at -1 and both standoff fields at 255.
TEST_F(UnitWorld, a_new_unit_starts_with_the_values_at_creation) {
    std::vector<int32_t> taken;
    const HexCoord at{12, 13};
    // Take both ids first: adding a unit may move the table, so no reference is held across an add.
    const int32_t ci = w.add_unit(0, Side::Company, UnitType::TankPlt, "1st Tank", "4x T-55A", at, taken);
    const int32_t hi = w.add_unit(0, Side::Rival, UnitType::RiflePlt, "FT Rifles", "30 men", at, taken);
    ASSERT_GE(ci, 0);
    ASSERT_GE(hi, 0);
    // References are taken only after both adds have finished.
    const Unit& c = w.units[size_t(ci)];
    const Unit& h = w.units[size_t(hi)];
    EXPECT_EQ(c.morale, 75.0f);
    EXPECT_EQ(h.morale, 65.0f);
    EXPECT_EQ(c.elements_max, 4);
    EXPECT_EQ(c.elements_active, 4);
    EXPECT_EQ(h.elements_max, 3);
    // The same defaults hold for both units whatever their side or type.
    for (const Unit* u : {&c, &h}) {
        EXPECT_EQ(u->prev_hex, u->hex);
        EXPECT_EQ(u->destination, u->hex);
        for (int s = 0; s < kSides; ++s) {
            EXPECT_EQ(u->last_known[s], u->hex);
            EXPECT_EQ(u->visible_until[s], -1);
            EXPECT_EQ(u->last_seen[s], -100000);
        }
        EXPECT_TRUE(u->alive);
        EXPECT_TRUE(u->halted());
        EXPECT_EQ(u->halt_until, -1);
        EXPECT_EQ(u->last_adjust, -100000);
        EXPECT_EQ(u->step_cost, 1.0f);
        EXPECT_EQ(u->pending_standoff, 255);
        EXPECT_EQ(u->standoff_setting, 255);
        EXPECT_EQ(u->last_fired_upon, -1000);
        EXPECT_EQ(u->last_fired, -1000);
        EXPECT_EQ(u->last_hit, -1000);
        EXPECT_EQ(u->hot_until, -1);
        EXPECT_EQ(u->suppression_hold, -1);
        EXPECT_EQ(u->target, -1);
        EXPECT_EQ(u->group, -1);
        EXPECT_EQ(u->carrier, -1);
        EXPECT_EQ(u->team, -1);
        EXPECT_EQ(u->holding, -1);
        EXPECT_EQ(u->convoy_route, -1);
        EXPECT_EQ(u->strength, 100.0f);
        EXPECT_EQ(u->order, OrderKind::Hold);
        EXPECT_EQ(u->roe, Roe::FireAtWill);
        EXPECT_EQ(u->break_contact, BreakContact::HeavyLosses);
        EXPECT_EQ(u->zone, Zone::Cold);
        EXPECT_LT(u->ai_next, 31);
        EXPECT_GE(u->ai_next, 0);
    }
}

}  // namespace
}  // namespace quarn
