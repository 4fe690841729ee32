/*
 * Runs World::check_outcome over hand-built force states and checks three things: the verdict, the
 * pausing messages it queues and the broken_announced flags it sets. OutcomeWorld lays out each
 * state, and the table test gives every case a fresh world and a single check. The remaining tests
 * cover a verdict that stays fixed once decided, formations not marked main, an empty formation
 * table, the tick that checks only on fifth minutes, and sandbox mode.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "world/check.h"
#include "world/field_fixture.h"
#include "world/world.h"

namespace quarn {
namespace {

using test::Field;

// The rival name is also given to the third formation in three-way worlds. These exact strings are
// compared with both the queued event texts and outcome_text.
const char* const kRival = "Torvesk's Free Corps";
const char* const kDefeatShort = "Company Quarn is no longer combat effective.";
const char* const kDefeatLong = "Company Quarn is no longer combat effective, and its HQ is gone.";
const char* const kTwoSidedVictory = "7th Guards Remnant is broken. The contract is fulfilled.";
const char* const kThreeWayVictory =
    "The 7th Guards Remnant and Torvesk's Free Corps are both broken. Company Quarn holds the field.";
const char* const kRemnantBroken = "7th Guards Remnant is broken. Torvesk's Free Corps is still in the field.";
const char* const kRivalBroken = "Torvesk's Free Corps is broken. 7th Guards Remnant is still in the field.";

// Crafted state of one hostile or rival formation. effective is how many counting Tank platoons it
// gets, start is copied into start_effective, and announced presets broken_announced before the
// check.
struct Force {
    int effective = 3;
    int start = 3;
    bool announced = false;
};

// A world of crafted force states: each force gets `effective` Tank platoons at full strength
// beside units that never count (a weakened tank, an HQ, a battery), so only the effective count
// differs from case to case.
struct OutcomeWorld : Field {
    // rival is read only when three_way is set. The rival formation is appended with main set, so
    // it lands at index 2, after formations 0 and 1, which must already exist because
    // formations[1] is indexed directly.
    OutcomeWorld(bool three_way, int company_effective, bool company_hq, Force remnant, Force rival) {
        if (three_way) {
            w.scenario = ScenarioKind::ThreeWay;
            Formation f;
            f.name = kRival;
            f.side = Side::Rival;
            f.main = true;
            w.formations.push_back(f);
        }
        // Each unit takes the next column two along, on row 10 + 6 × formation (company 10,
        // remnant 16, rival 22), so no two units share a hex.
        int32_t col = 2;
        const auto place = [&](int32_t formation, Side side, UnitType type, float strength, bool alive) {
            std::vector<int32_t> taken;
            const int32_t id = w.add_unit(formation, side, type, "Unit", "", HexCoord{col, 10 + 6 * formation}, taken);
            col += 2;
            unit(id).strength = strength;
            unit(id).alive = alive;
        };
        const auto build = [&](int32_t formation, Side side, int effective, bool hq) {
            // Only the HQ's liveness varies, through hq. That is how the company loses its HQ,
            // while the remnant's and rival's HQs are built alive.
            place(formation, side, UnitType::HQ, 100.0f, hq);
            place(formation, side, UnitType::TankPlt, 29.0f, true);
            place(formation, side, UnitType::ArtyBty, 100.0f, true);
            for (int i = 0; i < effective; ++i) place(formation, side, UnitType::TankPlt, 30.0f, true);
        };
        build(0, Side::Company, company_effective, company_hq);
        build(1, Side::Hostile, remnant.effective, true);
        // A start of 0 is the case where a force with no effective units still does not count as
        // broken.
        w.formations[1].start_effective = remnant.start;
        w.formations[1].broken_announced = remnant.announced;
        if (three_way) {
            build(2, Side::Rival, rival.effective, true);
            w.formations[2].start_effective = rival.start;
            w.formations[2].broken_announced = rival.announced;
        }
    }
};

std::vector<std::string> texts(const std::vector<Event>& events) {
    std::vector<std::string> out;
    for (const Event& e : events) out.push_back(e.text);
    return out;
}

// From the cases: the company is defeated at 2 effective units or fewer, with the longer text if
// its HQ is dead. A force breaks at 0 effective only if it started above 0. Defeat outranks
// victory. In three-way play, each first break is announced once and flagged, and victory needs
// both forces broken.
TEST(Outcome, one_check_over_crafted_force_states) {
    struct Case {
        const char* name;
        bool three_way;
        int company_effective;
        bool company_hq;
        Force remnant;
        Force rival;
        Outcome expected;
        std::vector<std::string> messages;
        bool remnant_announced;
        bool rival_announced;
    };
    const Force standing{3, 3, false};
    const Force broken{0, 3, false};
    // An already announced force, so a later check must not repeat its message, only count it
    // towards victory.
    const Force broken_before{0, 3, true};
    const Case cases[] = {
        {"company at 3 effective units fights on", false, 3, true, standing, {}, Outcome::Ongoing, {}, false, false},
        {"company at 2 with its HQ is defeated", false, 2, true, standing, {}, Outcome::Defeat, {kDefeatShort}, false, false},
        {"company at 2 without a live HQ", false, 2, false, standing, {}, Outcome::Defeat, {kDefeatLong}, false, false},
        {"company at 3 without a live HQ fights on", false, 3, false, standing, {}, Outcome::Ongoing, {}, false, false},
        {"two-sided: the remnant breaks", false, 3, true, broken, {}, Outcome::Victory, {kTwoSidedVictory}, false, false},
        {"two-sided: a remnant that started with none never breaks", false, 3, true, {0, 0, false}, {}, Outcome::Ongoing, {}, false,
         false},
        {"two-sided: one effective unit left", false, 3, true, {1, 3, false}, {}, Outcome::Ongoing, {}, false, false},
        {"defeat comes before victory", false, 2, true, broken, {}, Outcome::Defeat, {kDefeatShort}, false, false},
        {"three-way: defeat before both breaking", true, 1, true, broken, broken, Outcome::Defeat, {kDefeatShort}, false, false},
        {"three-way: the remnant breaks first", true, 3, true, broken, standing, Outcome::Ongoing, {kRemnantBroken}, true, false},
        {"three-way: the rival breaks first", true, 3, true, standing, broken, Outcome::Ongoing, {kRivalBroken}, false, true},
        {"three-way: the second break is victory alone", true, 3, true, broken_before, broken, Outcome::Victory, {kThreeWayVictory},
         true, true},
        {"three-way: both break at one check", true, 3, true, broken, broken, Outcome::Victory, {kThreeWayVictory}, true, true},
        {"three-way: a break is announced once", true, 3, true, broken_before, standing, Outcome::Ongoing, {}, true, false},
        {"three-way: a force of no start strength stays in the field", true, 3, true, broken, {0, 0, false}, Outcome::Ongoing,
         {kRemnantBroken}, true, false},
        {"three-way: an announced force back in the field", true, 3, true, {1, 3, true}, broken, Outcome::Ongoing,
         {kRivalBroken}, true, true},
    };
    // A fresh world per case with exactly one check, so messages and flags come from that check
    // alone.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OutcomeWorld o(c.three_way, c.company_effective, c.company_hq, c.remnant, c.rival);
        o.w.check_outcome();
        EXPECT_EQ(o.w.outcome, c.expected);
        const std::vector<Event> events = o.events();
        EXPECT_EQ(texts(events), c.messages);
        // Every outcome message is a pausing Info event tied to no unit (-1).
        for (const Event& e : events) {
            EXPECT_EQ(e.kind, EventKind::Info);
            EXPECT_EQ(e.unit, -1);
            EXPECT_TRUE(e.pause);
        }
        // A decided outcome keeps its last message as outcome_text. An ongoing one leaves it empty
        // even when a break was announced.
        if (c.expected != Outcome::Ongoing) {
            EXPECT_EQ(o.w.outcome_text, c.messages.back());
        } else {
            EXPECT_EQ(o.w.outcome_text, "");
        }
        EXPECT_EQ(o.w.formations[1].broken_announced, c.remnant_announced);
        if (c.three_way) {
            EXPECT_EQ(o.w.formations[2].broken_announced, c.rival_announced);
        }
    }
}

// The two-sided text takes the formation's current name rather than the constant, and no broken
// flag is set.
TEST(Outcome, the_two_sided_victory_names_the_remnant_and_never_marks_it) {
    OutcomeWorld o(false, 3, true, {0, 3, false}, {});
    o.w.formations[1].name = "Black Eagle Militia";
    o.w.check_outcome();
    EXPECT_EQ(o.w.outcome_text, "Black Eagle Militia is broken. The contract is fulfilled.");
    EXPECT_FALSE(o.w.formations[1].broken_announced);
}

TEST(Outcome, a_decided_outcome_is_frozen) {
    OutcomeWorld o(false, 3, true, {0, 3, false}, {});
    o.w.check_outcome();
    ASSERT_EQ(o.w.outcome, Outcome::Victory);
    // Drains the victory message, so the emptiness check below concerns only the second check.
    o.events();
    // The company then falls apart: the game stays won.
    for (Unit& u : o.w.units) {
        if (u.side == Side::Company) u.alive = false;
    }
    o.w.check_outcome();
    EXPECT_EQ(o.w.outcome, Outcome::Victory);
    EXPECT_EQ(o.w.outcome_text, kTwoSidedVictory);
    EXPECT_TRUE(o.events().empty());
}

// Both forces are broken and the company holds 3 units, so only main formations could bring a win.
// Clearing main on every formation leaves none.
TEST(Outcome, without_main_forces_neither_scenario_is_won) {
    for (bool three_way : {false, true}) {
        SCOPED_TRACE(three_way);
        OutcomeWorld o(three_way, 3, true, {0, 3, false}, {0, 3, false});
        for (Formation& f : o.w.formations) f.main = false;
        o.w.check_outcome();
        EXPECT_EQ(o.w.outcome, Outcome::Ongoing);
        EXPECT_TRUE(o.events().empty());
    }
}

// With no formations at all, the check neither decides nor queues anything.
TEST(Outcome, an_empty_formation_table_decides_nothing) {
    World w;
    w.check_outcome();
    EXPECT_EQ(w.outcome, Outcome::Ongoing);
    EXPECT_TRUE(w.take_events().empty());
}

TEST(Outcome, the_tick_checks_every_fifth_minute_and_stops_advance) {
    OutcomeWorld o(false, 2, true, {3, 3, false}, {});
    o.w.minute = 361;
    // Ticks to 362, 363, 364 decide nothing; 365 is a fifth minute.
    EXPECT_EQ(o.w.advance(10, 1e9), 4);
    // An empty result from check_world is taken as a consistent world after the run.
    EXPECT_EQ(check_world(o.w), "");
    EXPECT_EQ(o.w.minute, 365);
    EXPECT_EQ(o.w.outcome, Outcome::Defeat);
}

TEST(Outcome, the_sandbox_skips_the_check) {
    // No effective units and no HQ, which is defeat at the first check outside the sandbox.
    OutcomeWorld o(false, 0, false, {0, 3, false}, {});
    o.w.sandbox = true;
    o.w.advance(20, 1e9);
    EXPECT_EQ(check_world(o.w), "");
    EXPECT_EQ(o.w.outcome, Outcome::Ongoing);
    EXPECT_EQ(o.w.outcome_text, "");
    o.w.sandbox = false;
    // Any five consecutive minutes include a multiple of five, so the check runs once the sandbox
    // is off.
    o.w.advance(5, 1e9);
    EXPECT_EQ(check_world(o.w), "");
    EXPECT_EQ(o.w.outcome, Outcome::Defeat);
}

}  // namespace
}  // namespace quarn
