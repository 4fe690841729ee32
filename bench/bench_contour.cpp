// Loading a contour file (decode and smooth in one pass each) and handing its grid out as half floats.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "map/contour_store.h"

namespace {

// Appends v little-endian, low byte first: 0x01020304 goes in as 04 03 02 01.
void put_u32(std::vector<uint8_t>& b, uint32_t v) {
    for (int k = 0; k < 4; ++k) b.push_back(uint8_t(v >> (8 * k)));
}
void put_f32(std::vector<uint8_t>& b, float f) {
    // The float's bit pattern is copied out through memcpy and then written like any u32.
    uint32_t v;
    std::memcpy(&v, &f, 4);
    put_u32(b, v);
}

// A w x w grid of small deltas in a 1 x 1-chunk file without records.
std::vector<uint8_t> grid_file(uint32_t w) {
    std::vector<uint8_t> b;
    for (char c : {'Q', 'U', 'A', 'R', 'N', 'C', 'T', '2'}) b.push_back(uint8_t(c));
    put_u32(b, 1);
    put_u32(b, 1);
    put_u32(b, w);
    put_u32(b, w);
    put_f32(b, 30.0f);
    put_f32(b, 0.1f);
    put_f32(b, 50.0f);
    put_u32(b, 52);
    put_u32(b, 52);
    put_u32(b, 0);
    put_u32(b, 0);
    // A fixed seed and the classic rand() constants make every call produce the same file for a
    // given w.
    uint32_t s = 1;
    // The 64-bit count keeps w * w from wrapping for large w.
    for (uint64_t k = 0; k < uint64_t(w) * w; ++k) {
        s = s * 1103515245u + 12345u;
        // (s >> 16) % 7 is 0 to 6, so d spans -3 to 3 in 16-bit two's complement: a draw of 1
        // gives 0xFFFE, written as FE FF.
        const uint16_t d = uint16_t((s >> 16) % 7) - 3;
        b.push_back(uint8_t(d));
        b.push_back(uint8_t(d >> 8));
    }
    return b;
}

void BM_ContourLoad(benchmark::State& state) {
    const std::vector<uint8_t> bytes = grid_file(uint32_t(state.range(0)));
    quarn::ContourStore store;
    for (auto _ : state) {
        benchmark::DoNotOptimize(store.load(bytes.data(), bytes.size()));
    }
    // Items are grid cells, so at 4096 one iteration counts 16,777,216.
    state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(0));
}
BENCHMARK(BM_ContourLoad)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);

void BM_HeightsAsHalf(benchmark::State& state) {
    const std::vector<uint8_t> bytes = grid_file(uint32_t(state.range(0)));
    quarn::ContourStore store;
    // Loaded once, outside the loop, so only the conversion is timed.
    store.load(bytes.data(), bytes.size());
    std::vector<uint16_t> half;
    for (auto _ : state) {
        store.heights_as_half(half);
        benchmark::DoNotOptimize(half.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(0));
}
BENCHMARK(BM_HeightsAsHalf)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);

}  // namespace
