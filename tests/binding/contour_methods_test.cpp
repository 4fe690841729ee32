// The contour methods as scripts call them: loading a contour file for the map, its labels and
// spot heights in map metres, the height image, and what each answers without a map or contours.

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "binding_fixture.h"
#include "map/hex.h"
#include "support/contour_file.h"

namespace quarn_test {
namespace {

using godot::Image;
using godot::Object;
using godot::PackedByteArray;
using godot::PackedFloat32Array;
using godot::Variant;
using godot::Vector2i;

using ContourFile = quarn::test::ContourFileLayout;
using ChunkRecords = quarn::test::RawChunk;
using Label = quarn::test::RawLabel;
using Spot = quarn::test::RawSpot;

// Serialises a layout with the test writer into the byte array the method takes. The copy is
// skipped for an empty buffer, where there is no data to point at.
PackedByteArray bytes_of(const ContourFile& f) {
    const std::vector<uint8_t> b = quarn::test::contour_file(f);
    PackedByteArray out;
    out.resize(int64_t(b.size()));
    if (!b.empty()) std::memcpy(out.ptrw(), b.data(), b.size());
    return out;
}

// Copies the packed floats out so that whole lists compare with EXPECT_EQ. An empty array returns
// before its pointer is read.
std::vector<float> floats_of(const Variant& v) {
    const PackedFloat32Array a = v;
    if (a.is_empty()) return {};
    return std::vector<float>(a.ptr(), a.ptr() + a.size());
}

// Returns null for a variant that holds no object or an object of another class, so "no height
// image" tests as nullptr.
const Image* image_of(const Variant& v) {
    Object* o = v;
    if (!o || o->get_class() != godot::String("Image")) return nullptr;
    return static_cast<const Image*>(o);
}

// Starts with no map. Tests that need one call generate, whose last two arguments become the chunk
// counts.
class ContourMethods : public EngineTest {
protected:
    quarn_host::EngineObject* o = nullptr;

    void SetUp() override {
        EngineTest::SetUp();
        o = create();
    }

    bool load(const ContourFile& f) { return bool(call(o, "load_contour_bytes", {bytes_of(f)})); }

    // Every contour method answers as for an empty store.
    void expect_no_contours() {
        // Chunks (0, 0) and (1, 1) are both probed, so an empty answer does not come just from a
        // chunk lying outside a small store.
        EXPECT_FALSE(bool(call(o, "has_contours")));
        EXPECT_EQ(image_of(call(o, "get_height_image")), nullptr);
        for (const Vector2i chunk : {Vector2i(0, 0), Vector2i(1, 1)}) {
            EXPECT_TRUE(floats_of(call(o, "get_chunk_contour_labels", {chunk, 10})).empty());
            EXPECT_TRUE(floats_of(call(o, "get_chunk_spot_heights", {chunk})).empty());
        }
    }
};

TEST_F(ContourMethods, fresh_instance_has_no_contours_and_the_default_pixel_size) {
    expect_no_contours();
    // 180 is what the pixel size reads before any file has been taken.
    EXPECT_EQ(float(call(o, "get_height_pixel_size")), 180.0f);
}

TEST_F(ContourMethods, without_a_map_a_valid_file_is_refused_and_the_store_emptied) {
    EXPECT_FALSE(load(ContourFile{}));
    expect_no_contours();
    EXPECT_EQ(float(call(o, "get_height_pixel_size")), 180.0f);

    // Contours held from before lose the map flag (a refused map file clears it): they go too.
    call(o, "generate", {3, 1, 1});
    ContourFile f;
    f.pixel_size = 40.0f;
    ASSERT_TRUE(load(f));
    // Only the flag is cleared here; the contours from f are still held. The refused load that
    // follows drops them, yet the pixel size of 40 that f set survives.
    world_of(o).map_loaded = false;
    EXPECT_FALSE(load(ContourFile{}));
    expect_no_contours();
    EXPECT_EQ(float(call(o, "get_height_pixel_size")), 40.0f);
}

TEST_F(ContourMethods, with_a_map_but_no_file_every_method_answers_empty) {
    call(o, "generate", {3, 2, 2});
    expect_no_contours();
    EXPECT_EQ(float(call(o, "get_height_pixel_size")), 180.0f);
}

TEST_F(ContourMethods, labels_and_spot_heights_are_placed_from_their_chunk_origin) {
    call(o, "generate", {3, 2, 2});
    ContourFile f;
    f.chunks_x = 2;
    f.chunks_y = 2;
    f.chunks.resize(4);
    f.chunks[0].labels = {{1, 1, 50, 0}};  // chunk (0, 0)
    f.chunks[3].labels = {{3, 5, 130, 4500}, {-3, -8000, -20, -1}, {10, 10, 15, 0}};
    f.chunks[3].spots = {{7, 2, 123}, {0, 0, -4}};
    ASSERT_TRUE(load(f));
    EXPECT_TRUE(bool(call(o, "has_contours")));
    // 25 is the default layout's pixel size, taken from the file.
    EXPECT_EQ(float(call(o, "get_height_pixel_size")), 25.0f);

    // Chunk (1, 1) starts 64 columns and 64 rows in. Raw label and spot offsets count four metres
    // a unit, so label (3, 5) lands at (ox + 12, oy + 20).
    const double ox = 64 * 500.0;                  // chunk (1, 1): its west edge
    const double oy = 64 * 433.01270189221935;     // and its top, in metres
    // Summing in single precision would miss the nearest float here.
    const float far_y = float(oy - 32000.0);
    // The assert shows that the two roundings differ, so matching far_y proves the method rounds
    // once from double.
    ASSERT_NE(far_y, float(oy) - 32000.0f);

    // Each label gives x, y, its fourth field divided by 100, and then its height. A label is kept
    // when its height is a multiple of the step: at step 10, 130 and -20 stay while 15 goes, and
    // at step 20, 130 goes too.
    EXPECT_EQ(floats_of(call(o, "get_chunk_contour_labels", {Vector2i(1, 1), 10})),
              (std::vector<float>{float(ox + 12.0), float(oy + 20.0), 45.0f, 130.0f,
                                  float(ox - 12.0), far_y, -1.0f / 100.0f, -20.0f}));
    // A coarser step leaves out the 130 m label as well as the 15 m one.
    EXPECT_EQ(floats_of(call(o, "get_chunk_contour_labels", {Vector2i(1, 1), 20})),
              (std::vector<float>{float(ox - 12.0), far_y, -1.0f / 100.0f, -20.0f}));
    // Spots give x, y and height. Spot (0, 0) sits on the chunk origin itself.
    EXPECT_EQ(floats_of(call(o, "get_chunk_spot_heights", {Vector2i(1, 1)})),
              (std::vector<float>{float(ox + 28.0), float(oy + 8.0), 123.0f, float(ox), float(oy), -4.0f}));
    // Chunk (0, 0) has its origin at the map's corner.
    EXPECT_EQ(floats_of(call(o, "get_chunk_contour_labels", {Vector2i(0, 0), 5})),
              (std::vector<float>{4.0f, 4.0f, 0.0f, 50.0f}));
}

TEST_F(ContourMethods, chunks_outside_the_store_and_steps_below_1_answer_nothing) {
    call(o, "generate", {3, 2, 2});
    ContourFile f;
    f.chunks_x = 2;
    f.chunks_y = 2;
    f.chunks.resize(4);
    for (ChunkRecords& c : f.chunks) {
        c.labels = {{1, 1, 0, 0}};
        c.spots = {{1, 1, 7}};
    }
    ASSERT_TRUE(load(f));
    struct Case {
        Vector2i chunk;
        int32_t step;
    };
    // With a 2 × 2 store, an index of 2 or below 0 on either axis is outside, 1 << 30 included.
    // Steps of 0 or -5 give nothing even for a chunk that is held.
    for (const Case c : {Case{{2, 0}, 10}, Case{{0, 2}, 10}, Case{{-1, 0}, 10}, Case{{0, -1}, 10},
                         Case{{1 << 30, 1 << 30}, 10}, Case{{1, 1}, 0}, Case{{1, 1}, -5}}) {
        EXPECT_TRUE(floats_of(call(o, "get_chunk_contour_labels", {c.chunk, c.step})).empty())
            << c.chunk.x << "," << c.chunk.y << " step " << c.step;
    }
    for (const Vector2i chunk : {Vector2i(2, 0), Vector2i(0, 2), Vector2i(-1, 0), Vector2i(0, -1)}) {
        EXPECT_TRUE(floats_of(call(o, "get_chunk_spot_heights", {chunk})).empty()) << chunk.x << "," << chunk.y;
    }
    // Chunk (1, 0) lies in the top row, so its y origin is 0 and spot (1, 1) lands at (32004, 4).
    EXPECT_EQ(floats_of(call(o, "get_chunk_spot_heights", {Vector2i(1, 0)})),
              (std::vector<float>{float(64 * 500.0 + 4.0), 4.0f, 7.0f}));
}

TEST_F(ContourMethods, height_image_is_the_smoothed_grid_as_half_floats_row_after_row) {
    call(o, "generate", {3, 1, 1});
    ContourFile f;
    f.grid_w = 3;
    f.grid_h = 2;
    // Samples 0 10 20 / 40 50 60, delta coded. The 1-2-1 kernel with clamped edges turns each row
    // into (2.5, 10, 17.5) plus a row term of 10 and 30: heights 12.5 20 27.5 / 32.5 40 47.5.
    f.deltas = {0, 10, 10, 40, 0, 0};
    ASSERT_TRUE(load(f));
    const Variant v = call(o, "get_height_image");
    const Image* image = image_of(v);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->get_width(), 3);
    EXPECT_EQ(image->get_height(), 2);
    // FORMAT_RH holds one half-float channel per pixel.
    EXPECT_EQ(image->get_format(), Image::FORMAT_RH);
    // The expected samples are laid out low byte first, two bytes per sample, row after row.
    const std::vector<uint16_t> halves = {0x4A40, 0x4D00, 0x4EE0, 0x5010, 0x5100, 0x51F0};
    std::vector<uint8_t> expected;
    for (uint16_t h : halves) {
        expected.push_back(uint8_t(h & 0xFF));
        expected.push_back(uint8_t(h >> 8));
    }
    const PackedByteArray data = image->get_data();
    EXPECT_EQ(std::vector<uint8_t>(data.ptr(), data.ptr() + data.size()), expected);
}

TEST_F(ContourMethods, file_for_another_chunk_count_is_refused_and_keeps_the_pixel_size) {
    call(o, "generate", {3, 1, 1});
    ContourFile ours;
    ours.pixel_size = 30.0f;
    ASSERT_TRUE(load(ours));

    ContourFile other;  // valid, but made for 2 x 2 chunks
    other.chunks_x = 2;
    other.chunks_y = 2;
    other.pixel_size = 60.0f;
    // A 1 × 1 map refuses a file made for 2 × 2 chunks. The refusal still empties the store but
    // leaves the pixel size at 30.
    EXPECT_FALSE(load(other));
    expect_no_contours();
    EXPECT_EQ(float(call(o, "get_height_pixel_size")), 30.0f);

    // The same file is taken once the map has its chunk counts.
    call(o, "generate", {3, 2, 2});
    EXPECT_TRUE(load(other));
    EXPECT_EQ(float(call(o, "get_height_pixel_size")), 60.0f);
}

TEST_F(ContourMethods, refused_bytes_remove_earlier_contours_and_keep_the_pixel_size) {
    call(o, "generate", {3, 1, 1});
    ContourFile ours;
    ours.pixel_size = 30.0f;
    ASSERT_TRUE(load(ours));

    ContourFile zero_pixel;
    zero_pixel.pixel_size = 0.0f;
    PackedByteArray cut = bytes_of(ours);
    // Dropping the last byte makes a truncated file.
    cut.resize(cut.size() - 1);
    for (const PackedByteArray& junk : {PackedByteArray(), cut, bytes_of(zero_pixel)}) {
        // Reloading the good file first shows that each refusal removes contours that were held,
        // rather than merely failing on an empty store.
        ASSERT_TRUE(load(ours));
        EXPECT_FALSE(bool(call(o, "load_contour_bytes", {junk})));
        expect_no_contours();
        EXPECT_EQ(float(call(o, "get_height_pixel_size")), 30.0f);
    }
}

// Contours and pixel size belong to each instance: loading into o leaves the other instance
// without contours and at the default of 180.
TEST_F(ContourMethods, two_instances_hold_their_own_contours) {
    quarn_host::EngineObject* other = create();
    call(o, "generate", {3, 1, 1});
    call(other, "generate", {3, 1, 1});
    ContourFile f;
    f.pixel_size = 12.0f;
    ASSERT_TRUE(load(f));
    EXPECT_TRUE(bool(call(o, "has_contours")));
    EXPECT_FALSE(bool(call(other, "has_contours")));
    EXPECT_EQ(float(call(other, "get_height_pixel_size")), 180.0f);
}

}  // namespace
}  // namespace quarn_test
