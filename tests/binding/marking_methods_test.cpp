// The marking methods as scripts call them: the point conversion, the name clip and the listing.

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "binding_fixture.h"
#include "support/test_world.h"
#include "world/check.h"

namespace quarn_test {
namespace {

using godot::Array;
using godot::Dictionary;
using godot::PackedVector2Array;
using godot::String;
using godot::Variant;
using godot::Vector2;

// Packs a list into the point-array type that add_marking takes.
PackedVector2Array points_of(const std::vector<Vector2>& v) {
    PackedVector2Array out;
    for (const Vector2& p : v) out.append(p);
    return out;
}

// The shared test world on one flat chunk, sound at the end of every test.
class MarkingMethods : public WorldMethods {
protected:
    void TearDown() override {
        EXPECT_EQ(quarn::check_world(*w), "");
        WorldMethods::TearDown();
    }
    // Returns the new marking's index, or -1 when the call is refused.
    int64_t add(int32_t kind, const char* name, const std::vector<Vector2>& points) {
        return int64_t(call(o, "add_marking", {kind, String(name), points_of(points)}));
    }
};

// Rounding is half away from zero, and a rounded point must lie inside the map. The one-chunk map
// reaches south to about 27857.15 m, so 27857 is kept and 27858 is refused.
TEST_F(MarkingMethods, points_become_whole_metres_and_script_values_that_have_none_are_refused) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* label;
        Vector2 point;
        bool stored;
        int32_t x, y;
    };
    const Case cases[] = {
        {"halves away from zero", Vector2(10.5f, 20.5f), true, 11, 21},
        {"below a half", Vector2(10.49f, 0.4f), true, 10, 0},
        {"minus a little rounds to 0", Vector2(-0.4f, -0.49f), true, 0, 0},
        {"minus a half rounds to -1, west of the map", Vector2(-0.5f, 5.0f), false, 0, 0},
        {"south extent", Vector2(100.0f, 27857.0f), true, 100, 27857},
        {"a metre beyond it", Vector2(100.0f, 27858.0f), false, 0, 0},
        {"NaN", Vector2(nan, 100.0f), false, 0, 0},
        {"infinity", Vector2(100.0f, inf), false, 0, 0},
        {"1e30", Vector2(1e30f, 100.0f), false, 0, 0},
        {"-1e30", Vector2(100.0f, -1e30f), false, 0, 0},
        {"2^31 is beyond the 32-bit range", Vector2(2147483648.0f, 100.0f), false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case starts from an empty table, so a stored point must get index 0.
        w->markings.clear();
        const int64_t id = add(0, "Obj", {c.point});
        if (!c.stored) {
            EXPECT_EQ(id, -1);
            EXPECT_TRUE(w->markings.empty());
            continue;
        }
        ASSERT_EQ(id, 0);
        EXPECT_EQ(w->markings[0].points, (std::vector<int32_t>{c.x, c.y}));
    }
}

// Only kinds 0 to 3 are accepted, and a marking holds at most 64 points.
TEST_F(MarkingMethods, a_kind_outside_the_four_or_too_many_points_is_refused_before_the_world_is_asked) {
    ASSERT_EQ(add(3, "Keep", {Vector2(5, 5)}), 0);
    EXPECT_EQ(add(4, "X", {Vector2(5, 5)}), -1);
    EXPECT_EQ(add(-1, "X", {Vector2(5, 5)}), -1);
    std::vector<Vector2> line;
    for (int i = 0; i < 64; ++i) line.push_back(Vector2(float(10 * i), 100.0f));
    // The refused calls took no index, so this is index 1.
    EXPECT_EQ(add(1, "PL 64", line), 1);
    line.push_back(Vector2(700.0f, 100.0f));
    EXPECT_EQ(add(1, "PL 65", line), -1);
    EXPECT_EQ(w->markings.size(), 2u);
}

// Names are trimmed, then cut to 80 bytes. 79 ASCII bytes plus a two-byte character make 81 bytes,
// and the cut falls inside that character, so the character is dropped and 79 bytes remain.
TEST_F(MarkingMethods, names_are_stripped_and_cut_on_a_character_boundary) {
    // 79 ASCII bytes and a two-byte character: 81 bytes, cut to 79.
    const std::string long_name = std::string(79, 'a') + "\xC3\xA4";
    ASSERT_EQ(add(0, "  Hill 203  ", {Vector2(5, 5)}), 0);
    EXPECT_EQ(w->markings[0].name, "Hill 203");
    ASSERT_EQ(int64_t(call(o, "add_marking", {0, String::utf8(long_name.data(), int64_t(long_name.size())),
                                              points_of({Vector2(5, 5)})})),
              1);
    EXPECT_EQ(w->markings[1].name, std::string(79, 'a'));
    EXPECT_TRUE(bool(call(o, "rename_marking", {0, String(std::string(100, 'r').c_str())})));
    EXPECT_EQ(w->markings[0].name, std::string(80, 'r'));
    // Only indices 0 and 1 exist, so renaming 2 or -1 fails.
    EXPECT_FALSE(bool(call(o, "rename_marking", {2, String("X")})));
    EXPECT_FALSE(bool(call(o, "rename_marking", {-1, String("X")})));
}

TEST_F(MarkingMethods, listing_hands_out_kind_name_and_points_in_table_order) {
    ASSERT_EQ(add(1, "PL Red", {Vector2(100.4f, 200), Vector2(300, 400.6f)}), 0);
    ASSERT_EQ(add(2, "TRP 1", {Vector2(50, 60)}), 1);
    ASSERT_EQ(add(0, "Obj", {Vector2(70, 80)}), 2);
    // Removing index 0 shifts the later entries down, leaving indices 0 and 1. A removal at 2 then
    // fails, and index 1 now names the former "Obj".
    EXPECT_TRUE(bool(call(o, "remove_marking", {0})));
    EXPECT_FALSE(bool(call(o, "remove_marking", {2})));
    EXPECT_TRUE(bool(call(o, "rename_marking", {1, String("Obj Gold")})));
    const Array list = call(o, "get_markings");
    ASSERT_EQ(list.size(), 2);
    Dictionary first = list[0];
    std::vector<std::string> keys;
    // The keys are checked in order, not just as a set.
    for (const auto& e : first.ordered_entries()) keys.push_back(String(e.first).utf8().str());
    EXPECT_EQ(keys, (std::vector<std::string>{"kind", "name", "points"}));
    EXPECT_EQ(int64_t(first["kind"]), 2);
    EXPECT_EQ(String(first["name"]), String("TRP 1"));
    EXPECT_EQ(PackedVector2Array(first["points"]), points_of({Vector2(50, 60)}));
    Dictionary second = list[1];
    EXPECT_EQ(int64_t(second["kind"]), 0);
    EXPECT_EQ(String(second["name"]), String("Obj Gold"));
    EXPECT_EQ(PackedVector2Array(second["points"]), points_of({Vector2(70, 80)}));

    // A second clear on an empty table is harmless.
    call(o, "clear_markings");
    EXPECT_EQ(Array(call(o, "get_markings")).size(), 0);
    call(o, "clear_markings");
    EXPECT_TRUE(w->markings.empty());
}

TEST_F(MarkingMethods, a_phase_line_keeps_its_rounded_points_in_order) {
    // The points are stored flat as x, y pairs, each rounded: 100.4 → 100, 400.6 → 401, 0.5 → 1.
    ASSERT_EQ(add(1, "PL", {Vector2(100.4f, 200), Vector2(300, 400.6f), Vector2(0.5f, 0)}), 0);
    EXPECT_EQ(w->markings[0].points, (std::vector<int32_t>{100, 200, 300, 401, 1, 0}));
    Dictionary d = Array(call(o, "get_markings"))[0];
    EXPECT_EQ(PackedVector2Array(d["points"]), points_of({Vector2(100, 200), Vector2(300, 401), Vector2(1, 0)}));
}

// A number given for a name is reported to the script, and the engine hands the method its text.
TEST_F(MarkingMethods, a_number_for_a_name_is_reported_and_stored_as_its_text) {
    // call_reported expects the engine's invalid-argument report; both calls add one, giving two
    // in all.
    const Variant id = call_reported(o, "add_marking", {0, int64_t(203), points_of({Vector2(100, 200)})});
    EXPECT_EQ(int64_t(id), 0);
    ASSERT_EQ(w->markings.size(), 1u);
    EXPECT_EQ(w->markings[0].name, "203");
    EXPECT_TRUE(bool(call_reported(o, "rename_marking", {0, 2.5})));
    EXPECT_EQ(w->markings[0].name, "2.5");
    EXPECT_EQ(engine.invalid_arguments.size(), 2u);
}

}  // namespace
}  // namespace quarn_test
