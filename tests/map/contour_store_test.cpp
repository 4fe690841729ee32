/*
 * Tests how ContourStore loads a binary contour file and what it answers afterwards. Each test
 * builds the file with contour_file from a FileLayout, sometimes overwrites 32-bit words at fixed
 * byte offsets with patch_u32, loads it, and checks the public fields and query methods. The
 * groups cover header refusals, predictor decoding and 1-2-1 smoothing of the height grid, scale
 * and offset, per-chunk labels and spot heights, and float_to_half. A refused load must leave the
 * store empty but keep pixel_size. Half-float results are checked against a table and against an
 * exact reference found by binary search.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "map/contour_store.h"
#include "support/contour_file.h"

namespace quarn {
namespace {

using test::contour_file;
using test::patch_u32;
using test::RawChunk;
using test::RawLabel;
using test::RawSpot;
using FileLayout = test::ContourFileLayout;
using Bytes = test::LittleEndianBytes;

// The predictor run forwards: delta = sample - (left + up - up-left), modulo 65536.
std::vector<uint16_t> encode_samples(const std::vector<std::vector<uint32_t>>& v) {
    // Deltas come out in row-major order, one per sample. The first sample of the grid is
    // predicted as 0, so its delta is the sample itself.
    std::vector<uint16_t> d;
    for (size_t i = 0; i < v.size(); ++i) {
        for (size_t j = 0; j < v[i].size(); ++j) {
            int64_t pred = 0;
            if (i == 0 && j > 0) pred = v[0][j - 1];
            if (i > 0 && j == 0) pred = v[i - 1][0];
            // Widened to int64_t because left + up - up-left can fall below zero or rise above
            // 65535 before the delta is taken.
            if (i > 0 && j > 0) pred = int64_t(v[i][j - 1]) + v[i - 1][j] - v[i - 1][j - 1];
            // The C++ remainder keeps the sign of a negative difference, so 65536 is added and the
            // remainder taken again. For example, -64 gives (-64 + 65536) % 65536 = 65472.
            d.push_back(uint16_t(((int64_t(v[i][j]) - pred) % 65536 + 65536) % 65536));
        }
    }
    return d;
}

// Hands the whole vector to ContourStore::load as a pointer and a length.
bool load(ContourStore& store, const std::vector<uint8_t>& bytes) { return store.load(bytes.data(), bytes.size()); }

// Each output vector starts with 3 elements, so the checks also prove that the queries replace
// their output rather than append to it.
void expect_empty(const ContourStore& store) {
    EXPECT_FALSE(store.has_contours());
    EXPECT_TRUE(store.raw.empty());
    EXPECT_TRUE(store.heights.empty());
    EXPECT_EQ(store.chunks_x, 0u);
    EXPECT_EQ(store.chunks_y, 0u);
    EXPECT_EQ(store.grid_w, 0u);
    EXPECT_EQ(store.grid_h, 0u);
    // The chunk index is empty, so even chunk (0, 0) must be refused.
    ChunkIndexEntry e;
    EXPECT_FALSE(store.chunk_entry(0, 0, e));
    std::vector<ContourLabel> labels(3);
    store.chunk_labels(0, 0, 1, labels);
    EXPECT_TRUE(labels.empty());
    std::vector<SpotHeight> spots(3);
    store.chunk_spot_heights(0, 0, spots);
    EXPECT_TRUE(spots.empty());
    std::vector<uint16_t> half(3);
    store.heights_as_half(half);
    EXPECT_TRUE(half.empty());
}

// ---------------------------------------------------------------------------------------------
// Refusals

struct Patch {
    // Byte offset into the file where patch_u32 writes value.
    size_t at;
    uint32_t value;
};

// One refused file: patches applied to the good file, an optional shorter length, or a null data
// pointer.
struct RefusalCase {
    const char* what;
    std::vector<Patch> patches;
    long length = -1;  // bytes handed over; -1 the whole file
    bool null_pointer = false;
};

// Raw IEEE bits of a float, so float header fields can be patched like any other 32-bit word.
uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }

// Offsets used by the patches: 8 chunks_x, 12 chunks_y, 16 grid_w, 20 grid_h, 24 pixel size, 28
// height scale, 36 grid offset.
TEST(ContourLoad, every_refused_file_leaves_the_store_empty_and_keeps_the_pixel_size) {
    FileLayout layout;
    layout.pixel_size = 25.0f;
    layout.chunks = {RawChunk{{{1, 2, 10, 0}}, {{3, 4, 5}}}};
    layout.deltas = {100, 0, 0, 0};
    const std::vector<uint8_t> good = contour_file(layout);
    // 40 header bytes, one 12-byte chunk index entry, one 8-byte label and one 6-byte spot height;
    // the grid follows with 4 deltas of 2 bytes each.
    const uint32_t grid_offset = 40 + 12 + 8 + 6;
    ASSERT_EQ(good.size(), grid_offset + 8u);

    // The magic as two little-endian words. XOR with 0x20 changes only the first byte, and
    // subtracting 1 << 24 lowers only the top byte of the second word, which is byte 7 of the
    // file.
    const uint32_t magic_lo = uint32_t('Q') | uint32_t('U') << 8 | uint32_t('A') << 16 | uint32_t('R') << 24;
    const uint32_t magic_hi = uint32_t('N') | uint32_t('C') << 8 | uint32_t('T') << 16 | uint32_t('2') << 24;
    // Range edges lie one past each accepted limit, which the accept test below exercises. "grid
    // offset inside the chunk index" uses 51, one byte short of 40 + 12. Three chunks across need
    // an index ending at 76, past the grid offset of 66. Grids of 32768 x 32768 need 2^31 bytes of
    // deltas.
    const RefusalCase cases[] = {
        {"null pointer", {}, -1, true},
        {"no bytes", {}, 0},
        {"39 bytes", {}, 39},
        {"magic first byte", {{0, magic_lo ^ 0x20u}}},
        {"magic last byte", {{4, magic_hi - (1u << 24)}}},
        {"chunks_x 0", {{8, 0}}},
        {"chunks_x 4097", {{8, 4097}}},
        {"chunks_y 0", {{12, 0}}},
        {"chunks_y 4097", {{12, 4097}}},
        {"grid_w 1", {{16, 1}}},
        {"grid_w 32769", {{16, 32769}}},
        {"grid_h 1", {{20, 1}}},
        {"grid_h 32769", {{20, 32769}}},
        {"pixel size 0", {{24, bits(0.0f)}}},
        {"pixel size -0", {{24, bits(-0.0f)}}},
        {"pixel size negative", {{24, bits(-1.0f)}}},
        {"pixel size NaN", {{24, bits(std::numeric_limits<float>::quiet_NaN())}}},
        {"height scale 0", {{28, bits(0.0f)}}},
        {"height scale negative", {{28, bits(-0.5f)}}},
        {"height scale NaN", {{28, bits(std::numeric_limits<float>::quiet_NaN())}}},
        {"grid offset inside the header", {{36, 39}}},
        {"grid offset inside the chunk index", {{36, 51}}},
        {"chunk index outgrows the grid offset", {{8, 3}}},
        {"grid one byte short", {}, long(grid_offset) + 7},
        {"grid offset past the end", {{36, uint32_t(good.size())}}},
        // 2^31 + 8 + 2 x 32768 x 32768 is 8 in 32 bits: a 32-bit length check would pass.
        {"grid length check wraps in 32 bits", {{16, 32768}, {20, 32768}, {36, 0x80000008u}}},
        {"largest grid in a small file", {{16, 32768}, {20, 32768}}},
        {"largest grid offset", {{36, 0xFFFFFFFFu}}},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.what);
        ContourStore store;
        // Each case starts from a store holding a good load, so the check proves that a refusal
        // also wipes earlier contents.
        ASSERT_TRUE(load(store, good));
        ASSERT_TRUE(store.has_contours());
        ASSERT_EQ(store.pixel_size, 25.0f);
        store.pixel_size = 7.5f;  // the refused load must not touch it

        std::vector<uint8_t> bytes = good;
        for (const Patch& p : c.patches) patch_u32(bytes, p.at, p.value);
        // A non-negative length hands over only that many bytes of the same buffer, as if the file
        // were truncated.
        const size_t length = c.length < 0 ? bytes.size() : size_t(c.length);
        // The null-pointer case still passes the full length, so a refusal cannot rest on the
        // length alone.
        EXPECT_FALSE(store.load(c.null_pointer ? nullptr : bytes.data(), length));
        expect_empty(store);
        EXPECT_EQ(store.pixel_size, 7.5f);
    }
}

// Default grid is 2 high here; 3 x 2 deltas of 2 bytes make the 12 grid bytes after the 52-byte
// header and index.
TEST(ContourLoad, a_file_exactly_as_long_as_its_grid_loads_and_bytes_after_it_are_ignored) {
    FileLayout layout;
    layout.grid_w = 3;
    layout.deltas = {7, 0, 0, 0, 0, 0};
    std::vector<uint8_t> bytes = contour_file(layout);
    ASSERT_EQ(bytes.size(), 52u + 12u);
    ContourStore exact;
    EXPECT_TRUE(load(exact, bytes));
    // raw keeps only the bytes in front of the grid: the header plus one index entry.
    EXPECT_EQ(exact.raw.size(), 52u);
    // Delta 7 propagates through the predictor to all six samples. A constant grid stays constant
    // under smoothing, and the default scale and offset leave it as 7.
    EXPECT_EQ(exact.heights, std::vector<float>(6, 7.0f));

    // Trailing bytes after the grid must not change raw or heights.
    bytes.insert(bytes.end(), {0xFF, 0xFF, 0xFF, 0x12, 0x34});
    ContourStore longer;
    EXPECT_TRUE(load(longer, bytes));
    EXPECT_EQ(longer.raw, exact.raw);
    EXPECT_EQ(longer.heights, exact.heights);
}

// One accepted header, with every range field at a chosen value.
struct AcceptCase {
    const char* what;
    uint32_t chunks_x, chunks_y, grid_w, grid_h;
    float pixel_size;
};

TEST(ContourLoad, limits_of_the_header_ranges_are_accepted) {
    // Each case puts one field at its largest or smallest accepted value: 4096 chunks, a
    // 32768-sample side, or the smallest positive subnormal pixel size.
    const AcceptCase cases[] = {
        {"4096 chunks across", 4096, 1, 2, 2, 1.0f},
        {"4096 chunks down", 1, 4096, 2, 2, 1.0f},
        {"grid 32768 wide", 1, 1, 32768, 2, 1.0f},
        {"grid 32768 high", 1, 1, 2, 32768, 1.0f},
        {"smallest positive pixel size", 1, 1, 2, 2, std::numeric_limits<float>::denorm_min()},
    };
    for (const AcceptCase& c : cases) {
        SCOPED_TRACE(c.what);
        FileLayout layout;
        layout.chunks_x = c.chunks_x;
        layout.chunks_y = c.chunks_y;
        layout.grid_w = c.grid_w;
        layout.grid_h = c.grid_h;
        layout.pixel_size = c.pixel_size;
        ContourStore store;
        ASSERT_TRUE(load(store, contour_file(layout)));
        EXPECT_EQ(store.chunks_x, c.chunks_x);
        EXPECT_EQ(store.chunks_y, c.chunks_y);
        EXPECT_EQ(store.grid_w, c.grid_w);
        EXPECT_EQ(store.grid_h, c.grid_h);
        // Size is computed in size_t because the grid is a product of two 32-bit sides.
        EXPECT_EQ(store.heights.size(), size_t(c.grid_w) * c.grid_h);
        EXPECT_EQ(store.pixel_size, c.pixel_size);
        // No chunk records, so the kept bytes are the header plus 12 bytes per chunk.
        EXPECT_EQ(store.raw.size(), 40 + 12 * size_t(c.chunks_x) * c.chunks_y);
    }
}

// The second file has fewer chunks and a different grid, so any leftover of the first load would
// show in the fields or in chunk (0, 0).
TEST(ContourLoad, a_new_load_replaces_everything_and_clear_keeps_only_the_pixel_size) {
    ContourStore store;
    // Default pixel size of a fresh store.
    EXPECT_EQ(store.pixel_size, 180.0f);
    expect_empty(store);

    FileLayout a;
    a.chunks_x = 2;
    a.pixel_size = 30.0f;
    // Two chunks across; only the first has a label, the second is empty.
    a.chunks = {RawChunk{{{1, 1, 10, 0}}, {}}, RawChunk{}};
    a.deltas = {5};
    ASSERT_TRUE(load(store, contour_file(a)));
    EXPECT_EQ(store.pixel_size, 30.0f);
    EXPECT_EQ(store.chunks_x, 2u);

    FileLayout b;
    b.grid_w = 3;
    b.grid_h = 4;
    b.pixel_size = 12.5f;
    b.deltas = {9};
    ASSERT_TRUE(load(store, contour_file(b)));
    EXPECT_EQ(store.pixel_size, 12.5f);
    EXPECT_EQ(store.chunks_x, 1u);
    EXPECT_EQ(store.chunks_y, 1u);
    EXPECT_EQ(store.grid_w, 3u);
    EXPECT_EQ(store.grid_h, 4u);
    EXPECT_EQ(store.heights, std::vector<float>(12, 9.0f));
    EXPECT_EQ(store.raw.size(), 52u);
    std::vector<ContourLabel> labels;
    // Chunk (0, 0) of the second file has no labels, so the label from the first file must be
    // gone.
    store.chunk_labels(0, 0, 10, labels);
    EXPECT_TRUE(labels.empty());

    // clear empties everything but pixel_size, the same end state as a refused load.
    store.clear();
    expect_empty(store);
    EXPECT_EQ(store.pixel_size, 12.5f);
}

// ---------------------------------------------------------------------------------------------
// Grid decoding and smoothing

TEST(ContourGrid, a_single_delta_spreads_through_the_predictor_to_every_sample) {
    FileLayout layout;
    layout.deltas = {100, 0, 0, 0};
    ContourStore store;
    ASSERT_TRUE(load(store, contour_file(layout)));
    // Delta 100 at the first sample, zeros elsewhere: the predictor copies 100 right and down, and
    // smoothing a constant grid leaves it unchanged.
    EXPECT_EQ(store.heights, std::vector<float>(4, 100.0f));
}

TEST(ContourGrid, deltas_wrap_modulo_65536) {
    // Row 0: 0, then -1 after 0 gives 65535; row 1 copies row 0 through the predictor.
    FileLayout layout;
    // Delta 0xFFFF after a zero gives 0 + 65535, the decoded value of -1 modulo 65536.
    layout.deltas = {0, 0xFFFF, 0, 0};
    ContourStore store;
    ASSERT_TRUE(load(store, contour_file(layout)));
    // Samples [[0, 65535], [0, 65535]]: a left pixel weighs its right column 8 of 16, a right pixel 12.
    const float left = 4 * 65535 / 16.0f;
    const float right = 12 * 65535 / 16.0f;
    // Trace of the left pixel: across the row the clamped 1-2-1 weighs it 3 and its right
    // neighbour 1, and both rows are equal, so down the column the weight is 4. That gives 4 x
    // 65535 / 16; the right pixel gets 12 x 65535 / 16.
    EXPECT_EQ(store.heights, (std::vector<float>{left, right, left, right}));

    // A sum that climbs past 65535 wraps back: 65535 + 2 is 1.
    FileLayout up;
    // Reloading the same store also checks that a second load replaces the first grid.
    up.deltas = {65535, 2, 0, 0};
    ASSERT_TRUE(load(store, contour_file(up)));
    // Samples [[65535, 1], [65535, 1]]: (12 x 65535 + 4 x 1) / 16 and (4 x 65535 + 12 x 1) / 16.
    EXPECT_EQ(store.heights, (std::vector<float>{49151.5f, 16384.5f, 49151.5f, 16384.5f}));
}

TEST(ContourGrid, the_predictor_uses_left_plus_up_minus_up_left) {
    // Samples chosen so that every predictor term matters; deltas from the forward encoder.
    const std::vector<std::vector<uint32_t>> v = {
        {16, 32, 48},
        {64, 16, 0},
    };
    FileLayout layout;
    layout.grid_w = 3;
    layout.grid_h = 2;
    // The deltas are made by the forward encoder, so the test checks only that decoding inverts it
    // and smooths it.
    layout.deltas = encode_samples(v);
    // Hand check of the encoder on two cells: (1,1): 16 - (64 + 32 - 16) = -64; (1,2): 0 - (16 + 48 - 32) = -32.
    ASSERT_EQ(layout.deltas[4], uint16_t(65536 - 64));
    ASSERT_EQ(layout.deltas[5], uint16_t(65536 - 32));
    ContourStore store;
    ASSERT_TRUE(load(store, contour_file(layout)));
    // Smoothed by hand with clamped edges. Each row across (1-2-1, the edge column counted twice):
    // row 0 gives 80, 128, 176 and row 1 gives 208, 96, 16. Down the rows (1-2-1, edge row twice):
    // (0,j) = 3 x row0 + row1 = 448, 480, 544; (1,j) = row0 + 3 x row1 = 704, 416, 224; then / 16.
    EXPECT_EQ(store.heights, (std::vector<float>{28, 30, 34, 44, 26, 14}));
}

// One grid with a single sample of 16 at (row, col), and the smoothed result. The kernel weights
// sum to 16, so the expected values sum to 16.
struct SpikeCase {
    const char* where;
    uint32_t w, h, row, col;
    std::vector<float> expected;  // a spike of 16 smoothed, row after row
};

// At an edge the clamped neighbour repeats the edge sample, so its 1-2-1 weight becomes 3. At a
// corner that happens in both directions: 3 x 3 = 9.
TEST(ContourGrid, smoothing_clamps_at_edges_and_corners) {
    const SpikeCase cases[] = {
        {"north-west corner", 3, 3, 0, 0, {9, 3, 0, 3, 1, 0, 0, 0, 0}},
        {"north edge", 3, 3, 0, 1, {3, 6, 3, 1, 2, 1, 0, 0, 0}},
        {"centre", 3, 3, 1, 1, {1, 2, 1, 2, 4, 2, 1, 2, 1}},
        {"south-east corner of a 4 x 3 grid", 4, 3, 2, 3, {0, 0, 0, 0, 0, 0, 1, 3, 0, 0, 3, 9}},
        {"west edge of a 2 x 3 grid", 2, 3, 1, 0, {3, 1, 6, 2, 3, 1}},
    };
    for (const SpikeCase& c : cases) {
        SCOPED_TRACE(c.where);
        std::vector<std::vector<uint32_t>> v(c.h, std::vector<uint32_t>(c.w, 0));
        v[c.row][c.col] = 16;
        FileLayout layout;
        layout.grid_w = c.w;
        layout.grid_h = c.h;
        // Only the spike cell is nonzero, but the predictor still gives nonzero deltas at its
        // right, lower and lower-right neighbours.
        layout.deltas = encode_samples(v);
        ContourStore store;
        ASSERT_TRUE(load(store, contour_file(layout)));
        EXPECT_EQ(store.heights, c.expected);
    }
}

TEST(ContourGrid, heights_are_scaled_then_offset_in_metres) {
    FileLayout layout;
    layout.deltas = {400, 0, 0, 0};
    layout.scale = 0.25f;
    layout.offset = 30.0f;
    ContourStore store;
    ASSERT_TRUE(load(store, contour_file(layout)));
    // Deltas 400 decode to 400 everywhere.
    EXPECT_EQ(store.heights, std::vector<float>(4, 70.0f));  // 400 x 0.25 - 30

    layout.deltas = {0, 0xFFFF, 0, 0};
    layout.scale = 0.1f;
    layout.offset = -2.5f;
    ASSERT_TRUE(load(store, contour_file(layout)));
    const float right = 12.0f * 65535.0f * 0.0625f;  // exact
    // The right column smooths to 12 x 65535 / 16, then is scaled and has the offset subtracted.
    // The offset is negative here, so it adds 2.5.
    EXPECT_EQ(store.heights[1], right * 0.1f + 2.5f);
    EXPECT_EQ(store.heights[3], store.heights[1]);
}

// A reference smoother with an explicit weight table, in double, on a larger grid with wrapping deltas.
TEST(ContourGrid, a_pseudo_random_grid_matches_an_independent_decode_and_smooth) {
    // The grid size is odd in both directions, larger than 3 x 3, so inner, edge and corner cells
    // all appear.
    const uint32_t w = 7, h = 5;
    std::vector<std::vector<uint32_t>> v(h, std::vector<uint32_t>(w));
    uint32_t s = 12345;
    for (auto& row : v) {
        for (auto& x : row) {
            // Linear congruential step on 32-bit unsigned arithmetic; it wraps modulo 2^32 by the
            // language rules.
            s = s * 1103515245u + 12345u;
            // Bits 8 to 23 of the state become a 16-bit sample, so the deltas wrap often.
            x = (s >> 8) & 0xFFFF;
        }
    }
    FileLayout layout;
    layout.grid_w = w;
    layout.grid_h = h;
    layout.scale = 0.5f;
    layout.offset = 100.0f;
    layout.deltas = encode_samples(v);
    ContourStore store;
    ASSERT_TRUE(load(store, contour_file(layout)));
    const int kernel[3][3] = {{1, 2, 1}, {2, 4, 2}, {1, 2, 1}};
    for (uint32_t i = 0; i < h; ++i) {
        for (uint32_t j = 0; j < w; ++j) {
            double sum = 0;
            for (int di = -1; di <= 1; ++di) {
                for (int dj = -1; dj <= 1; ++dj) {
                    // Clamped indices repeat the edge row or column, the same edge rule that the
                    // spike cases pin down.
                    const int r = std::clamp(int(i) + di, 0, int(h) - 1);
                    const int c = std::clamp(int(j) + dj, 0, int(w) - 1);
                    sum += kernel[di + 1][dj + 1] * double(v[r][c]);
                }
            }
            // Rounding order is checked bit for bit: the smoothed value becomes a float, is
            // multiplied by the scale in float, then has the offset subtracted in float.
            const float expected = float(float(sum / 16.0) * 0.5f) - 100.0f;
            EXPECT_EQ(store.heights[i * w + j], expected) << i << "," << j;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Labels and spot heights

TEST(ContourLabels, only_levels_that_are_multiples_of_the_step_are_kept_in_file_order) {
    // Each raw label is x, y, level, angle. Positions come out 4 times the raw value and angles in
    // hundredths of a degree, so 4500 becomes 45.
    FileLayout layout;
    layout.chunks = {RawChunk{{
                                {1, 2, 0, 4500},
                                {-3, 32767, 15, -9000},
                                {10, 20, 10, 1},
                                {0, 0, -15, 0},
                                {-32768, 5, -20, 18000},
                            },
                            {}}};
    ContourStore store;
    ASSERT_TRUE(load(store, contour_file(layout)));

    std::vector<ContourLabel> out;
    store.chunk_labels(0, 0, 10, out);
    // With step 10, level 0 is kept because zero is a multiple of any nonzero step. 15, -15 and
    // -20 are dropped; 10 and -20 are kept.
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].x, 4.0f);
    EXPECT_EQ(out[0].y, 8.0f);
    EXPECT_EQ(out[0].angle, 45.0f);
    EXPECT_EQ(out[0].level, 0);
    EXPECT_EQ(out[1].x, 40.0f);
    EXPECT_EQ(out[1].y, 80.0f);
    EXPECT_EQ(out[1].angle, 0.01f);
    EXPECT_EQ(out[1].level, 10);
    // -32768 x 4 = -131072, the extreme of the raw coordinate range.
    EXPECT_EQ(out[2].x, -131072.0f);
    EXPECT_EQ(out[2].y, 20.0f);
    EXPECT_EQ(out[2].angle, 180.0f);
    EXPECT_EQ(out[2].level, -20);

    struct StepCase {
        int32_t step;
        std::vector<int32_t> levels;
    };
    // Step 7 keeps only level 0. Zero or negative steps keep nothing, even though every level is a
    // multiple of -5.
    const StepCase steps[] = {
        {5, {0, 15, 10, -15, -20}}, {1, {0, 15, 10, -15, -20}}, {15, {0, 15, -15}}, {20, {0, -20}},
        {7, {0}},  {0, {}},         {-5, {}},                   {-10, {}},
    };
    for (const StepCase& c : steps) {
        store.chunk_labels(0, 0, c.step, out);
        std::vector<int32_t> levels;
        for (const ContourLabel& l : out) levels.push_back(l.level);
        EXPECT_EQ(levels, c.levels) << "step " << c.step;
    }
    // With step 5 every record is kept, so index 1 is the second raw label: -3 x 4, 32767 x 4, and
    // an angle of -9000 hundredths.
    store.chunk_labels(0, 0, 5, out);
    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(out[1].x, -12.0f);
    EXPECT_EQ(out[1].y, 131068.0f);
    EXPECT_EQ(out[1].angle, -90.0f);
}

TEST(ContourSpots, spot_heights_come_in_file_order_in_metres) {
    FileLayout layout;
    // Each raw spot is x, y, height. Positions scale by 4 as for labels; heights come back as
    // stored.
    layout.chunks = {RawChunk{{{9, 9, 100, 0}}, {{1, 2, 345}, {-4, 0, -5}, {32767, -32768, 32767}}}};
    ContourStore store;
    ASSERT_TRUE(load(store, contour_file(layout)));
    std::vector<SpotHeight> out;
    store.chunk_spot_heights(0, 0, out);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].x, 4.0f);
    EXPECT_EQ(out[0].y, 8.0f);
    EXPECT_EQ(out[0].height, 345);
    EXPECT_EQ(out[1].x, -16.0f);
    EXPECT_EQ(out[1].y, 0.0f);
    EXPECT_EQ(out[1].height, -5);
    // 32767 x 4 = 131068 and -32768 x 4 = -131072, the ends of the raw coordinate range.
    EXPECT_EQ(out[2].x, 131068.0f);
    EXPECT_EQ(out[2].y, -131072.0f);
    EXPECT_EQ(out[2].height, 32767);
}

TEST(ContourChunks, each_chunk_answers_its_own_records_and_chunks_outside_the_file_answer_nothing) {
    FileLayout layout;
    layout.chunks_x = 3;
    layout.chunks_y = 2;
    for (int16_t k = 0; k < 6; ++k) {
        // Chunk k carries a label at x = k with level 10 k and a spot height of 100 + k, so each
        // answer names its chunk.
        layout.chunks.push_back(RawChunk{{{k, 0, int16_t(10 * k), 0}}, {{0, k, int16_t(100 + k)}}});
    }
    // Chunk 4 gets a second label at level 0; step 10 keeps it, so that chunk alone answers two.
    layout.chunks[4].labels.push_back({1, 1, 0, 0});
    ContourStore store;
    ASSERT_TRUE(load(store, contour_file(layout)));
    std::vector<ContourLabel> labels;
    std::vector<SpotHeight> spots;
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            const int k = y * 3 + x;  // x runs fastest in the index
            store.chunk_labels(x, y, 10, labels);
            ASSERT_EQ(labels.size(), k == 4 ? 2u : 1u);
            EXPECT_EQ(labels[0].level, 10 * k);
            EXPECT_EQ(labels[0].x, 4.0f * k);
            store.chunk_spot_heights(x, y, spots);
            ASSERT_EQ(spots.size(), 1u);
            EXPECT_EQ(spots[0].height, 100 + k);
        }
    }
    // Negative, one-past-the-end and extreme coordinates must all answer nothing, with no lookup
    // into the index.
    const int outside[][2] = {{-1, 0}, {0, -1}, {3, 0}, {0, 2}, {3, 2}, {INT32_MIN, 0}, {INT32_MAX, INT32_MAX}};
    for (const auto& c : outside) {
        ChunkIndexEntry e;
        EXPECT_FALSE(store.chunk_entry(c[0], c[1], e));
        store.chunk_labels(c[0], c[1], 10, labels);
        EXPECT_TRUE(labels.empty());
        store.chunk_spot_heights(c[0], c[1], spots);
        EXPECT_TRUE(spots.empty());
    }
}

// Values written over chunk 0's 12-byte index entry at offset 40.
struct BadEntryCase {
    const char* what;
    uint32_t data_offset, label_count, spot_count;
};

TEST(ContourChunks, records_beyond_the_kept_bytes_empty_that_chunk_only) {
    // Two chunks; chunk 0's entry is rewritten, chunk 1 keeps one label and one spot.
    FileLayout layout;
    layout.chunks_x = 2;
    layout.chunks = {RawChunk{}, RawChunk{{{1, 1, 20, 0}}, {{2, 2, 7}}}};
    const std::vector<uint8_t> base = contour_file(layout);
    // Two index entries, chunk 1's 8-byte label and 6-byte spot make 78 bytes before the grid.
    const uint32_t grid_offset = 40 + 24 + 8 + 6;
    // Each case runs chunk 0's records past the grid offset. One label from grid_offset - 7 ends
    // one byte over, and so does one spot from grid_offset - 5. 0x20000000 labels of 8 bytes make
    // exactly 2^32, which is 0 in 32 bits. 0x2AAAAAAB spots of 6 bytes make 2^32 + 2, which is 2
    // in 32 bits.
    const BadEntryCase cases[] = {
        {"one label past the grid offset", grid_offset - 7, 1, 0},
        {"one spot past the grid offset", grid_offset - 5, 0, 1},
        {"labels then spots past the grid offset", 64, 1, 2},
        {"offset past the end", grid_offset + 1, 0, 0},
        {"offset at the top of 32 bits", 0xFFFFFFFFu, 0, 1},
        {"label bytes wrap 32 bits", 64, 0x20000000u, 0},
        {"spot bytes wrap 32 bits", 64, 0, 0x2AAAAAABu},
        {"everything at its largest", 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu},
    };
    for (const BadEntryCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = base;
        // Only chunk 0's entry is changed; the file still loads, and chunk 1 must answer as
        // before.
        patch_u32(bytes, 40, c.data_offset);
        patch_u32(bytes, 44, c.label_count);
        patch_u32(bytes, 48, c.spot_count);
        ContourStore store;
        ASSERT_TRUE(load(store, bytes));
        ChunkIndexEntry e;
        EXPECT_FALSE(store.chunk_entry(0, 0, e));
        // chunk_entry fills e before deciding, so a refused entry can still be inspected.
        EXPECT_EQ(e.data_offset, c.data_offset);  // written out even when refused
        EXPECT_EQ(e.label_count, c.label_count);
        EXPECT_EQ(e.spot_count, c.spot_count);
        std::vector<ContourLabel> labels(1);
        store.chunk_labels(0, 0, 1, labels);
        EXPECT_TRUE(labels.empty());
        std::vector<SpotHeight> spots(1);
        store.chunk_spot_heights(0, 0, spots);
        EXPECT_TRUE(spots.empty());

        EXPECT_TRUE(store.chunk_entry(1, 0, e));
        store.chunk_labels(1, 0, 1, labels);
        ASSERT_EQ(labels.size(), 1u);
        EXPECT_EQ(labels[0].level, 20);
        store.chunk_spot_heights(1, 0, spots);
        ASSERT_EQ(spots.size(), 1u);
        EXPECT_EQ(spots[0].height, 7);
    }

    // Records that end exactly at the grid offset are inside.
    std::vector<uint8_t> bytes = base;
    // One label and one spot, 14 bytes, end exactly at the grid offset. They are chunk 1's
    // records, so chunk 0 reads height 7.
    patch_u32(bytes, 40, grid_offset - 14);
    patch_u32(bytes, 44, 1);
    patch_u32(bytes, 48, 1);
    ContourStore store;
    ASSERT_TRUE(load(store, bytes));
    ChunkIndexEntry e;
    EXPECT_TRUE(store.chunk_entry(0, 0, e));
    std::vector<SpotHeight> spots;
    store.chunk_spot_heights(0, 0, spots);
    ASSERT_EQ(spots.size(), 1u);
    EXPECT_EQ(spots[0].height, 7);
}

// ---------------------------------------------------------------------------------------------
// Half floats

float from_bits(uint32_t b) { return std::bit_cast<float>(b); }

// One float input and the 16-bit half pattern float_to_half must return.
struct HalfCase {
    float value;
    uint16_t half;
};

// NaN is expected to become an infinity of the same sign. Values below half the smallest subnormal
// become a signed zero.
TEST(HalfFloat, table_of_conversions_with_ties_rounded_away_from_zero) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const HalfCase cases[] = {
        {1.0f, 0x3C00},
        {-2.0f, 0xC000},
        {65520.0f, 0x7C00},  // the tie above the largest half goes to infinity
        {0.0001f, 0x068E},
        {0.0f, 0x0000},
        {-0.0f, 0x8000},
        {0.5f, 0x3800},
        {100.0f, 0x5640},
        {65504.0f, 0x7BFF},
        {65519.0f, 0x7BFF},
        {-65520.0f, 0xFC00},
        {65536.0f, 0x7C00},
        {1e30f, 0x7C00},
        {inf, 0x7C00},
        {-inf, 0xFC00},
        {nan, 0x7C00},
        {-nan, 0xFC00},
        {std::ldexp(1.0f, -14), 0x0400},  // smallest normal
        {std::ldexp(1.0f, -24), 0x0001},  // smallest subnormal
        {std::ldexp(1023.0f, -24), 0x03FF},
        // Ties: half away from zero, where rounding to even would differ.
        {1.0f + std::ldexp(1.0f, -11), 0x3C01},
        {-(1.0f + std::ldexp(1.0f, -11)), 0xBC01},
        {2049.0f, 0x6801},
        {-2049.0f, 0xE801},
        {std::ldexp(5.0f, -25), 0x0003},     // 2.5 subnormal steps
        {std::ldexp(1.0f, -25), 0x0001},     // half the smallest subnormal
        {-std::ldexp(1.0f, -25), 0x8001},
        {std::ldexp(2047.0f, -25), 0x0400},  // 1023.5 steps carry into the smallest normal
        {std::ldexp(4095.0f, -12), 0x3C00},  // 1 - 2^-12, a tie whose carry steps into the exponent
        // Just below a tie rounds down; below half the smallest subnormal is zero.
        {std::nextafter(1.0f + std::ldexp(1.0f, -11), 0.0f), 0x3C00},
        {std::nextafter(std::ldexp(1.0f, -25), 0.0f), 0x0000},
        {std::ldexp(1.0f, -26), 0x0000},
        {-std::ldexp(1.0f, -26), 0x8000},
        {1e-30f, 0x0000},
        {from_bits(1), 0x0000},
    };
    for (const HalfCase& c : cases) {
        EXPECT_EQ(float_to_half(c.value), c.half) << c.value << " bits " << std::bit_cast<uint32_t>(c.value);
    }
}

// Reference: the exact nearest half of the magnitude, a tie going to the larger one.
double half_value(uint16_t h) {
    // Layout of a half: 5 exponent bits and 10 mantissa bits.
    const int e = (h >> 10) & 0x1F;
    const int m = h & 0x3FF;
    // Exponent 0 is subnormal, m x 2^-24. Otherwise the hidden bit is added: (m + 1024) x 2^(e -
    // 25). For example, 0x3C00 gives 1024 x 2^-10 = 1.
    return e == 0 ? std::ldexp(double(m), -24) : std::ldexp(double(m + 1024), e - 25);
}

// Slow, exact reference for the magnitude only; the sign bit is applied afterwards, so negatives
// mirror positives.
uint16_t reference_half(float f) {
    const uint16_t sign = std::signbit(f) ? 0x8000 : 0;
    const double a = std::fabs(double(f));
    // 65520 is the midpoint between 65504 and the next step, and a tie rounds up, so it and
    // everything above go to infinity.
    if (std::isnan(f) || a >= 65520.0) return sign | 0x7C00;
    // Binary search over finite positive half patterns; their values increase with the pattern, so
    // the largest pattern not above a is well defined.
    uint32_t lo = 0, hi = 0x7BFF;  // largest half not above a
    while (lo < hi) {
        // Rounding the midpoint up keeps lo moving when hi = lo + 1, so the loop ends.
        const uint32_t mid = (lo + hi + 1) / 2;
        if (half_value(uint16_t(mid)) <= a) lo = mid; else hi = mid - 1;
    }
    // 0x7BFF has no finite neighbour above; values from 65504 up to just below 65520 stay at
    // 65504.
    if (lo == 0x7BFF) return sign | 0x7BFF;
    const double below = a - half_value(uint16_t(lo));
    const double above = half_value(uint16_t(lo + 1)) - a;
    // above <= below sends an exact tie to the larger magnitude, which is away from zero.
    return uint16_t(sign | (above <= below ? lo + 1 : lo));
}

TEST(HalfFloat, every_tie_and_a_sweep_of_all_floats_match_an_exact_reference) {
    // Each midpoint between neighbouring halves is a float; take it and its two float neighbours.
    for (uint32_t h = 0; h < 0x7BFF; ++h) {
        // A half has an 11-bit significand, so the midpoint of two neighbours needs 12 bits and
        // fits exactly in a float.
        const float mid = float((half_value(uint16_t(h)) + half_value(uint16_t(h + 1))) / 2);
        // The tie itself and its nearest floats on either side check that only an exact tie rounds
        // up.
        for (float f : {mid, std::nextafter(mid, 0.0f), std::nextafter(mid, 1e9f)}) {
            ASSERT_EQ(float_to_half(f), reference_half(f)) << f;
            ASSERT_EQ(float_to_half(-f), reference_half(-f)) << -f;
        }
        // Each finite non-negative half must survive a round trip through float.
        ASSERT_EQ(float_to_half(float(half_value(uint16_t(h)))), h);
    }
    // Strides of 4093 through all 2^32 bit patterns cover both signs, subnormals, infinities and
    // NaNs, and end before the counter passes 0xFFFFFFFF.
    for (uint64_t b = 0; b <= 0xFFFFFFFFull; b += 4093) {
        const float f = from_bits(uint32_t(b));
        ASSERT_EQ(float_to_half(f), reference_half(f)) << "bits " << b;
    }
}

// Spike of 16 in the south-east corner of a 3 x 2 grid, scaled by 0.5 with an offset of 10
// subtracted.
TEST(HalfFloat, the_height_grid_is_handed_out_as_half_floats_in_grid_order) {
    FileLayout layout;
    layout.grid_w = 3;
    layout.grid_h = 2;
    layout.scale = 0.5f;
    layout.offset = 10.0f;
    // Samples [[0, 0, 0], [0, 0, 16]]: one spike in the south-east corner.
    layout.deltas = encode_samples({{0, 0, 0}, {0, 0, 16}});
    ContourStore store;
    ASSERT_TRUE(load(store, contour_file(layout)));
    // Spike weights with clamping: (1,2) 9, (1,1) 3, (0,2) 3, (0,1) 1; then x 0.5 - 10.
    ASSERT_EQ(store.heights, (std::vector<float>{-10.0f, -9.5f, -8.5f, -10.0f, -8.5f, -5.5f}));
    // The output starts with one unrelated element, so the check also proves that heights_as_half
    // resizes and overwrites it to six values in grid order.
    std::vector<uint16_t> half(1, 0xAAAA);
    store.heights_as_half(half);
    // -10 = -1.25 x 2^3; -9.5 = -1.1875 x 2^3; -8.5 = -1.0625 x 2^3; -5.5 = -1.375 x 2^2.
    EXPECT_EQ(half, (std::vector<uint16_t>{0xC900, 0xC8C0, 0xC840, 0xC900, 0xC840, 0xC580}));
}

}  // namespace
}  // namespace quarn
