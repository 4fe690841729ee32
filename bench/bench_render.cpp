// Map images and chunk meshes over whole generated maps of 4 x 4 and 16 x 16 chunks.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "map/chunk_mesh.h"
#include "map/generator.h"
#include "map/map.h"

namespace {

using quarn::Map;

// Generated maps, made once per program run; the generator depends only on the seed and the size.
Map generated_map(int32_t chunks_x, int32_t chunks_y) {
    Map m;
    quarn::generate_map(quarn::GenParams{1989, chunks_x, chunks_y}, m);
    return m;
}

const Map& map_of(int32_t n) {
    static const Map small = generated_map(4, 4);
    static const Map large = generated_map(16, 16);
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
