// Remakes the reader fuzz seeds from generated maps and games:
//   make_fuzz_seeds <seeds dir>   (normally fuzz/seeds; scripts/fuzz_seeds.sh builds and runs it)
// Everything is drawn from fixed seeds, so a run gives the same files byte for byte; run it again
// whenever a file format changes.
//
// - map_reader/ and load_map_bytes/: 1 x 1-chunk generated maps in each file version. Version 3 is
//   the map's own writer; versions 2 and 1 are the same file with the link bits taken out of the
//   cells (those versions carry network flags only), version 1 without the identity block.
// - contour_reader/: contour files laid out for generated maps of 1 x 1 and 2 x 1 chunks, with a
//   height grid sampled from the hex elevations, a label where a contour line crosses a chunk
//   row and a spot height at each settlement.
// - save_reader/teams_routes_markings.bin: a game on the map the save target reads against (seed
//   1989, 2 x 2 chunks) with dismount teams aboard and on foot, supply routes with
//   a convoy driving its load, markings of every kind and civilian traffic.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "map/map.h"
#include "support/contour_file.h"
#include "world/check.h"
#include "world/save.h"
#include "world/world.h"

namespace {

using quarn::test::ContourFileLayout;
using quarn::test::RawChunk;

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

bool read_file(const std::string& path, std::vector<uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    bytes.clear();
    uint8_t piece[65536];
    size_t got = 0;
    while ((got = std::fread(piece, 1, sizeof piece, f)) > 0) bytes.insert(bytes.end(), piece, piece + got);
    std::fclose(f);
    return true;
}

bool fail(const std::string& what) {
    std::fprintf(stderr, "make_fuzz_seeds: %s\n", what.c_str());
    return false;
}

// Bits 6..14 join a cell to its neighbours; older files carry none of them.
constexpr uint16_t kLinkBits = 0x7FC0;

// The version-3 file of a map turned into a version-2 or version-1 file of the same map.
std::vector<uint8_t> older_version(const std::vector<uint8_t>& v3, const quarn::Map& m, uint32_t version) {
    const size_t identity_end = 42 + m.name.size();
    const size_t cells_end = identity_end + m.cells.size() * 8;
    std::vector<uint8_t> out(v3.begin(), v3.begin() + (version == 1 ? 20 : ptrdiff_t(identity_end)));
    out[8] = uint8_t(version);
    for (size_t at = identity_end; at < cells_end; at += 8) {
        uint8_t cell[8];
        std::memcpy(cell, &v3[at], 8);
        const uint16_t flags = uint16_t((cell[4] | (cell[5] << 8)) & ~kLinkBits);
        cell[4] = uint8_t(flags);
        cell[5] = uint8_t(flags >> 8);
        out.insert(out.end(), cell, cell + 8);
    }
    out.insert(out.end(), v3.begin() + ptrdiff_t(cells_end), v3.end());
    return out;
}

bool make_map_seeds(const std::string& dir) {
    for (uint32_t seed : {1989u, 7u}) {
        quarn::World w;
        w.generate(seed, 1, 1);
        const std::string stem = "generated_" + std::to_string(seed) + "_1x1_v";
        const std::string v3_path = dir + "/map_reader/" + stem + "3.qmap";
        std::vector<uint8_t> v3;
        if (!w.map.save_file(v3_path) || !read_file(v3_path, v3)) return fail("cannot write " + v3_path);
        const std::vector<uint8_t> files[3] = {older_version(v3, w.map, 1), older_version(v3, w.map, 2), v3};
        for (uint32_t version = 1; version <= 3; ++version) {
            const std::vector<uint8_t>& file = files[version - 1];
            quarn::Map check;
            if (!check.load_bytes(file.data(), file.size())) return fail(stem + " is refused by the reader");
            for (const char* target : {"map_reader", "load_map_bytes"}) {
                const std::string path = dir + "/" + target + "/" + stem + std::to_string(version) + ".qmap";
                if (!write_file(path, file)) return fail("cannot write " + path);
            }
        }
    }
    return true;
}

// A contour file for a generated map: one grid pixel per `pixel` metres, heights in tenths of a
// metre above -100 m, labels at every 20 m crossing along each chunk's middle row, and a spot height at
// each settlement.
std::vector<uint8_t> contour_for(const quarn::Map& m, uint32_t grid_w, uint32_t grid_h) {
    ContourFileLayout s;
    s.chunks_x = uint32_t(m.chunks_x);
    s.chunks_y = uint32_t(m.chunks_y);
    s.grid_w = grid_w;
    s.grid_h = grid_h;
    const double width_m = m.chunks_x * quarn::kChunkSize * quarn::kHexWidth;
    s.pixel_size = float(width_m / grid_w);
    s.scale = 0.1f;
    s.offset = 100.0f;
    const auto elevation_at = [&](double east, double south) {
        const int32_t col = std::min(m.cols() - 1, std::max(0, int32_t(east / quarn::kHexWidth)));
        const int32_t row = std::min(m.rows() - 1, std::max(0, int32_t(south / quarn::kRowHeight)));
        return int32_t(m.cell(col, row).elevation);
    };
    std::vector<uint16_t> v(size_t(grid_w) * grid_h);
    for (uint32_t i = 0; i < grid_h; ++i) {
        for (uint32_t j = 0; j < grid_w; ++j) {
            const int32_t e = elevation_at((j + 0.5) * s.pixel_size, (i + 0.5) * s.pixel_size);
            v[size_t(i) * grid_w + j] = uint16_t((e + 100) * 10);
        }
    }
    // Deltas from the prediction of the left, upper and upper-left samples, modulo 65536.
    s.deltas.resize(v.size());
    for (uint32_t i = 0; i < grid_h; ++i) {
        for (uint32_t j = 0; j < grid_w; ++j) {
            const auto at = [&](uint32_t a, uint32_t b) { return uint32_t(v[size_t(a) * grid_w + b]); };
            uint32_t predicted = 0;
            if (i == 0 && j > 0) predicted = at(0, j - 1);
            if (j == 0 && i > 0) predicted = at(i - 1, 0);
            if (i > 0 && j > 0) predicted = at(i, j - 1) + at(i - 1, j) - at(i - 1, j - 1);
            s.deltas[size_t(i) * grid_w + j] = uint16_t(at(i, j) - predicted);
        }
    }
    const double chunk_w = quarn::kChunkSize * quarn::kHexWidth;
    const double chunk_h = quarn::kChunkSize * quarn::kRowHeight;
    s.chunks.resize(size_t(s.chunks_x) * s.chunks_y);
    for (uint32_t cy = 0; cy < s.chunks_y; ++cy) {
        for (uint32_t cx = 0; cx < s.chunks_x; ++cx) {
            RawChunk& c = s.chunks[size_t(cy) * s.chunks_x + cx];
            const double south = cy * chunk_h + chunk_h / 2;
            int32_t last = elevation_at(cx * chunk_w, south) / 20;
            for (double x = 0; x < chunk_w; x += quarn::kHexWidth) {
                const int32_t band = elevation_at(cx * chunk_w + x, south) / 20;
                if (band != last && c.labels.size() < 24) {
                    c.labels.push_back({int16_t(x / 4), int16_t(chunk_h / 8), int16_t(std::max(band, last) * 20),
                                        int16_t(band > last ? 9000 : -9000)});
                }
                last = band;
            }
        }
    }
    for (const quarn::Settlement& st : m.settlements) {
        const double east = st.hex.col * quarn::kHexWidth, south = st.hex.row * quarn::kRowHeight;
        const size_t cx = size_t(east / chunk_w), cy = size_t(south / chunk_h);
        s.chunks[cy * s.chunks_x + cx].spots.push_back(
            {int16_t((east - cx * chunk_w) / 4), int16_t((south - cy * chunk_h) / 4), int16_t(m.cell(st.hex).elevation)});
    }
    return quarn::test::contour_file(s);
}

bool make_contour_seeds(const std::string& dir) {
    struct Case {
        uint32_t seed;
        int32_t chunks_x, chunks_y;
        uint32_t grid_w, grid_h;
    };
    for (const Case& c : {Case{1989, 1, 1, 24, 20}, Case{7, 2, 1, 40, 18}}) {
        quarn::World w;
        w.generate(c.seed, c.chunks_x, c.chunks_y);
        const std::vector<uint8_t> file = contour_for(w.map, c.grid_w, c.grid_h);
        const std::string path = dir + "/contour_reader/generated_" + std::to_string(c.seed) + "_" +
                                 std::to_string(c.chunks_x) + "x" + std::to_string(c.chunks_y) + ".qct";
        if (!write_file(path, file)) return fail("cannot write " + path);
    }
    return true;
}

size_t count_if_units(const quarn::World& w, bool (*pred)(const quarn::Unit&)) {
    size_t n = 0;
    for (const quarn::Unit& u : w.units) n += pred(u);
    return n;
}

bool make_save_seed(const std::string& dir) {
    quarn::World w;
    w.generate(1989, 2, 2);
    w.setup_scenario(2, 1);
    // The company works the two holdings nearest its first unit (taking them if need be).
    std::vector<int32_t> taken;
    for (int round = 0; round < 2; ++round) {
        int32_t best = -1;
        int32_t best_d = 1 << 30;
        for (size_t i = 0; i < w.holdings.size(); ++i) {
            bool used = false;
            for (int32_t t : taken) used |= t == int32_t(i);
            // Holdings the company already has come first, so the hourly rules keep them its own.
            const int32_t d = quarn::hex_distance(w.holdings[i].centre, w.units[0].hex) +
                              (w.holdings[i].owner == 0 ? 0 : 100000);
            if (!used && w.same_region(w.holdings[i].centre, w.units[0].hex) && d < best_d) {
                best = int32_t(i);
                best_d = d;
            }
        }
        if (best < 0) return fail("no holding to take");
        w.holdings[size_t(best)].owner = 0;
        w.holdings[size_t(best)].owner_seen = 0;
        taken.push_back(best);
    }
    // One route between them, and one to the trains when a second supply column is free.
    std::string error;
    if (w.set_supply_route(taken[0], taken[1], &error) < 0) return fail("route: " + error);
    w.set_supply_route(taken[1], -1);
    // Every second carrier puts its team down; the others keep it aboard.
    int32_t carriers = 0;
    for (size_t i = 0; i < w.units.size(); ++i) {
        if (w.units[i].team >= 0 && (carriers++ % 2) == 0) w.order_dismount(int32_t(i));
    }
    const int32_t metres_x = int32_t(w.map.cols() * quarn::kHexWidth) - 1;
    const int32_t metres_y = int32_t(w.map.rows() * quarn::kRowHeight) - 1;
    quarn::Marking objective{quarn::MarkingKind::Objective, "Hill 214", {metres_x / 3, metres_y / 2}};
    quarn::Marking line{quarn::MarkingKind::PhaseLine, "PL Birch", {1000, 2000, metres_x / 2, 9000, metres_x, metres_y}};
    quarn::Marking trp{quarn::MarkingKind::TargetReferencePoint, "TRP 1", {0, 0}};
    quarn::Marking note{quarn::MarkingKind::Note, "", {metres_x, metres_y}};
    for (const quarn::Marking& m : {objective, line, trp, note}) {
        if (w.add_marking(m) < 0) return fail("marking " + m.name + " refused");
    }
    for (int i = 0; i < 45; ++i) {
        w.tick();
        const std::string sound = quarn::check_world(w);
        if (!sound.empty()) return fail("game unsound at minute " + std::to_string(w.minute) + ": " + sound);
    }
    const size_t aboard = count_if_units(w, [](const quarn::Unit& u) { return u.aboard; });
    const size_t on_foot = count_if_units(w, [](const quarn::Unit& u) { return u.carrier >= 0 && u.alive; });
    const size_t convoys = count_if_units(w, [](const quarn::Unit& u) { return u.convoy_route >= 0; });
    std::fprintf(stderr, "save seed: %zu units (teams: %zu aboard, %zu on foot; %zu convoys), %zu routes, %zu markings, "
                 "%zu civilians\n",
                 w.units.size(), aboard, on_foot, convoys, w.supply_routes.size(), w.markings.size(), w.civilians.size());
    if (aboard == 0 || on_foot == 0 || convoys == 0 || w.civilians.empty()) {
        return fail("the game lacks teams, convoys or traffic");
    }
    const std::vector<uint8_t> bytes = quarn::save_world(w);
    quarn::World again;
    again.generate(1989, 2, 2);
    std::string message;
    if (!quarn::load_world(again, bytes.data(), bytes.size(), &message)) return fail("save refused: " + message);
    return write_file(dir + "/save_reader/teams_routes_markings.bin", bytes);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fuzz_seeds <seeds dir>\n");
        return 2;
    }
    const std::string dir = argv[1];
    const bool ok = make_map_seeds(dir) && make_contour_seeds(dir) && make_save_seed(dir);
    return ok ? 0 : 1;
}
