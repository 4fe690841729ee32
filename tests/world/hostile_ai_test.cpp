/*
 * Pins down the hostile AI phase and the exact random draws it takes. Helpers first steer the
 * shared generator so its next output is chosen. The pure functions ai_roulette, ai_mech_action
 * and ai_spread are then checked case by case. AiField builds small worlds where quiet() parks
 * every timer so only the units and formations a test wakes will act, and run() counts the draws
 * one phase takes. Finally, seeded two-day games compare every minute of the phase, through the
 * phase_trace hook, with model_ai_draws. That model replays the formation objectives, then the
 * band roaming, then the unit timers, and predicts each due unit's order.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "map/random.h"
#include "support/random_draws.h"
#include "world/check.h"
#include "world/field_fixture.h"
#include "world/hostile_ai.h"
#include "world/world.h"

namespace quarn {
namespace {

using test::draws_between;
using test::Field;

// --- Steering the generator: a state whose next outputs are chosen ---

uint64_t undo_right(uint64_t y, int k) {
    // Inverts y = x ^ (x >> k). Each pass fixes k more of the top bits, so 64 / k + 1 passes cover
    // all 64; for k = 12 that is 6 passes.
    uint64_t x = y;
    for (int i = 0; i < 64 / k + 1; ++i) x = y ^ (x >> k);
    return x;
}

// The same inversion for y = x ^ (x << k), fixing bits from the bottom up.
uint64_t undo_left(uint64_t y, int k) {
    uint64_t x = y;
    for (int i = 0; i < 64 / k + 1; ++i) x = y ^ (x << k);
    return x;
}

// The undo runs in reverse order, so the forward step it reverses shifts right by 12, then left by
// 25, then right by 27.
uint64_t undo_step(uint64_t x) { return undo_right(undo_left(undo_right(x, 27), 25), 12); }

// The state whose draw number `draw` (1 the next one) outputs `output`.
uint64_t state_giving(uint64_t output, int draw = 1) {
    // Assumes an output is the post-step state times m modulo 2^64, which the first test below
    // confirms against next_random. Multiplying by the inverse recovers that state, and each
    // undo_step walks one draw further back.
    const uint64_t m = 0x2545F4914F6CDD1DULL;
    uint64_t inverse = m;  // Newton's iteration for the inverse of an odd number modulo 2^64
    // An odd m is its own inverse modulo 8, giving three correct bits, and each pass doubles them:
    // 3, 6, 12, 24, 48, 96. Six passes therefore cover 64 bits.
    for (int i = 0; i < 6; ++i) inverse *= 2 - m * inverse;
    uint64_t state = output * inverse;
    // With draw = 1 a single step is undone, so the very next next_random returns output; with
    // draw = 3, two draws come before it.
    for (int i = 0; i < draw; ++i) state = undo_step(state);
    return state;
}

// The output whose real is exactly k * 2^-53.
uint64_t output_for_real(uint64_t k) { return k << 11; }

// Checks both directions: a steered state yields its output on the third draw, and draws_between
// counts nine plain steps as 9.
TEST(HostileAiRandom, the_steering_helpers_agree_with_the_generator) {
    uint64_t s = state_giving(0x123456789ABCDEF0ULL, 3);
    next_random(s);
    next_random(s);
    EXPECT_EQ(next_random(s), 0x123456789ABCDEF0ULL);
    uint64_t a = 77;
    const uint64_t start = a;
    for (int i = 0; i < 9; ++i) next_random(a);
    EXPECT_EQ(draws_between(start, a), 9);
}

// --- The roulette as a pure function ---

std::vector<AiGroup> groups_at(std::vector<int32_t> distances) {
    // Group i gets key i, so an expected result is an index into distances.
    std::vector<AiGroup> out;
    for (size_t i = 0; i < distances.size(); ++i) out.push_back(AiGroup{int32_t(i), Side::Hostile, distances[i]});
    return out;
}

TEST(HostileAiRoulette, picks_by_inverse_square_weights) {
    const uint64_t half = uint64_t(1) << 52;  // u = 0.5
    struct Case {
        const char* name;
        std::vector<int32_t> distances;
        uint64_t k;  // u = k * 2^-53
        int32_t expected;
    };
    const Case cases[] = {
        {"u near 0 takes the first group", {10, 0}, 1, 0},
        // Weights 1 and 1, x = 1: the first falls to exactly 0.
        {"falling to exactly 0 takes the group", {0, 1}, half, 0},
        {"just past the first weight", {0, 1}, half + 1, 1},
        // 1/10^2 = 0.01 against 1: the first group owns u below 0.01 / 1.01.
        {"distance 10 weighs 0.01", {10, 1}, uint64_t(0.0098 * 9007199254740992.0), 0},
        {"distance 10 weighs 0.01, above it", {10, 1}, uint64_t(0.0100 * 9007199254740992.0), 1},
        // 1/4 and 1/16: the first owns u below 0.8.
        {"distances 2 and 4", {2, 4}, uint64_t(0.79 * 9007199254740992.0), 0},
        {"distances 2 and 4, above", {2, 4}, uint64_t(0.81 * 9007199254740992.0), 1},
        // Worked out apart: with u = 1 - 2^-53 subtracting 1/25, 1/16 and 1/144 leaves about 3.5e-18.
        {"rounding never reaches 0: the last group", {5, 4, 12}, (uint64_t(1) << 53) - 1, 2},
        {"one group", {30000}, (uint64_t(1) << 53) - 1, 0},
        // 60000^2 overflows 32 bits; the nearer group must still dominate.
        {"squares beyond 32 bits", {60000, 2}, uint64_t(0.5 * 9007199254740992.0), 1},
    };
    // Every case steers only the next draw and expects exactly one draw to be taken, whichever
    // group wins.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // output_for_real shifts k left by 11 because a real is taken from the top 53 bits (output
        // >> 11) over 2^53, as the model's roulette below does. So the real becomes exactly k *
        // 2^-53.
        uint64_t rng = state_giving(output_for_real(c.k));
        const uint64_t before = rng;
        EXPECT_EQ(ai_roulette(groups_at(c.distances), rng), c.expected);
        EXPECT_EQ(draws_between(before, rng), 1);
    }
}

// With no groups the answer is -1, yet the draw still happens, so the draw count stays at one.
TEST(HostileAiRoulette, an_empty_list_still_draws_once) {
    uint64_t rng = 12345;
    const uint64_t before = rng;
    EXPECT_EQ(ai_roulette({}, rng), -1);
    EXPECT_EQ(draws_between(before, rng), 1);
}

// --- The decision table of a mechanised platoon with its team on foot ---

TEST(HostileAiMech, decision_table) {
    // Distance bands for a mech platoon whose team is on foot. At 0 to 4, a halted carrier
    // dismounts if it can, else waits if its team fits aboard, else engages; a moving one holds if
    // the team fits, else engages. At 5 to 10, if the team fits it holds only when moving at
    // exactly 5; otherwise it engages. Beyond 10, or with no enemy, it mounts the team unless the
    // team already has an order. If the team does not fit, it engages, or with no enemy takes a
    // goal step.
    struct Case {
        const char* name;
        bool enemy;
        int32_t d;
        bool halted, can_mount, team_pending, can_dismount;
        AiAction expected;
    };
    const Case cases[] = {
        {"no enemy, fits aboard: mount up", false, 0, true, true, false, false, AiAction::MountUp},
        {"no enemy, team busy", false, 0, true, true, true, false, AiAction::Nothing},
        {"no enemy, does not fit", false, 0, true, false, false, false, AiAction::GoalStep},
        {"4, halted, can dismount", true, 4, true, true, false, true, AiAction::Dismount},
        {"4, halted, fits aboard", true, 4, true, true, false, false, AiAction::Nothing},
        {"4, halted, neither", true, 4, true, false, false, false, AiAction::Engage},
        {"0, moving, fits aboard", true, 0, false, true, false, true, AiAction::Hold},
        {"4, moving, does not fit", true, 4, false, false, false, false, AiAction::Engage},
        {"5, moving, fits aboard", true, 5, false, true, false, false, AiAction::Hold},
        {"5, halted, fits aboard", true, 5, true, true, false, false, AiAction::Nothing},
        {"6, moving, fits aboard", true, 6, false, true, false, false, AiAction::Nothing},
        {"10, moving, fits aboard", true, 10, false, true, false, false, AiAction::Nothing},
        {"7, does not fit", true, 7, true, false, false, false, AiAction::Engage},
        {"11, fits aboard", true, 11, false, true, false, false, AiAction::MountUp},
        {"11, team busy", true, 11, true, true, true, false, AiAction::Nothing},
        {"24, does not fit", true, 24, true, false, false, false, AiAction::Engage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MechSituation s;
        s.enemy = c.enemy;
        s.distance = c.d;
        s.halted = c.halted;
        s.can_mount = c.can_mount;
        s.team_pending = c.team_pending;
        s.can_dismount = c.can_dismount;
        EXPECT_EQ(ai_mech_action(s), c.expected);
    }
}

TEST(HostileAiSpread, slots_wrap_into_the_table_also_below_zero) {
    const HexCoord base{30, 30};
    // Slot k takes entry k mod 12 of a fixed offset table, with the remainder moved into 0..11 for
    // negative slots. Both 13 and -11 map to 1, and -1 maps to 11.
    EXPECT_EQ(ai_spread(base, 0), (HexCoord{30, 30}));
    EXPECT_EQ(ai_spread(base, 1), (HexCoord{32, 30}));
    EXPECT_EQ(ai_spread(base, 11), (HexCoord{33, 33}));
    EXPECT_EQ(ai_spread(base, 13), (HexCoord{32, 30}));
    EXPECT_EQ(ai_spread(base, -11), (HexCoord{32, 30}));
    EXPECT_EQ(ai_spread(base, -1), (HexCoord{33, 33}));
    EXPECT_EQ(ai_spread(base, int32_t(-2147483647 - 1)), ai_spread(base, 4));  // -2^31 = -178956970 * 12 - 8
}

// --- Worlds: the company (formation 0) against the remnant (formation 1) on open ground ---

struct AiField : Field {
    // Passes the chunk count for both map dimensions.
    explicit AiField(int32_t chunks = 1) : Field(chunks, chunks) {}

    // Every unit's decision far in the future, so a test wakes only those it means.
    void quiet() {
        // Timers are set relative to the current minute, so a test that moves the clock calls this
        // again.
        for (Unit& u : w.units) u.ai_next = w.minute + 1000;
        for (Formation& f : w.formations) f.next_target_at = w.minute + 1000;
    }

    // Adds the rival as a main formation at index 2, after the company and the remnant. It also
    // switches the scenario so the roulette and rival sightings come into play.
    void three_way() {
        w.scenario = ScenarioKind::ThreeWay;
        Formation f;
        f.name = "Torvesk's Free Corps";
        f.side = Side::Rival;
        f.main = true;
        w.formations.push_back(f);
    }

    // Buckets are rebuilt after each addition so the bucket index read by the nearest-enemy
    // search, as in the model below, includes the new unit.
    int32_t add_to(int32_t formation, UnitType type, HexCoord hex) {
        std::vector<int32_t> taken;
        const int32_t id =
            w.add_unit(formation, w.formations[size_t(formation)].side, type, "Unit", "", hex, taken);
        w.rebuild_buckets();
        return id;
    }

    // Creates a non-main hostile formation tied to a new settlement of 3000 inhabitants. Being
    // non-main, it roams between towns and is never picked as a target.
    int32_t band(HexCoord town_hex, const char* name = "Town") {
        Settlement s;
        s.name = name;
        s.hex = town_hex;
        s.population = 3000;
        w.map.settlements.push_back(s);
        Formation f;
        f.name = "River Wolves";
        f.side = Side::Hostile;
        f.settlement = int32_t(w.map.settlements.size() - 1);
        w.formations.push_back(f);
        return int32_t(w.formations.size() - 1);
    }

    // Runs the phase once and answers the draws it made.
    int run() {
        // Also runs check_world after the phase, so any broken invariant fails the calling test.
        const uint64_t before = w.rng;
        w.run_hostile_ai();
        EXPECT_EQ(check_world(w), "");
        return draws_between(before, w.rng);
    }

    // Makes the unit due exactly now; the phase decides units whose ai_next is not after the
    // current minute.
    void wake(int32_t id) { unit(id).ai_next = w.minute; }
};

TEST(HostileAiDraws, draws_per_minute_follow_the_levels) {
    // Draws per formation decision: one for the next timer, one more for the roulette in a
    // three-way game, and three more (unit, column offset, row offset) when the objective is over
    // 120 minutes old and a candidate exists. That gives 1, 1 + 3 = 4, 2 and 2 + 3 = 5. With no
    // company unit left there is no candidate. With the remnant dead, the roulette still draws
    // over an empty list and falls back to the company's units.
    struct Case {
        const char* name;
        bool three_way;
        int64_t objective_age;   // minutes since the remnant's objective
        bool remnant_due;
        bool remnant_alive;
        bool company_alive;
        int expected;
    };
    const Case cases[] = {
        {"two-sided, not due", false, 1000, false, true, true, 0},
        {"two-sided, fresh objective of 120 minutes", false, 120, true, true, true, 1},
        {"two-sided, stale objective of 121 minutes", false, 121, true, true, true, 4},
        {"two-sided, stale but no enemy unit left", false, 1000, true, true, false, 1},
        {"three-way, fresh objective", true, 120, true, true, true, 2},
        {"three-way, stale objective", true, 121, true, true, true, 5},
        {"three-way, empty roulette list still draws", true, 1000, true, false, true, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AiField a;
        if (c.three_way) a.three_way();
        const int32_t company = a.add(Side::Company, UnitType::TankPlt, HexCoord{10, 10});
        const int32_t hq = a.add(Side::Hostile, UnitType::HQ, HexCoord{40, 40});
        const int32_t tank = a.add(Side::Hostile, UnitType::TankPlt, HexCoord{42, 40});
        // The rival unit joins formation 2, which three_way() created.
        if (c.three_way) a.add_to(2, UnitType::TankPlt, HexCoord{50, 20});
        a.quiet();
        Formation& remnant = a.w.formations[1];
        // objective_minute is set back by the age so the 120-minute threshold is probed at 120 and
        // at 121.
        remnant.objective_minute = a.w.minute - c.objective_age;
        if (c.remnant_due) remnant.next_target_at = a.w.minute;
        // With no live member and no commander, the roulette has no reference unit, so its group
        // list is empty.
        if (!c.remnant_alive) {
            a.unit(hq).alive = false;
            a.unit(hq).last_hit = a.w.minute;  // no handover yet: nobody commands
            a.unit(tank).alive = false;
        }
        if (!c.company_alive) a.unit(company).alive = false;
        EXPECT_EQ(a.run(), c.expected);
    }
}

// Each due unit's ai_next becomes now + 15 + r % 6, between 15 and 20 minutes ahead. There is one
// draw per unit in id order, even for a militia post or supply column that then gets no order.
TEST(HostileAiDraws, every_due_unit_costs_one_draw_whatever_it_decides) {
    AiField a;
    const int32_t militia = a.add(Side::Hostile, UnitType::RiflePlt, HexCoord{40, 40});
    const int32_t column = a.add(Side::Hostile, UnitType::SupplyCol, HexCoord{44, 40});
    const int32_t dead = a.add(Side::Hostile, UnitType::TankPlt, HexCoord{48, 40});
    const int32_t company = a.add(Side::Company, UnitType::TankPlt, HexCoord{10, 40});
    a.quiet();
    a.unit(militia).militia = true;
    a.unit(dead).alive = false;
    for (int32_t id : {militia, column, dead, company}) a.wake(id);
    // The dead unit and the company's are never due.
    uint64_t expected = a.w.rng;
    // The militia unit was added first, so it takes the first draw.
    const uint64_t r1 = next_random(expected);
    const uint64_t r2 = next_random(expected);
    EXPECT_EQ(a.run(), 2);
    EXPECT_EQ(a.w.rng, expected);
    EXPECT_EQ(a.unit(militia).ai_next, a.w.minute + 15 + int64_t(r1 % 6));
    EXPECT_EQ(a.unit(column).ai_next, a.w.minute + 15 + int64_t(r2 % 6));
    EXPECT_FALSE(a.unit(militia).pending);
    EXPECT_FALSE(a.unit(column).pending);
    // The company's unit was woken too, but the phase skips it and leaves its timer untouched.
    EXPECT_EQ(a.unit(company).ai_next, a.w.minute);
}

// --- Formation objectives ---

TEST(HostileAiObjectives, a_sighting_gives_the_objective_for_180_minutes) {
    // A sighting replaces the objective only when it is newer than the current objective minute
    // and at most 180 minutes old. 180 passes and 181 fails. A sighting 150 minutes old is older
    // than an objective 100 minutes old, while one 90 minutes old is newer.
    struct Case {
        int64_t age;
        int64_t current_objective_age;
        bool taken;
    };
    const Case cases[] = {{180, 100000, true}, {181, 100000, false}, {150, 100, false}, {90, 100, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.age);
        AiField a;
        const int32_t company = a.add(Side::Company, UnitType::TankPlt, HexCoord{10, 10});
        a.add(Side::Hostile, UnitType::HQ, HexCoord{40, 40});
        a.quiet();
        Formation& remnant = a.w.formations[1];
        remnant.objective_minute = a.w.minute - c.current_objective_age;
        a.unit(company).last_seen[1] = a.w.minute - c.age;
        a.unit(company).last_known[1] = HexCoord{12, 14};
        // Timers are parked, so sightings are read without any draw.
        EXPECT_EQ(a.run(), 0);
        EXPECT_EQ(remnant.has_objective, c.taken);
        if (c.taken) {
            EXPECT_EQ(remnant.objective, (HexCoord{12, 14}));
            EXPECT_EQ(remnant.objective_minute, a.w.minute - c.age);
        }
    }
}

// Eligible sightings are of live units on another side that belong to the company or, in a
// three-way game, to an unbroken main formation. The newest wins, and only a strictly newer one
// replaces an earlier one.
TEST(HostileAiObjectives, the_newest_eligible_sighting_wins) {
    AiField a;
    a.three_way();
    const int32_t c1 = a.add(Side::Company, UnitType::TankPlt, HexCoord{10, 10});
    const int32_t c2 = a.add(Side::Company, UnitType::TankPlt, HexCoord{14, 10});
    const int32_t rival = a.add_to(2, UnitType::TankPlt, HexCoord{20, 30});
    const int32_t band_formation = a.band(HexCoord{50, 50});
    // The band is of side 1 here; make it the rival's so it differs from the remnant's side.
    a.w.formations[size_t(band_formation)].side = Side::Rival;
    const int32_t band_unit = a.add_to(band_formation, UnitType::TankPlt, HexCoord{50, 50});
    a.add(Side::Hostile, UnitType::HQ, HexCoord{40, 40});
    a.quiet();
    const auto sight = [&](int32_t id, int64_t ago, HexCoord at) {
        a.unit(id).last_seen[1] = a.w.minute - ago;
        a.unit(id).last_known[1] = at;
    };
    sight(c1, 30, HexCoord{1, 1});
    sight(c2, 30, HexCoord{2, 2});  // a tie: the first in id order stays
    sight(rival, 40, HexCoord{3, 3});
    sight(band_unit, 5, HexCoord{4, 4});  // bands are never targets
    a.run();
    EXPECT_EQ(a.w.formations[1].objective, (HexCoord{1, 1}));

    // A newer sighting of the rival counts while the rival is not broken.
    sight(rival, 10, HexCoord{3, 3});
    // With the rival marked broken, its 10-minute sighting is skipped, so the objective from 30
    // minutes ago stands.
    a.w.formations[2].broken_announced = true;
    a.run();
    EXPECT_EQ(a.w.formations[1].objective, (HexCoord{1, 1}));
    a.w.formations[2].broken_announced = false;
    // Unbroken again, the rival's sighting is newer than the objective minute and takes over.
    a.run();
    EXPECT_EQ(a.w.formations[1].objective, (HexCoord{3, 3}));
    EXPECT_EQ(a.w.formations[1].objective_minute, a.w.minute - 10);
}

TEST(HostileAiObjectives, a_stale_objective_is_drawn_from_the_enemy_units) {
    AiField a;
    a.add(Side::Company, UnitType::TankPlt, HexCoord{10, 10});
    a.add(Side::Company, UnitType::TankPlt, HexCoord{20, 20});
    const int32_t militia = a.add(Side::Company, UnitType::RiflePlt, HexCoord{30, 10});
    a.unit(militia).militia = true;
    a.add(Side::Hostile, UnitType::HQ, HexCoord{40, 40});
    a.quiet();
    Formation& remnant = a.w.formations[1];
    remnant.next_target_at = a.w.minute;
    uint64_t copy = a.w.rng;
    // Draw order: next decision time, candidate unit, column offset, row offset.
    const uint64_t r_next = next_random(copy);
    const uint64_t r_unit = next_random(copy);
    const int32_t dcol = int32_t(next_random(copy) % 9) - 4;
    const int32_t drow = int32_t(next_random(copy) % 9) - 4;
    // The militia unit is not a candidate, which leaves two, picked by r_unit % 2 in id order.
    const HexCoord chosen = r_unit % 2 == 0 ? HexCoord{10, 10} : HexCoord{20, 20};
    EXPECT_EQ(a.run(), 4);
    // The next decision comes 360 to 480 minutes on.
    EXPECT_EQ(remnant.next_target_at, a.w.minute + 360 + int64_t(r_next % 121));
    EXPECT_TRUE(remnant.has_objective);
    EXPECT_EQ(remnant.objective, (HexCoord{chosen.col + dcol, chosen.row + drow}));
    EXPECT_EQ(remnant.objective_minute, a.w.minute);
}

// An offset hex that is off the map or not land is replaced by the chosen unit's own hex.
TEST(HostileAiObjectives, an_offset_into_water_or_off_the_map_keeps_the_unit_hex) {
    for (const HexCoord at : {HexCoord{20, 20}, HexCoord{0, 0}, HexCoord{63, 63}}) {
        SCOPED_TRACE(at.col);
        AiField a;
        // Water all around the unit, so any offset but none lands in it or off the map.
        for (int32_t dc = -4; dc <= 4; ++dc) {
            // Every hex within 4 columns and rows, except the unit's own, becomes water, so every
            // possible offset but (0,0) is rejected. At (0,0) the negative offsets also leave the
            // map.
            for (int32_t dr = -4; dr <= 4; ++dr) {
                const HexCoord h{at.col + dc, at.row + dr};
                if ((dc != 0 || dr != 0) && a.w.map.in_bounds(h)) a.water(h);
            }
        }
        a.relabel();
        a.add(Side::Company, UnitType::TankPlt, at);
        a.add(Side::Hostile, UnitType::HQ, HexCoord{40, 40});
        a.quiet();
        a.w.formations[1].next_target_at = a.w.minute;
        a.run();
        EXPECT_EQ(a.w.formations[1].objective, at);
    }
}

TEST(HostileAiObjectives, the_roulette_groups_weigh_the_nearest_non_militia_unit) {
    // The remnant's HQ sees the company's regular unit and the rival each 10 hexes off, so they
    // weigh alike; a militia post beside the HQ must not make the company the nearer group.
    const auto objective_for = [](double u) {
        AiField a;
        a.three_way();
        a.add(Side::Company, UnitType::TankPlt, HexCoord{30, 40});
        const int32_t militia = a.add(Side::Company, UnitType::RiflePlt, HexCoord{41, 40});
        a.unit(militia).militia = true;
        a.add_to(2, UnitType::TankPlt, HexCoord{50, 40});
        a.add(Side::Hostile, UnitType::HQ, HexCoord{40, 40});
        a.quiet();
        a.w.formations[1].next_target_at = a.w.minute;
        // The timer takes the first draw, so the roulette's u is steered into the second. With two
        // groups of equal weight, u below 0.5 picks the company, listed first because its unit
        // comes first, and u above 0.5 picks the rival.
        a.w.rng = state_giving(output_for_real(uint64_t(u * 9007199254740992.0)), 2);
        a.run();
        return a.w.formations[1].objective;
    };
    // Within 4 columns and rows of the unit the draw picked.
    EXPECT_LE(objective_for(0.49).col, 34);
    EXPECT_GE(objective_for(0.51).col, 46);
}

// --- Roaming ---

TEST(HostileAiRoaming, a_band_dwells_then_moves_to_a_town_of_its_region) {
    AiField a(2);  // 128 x 128 hexes
    const int32_t f = a.band(HexCoord{20, 20}, "Home");
    // Candidates lie 20 to 120 hexes away in the same region; 19 hexes and another region do not count.
    auto add_town = [&](HexCoord h) {
        Settlement s;
        s.name = "T";
        s.hex = h;
        a.w.map.settlements.push_back(s);
        return int32_t(a.w.map.settlements.size() - 1);
    };
    // Candidates are other settlements 20 to 120 hexes from the current town within its region.
    // The 19-hex town and the one beyond the water row fail, leaving t40 and t100 in settlement
    // order.
    add_town(HexCoord{39, 20});   // 19 hexes
    const int32_t t40 = add_town(HexCoord{40, 20});  // 20
    const int32_t t100 = add_town(HexCoord{100, 20});  // 80
    add_town(HexCoord{20, 127});  // across the water below
    for (int32_t col = 0; col < 128; ++col) a.water(HexCoord{col, 110});
    // Relabelling after the water row lets the region check separate the town at row 127.
    a.relabel();
    const int32_t m1 = a.add_to(f, UnitType::TankPlt, HexCoord{20, 20});
    const int32_t m2 = a.add_to(f, UnitType::RiflePlt, HexCoord{24, 20});
    const int32_t m3 = a.add_to(f, UnitType::RiflePlt, HexCoord{30, 30});
    a.quiet();
    Formation& band = a.w.formations[size_t(f)];

    // Two of three within 5 hexes: arrived, a dwell of 180 to 420 minutes starts.
    uint64_t copy = a.w.rng;
    // Members at 0 and 4 hexes are within 5 of the town; the one at (30,30) is not. That is 2 of 3
    // live members, and 2 * 2 >= 3, so the band has arrived and draws a dwell of 180 to 420
    // minutes.
    const uint64_t r = next_random(copy);
    EXPECT_EQ(a.run(), 1);
    EXPECT_EQ(band.dwell_until, a.w.minute + 180 + int64_t(r % 241));

    // Dwelling: nothing drawn until the minute comes.
    a.w.minute = band.dwell_until - 1;
    // Timers are parked again relative to the new minute.
    a.quiet();
    EXPECT_EQ(a.run(), 0);
    a.w.minute = band.dwell_until;
    a.quiet();
    copy = a.w.rng;
    // At the dwell's end, one draw picks the next town and dwell_until goes back to 0.
    const uint64_t pick = next_random(copy);
    EXPECT_EQ(a.run(), 1);
    EXPECT_EQ(band.settlement, pick % 2 == 0 ? t40 : t100);
    EXPECT_EQ(band.dwell_until, 0);

    // On the way: fewer than half within 5 hexes of the new town, so no dwell starts.
    a.quiet();
    // No member is within 5 hexes of the new town, so no dwell starts and nothing is drawn.
    EXPECT_EQ(a.run(), 0);
    EXPECT_EQ(band.dwell_until, 0);
    (void)m1;
    (void)m2;
    (void)m3;
}

// When the dwell ends with no candidate town, the band keeps its settlement and dwell_until
// returns to 0 without a draw. Still in town a minute later, it starts a fresh dwell.
TEST(HostileAiRoaming, a_region_without_a_candidate_town_dwells_again_in_place) {
    AiField a;
    const int32_t f = a.band(HexCoord{20, 20});
    a.add_to(f, UnitType::TankPlt, HexCoord{20, 20});
    a.quiet();
    Formation& band = a.w.formations[size_t(f)];
    band.dwell_until = a.w.minute;
    EXPECT_EQ(a.run(), 0);  // nowhere to go: no draw
    EXPECT_EQ(band.settlement, 0);
    EXPECT_EQ(band.dwell_until, 0);
    a.w.minute += 1;
    EXPECT_EQ(a.run(), 1);
    EXPECT_GT(band.dwell_until, a.w.minute);
}

TEST(HostileAiRoaming, a_band_dwells_once_half_its_live_members_are_in_town) {
    struct Case {
        const char* name;
        std::vector<HexCoord> members;
        int dead;  // the last members this many are dead
        bool dwells;
    };
    // A band dwells once at least half of its live members (2 * near >= live) stand within 5 hexes
    // of its town; with none alive it never dwells.
    const Case cases[] = {
        {"one of three within 5 hexes", {{20, 20}, {20, 26}, {30, 26}}, 0, false},
        {"one of two within 5 hexes", {{20, 20}, {20, 26}}, 0, true},
        {"the one away is dead", {{24, 20}, {20, 26}, {30, 26}}, 2, true},
        {"all dead", {{20, 20}}, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AiField a;
        const int32_t f = a.band(HexCoord{20, 20});
        std::vector<int32_t> ids;
        for (HexCoord h : c.members) ids.push_back(a.add_to(f, UnitType::TankPlt, h));
        // Kills from the back of the list, so the first members stay alive.
        for (int i = 0; i < c.dead; ++i) a.unit(ids[ids.size() - 1 - size_t(i)]).alive = false;
        a.quiet();
        // A dwell is the only possible draw here, since no unit is woken.
        EXPECT_EQ(a.run(), c.dwells ? 1 : 0);
        EXPECT_EQ(a.w.formations[size_t(f)].dwell_until != 0, c.dwells);
    }
}

TEST(HostileAiRoaming, a_settlement_outside_the_map_table_is_no_town) {
    AiField a;
    const int32_t f = a.band(HexCoord{20, 20});
    const int32_t id = a.add_to(f, UnitType::TankPlt, HexCoord{10, 10});
    a.quiet();
    // A state check_world refuses (the map has one settlement), yet the AI must not index past it.
    a.w.formations[size_t(f)].settlement = 7;
    // The roaming pass and the goal step both skip a settlement index past the table, so only the
    // woken unit's timer draw remains.
    a.wake(id);
    const uint64_t before = a.w.rng;
    a.w.run_hostile_ai();
    EXPECT_EQ(draws_between(before, a.w.rng), 1);  // the unit's decision only: no dwell
    EXPECT_EQ(a.w.formations[size_t(f)].dwell_until, 0);
    EXPECT_FALSE(a.unit(id).pending);  // and no goal to move on
}

// --- Unit decisions ---

TEST(HostileAiUnits, a_worn_out_unit_falls_back_from_a_seen_enemy_or_stops) {
    // Morale 34 is below 35, so the unit is worn out. A visible enemy within 8 hexes makes it fall
    // back; otherwise it holds if moving and gets no order if halted. An unseen enemy, or one at
    // 9, counts as none.
    struct Case {
        const char* name;
        int32_t enemy_distance;  // 0 none
        bool seen;
        bool moving;
        bool pending;
        OrderKind kind;
    };
    const Case cases[] = {
        {"halted, no enemy: no order", 0, false, false, false, OrderKind::Hold},
        {"moving, no enemy: hold", 0, false, true, true, OrderKind::Hold},
        {"enemy seen at 8: fall back", 8, true, false, true, OrderKind::FallBack},
        {"enemy seen at 9 while moving: hold", 9, true, true, true, OrderKind::Hold},
        {"enemy unseen at 3, halted: no order", 3, false, false, false, OrderKind::Hold},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AiField a;
        const int32_t id = a.add(Side::Hostile, UnitType::TankPlt, HexCoord{30, 30});
        if (c.enemy_distance > 0) {
            const int32_t e = a.add(Side::Company, UnitType::TankPlt, HexCoord{30 + c.enemy_distance, 30});
            // The remnant (side 1) sees the enemy only while visible_until[1] is later than the
            // current minute.
            if (c.seen) a.unit(e).visible_until[1] = a.w.minute + 1;
        }
        // A path in progress is what makes the unit count as moving.
        if (c.moving) a.set_path(id, {HexCoord{29, 30}, HexCoord{28, 30}});
        a.quiet();
        a.unit(id).morale = 34.0f;
        a.wake(id);
        a.run();
        EXPECT_EQ(a.unit(id).pending, c.pending);
        if (c.pending) {
            EXPECT_EQ(a.unit(id).pending_kind, c.kind);
        }
    }
}

TEST(HostileAiUnits, engaging_holds_in_range_and_closes_in_otherwise) {
    struct Case {
        const char* name;
        UnitType type;
        int32_t d;
        int32_t moving_to_col;  // -1 halted, else moving towards this column on row 30
        bool pending;
        OrderKind kind;
    };
    // The enemy stands at (30 + d, 30); the unit at (30, 30).
    const Case cases[] = {
        {"tank halted at 10: moves on the enemy", UnitType::TankPlt, 10, -1, true, OrderKind::Move},
        {"tank driving to 3 hexes from the enemy: no new order", UnitType::TankPlt, 10, 37, false, OrderKind::Hold},
        {"tank driving to 4 hexes from the enemy: re-ordered", UnitType::TankPlt, 10, 36, true, OrderKind::Move},
        {"tank moving at 4, within range 5: hold", UnitType::TankPlt, 4, 25, true, OrderKind::Hold},
        {"tank halted at 4: stays", UnitType::TankPlt, 4, -1, false, OrderKind::Hold},
        {"tank halted at 5, out of range: moves", UnitType::TankPlt, 5, -1, true, OrderKind::Move},
        {"HQ moving at 9: hold", UnitType::HQ, 9, 25, true, OrderKind::Hold},
        {"HQ moving at 10: nothing", UnitType::HQ, 10, 25, false, OrderKind::Hold},
        {"recon halted at 3: nothing", UnitType::ReconSect, 3, -1, false, OrderKind::Hold},
        {"rifles halted at 2: move (range 2)", UnitType::RiflePlt, 2, -1, true, OrderKind::Move},
        {"enemy beyond 24: goal step instead", UnitType::TankPlt, 25, -1, false, OrderKind::Hold},
    };
    // An enemy nearer than the weapon range means hold if moving and nothing if halted. Out of
    // range, the unit moves on the enemy's hex unless it is already heading within 3 hexes of it.
    // HQ, recon and artillery never close in; they hold only when moving with the enemy at 9 or
    // less. A tank at 4 is inside range 5, at 5 it is not. Destination column 37 is 3 from the
    // enemy at 40 and keeps its course; column 36 is 4 away and is re-ordered.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AiField a;
        const int32_t id = a.add(Side::Hostile, UnitType(c.type), HexCoord{30, 30});
        const int32_t e = a.add(Side::Company, UnitType::TankPlt, HexCoord{30 + c.d, 30});
        a.unit(e).visible_until[1] = a.w.minute + 1;
        if (c.moving_to_col >= 0) {
            std::vector<HexCoord> path;
            const int32_t step = c.moving_to_col > 30 ? 1 : -1;
            // The path runs from the next column to moving_to_col inclusive, so its last hex is
            // the destination.
            for (int32_t col = 30 + step; col != c.moving_to_col + step; col += step) path.push_back(HexCoord{col, 30});
            a.set_path(id, path);
        }
        a.quiet();
        a.wake(id);
        a.run();
        EXPECT_EQ(a.unit(id).pending, c.pending);
        if (c.pending) {
            EXPECT_EQ(a.unit(id).pending_kind, c.kind);
            if (c.kind == OrderKind::Move) {
                // An engaging move goes straight to the enemy's hex in hasty mode.
                EXPECT_EQ(a.unit(id).pending_target, a.unit(e).hex);
                EXPECT_EQ(a.unit(id).pending_mode, MoveMode::Hasty);
            }
        }
    }
}

TEST(HostileAiUnits, the_goal_step_moves_on_the_spread_target) {
    struct Case {
        const char* name;
        HexCoord objective;
        int32_t slot;
        bool moving_to_target;
        bool pending;
        HexCoord target;
    };
    // The target is the objective shifted by the slot's spread offset when that hex is on the map
    // and land, otherwise the objective itself. A move is ordered only if the target is more than
    // 2 hexes away, in the unit's region, and not already the destination of a path in progress.
    // Slot 7 shifts 4 columns east, off the map here, so the base is kept.
    const Case cases[] = {
        {"goal 2 hexes away: no move", HexCoord{32, 30}, 0, false, false, {}},
        {"goal 3 hexes away: move", HexCoord{33, 30}, 0, false, true, HexCoord{33, 30}},
        {"already moving to exactly that hex", HexCoord{33, 30}, 0, true, false, {}},
        {"slot 1 spreads two columns east", HexCoord{40, 30}, 1, false, true, HexCoord{42, 30}},
        {"slot -11 spreads as slot 1", HexCoord{40, 30}, -11, false, true, HexCoord{42, 30}},
        {"slot 7 off the map keeps the base", HexCoord{61, 40}, 7, false, true, HexCoord{61, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AiField a;
        const int32_t id = a.add(Side::Hostile, UnitType::TankPlt, HexCoord{30, 30});
        a.unit(id).slot = c.slot;
        Formation& remnant = a.w.formations[1];
        remnant.has_objective = true;
        remnant.objective = c.objective;
        remnant.objective_minute = a.w.minute;
        if (c.moving_to_target) {
            a.set_path(id, {HexCoord{31, 30}, HexCoord{32, 30}, HexCoord{33, 30}});
        }
        a.quiet();
        a.wake(id);
        a.run();
        EXPECT_EQ(a.unit(id).pending, c.pending);
        if (c.pending) {
            EXPECT_EQ(a.unit(id).pending_kind, OrderKind::Move);
            EXPECT_EQ(a.unit(id).pending_target, c.target);
        }
    }
}

TEST(HostileAiUnits, a_goal_in_another_region_causes_no_move) {
    AiField a;
    // A water column at 35 puts the objective at column 40 in another region, so the goal step
    // gives no move.
    for (int32_t row = 0; row < 64; ++row) a.water(HexCoord{35, row});
    a.relabel();
    const int32_t id = a.add(Side::Hostile, UnitType::TankPlt, HexCoord{30, 30});
    Formation& remnant = a.w.formations[1];
    remnant.has_objective = true;
    remnant.objective = HexCoord{40, 30};
    a.quiet();
    a.wake(id);
    a.run();
    EXPECT_FALSE(a.unit(id).pending);
}

TEST(HostileAiUnits, a_force_without_objective_moves_on_its_town_and_guns_stop_short) {
    // Without an objective, a main formation's goal is its town. Artillery stops once within the
    // capped distance and an HQ within 10, holding if moving and doing nothing if halted.
    AiField a;
    Settlement s;
    s.name = "Home";
    s.hex = HexCoord{50, 30};
    a.w.map.settlements.push_back(s);
    a.w.formations[1].settlement = 0;
    // A battery's 2S1 reaches 15.3 km, 30 hexes: two thirds are 20, capped at 16.
    const int32_t near_gun = a.add(Side::Hostile, UnitType::ArtyBty, HexCoord{34, 30}, "Gun", "3x 2S1");
    const int32_t far_gun = a.add(Side::Hostile, UnitType::ArtyBty, HexCoord{33, 20}, "Gun", "3x 2S1");
    const int32_t hq = a.add(Side::Hostile, UnitType::HQ, HexCoord{42, 32});  // 9 hexes
    const int32_t moving_hq = a.add(Side::Hostile, UnitType::HQ, HexCoord{40, 30});  // 10 hexes
    a.set_path(moving_hq, {HexCoord{41, 30}, HexCoord{42, 30}});
    a.quiet();
    for (int32_t id : {near_gun, far_gun, hq, moving_hq}) a.wake(id);
    a.run();
    // The near gun is exactly 16 from town, at the limit, so it stays; the far one, at 22, moves.
    EXPECT_EQ(hex_distance(a.unit(near_gun).hex, s.hex), 16);
    EXPECT_FALSE(a.unit(near_gun).pending);
    EXPECT_EQ(hex_distance(a.unit(far_gun).hex, s.hex), 22);
    EXPECT_TRUE(a.unit(far_gun).pending);
    EXPECT_EQ(a.unit(far_gun).pending_kind, OrderKind::Move);
    // The halted HQ at 9 needs nothing; the moving one at 10 is told to hold.
    EXPECT_FALSE(a.unit(hq).pending);
    EXPECT_TRUE(a.unit(moving_hq).pending);
    EXPECT_EQ(a.unit(moving_hq).pending_kind, OrderKind::Hold);
}

// The enemy is 11 hexes from the carrier, beyond 10, and the team fits aboard without an order of
// its own yet, so the carrier mounts it up.
TEST(HostileAiUnits, a_carrier_calls_its_team_back_when_the_enemy_is_far) {
    AiField a;
    const int32_t carrier = a.add(Side::Hostile, UnitType::MechPlt, HexCoord{30, 30}, "Mech", "3x BMP-2");
    a.w.add_dismounts(carrier);
    const int32_t team = a.unit(carrier).team;
    // The team on foot beside it.
    a.unit(team).aboard = false;
    a.unit(team).alive = true;
    a.unit(team).hex = HexCoord{31, 30};
    const int32_t e = a.add(Side::Company, UnitType::TankPlt, HexCoord{41, 30});
    a.unit(e).visible_until[1] = a.w.minute + 1;
    a.quiet();
    a.wake(carrier);
    a.wake(team);
    a.run();
    EXPECT_TRUE(a.unit(carrier).pending);
    EXPECT_EQ(a.unit(carrier).pending_kind, OrderKind::MountUp);
    // The team engages on its own: the enemy is out of its range, so it closes in.
    EXPECT_TRUE(a.unit(team).pending);
    EXPECT_EQ(a.unit(team).pending_kind, OrderKind::Move);
}

// Company units are never due in this phase. Even with an objective and a visible enemy, its unit
// gets no order and ai_next stays 0.
TEST(HostileAiUnits, the_phase_leaves_the_company_alone) {
    AiField a;
    const int32_t id = a.add(Side::Company, UnitType::TankPlt, HexCoord{30, 30});
    a.w.formations[0].has_objective = true;
    a.w.formations[0].objective = HexCoord{50, 50};
    const int32_t e = a.add(Side::Hostile, UnitType::TankPlt, HexCoord{40, 30});
    a.unit(e).visible_until[0] = a.w.minute + 1;
    a.unit(id).ai_next = 0;
    a.w.run_hostile_ai();
    EXPECT_FALSE(a.unit(id).pending);
    EXPECT_EQ(a.unit(id).ai_next, 0);
}

}  // namespace
}  // namespace quarn

namespace quarn {
namespace {

// A generated three-way game left to the AI for two days: every tick leaves a sound world, the
// main forces march on their objectives and the bands settle into their towns and move on.
TEST(HostileAiGame, a_generated_three_way_game_plays_two_days_soundly) {
    World w;
    w.generate(1989, 4, 4);
    // Seeded generation makes the run repeatable; a second argument of 1 selects the three-way
    // game, as in the draw-model cases below.
    w.setup_scenario(8, 1);
    std::vector<HexCoord> start;
    for (const Unit& u : w.units) start.push_back(u.hex);
    std::vector<int32_t> first_town;
    for (const Formation& f : w.formations) first_town.push_back(f.settlement);
    bool dwelt = false;
    // 2 × 1440 one-minute ticks, with check_world run after each.
    for (int i = 0; i < 2 * 1440; ++i) {
        w.tick();
        ASSERT_EQ(check_world(w), "") << "after minute " << w.minute;
        for (const Formation& f : w.formations) dwelt = dwelt || f.dwell_until > 0;
    }
    // Formations 1 and 2 are the main forces. Each must end with an objective and with at least
    // four members more than 5 hexes from where they started.
    for (int32_t f : {1, 2}) {
        SCOPED_TRACE(w.formations[size_t(f)].name);
        EXPECT_TRUE(w.formations[size_t(f)].has_objective);
        int32_t marched = 0;
        for (int32_t id : w.formations[size_t(f)].members) marched += hex_distance(w.units[size_t(id)].hex, start[size_t(id)]) > 5;
        EXPECT_GE(marched, 4);
    }
    EXPECT_TRUE(dwelt);
    int32_t moved_on = 0;
    // Formations from index 3 on are the bands; at least one must end in a different town from the
    // one it started in.
    for (size_t f = 3; f < w.formations.size(); ++f) moved_on += w.formations[f].settlement != first_town[f];
    EXPECT_GE(moved_on, 1);
}


// --- A second implementation of the AI's random draws, stepped against the phase on seeded games ---

struct DrawModelTally {
    // Counts of each kind of draw and order check, used to show that the seeded games went through
    // every path.
    int64_t target_decisions = 0, roulettes = 0, new_objectives = 0, sightings = 0;
    int64_t dwells = 0, town_changes = 0, unit_draws = 0;
    int64_t orders_matched = 0, orders_refused = 0;
};

// What the rules decide for one due unit: the order kind it is given (-1 none) and, for a move,
// its target. Read on the world as it stands after the objectives and the roaming.
struct ModelOrder {
    // -1 means no order; otherwise the value is an OrderKind cast to int.
    int32_t kind = -1;
    HexCoord target;
};

// Returns the order the rules give one due unit, reading the world without changing it.
ModelOrder model_unit_decision(const World& m, const Unit& u) {
    ModelOrder none;
    const auto give = [](OrderKind k, HexCoord t = HexCoord{}) { return ModelOrder{int32_t(k), t}; };
    // Militia posts, supply columns, and units already holding a pending order or mounting get
    // nothing.
    if (u.militia || u.type == UnitType::SupplyCol || u.pending || u.mounting) return none;
    // A unit is moving while its path index has not reached the end of its path.
    const bool moving = u.path_index < uint64_t(u.path.size());
    // A fall-back in progress is never overridden.
    if (moving && u.order == OrderKind::FallBack) return none;
    const size_t s = size_t(u.side);
    // The bucket window, rows then columns, ids as stored.
    const auto nearest = [&](int32_t reach, int32_t& dist) -> const Unit* {
        // Scans the 3×3 block of 32-hex buckets around the unit in stored order. Only live units
        // of another side, visible to this side and within reach, count. Only a strictly nearer
        // enemy replaces the current best, so on equal distances the first scanned wins.
        const Unit* best = nullptr;
        const int32_t bc = u.hex.col / 32, br = u.hex.row / 32;
        for (int32_t row = std::max(0, br - 1); row <= std::min(br + 1, m.derived.bucket_rows - 1); ++row) {
            for (int32_t col = std::max(0, bc - 1); col <= std::min(bc + 1, m.derived.bucket_cols - 1); ++col) {
                for (int32_t id : m.derived.buckets[size_t(row * m.derived.bucket_cols + col)]) {
                    const Unit& e = m.units[size_t(id)];
                    if (!e.alive || e.side == u.side || !(e.visible_until[s] > m.minute)) continue;
                    const int32_t d = hex_distance(u.hex, e.hex);
                    if (d > reach) continue;
                    if (best == nullptr || d < dist) {
                        best = &e;
                        dist = d;
                    }
                }
            }
        }
        return best;
    };
    // A unit is worn out with morale under 35, strength under 25 or ammunition under 10. Such a
    // unit only falls back from a visible enemy within 8, or holds if moving.
    if (u.morale < 35 || u.strength < 25 || u.ammo < 10) {
        int32_t d = 0;
        if (nearest(8, d) != nullptr) return u.order == OrderKind::FallBack ? none : give(OrderKind::FallBack);
        return moving && u.order != OrderKind::FallBack ? give(OrderKind::Hold) : none;
    }
    int32_t d = 0;
    const Unit* e = nearest(24, d);
    const auto engage = [&]() {
        // HQ, recon and artillery never close in; they hold when moving with the enemy at 9 or
        // less.
        if (u.type == UnitType::HQ || u.type == UnitType::ReconSect || u.type == UnitType::ArtyBty) {
            return moving && d <= 9 ? give(OrderKind::Hold) : none;
        }
        // Inside weapon range, a moving unit stops to fire and a halted one needs nothing.
        if (d < unit_type_info(u.type).weapon_range) return moving ? give(OrderKind::Hold) : none;
        // Out of range, the unit moves on the enemy unless it is already heading to within 3 hexes
        // of it.
        if (!moving || hex_distance(u.destination, e->hex) > 3) return give(OrderKind::Move, e->hex);
        return none;
    };
    const auto goal = [&]() {
        const Formation& f = m.formations[size_t(u.formation)];
        HexCoord base;
        // Only a main formation with an objective marches on it. Others, and main forces without
        // one, go to their settlement if its index is valid.
        if (f.main && f.has_objective) {
            base = f.objective;
        } else if (f.settlement >= 0 && size_t(f.settlement) < m.map.settlements.size()) {
            base = m.map.settlements[size_t(f.settlement)].hex;
        } else {
            return none;
        }
        // Spread offsets indexed by slot; ai_spread is checked against the same values above.
        static const int32_t offs[12][2] = {{0, 0}, {2, 0}, {-2, 0}, {1, 2}, {-1, 2}, {1, -2},
                                            {-1, -2}, {4, 0}, {-4, 0}, {0, 4}, {0, -4}, {3, 3}};
        // Brings negative slots into 0..11: -11 % 12 is -11, plus 12 gives 1.
        const int32_t k = ((u.slot % 12) + 12) % 12;
        const HexCoord spread{base.col + offs[k][0], base.row + offs[k][1]};
        // A spread hex off the map or in water falls back to the base.
        const HexCoord target = m.map.in_bounds(spread) && m.map.cell(spread).is_land() ? spread : base;
        if (f.main) {
            const int32_t to = hex_distance(u.hex, base);
            // Main-force artillery stops within min(two thirds of its range, 16) hexes and an HQ
            // within 10, holding only if moving.
            if ((u.type == UnitType::ArtyBty && to <= std::min(u.weapon_range() * 2 / 3, 16)) ||
                (u.type == UnitType::HQ && to <= 10)) {
                return moving ? give(OrderKind::Hold) : none;
            }
        }
        // Moves only within the same region, only beyond 2 hexes, and not when already bound for
        // that exact hex.
        if (m.same_region(u.hex, target) && hex_distance(u.hex, target) > 2 && (!moving || !(u.destination == target))) {
            return give(OrderKind::Move, target);
        }
        return none;
    };
    // A mech platoon whose dismount team is alive follows the distance bands of the mech decision
    // table above.
    const bool team_out = u.type == UnitType::MechPlt && u.team >= 0 && m.units[size_t(u.team)].alive;
    if (team_out) {
        const bool mm = m.can_mount(u.id);
        const bool team_pending = m.units[size_t(u.team)].pending;
        if (e == nullptr) {
            if (mm) return team_pending ? none : give(OrderKind::MountUp);
            return goal();
        }
        if (d <= 4) {
            if (!moving) {
                if (m.can_dismount(u.id)) return give(OrderKind::Dismount);
                return mm ? none : engage();
            }
            return mm ? give(OrderKind::Hold) : engage();
        }
        if (d <= 10) {
            if (mm) return moving && d == 5 ? give(OrderKind::Hold) : none;
            return engage();
        }
        if (mm) return team_pending ? none : give(OrderKind::MountUp);
        return engage();
    }
    // With no enemy, a carried unit that can mount gets nothing; any other unit takes the goal
    // step.
    if (e == nullptr) return u.carrier >= 0 && m.can_mount(u.id) ? none : goal();
    // A mech platoon without a live team dismounts from a halt at 4 hexes or less when it can.
    if (u.type == UnitType::MechPlt && d <= 4 && !moving && m.can_dismount(u.id)) return give(OrderKind::Dismount);
    return engage();
}

// Written from the rules alone: the formation objectives, the roaming and the unit decision
// minutes, with every draw they make in their order. Orders take no draw, so the phase's
// random state and these fields must come out exactly as here.
void model_ai_draws(World& m, DrawModelTally& t, std::vector<ModelOrder>& predicted) {
    // Works on the copy taken before the phase and advances its rng in place. Afterwards, the
    // copy's generator and fields are what the real phase must have produced.
    uint64_t& r = m.rng;
    const int64_t now = m.minute;
    const bool three = m.scenario == ScenarioKind::ThreeWay;
    // True for a unit of a main formation that has not been announced broken; a formation index
    // out of range gives false.
    const auto main_unbroken = [&](const Unit& u) {
        if (u.formation < 0 || size_t(u.formation) >= m.formations.size()) return false;
        const Formation& g = m.formations[size_t(u.formation)];
        return g.main && !g.broken_announced;
    };
    for (size_t i = 0; i < m.formations.size(); ++i) {
        Formation& f = m.formations[i];
        // Only main formations other than the company keep objectives.
        if (!f.main || f.side == Side::Company) continue;
        const size_t s = size_t(f.side);
        // The starting mark. A sighting must be strictly newer than the best so far, so on ties
        // the lowest id stays.
        int64_t best = -100000;
        HexCoord best_hex;
        for (const Unit& u : m.units) {
            if (!u.alive || u.side == f.side) continue;
            if (!(u.side == Side::Company || (three && main_unbroken(u)))) continue;
            if (u.last_seen[s] > best) {
                best = u.last_seen[s];
                best_hex = u.last_known[s];
            }
        }
        // The sighting pass runs whether or not the formation is due, and it takes no draw.
        if (best > f.objective_minute && now - best <= 180) {
            f.objective = best_hex;
            f.has_objective = true;
            f.objective_minute = best;
            ++t.sightings;
        }
        if (now < f.next_target_at) continue;
        ++t.target_decisions;
        // Draw 1: the next decision comes 360 to 480 minutes on.
        f.next_target_at = now + 360 + int64_t(next_random(r) % 121);
        int32_t key = -1;
        Side side = Side::Company;
        if (three) {
            ++t.roulettes;
            // Distances are measured from the acting commander or, failing one, the first live
            // member in member order.
            int32_t ref = m.acting_commander(int32_t(i));
            if (ref < 0) {
                for (int32_t id : f.members) {
                    if (id >= 0 && size_t(id) < m.units.size() && m.units[size_t(id)].alive) {
                        ref = id;
                        break;
                    }
                }
            }
            std::vector<int32_t> keys, dists;
            std::vector<Side> sides;
            if (ref >= 0) {
                for (const Unit& u : m.units) {
                    // Groups are the company under key -1 and each unbroken main formation under
                    // its index. Each group is weighed by the distance from the reference to its
                    // nearest non-militia unit.
                    if (!u.alive || u.side == f.side || u.militia) continue;
                    int32_t k;
                    if (u.side == Side::Company) k = -1;
                    else if (main_unbroken(u)) k = u.formation;
                    else continue;
                    const int32_t d = hex_distance(m.units[size_t(ref)].hex, u.hex);
                    size_t j = 0;
                    while (j < keys.size() && keys[j] != k) ++j;
                    if (j == keys.size()) {
                        keys.push_back(k);
                        sides.push_back(u.side);
                        dists.push_back(d);
                    } else if (d < dists[j]) {
                        dists[j] = d;
                    }
                }
            }
            // Draw 2 in three-way games, taken even when the list is empty: the top 53 bits scaled
            // into [0, 1).
            const double u = double(next_random(r) >> 11) / 9007199254740992.0;
            if (!keys.empty()) {
                double sum = 0;
                // Weight is 1 for distances 0 and 1 and 1 / d² otherwise, computed in double so
                // large distances do not overflow.
                for (int32_t d : dists) sum += d <= 1 ? 1.0 : 1.0 / (double(d) * double(d));
                double x = u * sum;
                // If rounding keeps x above 0 through every group, the last group is taken.
                size_t pick = keys.size() - 1;
                for (size_t j = 0; j < keys.size(); ++j) {
                    x -= dists[j] <= 1 ? 1.0 : 1.0 / (double(dists[j]) * double(dists[j]));
                    if (x <= 0) {
                        pick = j;
                        break;
                    }
                }
                key = keys[pick];
                side = sides[pick];
            }
        }
        // Candidates are live non-militia units of the chosen side, limited to the chosen
        // formation unless the key is -1. In two-sided games that means all of the company's
        // units.
        std::vector<int32_t> cand;
        for (const Unit& u : m.units) {
            if (u.alive && u.side == side && !u.militia && (key < 0 || u.formation == key)) cand.push_back(u.id);
        }
        // Only an objective more than 120 minutes old is replaced, and only when a candidate
        // exists. Draws 3 to 5 then pick the unit and the column and row offsets of -4 to 4.
        if (!cand.empty() && now - f.objective_minute > 120) {
            ++t.new_objectives;
            const Unit& c = m.units[size_t(cand[next_random(r) % cand.size()])];
            const int32_t dc = int32_t(next_random(r) % 9) - 4;
            const int32_t dr = int32_t(next_random(r) % 9) - 4;
            const HexCoord h{c.hex.col + dc, c.hex.row + dr};
            // An offset hex must be on the map and land; otherwise the unit's own hex is used.
            const bool ok = h.col >= 0 && h.row >= 0 && m.map.in_bounds(h) && m.map.cell(h).is_land();
            f.objective = ok ? h : c.hex;
            f.has_objective = true;
            f.objective_minute = now;
        }
    }
    for (Formation& f : m.formations) {
        // Roaming covers only non-main, non-company formations with members and a settlement index
        // inside the table.
        if (f.side == Side::Company || f.settlement < 0 || f.main || f.members.empty()) continue;
        if (size_t(f.settlement) >= m.map.settlements.size()) continue;
        const HexCoord town = m.map.settlements[size_t(f.settlement)].hex;
        int32_t n = 0, k = 0;
        for (int32_t id : f.members) {
            const Unit& u = m.units[size_t(id)];
            if (!u.alive) continue;
            ++n;
            k += hex_distance(u.hex, town) <= 5;
        }
        // A band has arrived once at least half its live members are within 5 hexes of the town.
        if (n == 0 || 2 * k < n) continue;
        if (f.dwell_until == 0) {
            ++t.dwells;
            // One draw starts a dwell of 180 to 420 minutes.
            f.dwell_until = now + 180 + int64_t(next_random(r) % 241);
        } else if (now >= f.dwell_until) {
            std::vector<int32_t> list;
            // At the dwell's end, candidates are settlements 20 to 120 hexes from the current town
            // in its region. One draw picks among them; none is taken when the list is empty, and
            // the dwell resets either way.
            for (size_t s = 0; s < m.map.settlements.size(); ++s) {
                const int32_t d = hex_distance(m.map.settlements[s].hex, town);
                if (d >= 20 && d <= 120 && m.same_region(m.map.settlements[s].hex, town)) list.push_back(int32_t(s));
            }
            if (!list.empty()) {
                ++t.town_changes;
                f.settlement = list[next_random(r) % list.size()];
            }
            f.dwell_until = 0;
        }
    }
    // Units that are not due keep kind -1.
    predicted.assign(m.units.size(), ModelOrder{});
    for (Unit& u : m.units) {
        if (!u.alive || u.side == Side::Company || now < u.ai_next) continue;
        ++t.unit_draws;
        // One draw per due non-company unit in id order, setting its next decision 15 to 20
        // minutes ahead; the order itself takes no draw.
        u.ai_next = now + 15 + int64_t(next_random(r) % 6);
        // Predicted on the model world, whose formations already carry this minute's objectives
        // and towns.
        predicted[size_t(u.id)] = model_unit_decision(m, u);
    }
}

// State of one seeded game; armed marks that a pre-phase copy is waiting in before to be compared.
struct DrawModelRun {
    bool armed = false;
    World before;
    int64_t minutes_compared = 0;
    std::string first_mismatch;
    DrawModelTally tally;
};
// The trace hook is given a plain function, so it reaches the current run through this pointer;
// the pointer is null outside the draw-model test.
DrawModelRun* g_draw_run = nullptr;

// Replays the AI phase on the saved copy and compares it with the world right after the real
// phase: generator state, formation fields, unit timers, then each new order.
void compare_with_model(World& after) {
    DrawModelRun& run = *g_draw_run;
    // Disarmed first, so each AI phase is compared only once.
    run.armed = false;
    World& m = run.before;
    std::vector<ModelOrder> predicted;
    model_ai_draws(m, run.tally, predicted);
    ++run.minutes_compared;
    // The model still runs and tallies after a mismatch, so minutes_compared counts every minute,
    // but only the first mismatch is recorded.
    if (!run.first_mismatch.empty()) return;
    std::string why;
    if (m.rng != after.rng) why = "rng";
    for (size_t i = 0; i < m.formations.size() && why.empty(); ++i) {
        const Formation& a = m.formations[i];
        const Formation& b = after.formations[i];
        if (a.next_target_at != b.next_target_at || a.has_objective != b.has_objective ||
            !(a.objective == b.objective) || a.objective_minute != b.objective_minute ||
            a.dwell_until != b.dwell_until || a.settlement != b.settlement) {
            why = "formation " + std::to_string(i);
        }
    }
    for (size_t i = 0; i < m.units.size() && why.empty(); ++i) {
        if (m.units[i].ai_next != after.units[i].ai_next) why = "ai_next of unit " + std::to_string(i);
    }
    for (size_t i = 0; i < m.units.size() && why.empty(); ++i) {
        const Unit& b = after.units[i];
        // An order is new when the unit is pending after the phase but was not pending before it.
        const bool newly = b.pending && !m.units[i].pending;
        const ModelOrder& p = predicted[i];
        if (p.kind < 0) {
            if (newly) why = "unexpected order for unit " + std::to_string(i);
        } else if (!newly) {
            // Only a refusal by the order operation itself excuses a missing order.
            World probe = m;
            // A predicted order that did not appear is accepted only when issuing it on a copy of
            // the pre-phase world gives a negative answer.
            const int32_t id = int32_t(i);
            int32_t answer = -1;
            switch (OrderKind(p.kind)) {
                case OrderKind::Hold: answer = probe.order_hold(id); break;
                case OrderKind::FallBack: answer = probe.order_fall_back(id); break;
                case OrderKind::Dismount: answer = probe.order_dismount(id); break;
                case OrderKind::MountUp: answer = probe.order_mount(id); break;
                default: answer = probe.order_move(id, p.target, MoveMode::Hasty); break;
            }
            if (answer >= 0) why = "missing order of kind " + std::to_string(p.kind) + " for unit " + std::to_string(i);
            ++run.tally.orders_refused;
        } else if (int32_t(b.pending_kind) != p.kind ||
                   (p.kind == int32_t(OrderKind::Move) && !(b.pending_target == p.target))) {
            why = "order of unit " + std::to_string(i) + " kind " + std::to_string(int(b.pending_kind)) + " not " +
                  std::to_string(p.kind);
        } else {
            ++run.tally.orders_matched;
        }
    }
    if (!why.empty()) run.first_mismatch = why + " at minute " + std::to_string(after.minute);
}

// Installed as the world's phase hook. The copy saved when the AI phase reports is the state the
// model replays, and the next report supplies the world to compare against.
void draw_model_trace(World& w, const char* phase) {
    if (g_draw_run == nullptr) return;
    if (g_draw_run->armed) compare_with_model(w);  // the first phase after the AI's
    if (std::string(phase) == "run_hostile_ai") {
        g_draw_run->before = w;
        g_draw_run->armed = true;
    }
}

TEST(HostileAiGame, the_draws_of_every_minute_match_a_second_implementation) {
    struct Case {
        const char* name;
        uint64_t seed;
        int32_t scenario;
    };
    // Scenario 1 is the three-way game and 0 the two-sided one.
    const Case cases[] = {{"three-way", 1989, 1}, {"two-sided", 77, 0}, {"three-way again", 4242, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        w.generate(c.seed, 4, 4);
        w.setup_scenario(8, c.scenario);
        DrawModelRun run;
        g_draw_run = &run;
        w.phase_trace = draw_model_trace;
        for (int i = 0; i < 2 * 1440; ++i) {
            w.tick();
            ASSERT_EQ(check_world(w), "") << "after minute " << w.minute;
        }
        w.phase_trace = nullptr;
        // If the last tick ended with the AI phase still armed, no later phase reported, so the
        // comparison is made with the final world here.
        if (run.armed) compare_with_model(w);
        g_draw_run = nullptr;
        EXPECT_EQ(run.first_mismatch, "");
        // One comparison per minute means the AI phase ran in every tick.
        EXPECT_EQ(run.minutes_compared, 2 * 1440);
        // The game went through every kind of draw.
        EXPECT_GT(run.tally.target_decisions, 2);
        EXPECT_GT(run.tally.new_objectives, 0);
        EXPECT_GT(run.tally.unit_draws, 1000);
        EXPECT_GT(run.tally.orders_matched, 100);
        if (c.scenario == 1) {
            // In three-way games every target decision rolls the roulette.
            EXPECT_EQ(run.tally.roulettes, run.tally.target_decisions);
            EXPECT_GT(run.tally.dwells, 0);
            EXPECT_GT(run.tally.town_changes, 0);
        }
        std::printf("%s: %lld target decisions, %lld new objectives, %lld sightings, %lld dwells, %lld town changes, %lld unit draws, %lld orders matched, %lld refused\n",
                    c.name, (long long)run.tally.target_decisions, (long long)run.tally.new_objectives,
                    (long long)run.tally.sightings, (long long)run.tally.dwells, (long long)run.tally.town_changes,
                    (long long)run.tally.unit_draws, (long long)run.tally.orders_matched,
                    (long long)run.tally.orders_refused);
    }
}

}  // namespace
}  // namespace quarn
