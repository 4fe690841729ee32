// Map images and chunk meshes over whole maps of 4 x 4 and 16 x 16 chunks.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "map/chunk_mesh.h"
#include "map/map.h"
#include "map/random.h"

namespace {

using quarn::HexCoord;
using quarn::Map;

// A deterministic stand-in for a generated map: rolling ground with lakes and forest, and per chunk a few
// wandering roads (some major), rivers, a railway and bridges where roads meet rivers.
Map synthetic_map(int32_t chunks_x, int32_t chunks_y) {
    Map m;
    m.reset(chunks_x, chunks_y);
    uint64_t rng = 0x51ED2701ULL + uint64_t(chunks_x) * 7919 + uint64_t(chunks_y);
    for (int32_t row = 0; row < m.rows(); ++row) {
        for (int32_t col = 0; col < m.cols(); ++col) {
            quarn::MapCell& c = m.cell(col, row);
            const double h = 60.0 * std::sin(col * 0.05) * std::cos(row * 0.043) + 25.0 * std::sin((col + row) * 0.11);
            c.elevation = int16_t(std::lround(h));
            if (h < -45.0) {
                c.terrain = 0;
            } else {
                const uint64_t r = quarn::random_below(rng, 100);
                c.terrain = r < 45 ? 2 : r < 70 ? 1 : r < 88 ? 3 : r < 95 ? 4 : 5;
                c.cover = c.terrain == 3 ? uint8_t(10 + quarn::random_below(rng, 20)) : 0;
            }
        }
    }
    auto walk = [&](int kind, int steps, uint16_t extra) {
        HexCoord h{int32_t(quarn::random_below(rng, uint64_t(m.cols()))),
                   int32_t(quarn::random_below(rng, uint64_t(m.rows())))};
        int dir = int(quarn::random_below(rng, 6));
        for (int i = 0; i < steps; ++i) {
            const uint64_t turn = quarn::random_below(rng, 10);
            if (turn == 0) dir = (dir + 1) % 6;
            if (turn == 1) dir = (dir + 5) % 6;
            const HexCoord n = quarn::hex_neighbour(h, dir);
            if (!m.in_bounds(n)) break;
            m.link(h, n, kind);
            m.cell(h).flags |= extra;
            m.cell(n).flags |= extra;
            h = n;
        }
    };
    const int64_t chunks = int64_t(chunks_x) * chunks_y;
    for (int64_t i = 0; i < chunks; ++i) {
        for (int r = 0; r < 6; ++r) walk(quarn::kLinkRoad, 60, r == 0 ? quarn::kFlagMajorRoad : 0);
        for (int r = 0; r < 2; ++r) walk(quarn::kLinkRiver, 80, r == 0 ? quarn::kFlagMajorRiver : 0);
        walk(quarn::kLinkRail, 64, 0);
    }
    for (quarn::MapCell& c : m.cells)
        if (c.has(quarn::kFlagRoad) && c.has(quarn::kFlagRiver)) c.flags |= quarn::kFlagBridge;
    return m;
}

const Map& map_of(int32_t n) {
    static const Map small = synthetic_map(4, 4);
    static const Map large = synthetic_map(16, 16);
    return n == 4 ? small : large;
}

void BM_OverviewImage(benchmark::State& state) {
    const Map& m = map_of(int32_t(state.range(0)));
    std::vector<uint8_t> buf;
    for (auto _ : state) {
        m.build_overview_image(buf);
        benchmark::DoNotOptimize(buf.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * m.cols() * m.rows());
}
BENCHMARK(BM_OverviewImage)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

void BM_HexDataImage(benchmark::State& state) {
    const Map& m = map_of(int32_t(state.range(0)));
    std::vector<uint8_t> buf;
    for (auto _ : state) {
        m.build_hex_data_image(buf);
        benchmark::DoNotOptimize(buf.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * m.cols() * m.rows());
}
BENCHMARK(BM_HexDataImage)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

// Every chunk of the map, one reused mesh, as the map view builds them on load.
void BM_AllChunkMeshes(benchmark::State& state) {
    const Map& m = map_of(int32_t(state.range(0)));
    quarn::ChunkMesh mesh;
    int64_t vertices = 0;
    for (auto _ : state) {
        vertices = 0;
        for (int32_t cy = 0; cy < m.chunks_y; ++cy) {
            for (int32_t cx = 0; cx < m.chunks_x; ++cx) {
                m.build_chunk_mesh(cx, cy, mesh);
                vertices += int64_t(mesh.vertices.size() / 2);
                benchmark::DoNotOptimize(mesh.indices.data());
            }
        }
    }
    state.counters["vertices"] = double(vertices);
    state.counters["chunks"] = double(int64_t(m.chunks_x) * m.chunks_y);
}
BENCHMARK(BM_AllChunkMeshes)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

}  // namespace
