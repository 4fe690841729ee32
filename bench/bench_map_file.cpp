// Reading a 4 x 4-chunk map file from memory.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "map/map.h"

namespace {

// A 4 x 4-chunk map of mixed terrain with a grid of roads, a railway, a river and 200 towns, as file bytes.
std::vector<uint8_t> map_file_bytes() {
    quarn::Map m;
    m.name = "Bench";
    m.epsg = 3035;
    m.grid_e0 = 4500000.0;
    m.grid_n0 = 3300000.0;
    m.reset(4, 4);
    uint32_t s = 7;
    for (int row = 0; row < m.rows(); ++row) {
        for (int col = 0; col < m.cols(); ++col) {
            // A fixed-seed linear congruential step gives the same terrain every time the bytes
            // are built.
            s = s * 1664525u + 1013904223u;
            quarn::MapCell& c = m.cell(col, row);
            // The top byte puts elevation between 40 and 295.
            c.elevation = int16_t(40 + (s >> 24));
            c.terrain = uint8_t(1 + (s >> 8) % 5);
            // Terrain draws 1 to 5, and only class 3 gets cover.
            c.cover = c.terrain == 3 ? 22 : 0;
            // Roads on every sixteenth row and column make a grid; rail runs along row 100 and the
            // river down column 130.
            if (row % 16 == 0 || col % 16 == 0) c.flags |= quarn::kFlagRoad;
            if (row == 100) c.flags |= quarn::kFlagRail;
            if (col == 130) c.flags |= quarn::kFlagRiver;
        }
    }
    // Positions wrap into the 256 x 256 hexes: town 2 sits at (74, 106).
    for (int i = 0; i < 200; ++i) {
        m.settlements.push_back(quarn::Settlement{"Town " + std::to_string(i), {(i * 37) % 256, (i * 53) % 256},
                                                  500 + i * 100, i % 4});
    }
    // The process id in the name keeps concurrent runs from sharing one temporary file.
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("quarn_bench_map_" + std::to_string(getpid()) + ".qmap"))
                                 .string();
    std::vector<uint8_t> bytes;
    // An empty result is caught by read_map's size check.
    if (!m.save_file(path)) return bytes;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f != nullptr) {
        uint8_t buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
        std::fclose(f);
    }
    // The file is removed once read, so the timed loop parses memory only and never touches disk.
    std::remove(path.c_str());
    return bytes;
}

void read_map(benchmark::State& state, uint32_t version) {
    std::vector<uint8_t> bytes = map_file_bytes();
    // Byte 8 is overwritten below, so too short a buffer is reported instead of written past.
    if (bytes.size() < 12) {
        state.SkipWithError("could not build the map file");
        return;
    }
    bytes[8] = uint8_t(version);  // versions 2 and 3 share a layout; 2 rebuilds the links
    quarn::Map m;
    for (auto _ : state) {
        // The same Map is reloaded on each iteration.
        const bool ok = m.load_bytes(bytes.data(), bytes.size());
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(m.cells.data());
        if (!ok) {
            state.SkipWithError("map file refused");
            return;
        }
    }
    // Throughput is counted in file bytes per second.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
    state.counters["file_bytes"] = double(bytes.size());
}

void BM_ReadMapFile_4x4_v3(benchmark::State& state) { read_map(state, 3); }
void BM_ReadMapFile_4x4_v2_rebuild_links(benchmark::State& state) { read_map(state, 2); }

BENCHMARK(BM_ReadMapFile_4x4_v3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadMapFile_4x4_v2_rebuild_links)->Unit(benchmark::kMicrosecond);

}  // namespace
