// Map reader fuzz target: any bytes are either refused, leaving the map exactly as it was, or read into a
// map whose sizes, settlements and cell indices later code can trust.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "map/map.h"
#include "world/check.h"
#include "world/world.h"
#include "fuzz_check.h"

namespace {

// Built once and copied for every input: a 1 x 1 chunk map with a river cell at index 9 and one
// settlement, so that a refused file can be checked against a map that is not empty.
const quarn::Map& before_map() {
    static const quarn::Map m = [] {
        quarn::Map b;
        b.name = "Before";
        b.epsg = 25833;
        b.grid_e0 = 1.5;
        b.grid_n0 = -2.5;
        b.reset(1, 1);
        b.cells[9] = quarn::MapCell{-4, 0, 3, quarn::kFlagRiver, 0};
        b.settlements.push_back(quarn::Settlement{"Alt", {9, 0}, 10, 1});
        return b;
    }();
    return m;
}

// Compares every field a refused load could touch. The grid origins are compared as their 8 raw
// bytes, so a NaN origin still equals itself.
bool same_map(const quarn::Map& a, const quarn::Map& b) {
    if (a.name != b.name || a.epsg != b.epsg || a.chunks_x != b.chunks_x || a.chunks_y != b.chunks_y) return false;
    if (std::memcmp(&a.grid_e0, &b.grid_e0, 8) != 0 || std::memcmp(&a.grid_n0, &b.grid_n0, 8) != 0) return false;
    if (a.cells.size() != b.cells.size() || a.settlements.size() != b.settlements.size()) return false;
    if (std::memcmp(a.cells.data(), b.cells.data(), a.cells.size() * sizeof(quarn::MapCell)) != 0) return false;
    for (size_t i = 0; i < a.settlements.size(); ++i) {
        const quarn::Settlement &x = a.settlements[i], &y = b.settlements[i];
        if (x.name != y.name || x.hex != y.hex || x.population != y.population || x.radius != y.radius) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quarn::Map m = before_map();
    // A refused file must leave the copy exactly as before_map made it.
    if (!m.load_bytes(data, size)) {
        FUZZ_CHECK(same_map(m, before_map()));
        return 0;
    }
    FUZZ_CHECK(m.chunks_x >= 1 && m.chunks_x <= 4096 && m.chunks_y >= 1 && m.chunks_y <= 4096);
    // Below 2^19 chunks, so at 4096 cells each the cell count stays under 2^31.
    FUZZ_CHECK(int64_t(m.chunks_x) * m.chunks_y < (int64_t(1) << 19));
    FUZZ_CHECK(m.cells.size() == size_t(m.chunks_x) * size_t(m.chunks_y) * 4096);
    // A world reads the same bytes alike and stays sound around the new map.
    {
        // A fresh World must accept the same bytes and pass its own checks around the map it read.
        quarn::World w;
        FUZZ_CHECK(w.load_map_bytes(data, size));
        FUZZ_CHECK(quarn::check_world(w).empty());
    }
    // Every settlement a cell names must exist, and every settlement must lie on the map.
    FUZZ_CHECK(m.settlements.size() <= size_t(quarn::kMaxSettlements));
    for (const quarn::Settlement& s : m.settlements) {
        FUZZ_CHECK(m.in_bounds(s.hex));
        FUZZ_CHECK(s.radius >= 0 && s.radius <= 5 && s.population >= 0);
    }
    for (const quarn::MapCell& c : m.cells) {
        FUZZ_CHECK(c.settlement == quarn::kNoSettlement || c.settlement < m.settlements.size());
    }
    // Files before version 3 come out with every flagged pair joined.
    uint32_t version = 0;
    // The version is the little-endian word at bytes 8 to 11; for example, bytes 3, 0, 0, 0 give
    // 3.
    for (int i = 3; i >= 0; --i) version = (version << 8) | data[8 + i];
    // Only version 3 files are exempt. Older files must have a link bit toward each of the three
    // neighbours checked here that carries the same network flag.
    if (version != 3) {
        for (int row = 0; row < m.rows(); ++row) {
            for (int col = 0; col < m.cols(); ++col) {
                const quarn::MapCell& c = m.cell(col, row);
                for (int k = 0; k < quarn::kLinkKinds; ++k) {
                    if (!c.has(quarn::kNetworkFlag[k])) continue;
                    for (int d = 0; d < 3; ++d) {
                        const quarn::HexCoord n = quarn::hex_neighbour({col, row}, d);
                        if (m.in_bounds(n) && m.cell(n).has(quarn::kNetworkFlag[k])) {
                            FUZZ_CHECK(c.flags & quarn::link_bit(k, d));
                        }
                    }
                }
            }
        }
    }
    // Use what was read the way callers do.
    if (!m.settlements.empty()) {
        // A search from a settlement's own hex must find some settlement.
        const int32_t best = m.nearest_settlement(m.settlements.back().hex, 60);
        FUZZ_CHECK(best >= 0 && size_t(best) < m.settlements.size());
    }
    // With at least one chunk there is a last cell, and its index must survive a round trip
    // through its hex.
    const int32_t last = int32_t(m.cells.size() - 1);
    FUZZ_CHECK(m.cell_index(m.index_to_hex(last)) == last);
    return 0;
}
