/*
 * Tests for generate_map and Map::count_stats. A parameterised suite builds maps for four
 * seed-and-size cases and checks rules on every cell: terrain, elevation, cover, flags and link
 * bits. It also checks settlement order and placement, and whether the stats agree with a recount.
 * The suite's tests share one generated map per case through the static cache in map_for and only
 * read it. Tests that need the returned GenStats, or a map of their own, call generate_map
 * directly. Golden tests reduce the cells and the settlement list to one 64-bit FNV-1a value each
 * and compare them with fixed values.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "map/generator.h"

namespace quarn {
namespace {

// Each byte is xored into the state and then multiplied by the prime, as 64-bit FNV-1a does; a
// size of zero returns the starting basis unchanged.
uint64_t fnv1a(const void* data, size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    uint64_t h = 0xcbf29ce484222325ULL;
    for (size_t i = 0; i < size; ++i) {
        h ^= p[i];
        h *= 0x100000001b3ULL;
    }
    return h;
}

// Hashes the raw in-memory bytes of the cell array, so the value depends on MapCell's layout as
// well as its field values.
uint64_t cell_hash(const Map& map) { return fnv1a(map.cells.data(), map.cells.size() * sizeof(MapCell)); }

// Every settlement in order: its name and a 0 byte, then column, row, population and radius as
// little-endian 32-bit words; so names, which the cells do not show, are compared too.
uint64_t settlement_hash(const Map& map) {
    std::vector<unsigned char> bytes;
    for (const Settlement& s : map.settlements) {
        bytes.insert(bytes.end(), s.name.begin(), s.name.end());
        bytes.push_back(0);
        for (const int32_t v : {s.hex.col, s.hex.row, s.population, s.radius}) {
            // Shifts of 0, 8, 16 and 24 put the low byte first whatever the host's byte order; for
            // example, population 2037 (0x7F5) gives bytes F5 07 00 00. The uint32_t cast keeps
            // the shifts defined for negative values.
            for (int k = 0; k < 4; ++k) bytes.push_back(uint8_t(uint32_t(v) >> (8 * k)));
        }
    }
    return fnv1a(bytes.data(), bytes.size());
}

// One generator input: a seed and the map size in chunks of 64 by 64 cells.
struct MapCase {
    uint32_t seed;
    int32_t chunks_x;
    int32_t chunks_y;
};

// Covers seed 0, the largest 32-bit seed, a square map and maps that are wider than tall and
// taller than wide.
const MapCase kCases[] = {{0, 1, 1}, {1989, 2, 2}, {0xFFFFFFFFu, 3, 1}, {77, 1, 3}};

class GeneratedMap : public ::testing::TestWithParam<MapCase> {
protected:
    // Searches linearly on all three fields; on a miss it generates the map and keeps it for the
    // rest of the run, so each case is generated once for the whole suite.
    static const Map& map_for(const MapCase& c) {
        static std::vector<std::pair<MapCase, Map>> cache;
        for (auto& [k, m] : cache) {
            if (k.seed == c.seed && k.chunks_x == c.chunks_x && k.chunks_y == c.chunks_y) return m;
        }
        Map m;
        generate_map(GenParams{c.seed, c.chunks_x, c.chunks_y}, m);
        cache.emplace_back(c, std::move(m));
        return cache.back().second;
    }
};

TEST_P(GeneratedMap, row_zero_is_sea_and_elevations_keep_their_bounds) {
    const Map& map = map_for(GetParam());
    // Each chunk holds 4096 cells, for example 2 by 2 chunks give 16384.
    ASSERT_EQ(map.cells.size(), size_t(GetParam().chunks_x) * size_t(GetParam().chunks_y) * 4096u);
    for (int32_t col = 0; col < map.cols(); ++col) {
        // All of row 0 must be sea: water with an elevation of -5 or lower.
        EXPECT_EQ(map.cell(col, 0).terrain, uint8_t(TerrainClass::Water));
        EXPECT_LE(map.cell(col, 0).elevation, -5);
    }
    for (const MapCell& c : map.cells) {
        if (c.terrain == uint8_t(TerrainClass::Water)) {
            // Sea lies between -200 and -5; lakes stand above sea level.
            EXPECT_TRUE((c.elevation >= -200 && c.elevation <= -5) || c.elevation >= 1) << c.elevation;
            // Water never carries a flag, so no road, rail, river or link bit lies on it.
            EXPECT_EQ(c.flags, 0);
        } else {
            // Every non-water cell lies between 1 and 2400 inclusive.
            EXPECT_GE(c.elevation, 1);
            EXPECT_LE(c.elevation, 2400);
        }
    }
}

TEST_P(GeneratedMap, river_cells_are_neither_water_nor_marsh) {
    const Map& map = map_for(GetParam());
    int rivers = 0;
    for (const MapCell& c : map.cells) {
        if (!c.has(kFlagRiver)) {
            // The major-river flag may only appear together with the river flag.
            EXPECT_FALSE(c.has(kFlagMajorRiver));
            continue;
        }
        ++rivers;
        EXPECT_NE(c.terrain, uint8_t(TerrainClass::Water));
        EXPECT_NE(c.terrain, uint8_t(TerrainClass::Marsh));
        EXPECT_GE(c.elevation, 1);
    }
    // Every case must produce at least one river cell.
    EXPECT_GT(rivers, 0);
}

TEST_P(GeneratedMap, cover_heights_follow_the_terrain_class) {
    const Map& map = map_for(GetParam());
    for (const MapCell& c : map.cells) {
        // Each of the six terrain classes has a fixed cover range; any other terrain value fails
        // through the default branch.
        switch (TerrainClass(c.terrain)) {
            case TerrainClass::Forest:
                EXPECT_GE(c.cover, 14);
                EXPECT_LE(c.cover, 23);
                break;
            case TerrainClass::Marsh: EXPECT_EQ(c.cover, 2); break;
            case TerrainClass::BuiltUp: EXPECT_TRUE(c.cover == 10 || c.cover == 20) << int(c.cover); break;
            case TerrainClass::Water:
            case TerrainClass::OpenGround:
            case TerrainClass::Farmland: EXPECT_EQ(c.cover, 0); break;
            default: ADD_FAILURE() << "terrain " << int(c.terrain);
        }
        // A cell is built-up exactly when it carries a settlement index; the test checks both
        // directions.
        EXPECT_EQ(c.terrain == uint8_t(TerrainClass::BuiltUp), c.settlement != kNoSettlement);
    }
}

TEST_P(GeneratedMap, settlements_one_per_block_sorted_and_standing_on_their_own_area) {
    const Map& map = map_for(GetParam());
    ASSERT_FALSE(map.settlements.empty());
    std::set<std::pair<int, int>> blocks;
    for (size_t i = 0; i < map.settlements.size(); ++i) {
        const Settlement& s = map.settlements[i];
        ASSERT_TRUE(map.in_bounds(s.hex));
        // Blocks are 20 by 20 hexes found by integer division, for example (45, 19) falls in block
        // (2, 0); a second centre in the same block fails the insert.
        EXPECT_TRUE(blocks.insert({s.hex.col / 20, s.hex.row / 20}).second) << s.name;
        if (i > 0) {
            // The list is sorted by population, largest first; equal neighbours pass.
            EXPECT_GE(map.settlements[i - 1].population, s.population);
        }
        EXPECT_GE(s.population, 1500);
        EXPECT_LE(s.population, 1800000);
        EXPECT_EQ(s.radius, settlement_radius(s.population));
        EXPECT_FALSE(s.name.empty());
        const MapCell& c = map.cell(s.hex);
        EXPECT_EQ(c.terrain, uint8_t(TerrainClass::BuiltUp));
        // Its centre belongs to it or to a larger town that claimed it first.
        ASSERT_NE(c.settlement, kNoSettlement);
        EXPECT_LE(c.settlement, i);
    }
}

TEST_P(GeneratedMap, link_bits_join_only_cells_of_their_network) {
    const Map& map = map_for(GetParam());
    // Parallel arrays indexed by kind: 0 road, 1 rail, 2 river.
    const uint16_t network[3] = {kFlagRoad, kFlagRail, kFlagRiver};
    const int base[3] = {kRoadLinkBase, kRailLinkBase, kRiverLinkBase};
    int links[3] = {0, 0, 0};
    for (int32_t row = 0; row < map.rows(); ++row) {
        for (int32_t col = 0; col < map.cols(); ++col) {
            const MapCell& c = map.cell(col, row);
            // Bit 15 of the flags is never set.
            EXPECT_EQ(c.flags & 0x8000, 0);
            for (int kind = 0; kind < 3; ++kind) {
                // A cell holds link bits only for directions 0 to 2, at bit base + dir. Each set
                // bit must point to an on-map neighbour, and both ends must carry that network's
                // flag.
                for (int dir = 0; dir < 3; ++dir) {
                    if (!(c.flags & (1u << (base[kind] + dir)))) continue;
                    ++links[kind];
                    const HexCoord n = hex_neighbour({col, row}, dir);
                    ASSERT_TRUE(map.in_bounds(n));
                    EXPECT_TRUE(c.has(network[kind]));
                    EXPECT_TRUE(map.cell(n).has(network[kind]));
                }
            }
            // A bridge is flagged exactly where one cell has both road and river.
            EXPECT_EQ(c.has(kFlagBridge), c.has(kFlagRoad) && c.has(kFlagRiver));
            if (c.has(kFlagMajorRoad)) {
                EXPECT_TRUE(c.has(kFlagRoad));
            }
        }
    }
    EXPECT_GT(links[2], 0);
    // Road links are required only when the map has two or more settlements.
    if (map.settlements.size() > 1) {
        EXPECT_GT(links[0], 0);
    }
}

TEST_P(GeneratedMap, stats_equal_a_recount) {
    const MapCase& c = GetParam();
    Map map;
    // Generates afresh instead of using map_for, because the cache keeps no GenStats.
    const GenStats stats = generate_map(GenParams{c.seed, c.chunks_x, c.chunks_y}, map);
    int32_t terrain[6] = {0, 0, 0, 0, 0, 0};
    int32_t road = 0, rail = 0, river = 0, bridge = 0, cities = 0;
    for (const MapCell& cell : map.cells) {
        // Indexing by terrain relies on the values staying within 0 to 5, as the cover test
        // checks.
        ++terrain[cell.terrain];
        road += cell.has(kFlagRoad);
        rail += cell.has(kFlagRail);
        river += cell.has(kFlagRiver);
        bridge += cell.has(kFlagBridge);
    }
    // A population of 60000 or more counts as a city.
    for (const Settlement& s : map.settlements) cities += s.population >= 60000;
    EXPECT_EQ(stats.settlements, int32_t(map.settlements.size()));
    EXPECT_EQ(stats.cities, cities);
    EXPECT_EQ(stats.water_hexes, terrain[0]);
    EXPECT_EQ(stats.open_hexes, terrain[1]);
    EXPECT_EQ(stats.farmland_hexes, terrain[2]);
    EXPECT_EQ(stats.forest_hexes, terrain[3]);
    EXPECT_EQ(stats.marsh_hexes, terrain[4]);
    EXPECT_EQ(stats.built_up_hexes, terrain[5]);
    EXPECT_EQ(stats.road_hexes, road);
    EXPECT_EQ(stats.rail_hexes, rail);
    EXPECT_EQ(stats.river_hexes, river);
    EXPECT_EQ(stats.bridge_hexes, bridge);
    // The total time must be at least the terrain and river phases together, and the terrain phase
    // must take measurable time.
    EXPECT_GE(stats.ms_total, stats.ms_terrain + stats.ms_rivers);
    EXPECT_GT(stats.ms_terrain, 0.0);
}

TEST_P(GeneratedMap, same_seed_and_size_give_the_same_map) {
    const MapCase& c = GetParam();
    Map again;
    // Name and epsg are preset so the test can check that generation overwrites cells and
    // settlements but leaves them as they are.
    again.name = "kept";
    again.epsg = 3035;
    generate_map(GenParams{c.seed, c.chunks_x, c.chunks_y}, again);
    const Map& first = map_for(c);
    ASSERT_EQ(again.cells.size(), first.cells.size());
    // Cells are compared byte for byte, the same way cell_hash reads them.
    EXPECT_EQ(std::memcmp(again.cells.data(), first.cells.data(), first.cells.size() * sizeof(MapCell)), 0);
    ASSERT_EQ(again.settlements.size(), first.settlements.size());
    for (size_t i = 0; i < first.settlements.size(); ++i) {
        EXPECT_EQ(again.settlements[i].name, first.settlements[i].name);
        EXPECT_EQ(again.settlements[i].hex, first.settlements[i].hex);
        EXPECT_EQ(again.settlements[i].population, first.settlements[i].population);
        EXPECT_EQ(again.settlements[i].radius, first.settlements[i].radius);
    }
    // The generator leaves the map's name and grid alone.
    EXPECT_EQ(again.name, "kept");
    EXPECT_EQ(again.epsg, 3035u);
}

INSTANTIATE_TEST_SUITE_P(Seeds, GeneratedMap, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<MapCase>& info) {
                             // Gives test names such as seed1989_2x2.
                             return "seed" + std::to_string(info.param.seed) + "_" + std::to_string(info.param.chunks_x) +
                                    "x" + std::to_string(info.param.chunks_y);
                         });

// Expected results for one map: both hashes, the settlement count and the first (largest)
// settlement.
struct GoldenCase {
    MapCase map;
    uint64_t cell_hash;  // FNV-1a of the cell bytes, from an independent implementation of the rules
    uint64_t settlement_hash;  // FNV-1a of the settlement list (see settlement_hash), from the same
    size_t settlements;
    const char* largest;
    HexCoord largest_hex;
    int32_t largest_population;
};

TEST(GenerateMap, golden_maps_match_an_independent_implementation) {
    // The first four cases repeat kCases. The seed-7 case is 33 × 64 = 2112 columns wide.
    const GoldenCase cases[] = {
        {{0, 1, 1}, 0xcc89d5d6a07196d2ULL, 0xc37694263833dfb2ULL, 2, "Kraia", {29, 41}, 2037},
        {{1989, 2, 2}, 0xa5c7a82f622bc9f1ULL, 0x8179907f2973befdULL, 11, "Lubno", {76, 36}, 713360},
        {{0xFFFFFFFFu, 3, 1}, 0x472bc350c5d4f172ULL, 0xac3a8eee4b5d698bULL, 7, "Chojno", {155, 45}, 53111},
        {{77, 1, 3}, 0xcdc316d0f65792bdULL, 0x4d92e6a1c81da3efULL, 9, "Chojin", {52, 149}, 8647},
        // Wider than one noise strip of 2048 columns: the row-at-a-time noise must join up.
        {{7, 33, 1}, 0x5da02569f446a116ULL, 0xa37a73020109b740ULL, 85, "Ostice", {1915, 31}, 39924},
        // Cities, main roads and railways.
        {{1989, 8, 8}, 0x253521a0eb42be85ULL, 0xf3477a3b8eb0cf4aULL, 164, "Wlodze", {190, 164}, 133350},
    };
    for (const GoldenCase& g : cases) {
        Map map;
        generate_map(GenParams{g.map.seed, g.map.chunks_x, g.map.chunks_y}, map);
        // The seed is printed on failure to tell the cases apart.
        EXPECT_EQ(cell_hash(map), g.cell_hash) << g.map.seed;
        EXPECT_EQ(settlement_hash(map), g.settlement_hash) << g.map.seed;
        ASSERT_EQ(map.settlements.size(), g.settlements) << g.map.seed;
        // Index 0 is the largest settlement because the list is sorted by descending population.
        EXPECT_EQ(map.settlements[0].name, g.largest);
        EXPECT_EQ(map.settlements[0].hex, g.largest_hex);
        EXPECT_EQ(map.settlements[0].population, g.largest_population);
    }
}

TEST(GenerateMap, different_seeds_give_different_maps) {
    Map a, b;
    generate_map(GenParams{1, 1, 1}, a);
    generate_map(GenParams{2, 1, 1}, b);
    // Seeds 1 and 2 on a 1 by 1 map must differ in at least their cell bytes.
    EXPECT_NE(cell_hash(a), cell_hash(b));
}

TEST(GenerateMap, regenerating_over_an_old_map_replaces_every_cell) {
    Map fresh, reused;
    generate_map(GenParams{5, 1, 1}, fresh);
    // The reused map first holds 16384 cells from a 2 by 2 run, then shrinks to 4096; any stale
    // cell or settlement would break the equality.
    generate_map(GenParams{6, 2, 2}, reused);
    generate_map(GenParams{5, 1, 1}, reused);
    EXPECT_EQ(cell_hash(fresh), cell_hash(reused));
    EXPECT_EQ(fresh.settlements.size(), reused.settlements.size());
}

// Starts from reset, where all 4096 cells are open ground, and then alters three of them.
TEST(CountStats, unknown_terrain_counts_as_open_ground_and_times_are_kept) {
    Map map;
    map.reset(1, 1);
    map.cells[0].terrain = 7;
    map.cells[1].terrain = 0;
    map.cells[2].flags = kFlagRoad | kFlagRiver | kFlagBridge;
    map.settlements.resize(3);
    map.settlements[0].population = 60000;
    map.settlements[1].population = 59999;
    GenStats stats;
    stats.ms_roads = 4.5;
    // The 99 must be overwritten, which shows that counts restart, while ms_roads must survive
    // because count_stats leaves timings alone.
    stats.water_hexes = 99;
    map.count_stats(stats);
    // 4096 cells minus the one water cell gives 4095; cell 0's terrain 7 is counted as open
    // ground.
    EXPECT_EQ(stats.open_hexes, 4095);
    EXPECT_EQ(stats.water_hexes, 1);
    EXPECT_EQ(stats.road_hexes, 1);
    EXPECT_EQ(stats.river_hexes, 1);
    EXPECT_EQ(stats.bridge_hexes, 1);
    EXPECT_EQ(stats.rail_hexes, 0);
    EXPECT_EQ(stats.settlements, 3);
    // Only the 60000 settlement counts; 59999 and the default-built third settlement do not.
    EXPECT_EQ(stats.cities, 1);
    EXPECT_EQ(stats.ms_roads, 4.5);
}

}  // namespace
}  // namespace quarn
