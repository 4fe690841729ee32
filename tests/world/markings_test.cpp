// Map markings: what may be stored, the table's cap, renaming and removal with renumbering.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_world.h"
#include "world/check.h"
#include "world/marking.h"

namespace quarn {
namespace {

// Kinds 0 to 3 have names; any other value, including a negative one, gives "?".
TEST(MarkingKinds, names_of_the_four_kinds_and_a_question_mark_for_any_other) {
    struct Case {
        int32_t kind;
        const char* name;
    };
    const Case cases[] = {{0, "Objective"}, {1, "Phase line"}, {2, "Target reference point"},
                          {3, "Note"},      {4, "?"},          {-1, "?"}};
    for (const Case& c : cases) EXPECT_STREQ(marking_kind_name(c.kind), c.name) << c.kind;
}

// Points are a flat list of x, y integers, so a valid list has an even length; the name defaults
// to a short non-empty one.
Marking marking(MarkingKind kind, std::vector<int32_t> points, std::string name = "Mark") {
    Marking m;
    m.kind = kind;
    m.name = std::move(name);
    m.points = std::move(points);
    return m;
}

// n points along the north edge, all on a 1 x 1 map.
std::vector<int32_t> line_of(size_t n) {
    // Point i lies at x = 100 + 10 i, y = 200, so even 65 points end at x = 740, well inside a 1 x
    // 1 map and only the count decides.
    std::vector<int32_t> p;
    for (size_t i = 0; i < n; ++i) {
        p.push_back(int32_t(100 + i * 10));
        p.push_back(200);
    }
    return p;
}

class Markings : public ::testing::Test {
protected:
    World w;
    void SetUp() override { test::make_test_world(w, 1, 1); }
    // Every test must also leave a world that check_world accepts.
    void TearDown() override { EXPECT_EQ(check_world(w), ""); }
};

// A 1 x 1 map reaches (64 + 0.5) x 500 = 32250 m east and 63 x 433.0127 + 577.3503 = 27857.15 m south.
TEST_F(Markings, add_stores_only_what_is_valid_for_the_map) {
    struct Case {
        const char* label;
        Marking m;
        bool stored;
    };
    const Case cases[] = {
        {"objective, one point", marking(MarkingKind::Objective, {100, 200}), true},
        {"kind 4", marking(MarkingKind(4), {100, 200}), false},
        {"kind 255", marking(MarkingKind(255), {100, 200}), false},
        {"name of 80 bytes", marking(MarkingKind::Note, {100, 200}, std::string(80, 'n')), true},
        {"name of 81 bytes", marking(MarkingKind::Note, {100, 200}, std::string(81, 'n')), false},
        {"empty name", marking(MarkingKind::Note, {100, 200}, ""), true},
        {"odd number of integers", marking(MarkingKind::Note, {100, 200, 300}), false},
        {"objective without a point", marking(MarkingKind::Objective, {}), false},
        {"note with two points", marking(MarkingKind::Note, line_of(2)), false},
        {"target reference point with two points", marking(MarkingKind::TargetReferencePoint, line_of(2)), false},
        {"phase line of one point", marking(MarkingKind::PhaseLine, line_of(1)), false},
        {"phase line of two points", marking(MarkingKind::PhaseLine, line_of(2)), true},
        {"phase line of 64 points", marking(MarkingKind::PhaseLine, line_of(64)), true},
        {"phase line of 65 points", marking(MarkingKind::PhaseLine, line_of(65)), false},
        {"north-west corner", marking(MarkingKind::Note, {0, 0}), true},
        {"west of the map", marking(MarkingKind::Note, {-1, 0}), false},
        {"north of the map", marking(MarkingKind::Note, {0, -1}), false},
        {"on the east extent", marking(MarkingKind::Note, {32250, 100}), true},
        {"a metre beyond the east extent", marking(MarkingKind::Note, {32251, 100}), false},
        {"on the south extent", marking(MarkingKind::Note, {100, 27857}), true},
        {"a metre beyond the south extent", marking(MarkingKind::Note, {100, 27858}), false},
        {"phase line with its last point off the map", marking(MarkingKind::PhaseLine, {100, 100, 100, 27858}), false},
        {"far beyond", marking(MarkingKind::Note, {2147483647, 2147483647}), false},
    };
    // The cases cover each limit from both sides: names up to 80 bytes, kinds 0 to 3, exactly one
    // point for Objective, Note and Target reference point, 2 to 64 points for a phase line, and
    // coordinates from 0 up to 32250 east and 27857 south inclusive.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Clearing first lets each stored case expect id 0 in an empty table.
        w.markings.clear();
        const int32_t id = w.add_marking(c.m);
        // marking_valid gives the same answer add_marking acts on, so one rule both guards the
        // table and can be asked on its own.
        EXPECT_EQ(marking_valid(1, 1, c.m), c.stored);
        if (!c.stored) {
            EXPECT_EQ(id, -1);
            EXPECT_TRUE(w.markings.empty());
            continue;
        }
        ASSERT_EQ(id, 0);
        ASSERT_EQ(w.markings.size(), 1u);
        EXPECT_EQ(w.markings[0].kind, c.m.kind);
        EXPECT_EQ(w.markings[0].name, c.m.name);
        EXPECT_EQ(w.markings[0].points, c.m.points);
    }
}

TEST_F(Markings, bounds_grow_with_the_map) {
    // Two chunks each way: (128 + 0.5) x 500 = 64250 m east, 127 x 433.0127 + 577.3503 = 55569.96 m south.
    EXPECT_TRUE(marking_valid(2, 2, marking(MarkingKind::Note, {64250, 55569})));
    // A metre past either 2 x 2 extent is refused, as on the 1 x 1 map.
    EXPECT_FALSE(marking_valid(2, 2, marking(MarkingKind::Note, {64251, 100})));
    EXPECT_FALSE(marking_valid(2, 2, marking(MarkingKind::Note, {100, 55570})));
}

TEST_F(Markings, rename_replaces_the_name_alone) {
    ASSERT_EQ(w.add_marking(marking(MarkingKind::PhaseLine, line_of(3), "PL Red")), 0);
    struct Case {
        const char* label;
        int32_t id;
        std::string name;
        bool renamed;
    };
    const Case cases[] = {
        {"new name", 0, "PL Blue", true},
        {"80 bytes", 0, std::string(80, 'b'), true},
        {"81 bytes", 0, std::string(81, 'c'), false},
        {"empty", 0, "", true},
        {"id -1", -1, "X", false},
        {"id past the table", 1, "X", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Cases run in order on one marking, so a refused rename must leave the name the case
        // before it wrote.
        const std::string before = w.markings[0].name;
        EXPECT_EQ(w.rename_marking(c.id, c.name), c.renamed);
        EXPECT_EQ(w.markings[0].name, c.renamed ? c.name : before);
        EXPECT_EQ(w.markings[0].kind, MarkingKind::PhaseLine);
        // Kind and points must survive every rename, accepted or not.
        EXPECT_EQ(w.markings[0].points, line_of(3));
    }
}

TEST_F(Markings, the_table_holds_500_and_takes_a_new_one_after_a_removal) {
    // Ids are positions in the table, so the i-th added marking gets id i up to the cap of 500.
    for (int32_t i = 0; i < 500; ++i) ASSERT_EQ(w.add_marking(marking(MarkingKind::Note, {i, i})), i);
    EXPECT_EQ(w.add_marking(marking(MarkingKind::Note, {7, 7})), -1);
    EXPECT_EQ(w.markings.size(), 500u);
    ASSERT_TRUE(w.remove_marking(3));
    // After one removal the table holds 499, so the new marking takes the last position, 499, not
    // the freed 3.
    EXPECT_EQ(w.add_marking(marking(MarkingKind::Objective, {7, 7}, "Last")), 499);
    EXPECT_EQ(w.markings.back().name, "Last");
}

TEST_F(Markings, removal_moves_the_later_markings_down_in_order) {
    ASSERT_EQ(w.add_marking(marking(MarkingKind::Objective, {10, 10}, "A")), 0);
    ASSERT_EQ(w.add_marking(marking(MarkingKind::PhaseLine, line_of(2), "B")), 1);
    ASSERT_EQ(w.add_marking(marking(MarkingKind::Note, {30, 30}, "C")), 2);
    // With three markings the valid ids are 0 to 2; 3 and -1 are refused and change nothing.
    EXPECT_FALSE(w.remove_marking(3));
    EXPECT_FALSE(w.remove_marking(-1));
    ASSERT_EQ(w.markings.size(), 3u);
    // Removing 0 moves B and C down to ids 0 and 1 with their contents, so id 2 no longer exists.
    ASSERT_TRUE(w.remove_marking(0));
    ASSERT_EQ(w.markings.size(), 2u);
    EXPECT_EQ(w.markings[0].name, "B");
    EXPECT_EQ(w.markings[0].kind, MarkingKind::PhaseLine);
    EXPECT_EQ(w.markings[1].name, "C");
    EXPECT_EQ(w.markings[1].points, (std::vector<int32_t>{30, 30}));
    EXPECT_FALSE(w.remove_marking(2));
    ASSERT_TRUE(w.remove_marking(1));
    ASSERT_EQ(w.markings.size(), 1u);
    EXPECT_EQ(w.markings[0].name, "B");
}

TEST_F(Markings, check_world_finds_a_marking_that_the_map_would_refuse) {
    ASSERT_EQ(w.add_marking(marking(MarkingKind::Note, {100, 100})), 0);
    ASSERT_EQ(check_world(w), "");
    World broken = w;
    // South 27858 is a metre beyond the 1 x 1 extent, a point add_marking would have refused.
    broken.markings[0].points = {100, 27858};
    EXPECT_NE(check_world(broken).find("marking 0: not valid on this map"), std::string::npos);
}

}  // namespace
}  // namespace quarn
