#include "world/world.h"

#include <algorithm>

#include "map/generator.h"
#include "map/random.h"

namespace quarn {

void World::seed_random_states() {
    // civ_rng first, from rng as it stands, so a second set-up gives different traffic; the one
    // value whose xor would leave a zero (stuck) state maps to the constructor's constant instead.
    constexpr uint64_t kCivSalt = 0x5EEDC1;
    if (rng == kCivSalt) {
        civ_rng = 0x5830920757D41153ULL;
    } else {
        civ_rng = xorshift_step(xorshift_step(rng ^ kCivSalt));
    }
    rng = xorshift_step(xorshift_step(uint64_t(seed) * 31 + 7));
}

void World::label_regions() {
    // One pass marks land as unlabelled, so the fill itself touches only this table.
    constexpr int32_t kUnlabelled = -2;
    const size_t count = map.cells.size();
    derived.regions.resize(count);
    for (size_t i = 0; i < count; ++i) derived.regions[i] = map.cells[i].is_land() ? kUnlabelled : -1;
    // Inside a chunk, away from its border, the six neighbours lie at fixed index offsets that
    // depend only on the row's parity (bit 6 of the index); only border cells need the hex.
    static constexpr int32_t kInnerOffsets[2][6] = {{+1, -64, -65, -1, +63, +64},
                                                    {+1, -63, -64, -1, +64, +65}};
    // Explicit stack: a recursive fill would overflow on a large continent.
    std::vector<int32_t> stack;
    int32_t next_id = 0;
    for (size_t start = 0; start < count; ++start) {
        if (derived.regions[start] != kUnlabelled) continue;
        const int32_t id = next_id++;
        derived.regions[start] = id;
        stack.push_back(int32_t(start));
        while (!stack.empty()) {
            const int32_t i = stack.back();
            stack.pop_back();
            const int32_t local_col = i & 63;
            const int32_t local_row = (i >> 6) & 63;
            if (local_col > 0 && local_col < 63 && local_row > 0 && local_row < 63) {
                for (int32_t offset : kInnerOffsets[(i >> 6) & 1]) {
                    const size_t ni = size_t(i + offset);
                    if (derived.regions[ni] != kUnlabelled) continue;
                    derived.regions[ni] = id;
                    stack.push_back(int32_t(ni));
                }
                continue;
            }
            const HexCoord h = map.index_to_hex(i);
            for (int d = 0; d < 6; ++d) {
                const HexCoord n = hex_neighbour(h, d);
                if (!map.in_bounds(n)) continue;
                const int32_t ni = map.cell_index(n);
                if (derived.regions[size_t(ni)] != kUnlabelled) continue;
                derived.regions[size_t(ni)] = id;
                stack.push_back(ni);
            }
        }
    }
}

bool World::same_region(HexCoord a, HexCoord b) const {
    if (!map.in_bounds(a) || !map.in_bounds(b)) return false;
    const size_t ia = size_t(map.cell_index(a));
    const size_t ib = size_t(map.cell_index(b));
    // Regions always match the map after on_map_changed; the size test keeps a stale table harmless.
    if (ia >= derived.regions.size() || ib >= derived.regions.size()) return false;
    return derived.regions[ia] >= 0 && derived.regions[ia] == derived.regions[ib];
}

void World::on_map_changed() {
    derived.pathfinder.bind(&map);
    derived.bucket_cols = int32_t((int64_t(map.cols()) + kBucketSize - 1) / kBucketSize);
    derived.bucket_rows = int32_t((int64_t(map.rows()) + kBucketSize - 1) / kBucketSize);
    derived.buckets.assign(size_t(int64_t(derived.bucket_cols) * derived.bucket_rows), std::vector<int32_t>{});
    clear_game_tables();
    derived.trains_holder = -1;
    // The game on the old map went with its tables: nothing may go on counting its units, or name
    // its home town, an index into the old map's settlements.
    home_settlement = -1;
    kills = 0;
    losses = 0;
    stats.alive = stats.hot = stats.warm = stats.cold = 0;
    label_regions();
}

void World::ensure_pathfinder_bound() {
    if (!derived.pathfinder.bound_to(map)) derived.pathfinder.bind(&map);
}

void World::clear_game_tables() {
    units.clear();
    formations.clear();
    holdings.clear();
    supply_routes.clear();
    // These point into the map too (unit ids, hexes, cells, settlement indices): a tick or a save
    // between a new map and the next set-up must not read them.
    groups.clear();
    markings.clear();
    civilians.clear();
    active_settlements.clear();
    danger_spots.clear();
    emergency_scenes.clear();
    derived.settlement_east.clear();
    derived.civilians_on_cell.clear();
}

GenStats World::generate(uint32_t new_seed, int32_t chunks_x, int32_t chunks_y) {
    seed = new_seed;
    // Keep the map within what the generator takes.
    const int32_t cx = std::clamp(chunks_x, 1, kMaxChunksPerSide);
    const int32_t cy = std::clamp(chunks_y, 1, int32_t(kMaxGeneratedChunks / cx));
    // A generated map is a new map: it must not claim to lie on the previous map's grid.
    map.name = "Procedural";
    map.epsg = 0;
    map.grid_e0 = 0.0;
    map.grid_n0 = 0.0;
    const GenStats gen = generate_map(GenParams{new_seed, cx, cy}, map);
    on_map_changed();
    return gen;
}

bool World::load_map_bytes(const uint8_t* bytes, size_t length) {
    // The reader replaces the map only when the whole file was read, so a refusal leaves the
    // world consistent with the map it still holds.
    if (!map.load_bytes(bytes, length)) return false;
    on_map_changed();
    return true;
}

}  // namespace quarn
