// The sandbox methods as scripts call them, on a generated map with a scenario.

#include <string>

#include "binding_fixture.h"
#include "world/check.h"

namespace quarn_test {
namespace {

using godot::Array;
using godot::Dictionary;
using godot::String;
using godot::Vector2i;

// A generated map with a two-sided scenario in place of the shared test world.
class SandboxMethods : public WorldMethods {
protected:
    void SetUp() override {
        WorldMethods::SetUp();
        call(o, "generate", {1989, 2, 2});
        call(o, "setup_scenario", {2, 0});
    }
    void TearDown() override {
        EXPECT_EQ(quarn::check_world(*w), "");
        WorldMethods::TearDown();
    }
    // The company HQ's hex: land the scenario chose.
    Vector2i home() const { return Vector2i(w->units[0].hex.col, w->units[0].hex.row); }
};

// The HQ stays alive and the clock stays at 360 minutes, which is 06:00 on the first day, because
// with the sandbox off every placement, removal and start-time call is refused.
TEST_F(SandboxMethods, nothing_is_placed_removed_or_moved_until_the_sandbox_is_on) {
    const size_t units = w->units.size();
    // A refused placement answers -1 rather than a unit id.
    EXPECT_EQ(int64_t(call(o, "sandbox_place", {0, 0, home()})), -1);
    EXPECT_FALSE(bool(call(o, "sandbox_remove", {0})));
    EXPECT_FALSE(bool(call(o, "set_start_time", {15, 8})));
    EXPECT_EQ(w->units.size(), units);
    EXPECT_TRUE(w->units[0].alive);
    EXPECT_EQ(int64_t(call(o, "get_time_minutes")), 360);
}

TEST_F(SandboxMethods, a_sandbox_game_places_removes_and_starts_when_the_player_says) {
    // Turning the sandbox on comes first: each call after it depends on it.
    call(o, "set_sandbox", {true});
    EXPECT_TRUE(bool(call(o, "set_start_time", {20, 23})));
    // Day 20 is six days after the first day, 14 Apr, so the clock reads 6 × 1440 + 23 × 60 =
    // 10020 minutes.
    EXPECT_EQ(int64_t(call(o, "get_time_minutes")), 10020);
    EXPECT_EQ(String(call(o, "get_time_string")), String("20 Apr 1989  23:00"));
    // Day 21 is refused where day 20 was accepted, and hour 24 is out of range; neither moves the
    // clock from 10020.
    EXPECT_FALSE(bool(call(o, "set_start_time", {21, 0})));
    EXPECT_FALSE(bool(call(o, "set_start_time", {14, 24})));

    const int64_t tank = int64_t(call(o, "sandbox_place", {0, 0, home()}));
    // The id returned is the index of the new last unit, so a placement appends to the unit table.
    ASSERT_EQ(tank, int64_t(w->units.size()) - 1);
    EXPECT_EQ(w->units[size_t(tank)].name, "S Tank 1");
    const int64_t hostile = int64_t(call(o, "sandbox_place", {1, 1, home()}));
    ASSERT_GE(hostile, 0);
    EXPECT_EQ(w->units[size_t(hostile)].name, "SH Mech 1");
    // A second argument of 6 with a first of 1, a first argument of 2, a second of 7 and a hex off
    // the map are each refused with -1.
    EXPECT_EQ(int64_t(call(o, "sandbox_place", {1, 6, home()})), -1);
    EXPECT_EQ(int64_t(call(o, "sandbox_place", {2, 0, home()})), -1);
    EXPECT_EQ(int64_t(call(o, "sandbox_place", {0, 7, home()})), -1);
    EXPECT_EQ(int64_t(call(o, "sandbox_place", {0, 0, Vector2i(-1, 0)})), -1);

    EXPECT_TRUE(bool(call(o, "sandbox_remove", {int32_t(tank)})));
    // A removed unit stays in the table with alive false, so removing it again fails.
    EXPECT_FALSE(bool(call(o, "sandbox_remove", {int32_t(tank)})));
    EXPECT_FALSE(bool(call(o, "sandbox_remove", {-1})));
    Dictionary info = call(o, "get_unit_info", {int32_t(tank)});
    EXPECT_FALSE(bool(info["alive"]));

    bool placed = false, removed = false;
    const Array events = call(o, "poll_events");
    for (int64_t i = 0; i < events.size(); ++i) {
        const std::string text = String(Dictionary(events[i])["text"]).utf8().str();
        // rfind from position 0 is a starts-with test, because the text after the prefix is not
        // fixed.
        placed = placed || text.rfind("Sandbox: S Tank 1 placed ", 0) == 0;
        removed = removed || text == "Sandbox: S Tank 1 taken off the map.";
    }
    EXPECT_TRUE(placed);
    EXPECT_TRUE(removed);

    // The hostiles stand among the company, so contact may pause the clock early; it has run all the same.
    const int64_t ran = int64_t(call(o, "advance", {30, 100000.0}));
    ASSERT_GE(ran, 1);
    // Once the clock has run, the start time can no longer be set.
    EXPECT_FALSE(bool(call(o, "set_start_time", {15, 8})));
    // The clock is the chosen start plus exactly the minutes advance reported.
    EXPECT_EQ(int64_t(call(o, "get_time_minutes")), 10020 + ran);
}

}  // namespace
}  // namespace quarn_test
