/*
 * Checks the map generator's road and rail builder on small flat maps where towns are placed by
 * hand. Edge costs are probed one neighbouring pair at a time. Whole networks are built by
 * add_transport_network and read back two ways: through cell flags, and through the per-direction
 * link bits that linked_from walks. Each case builds a fresh map, because the builder writes into
 * the cells it is given and flags already there stay in place, as the rail test's earlier road
 * shows.
 */
#include <gtest/gtest.h>

#include <vector>

#include "map/generator.h"
#include "map/transport.h"

namespace quarn {
namespace {

// Every cell is set to elevation 50, so the height term of an edge cost is zero unless a case
// raises or lowers one cell.
Map flat_open(int32_t chunks_x, int32_t chunks_y) {
    Map map;
    map.reset(chunks_x, chunks_y);
    for (MapCell& c : map.cells) c.elevation = 50;
    return map;
}

// Appends a settlement named T0, T1 and so on by its index, with radius 0; the population is
// stored as given, negative values included.
void add_town(Map& map, int32_t col, int32_t row, int32_t population) {
    Settlement s;
    s.name = "T" + std::to_string(map.settlements.size());
    s.hex = HexCoord{col, row};
    s.population = population;
    s.radius = 0;
    map.settlements.push_back(s);
}

// Counts cells carrying a flag bit; used both for totals such as 31 road cells and for checking
// that none were laid.
int count_flag(const Map& map, uint16_t flag) {
    int n = 0;
    for (const MapCell& c : map.cells) n += c.has(flag) ? 1 : 0;
    return n;
}

// Cells reachable from a hex along link bits of one network (base bit 6 road, 9 rail).
std::vector<uint8_t> linked_from(const Map& map, HexCoord start, int base) {
    // One byte per cell marks what the walk has reached; the start is marked before the loop so it
    // is never pushed twice.
    std::vector<uint8_t> seen(map.cells.size(), 0);
    std::vector<HexCoord> stack{start};
    seen[size_t(map.cell_index(start))] = 1;
    while (!stack.empty()) {
        const HexCoord h = stack.back();
        stack.pop_back();
        for (int dir = 0; dir < 6; ++dir) {
            const HexCoord n = hex_neighbour(h, dir);
            if (!map.in_bounds(n)) continue;
            // Each link is stored once: directions 0 to 2 read bit base+dir on the current cell,
            // directions 3 to 5 read bit base+dir-3 on the neighbour, so stepping in direction 4
            // from h tests the neighbour's bit base+1.
            const bool joined = dir <= 2 ? map.cell(h).has(uint16_t(1u << (base + dir)))
                                         : map.cell(n).has(uint16_t(1u << (base + dir - 3)));
            uint8_t& s = seen[size_t(map.cell_index(n))];
            if (joined && !s) {
                s = 1;
                stack.push_back(n);
            }
        }
    }
    return seen;
}

// Runs a full flood from a for each query and answers whether b was reached on the chosen network.
bool joined(const Map& map, HexCoord a, HexCoord b, int base) {
    return linked_from(map, a, base)[size_t(map.cell_index(b))] != 0;
}

// One edge-cost probe: the terrain, flags and elevation rise given to the destination cell, and
// the road and rail costs expected for stepping onto it.
struct CostCase {
    uint8_t terrain;
    uint16_t flags;
    int16_t rise;
    float road;
    float rail;
};

TEST(EdgeCosts, building_costs_by_terrain_lines_rivers_and_height) {
    // Flat open ground costs 1 for both. A rise of 10 either way adds 0.06 per unit to road and
    // 0.2 to rail, giving 1.6 and 3.0. A road gives 0.4 on open ground, a major road 0.3, rail
    // 0.35. Forest with a road and rise 50 gives (50*0.06+1.8)*0.4 = 1.92 by road and 50*0.2+1.5 =
    // 11.5 by rail. A bridge brings the river's 6 and 7 back to 1, and water answers -1 even with
    // every line flag set.
    const CostCase cases[] = {
        {uint8_t(TerrainClass::OpenGround), 0, 0, 1.0f, 1.0f},
        {uint8_t(TerrainClass::Farmland), 0, 0, 1.0f, 1.0f},
        {uint8_t(TerrainClass::Forest), 0, 0, 1.8f, 1.5f},
        {uint8_t(TerrainClass::Marsh), 0, 0, 3.5f, 4.0f},
        {uint8_t(TerrainClass::BuiltUp), 0, 0, 0.9f, 1.0f},
        {uint8_t(TerrainClass::OpenGround), kFlagRiver, 0, 6.0f, 7.0f},
        {uint8_t(TerrainClass::OpenGround), kFlagRiver | kFlagBridge, 0, 1.0f, 1.0f},
        {uint8_t(TerrainClass::OpenGround), kFlagRoad, 0, 0.4f, 1.0f},
        {uint8_t(TerrainClass::OpenGround), kFlagRoad | kFlagMajorRoad, 0, 0.3f, 1.0f},
        {uint8_t(TerrainClass::OpenGround), kFlagRail, 0, 1.0f, 0.35f},
        {uint8_t(TerrainClass::OpenGround), 0, 10, 1.6f, 3.0f},
        {uint8_t(TerrainClass::OpenGround), 0, -10, 1.6f, 3.0f},
        {uint8_t(TerrainClass::Forest), kFlagRoad, 50, (50 * 0.06f + 1.8f) * 0.4f, 50 * 0.2f + 1.5f},
        {uint8_t(TerrainClass::Water), kFlagRoad | kFlagMajorRoad | kFlagRail, 0, -1.0f, -1.0f},
    };
    for (const CostCase& c : cases) {
        Map map = flat_open(1, 1);
        // Only cell (6,5) is altered, so each cost is that of stepping from the untouched (5,5)
        // onto it; elevation 50+rise makes the rise relative to the flat 50.
        map.cell(6, 5).terrain = c.terrain;
        map.cell(6, 5).flags = c.flags;
        map.cell(6, 5).elevation = int16_t(50 + c.rise);
        const int32_t a = map.cell_index(5, 5);
        const int32_t b = map.cell_index(6, 5);
        EXPECT_FLOAT_EQ(road_edge_cost(map, a, b), c.road) << int(c.terrain) << " " << c.flags << " " << c.rise;
        EXPECT_FLOAT_EQ(rail_edge_cost(map, a, b), c.rail) << int(c.terrain) << " " << c.flags << " " << c.rise;
    }
}

TEST(RoadNetwork, a_pair_is_searched_once_and_a_skipped_pair_still_uses_its_slot) {
    // Every town may take two partners. X's nearest are P (60 hexes), Q (65) and R (68); P was
    // paired with X already, so X's second slot goes to Q and R is never searched from X. R's own
    // two slots go to its nearer neighbours S1 and S2.
    Map map = flat_open(2, 2);
    add_town(map, 2, 32, 5000);     // 0 P
    add_town(map, 62, 32, 5000);    // 1 X
    add_town(map, 127, 32, 5000);   // 2 Q
    add_town(map, 62, 100, 5000);   // 3 R
    add_town(map, 62, 110, 5000);   // 4 S1
    add_town(map, 72, 104, 5000);   // 5 S2
    // These asserts pin the distances the slot argument rests on, so a change in hex_distance
    // fails here rather than in the network checks.
    ASSERT_EQ(hex_distance({62, 32}, {2, 32}), 60);
    ASSERT_EQ(hex_distance({62, 32}, {127, 32}), 65);
    ASSERT_EQ(hex_distance({62, 32}, {62, 100}), 68);
    add_transport_network(map, true, false, nullptr);

    EXPECT_TRUE(joined(map, {2, 32}, {62, 32}, kRoadLinkBase));
    EXPECT_TRUE(joined(map, {62, 32}, {127, 32}, kRoadLinkBase));
    EXPECT_TRUE(joined(map, {62, 100}, {62, 110}, kRoadLinkBase));
    EXPECT_TRUE(joined(map, {62, 100}, {72, 104}, kRoadLinkBase));
    // X and R are 68 hexes apart, inside road range, yet stay apart because both have already used
    // their slots.
    EXPECT_FALSE(joined(map, {62, 32}, {62, 100}, kRoadLinkBase));
    // Rows 45 to 89 over all 128 columns lie between the northern towns on row 32 and the southern
    // ones from row 100, so no road may cross them.
    for (int32_t row = 45; row < 90; ++row) {
        for (int32_t col = 0; col < 128; ++col) EXPECT_FALSE(map.cell(col, row).has(kFlagRoad)) << col << "," << row;
    }
    // The rail argument was false, so no rail may appear.
    EXPECT_EQ(count_flag(map, kFlagRail), 0);
}

TEST(RoadNetwork, towns_without_partners_in_range_stay_unconnected) {
    // Two chunks across give room for two towns 72 hexes apart on one row.
    Map map = flat_open(2, 1);
    add_town(map, 2, 30, 90000);
    add_town(map, 74, 30, 90000);   // 72 hexes away: beyond the road range of 70
    add_transport_network(map, true, false, nullptr);
    EXPECT_EQ(count_flag(map, kFlagRoad), 0);

    Map small = flat_open(1, 1);
    add_town(small, 10, 10, -1);  // a negative population takes no part
    add_town(small, 20, 10, 2000);
    // With both networks on, still nothing is built: the 2000 town has no partner for a road and
    // is below the 25000 that rail needs.
    add_transport_network(small, true, true, nullptr);
    EXPECT_EQ(count_flag(small, kFlagRoad), 0);
}

struct MainRoadCase {
    int32_t a, b;
    bool major;
};

TEST(RoadNetwork, roads_between_two_towns_of_40000_are_main_roads_end_to_end) {
    // Both ends must reach 40000: 40000 with 39999, in either order, gives ordinary roads, while
    // 40000 with 40000 and 250000 with 41000 give major roads.
    const MainRoadCase cases[] = {{40000, 39999, false}, {39999, 40000, false}, {40000, 40000, true},
                                  {250000, 41000, true}};
    for (const MainRoadCase& c : cases) {
        Map map = flat_open(1, 1);
        add_town(map, 10, 30, c.a);
        add_town(map, 40, 30, c.b);
        add_transport_network(map, true, false, nullptr);
        const int roads = count_flag(map, kFlagRoad);
        // Towns at columns 10 and 40 on row 30 are 30 hexes apart, so a road reaching both covers
        // at least 31 cells, the towns' own included.
        ASSERT_GE(roads, 31) << c.a << " " << c.b;
        // Major is all or nothing: every road cell is major, the town cells included, or none is.
        EXPECT_EQ(count_flag(map, kFlagMajorRoad), c.major ? roads : 0) << c.a << " " << c.b;
        EXPECT_EQ(map.cell(10, 30).has(kFlagMajorRoad), c.major);
        EXPECT_EQ(map.cell(40, 30).has(kFlagMajorRoad), c.major);
        EXPECT_TRUE(joined(map, {10, 30}, {40, 30}, kRoadLinkBase));
    }
}

TEST(Bridges, every_road_cell_on_a_river_gets_a_bridge) {
    Map map = flat_open(1, 1);
    // A river down column 25 over all 64 rows cannot be gone round, so the road between columns 10
    // and 40 must cross it.
    for (int32_t row = 0; row < 64; ++row) map.cell(25, row).flags |= kFlagRiver;
    add_town(map, 10, 30, 5000);
    add_town(map, 40, 30, 5000);
    add_transport_network(map, true, true, nullptr);
    int bridges = 0;
    for (const MapCell& c : map.cells) {
        // A bridge appears exactly where road meets river, never on a river cell without road or a
        // road cell off the river.
        EXPECT_EQ(c.has(kFlagBridge), c.has(kFlagRoad) && c.has(kFlagRiver));
        bridges += c.has(kFlagBridge);
    }
    EXPECT_GE(bridges, 1);
}

TEST(Bridges, a_road_along_a_river_is_bridged_over_its_whole_length) {
    // The only land is one river bank row, so the road must follow the river.
    Map map = flat_open(1, 1);
    // Every cell but row 30 from column 10 to 40 is water, which the cost table prices at -1.
    for (MapCell& c : map.cells) c.terrain = uint8_t(TerrainClass::Water);
    for (int32_t col = 10; col <= 40; ++col) {
        map.cell(col, 30).terrain = uint8_t(TerrainClass::OpenGround);
        map.cell(col, 30).flags = kFlagRiver;
    }
    add_town(map, 10, 30, 5000);
    add_town(map, 40, 30, 5000);
    add_transport_network(map, true, true, nullptr);
    // Columns 10 to 40 make 31 road cells, each also a river cell and so each bridged.
    EXPECT_EQ(count_flag(map, kFlagRoad), 31);
    EXPECT_EQ(count_flag(map, kFlagBridge), 31);
}

TEST(RailNetwork, with_roads_off_only_railways_are_laid_and_old_roads_get_their_bridges) {
    Map map = flat_open(1, 1);
    // This cell is already road on a river before the call; with roads off it still gets its
    // bridge.
    map.cell(5, 5).flags = kFlagRoad | kFlagRiver;  // a road from an earlier call
    for (int32_t row = 0; row < 64; ++row) map.cell(30, row).flags |= kFlagRiver;
    add_town(map, 10, 30, 30000);
    add_town(map, 50, 30, 26000);
    GenStats stats;
    // Both timings start at -1, so the checks below show that they are written even when one
    // network is off.
    stats.ms_roads = -1.0;
    stats.ms_rail = -1.0;
    add_transport_network(map, false, true, &stats);
    EXPECT_EQ(count_flag(map, kFlagRoad), 1);
    // Columns 10 to 50 on one row need at least 41 rail cells.
    EXPECT_GE(count_flag(map, kFlagRail), 41);
    EXPECT_TRUE(joined(map, {10, 30}, {50, 30}, kRailLinkBase));
    EXPECT_TRUE(map.cell(5, 5).has(kFlagBridge));
    EXPECT_EQ(count_flag(map, kFlagBridge), 1);  // railways over rivers are not bridges
    EXPECT_GE(stats.ms_roads, 0.0);
    EXPECT_GE(stats.ms_rail, 0.0);
}

// Towns of 24999 or fewer take no part in rail, and pairs farther apart than 220 hexes are not
// joined; four chunks across give 256 columns.
TEST(RailNetwork, only_towns_above_24999_within_220_hexes_are_joined) {
    Map map = flat_open(4, 1);
    add_town(map, 2, 30, 30000);
    add_town(map, 250, 30, 30000);  // 248 hexes away
    add_town(map, 40, 30, 24999);   // near enough, too small for rail
    add_transport_network(map, false, true, nullptr);
    EXPECT_EQ(count_flag(map, kFlagRail), 0);

    Map near = flat_open(4, 1);
    add_town(near, 2, 30, 30000);
    add_town(near, 222, 30, 25000);  // exactly 220 hexes away
    add_transport_network(near, false, true, nullptr);
    EXPECT_TRUE(joined(near, {2, 30}, {222, 30}, kRailLinkBase));
}

}  // namespace
}  // namespace quarn
