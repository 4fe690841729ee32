/*
 * Checks where holdings are placed around the home settlement and how they are stocked: which
 * settlements become independent towns, how pick_holding_site chooses depot, dump and farm sites,
 * and how holding_at maps a hex back to a holding. The HoldingWorld fixture gives every test a
 * fresh open map. Tests add settlements with town(), set home_settlement, and call relabel() after
 * carving water so regions match the terrain. They then call place_holdings and read w.holdings,
 * where the home holding sits at index 0. A few tests call pick_holding_site and add_holding
 * directly with their own taken vector.
 */
#include <gtest/gtest.h>

#include "world/world.h"

namespace quarn {
namespace {

// 256 x 64 hexes of open ground; settlements added by hand, home is settlement 0.
struct HoldingWorld : ::testing::Test {
    // Each test gets its own World, so settlements and holdings never carry over between tests.
    World w;
    void SetUp() override {
        w.map.reset(4, 1);
        w.on_map_changed();
    }
    int32_t town(const char* name, HexCoord hex, int32_t population, int32_t radius = 1) {
        Settlement s;
        s.name = name;
        s.hex = hex;
        s.population = population;
        s.radius = radius;
        w.map.settlements.push_back(s);
        // The returned index is the settlement's position in map.settlements. The first call gives
        // 0, which the tests use as home_settlement; later indices address the taken vectors.
        return int32_t(w.map.settlements.size() - 1);
    }
    // Regions are not recomputed when terrain is edited. Tests that turn cells into water call
    // this before placing holdings so the same-region checks see the split.
    void relabel() { w.label_regions(); }
    // Linear search returning the first holding with that name, or nullptr. The names a test looks
    // up are unique within that test.
    const Holding* find(const char* name) const {
        for (const Holding& h : w.holdings) {
            if (h.name == name) return &h;
        }
        return nullptr;
    }
};

// Kinds 0 to 3 and resources 0 to 3 have their own names; out-of-range values such as 4 or 255
// fall back to the first entry.
TEST(HoldingNames, kind_and_resource_names_with_their_fallbacks) {
    EXPECT_STREQ(holding_kind_name(0), "Town");
    EXPECT_STREQ(holding_kind_name(1), "Farm collective");
    EXPECT_STREQ(holding_kind_name(2), "Fuel depot");
    EXPECT_STREQ(holding_kind_name(3), "Ammo dump");
    EXPECT_STREQ(holding_kind_name(4), "Town");
    EXPECT_STREQ(holding_kind_name(255), "Town");
    EXPECT_STREQ(resource_name(0), "food");
    EXPECT_STREQ(resource_name(1), "fuel");
    EXPECT_STREQ(resource_name(2), "cash");
    EXPECT_STREQ(resource_name(3), "men");
    EXPECT_STREQ(resource_name(4), "food");
}

// Independent towns need at least 5000 inhabitants and at most 240 hexes from home, both bounds
// inclusive. Edge qualifies at exactly 5000 and 240, Small misses by one inhabitant and Beyond by
// one hex. The home holding has owner 0 and loyalty 50; an independent town has owner -1 and
// loyalty 30.
TEST_F(HoldingWorld, towns_of_five_thousand_within_240_hexes_become_independent_towns) {
    w.home_settlement = town("Home", {5, 30}, 20000, 2);
    town("Edge", {245, 30}, 5000);       // 240 hexes
    town("Small", {200, 20}, 4999);
    town("Beyond", {246, 40}, 9000);     // 241 hexes
    // These pin the distances, so the test really probes 240 and 241.
    ASSERT_EQ(hex_distance({5, 30}, {245, 30}), 240);
    ASSERT_GT(hex_distance({5, 30}, {246, 40}), 240);
    w.place_holdings();
    ASSERT_GE(w.holdings.size(), 2u);
    const Holding& home = w.holdings[0];
    EXPECT_EQ(home.name, "Home");
    EXPECT_EQ(home.kind, HoldingKind::Town);
    EXPECT_EQ(home.owner, 0);
    EXPECT_EQ(home.owner_seen, 0);
    EXPECT_EQ(home.loyalty, 50.0f);
    EXPECT_EQ(home.manpower, 100);      // 20000 x 0.005
    EXPECT_EQ(home.diesel_l, 20000.0);  // a litre per inhabitant
    EXPECT_EQ(home.radius, 2);
    const Holding* edge = find("Edge");
    ASSERT_NE(edge, nullptr);
    EXPECT_EQ(edge->owner, -1);
    EXPECT_EQ(edge->loyalty, 30.0f);
    EXPECT_EQ(edge->manpower, 10);  // 5000 x 0.002
    EXPECT_EQ(find("Beyond"), nullptr);
    const Holding* small = find("Small");
    // Small may still be used as a depot, dump or farm site, so only a town holding is ruled out.
    EXPECT_TRUE(small == nullptr || small->kind != HoldingKind::Town);
}

TEST_F(HoldingWorld, a_town_across_water_is_not_held) {
    w.home_settlement = town("Home", {5, 30}, 20000);
    town("Island", {100, 30}, 8000);
    // Terrain 0 on every row of column 50 cuts the map in two. After relabelling, the island lies
    // in another region and only the home holding is placed.
    for (int32_t row = 0; row < 64; ++row) w.map.cell(50, row).terrain = 0;
    relabel();
    w.place_holdings();
    EXPECT_EQ(w.holdings.size(), 1u);
}

// Both settlements fall outside the 30 to 100 hex window, so neither kind appears.
TEST_F(HoldingWorld, without_a_site_30_to_100_hexes_away_there_is_neither_depot_nor_dump) {
    w.home_settlement = town("Home", {5, 30}, 20000);
    town("Near", {30, 30}, 2000);   // 25 hexes
    town("Far", {110, 30}, 2000);   // 105 hexes
    w.place_holdings();
    for (const Holding& h : w.holdings) {
        EXPECT_NE(h.kind, HoldingKind::FuelDepot);
        EXPECT_NE(h.kind, HoldingKind::AmmoDump);
    }
}

// Middle sits exactly at the window's middle, 65, yet the depot goes to Railhead at 95 because it
// carries the rail flag. The dump is then picked from what is left, which is Middle. A depot holds
// 40000 litres of diesel; a dump holds 60 t of ammunition and no diesel.
TEST_F(HoldingWorld, the_depot_prefers_a_railway_and_the_dump_follows_it) {
    w.home_settlement = town("Home", {5, 30}, 20000);
    const int32_t middle = town("Middle", {70, 30}, 2000);  // 65 hexes, right at the middle distance
    const int32_t rail = town("Railhead", {100, 30}, 1500);  // 95 hexes, on a railway
    // Setting kFlagRail on the settlement's own cell is what makes it a railway site.
    w.map.cell(w.map.settlements[size_t(rail)].hex).flags |= kFlagRail;
    w.place_holdings();
    const Holding* depot = find("Railhead");
    ASSERT_NE(depot, nullptr);
    EXPECT_EQ(depot->kind, HoldingKind::FuelDepot);
    EXPECT_EQ(depot->diesel_l, 40000.0);
    const Holding* dump = find("Middle");
    ASSERT_NE(dump, nullptr);
    EXPECT_EQ(dump->kind, HoldingKind::AmmoDump);
    EXPECT_EQ(dump->ammo_t, 60.0);
    EXPECT_EQ(dump->diesel_l, 0.0);
    (void)middle;
}

// Among untaken settlements of 1000 to 4999 inhabitants within [min, max] hexes, the pick is the
// one whose distance lies nearest the window's middle, (30 + 100) / 2 = 65. A at 45 and B at 85
// both miss by 20, so the lower index A wins, then B, then nothing.
TEST_F(HoldingWorld, site_picking_takes_the_distance_nearest_the_middle_first_on_ties) {
    const HexCoord home{5, 30};
    w.home_settlement = town("Home", home, 20000);
    const int32_t a = town("A", {50, 30}, 1000);   // 45: 20 from the middle 65
    const int32_t b = town("B", {90, 30}, 4999);   // 85: 20 from the middle
    const int32_t c = town("C", {60, 30}, 999);    // too small
    const int32_t d = town("D", {68, 30}, 5000);   // too large
    // One entry per settlement; a non-zero entry excludes that settlement from picking. Home is
    // marked here as the placement would mark it.
    std::vector<uint8_t> taken(w.map.settlements.size(), 0);
    taken[0] = 1;
    EXPECT_EQ(w.pick_holding_site(taken, home, 30, 100, false, false), a);
    taken[size_t(a)] = 1;
    EXPECT_EQ(w.pick_holding_site(taken, home, 30, 100, false, false), b);
    taken[size_t(b)] = 1;
    EXPECT_EQ(w.pick_holding_site(taken, home, 30, 100, false, false), -1);
    EXPECT_EQ(w.pick_holding_site(taken, home, 30, 100, true, false), -1);
    (void)c;
    (void)d;
    // The bounds are inclusive.
    taken.assign(taken.size(), 0);
    // A window of a single distance still finds A at exactly 45, while 46 to 84 excludes both 45
    // and 85.
    EXPECT_EQ(w.pick_holding_site(taken, home, 45, 45, false, false), a);
    EXPECT_EQ(w.pick_holding_site(taken, home, 46, 84, false, false), -1);
}

// The second flag limits picks to settlements with farmland on their cell or a neighbour. Without
// it, Bare at 64 hits the middle of 8..120 exactly. With it, Bare drops out and Beside, 18 from
// the middle, beats On, 39 from it.
TEST_F(HoldingWorld, farm_sites_need_farmland_on_or_beside_their_cell) {
    const HexCoord home{5, 30};
    w.home_settlement = town("Home", home, 20000);
    const int32_t on = town("On", {30, 30}, 1200);          // 25 hexes
    const int32_t beside = town("Beside", {50, 31}, 1200);  // 46 hexes
    const int32_t bare = town("Bare", {69, 30}, 1200);      // 64 hexes: the middle of 8..120
    w.map.cell(HexCoord{30, 30}).terrain = uint8_t(TerrainClass::Farmland);
    // Only a neighbour of Beside is farmland, not its own cell, so the neighbour rule is what
    // admits it.
    w.map.cell(hex_neighbour({50, 31}, 4)).terrain = uint8_t(TerrainClass::Farmland);
    std::vector<uint8_t> taken(w.map.settlements.size(), 0);
    taken[0] = 1;
    EXPECT_EQ(w.pick_holding_site(taken, home, 8, 120, false, false), bare);
    EXPECT_EQ(w.pick_holding_site(taken, home, 8, 120, false, true), beside);
    taken[size_t(beside)] = 1;
    EXPECT_EQ(w.pick_holding_site(taken, home, 8, 120, false, true), on);
    taken[size_t(on)] = 1;
    EXPECT_EQ(w.pick_holding_site(taken, home, 8, 120, false, true), -1);
}

// At 15 hexes the settlement is too near for a depot or dump but inside the farm window. It
// becomes the second holding: a farm collective with 2000 kg of food and no diesel.
TEST_F(HoldingWorld, farm_collectives_are_stocked_with_food) {
    w.home_settlement = town("Home", {5, 30}, 20000);
    town("Farm", {20, 30}, 1200);  // 15 hexes: no depot site, a farm site
    w.map.cell(HexCoord{20, 30}).terrain = uint8_t(TerrainClass::Farmland);
    w.place_holdings();
    ASSERT_EQ(w.holdings.size(), 2u);
    const Holding& farm = w.holdings[1];
    EXPECT_EQ(farm.kind, HoldingKind::FarmCollective);
    EXPECT_EQ(farm.food_kg, 2000.0);
    EXPECT_EQ(farm.diesel_l, 0.0);
    // The product 2.4 comes out as a whole 2.
    EXPECT_EQ(farm.manpower, 2);  // 1200 x 0.002
    EXPECT_EQ(farm.owner, -1);
    EXPECT_EQ(farm.loyalty, 30.0f);
}

// Six qualifying farm sites, each with 1500 inhabitants on its own farmland cell, yield only four
// farm collectives.
TEST_F(HoldingWorld, at_most_four_farm_collectives) {
    w.home_settlement = town("Home", {5, 30}, 20000);
    for (int i = 0; i < 6; ++i) {
        const HexCoord at{10 + 2 * i, 10};
        town("Farm", at, 1500);
        w.map.cell(at).terrain = uint8_t(TerrainClass::Farmland);
    }
    w.place_holdings();
    int farms = 0;
    for (const Holding& h : w.holdings) farms += h.kind == HoldingKind::FarmCollective;
    EXPECT_EQ(farms, 4);
}

// place_holdings empties holdings and supply routes before checking anything, so stale entries
// disappear even when nothing is placed. No settlements, a home of -1 and a home index past the
// settlement table all leave the list empty.
TEST_F(HoldingWorld, no_holdings_without_settlements_or_a_home) {
    w.holdings.push_back(Holding{});
    w.supply_routes.push_back(SupplyRoute{});
    w.place_holdings();
    EXPECT_TRUE(w.holdings.empty());
    EXPECT_TRUE(w.supply_routes.empty());
    town("Town", {5, 5}, 9000);
    w.home_settlement = -1;
    w.place_holdings();
    EXPECT_TRUE(w.holdings.empty());
    w.home_settlement = 3;  // not a settlement of this map
    w.place_holdings();
    EXPECT_TRUE(w.holdings.empty());
}

// add_holding marks the settlement taken, returns the new holding's index and raises a radius of 0
// to 1. A settlement index past the table (1 here, with one settlement) returns -1 and adds
// nothing.
TEST_F(HoldingWorld, a_radius_class_of_zero_counts_as_one) {
    town("Hamlet", {20, 20}, 300, 0);
    std::vector<uint8_t> taken(1, 0);
    const int32_t id = w.add_holding(taken, 0, HoldingKind::Town, -1, 30.0f);
    EXPECT_EQ(id, 0);
    EXPECT_EQ(w.holdings[0].radius, 1);
    EXPECT_EQ(taken[0], 1);
    EXPECT_EQ(w.add_holding(taken, 1, HoldingKind::Town, -1, 30.0f), -1);
    EXPECT_EQ(w.holdings.size(), 1u);
}

// holding_at returns the holding with the nearest centre among those whose radius, inclusive,
// reaches the hex, keeping the earlier one on a tie, and -1 when none reaches. (27,20) is 3 from b
// and counts; (28,20) is 4 and does not.
TEST_F(HoldingWorld, holding_at_takes_the_nearest_centre_and_the_first_on_ties) {
    Holding a;
    a.centre = {20, 20};
    a.radius = 3;
    Holding b;
    b.centre = {24, 20};
    b.radius = 3;
    w.holdings = {a, b};
    EXPECT_EQ(w.holding_at({20, 20}), 0);
    EXPECT_EQ(w.holding_at({22, 20}), 0);  // 2 from each: the first
    EXPECT_EQ(w.holding_at({23, 20}), 1);
    EXPECT_EQ(w.holding_at({27, 20}), 1);
    EXPECT_EQ(w.holding_at({28, 20}), -1);
    EXPECT_EQ(w.holding_at({-100, 20}), -1);
}

}  // namespace
}  // namespace quarn
