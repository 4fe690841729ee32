/*
 * Tests of the fire rules: hit chances, when a unit may fire and whom it picks, a duel replayed
 * minute by minute, suppression and pinning, losses and destruction reports, battery fire through
 * observers and displacement, and combat registration. The Duel helper puts two Hot units, each
 * seen by the other, on one row, and its minute() runs the world's fire and suppression steps in a
 * fixed order. Several tests copy the generator seed and make the same draws with next_random and
 * unit_draw. Comparing w.rng with that copy afterwards shows the world drew the same number of
 * values in the same order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "map/random.h"
#include "support/random_draws.h"
#include "world/check.h"
#include "world/field_fixture.h"

namespace quarn {
namespace {

using test::draws_between;
using test::Field;

// The last_fired value these tests expect of a unit that has not fired. It is also used to reset
// last_hit before a hit is checked.
constexpr int64_t kLongAgo = -1000;

// A company unit and a hostile one on flat open ground, both Hot and each seen by the other side.
struct Duel {
    // Owns the World the duel runs in, and both units.
    Field f;
    // Unit id of the company firer, set by the constructor.
    int32_t a = -1;  // company
    // Unit id of the hostile unit, set by the constructor.
    int32_t b = -1;  // hostile

    // Both units stand on row 32, with the hostile one `distance` columns east of the company one,
    // so distance sets the range in every test that uses Duel.
    Duel(UnitType company_type, UnitType hostile_type, int32_t distance, std::string company_equipment = "",
         std::string hostile_equipment = "") {
        a = f.add(Side::Company, company_type, {20, 32}, "1st Plt", std::move(company_equipment));
        b = f.add(Side::Hostile, hostile_type, {20 + distance, 32}, "Band", std::move(hostile_equipment));
        // Marking both units Hot and seen by every side's entry lets resolve_fire consider them
        // from the first minute.
        for (int32_t id : {a, b}) {
            Unit& u = f.unit(id);
            u.zone = Zone::Hot;
            // Each entry is one side's sighting. 100000 is far beyond any minute these tests
            // reach, so the sighting never lapses.
            u.visible_until = {100000, 100000, 100000};
            u.last_seen = {f.w.minute, f.w.minute, f.w.minute};
        }
    }
    // Each call fetches the unit again by id instead of keeping a reference.
    Unit& A() { return f.unit(a); }
    Unit& B() { return f.unit(b); }
    // The firer's next shot needs no aiming.
    void aimed(int32_t firer, int32_t target) { f.unit(firer).target = target; }
    // The minute is advanced before resolve_fire, so a shot this minute leaves last_fired equal to
    // the new f.w.minute. check_world must return an empty string after each step.
    void minute() {
        ++f.w.minute;
        f.w.resolve_fire();
        f.w.update_suppression();
        EXPECT_EQ(check_world(f.w), "");
    }
};

// The figures fit 0.42 × (1 − 0.5·distance/(reach+1)), using the duel model's reaches of 5 for a
// Tank Plt and 2 for a Rifle Plt: 0.42 × (1 − 1/3) = 0.28 at 2 hexes, and 0.42 × 0.75 = 0.315 for
// a tank at 3. Each other case scales such a base by a single factor. Marsh gives 0.9, town 0.4 or
// 0.6, forest 0.5 or 0.7, a moving target 0.8, and road march 1.04 or 1.3. A hasty firer gives
// 0.75, road march 0.5 and assault 0.85.
TEST(HitChance, by_distance_cover_movement_and_fire_kind) {
    struct Case {
        const char* name;
        UnitType firer;
        const char* equipment;
        UnitType target;
        int32_t distance;
        uint8_t cover;         // terrain of the target's hex
        int firer_moving;      // -1 halted, else MoveMode
        int target_moving;     // -1 halted, else MoveMode
        float expected;
    };
    // Terrain class bytes, written straight into the target hex's cell.
    const uint8_t open = uint8_t(TerrainClass::OpenGround), marsh = uint8_t(TerrainClass::Marsh),
                  town = uint8_t(TerrainClass::BuiltUp), forest = uint8_t(TerrainClass::Forest);
    const Case cases[] = {
        {"Rifle Plt at 2 hexes, in the open", UnitType::RiflePlt, "", UnitType::RiflePlt, 2, open, -1, -1, 0.28f},
        {"Tank Plt at 3 hexes", UnitType::TankPlt, "", UnitType::RiflePlt, 3, open, -1, -1, 0.315f},
        {"Tank Plt at 5 hexes", UnitType::TankPlt, "", UnitType::RiflePlt, 5, open, -1, -1, 0.245f},
        {"marsh", UnitType::RiflePlt, "", UnitType::RiflePlt, 2, marsh, -1, -1, 0.252f},
        {"town, soft target", UnitType::RiflePlt, "", UnitType::RiflePlt, 2, town, -1, -1, 0.112f},
        {"town, armoured target", UnitType::RiflePlt, "", UnitType::TankPlt, 2, town, -1, -1, 0.168f},
        {"forest, soft target", UnitType::RiflePlt, "", UnitType::RiflePlt, 2, forest, -1, -1, 0.14f},
        {"forest, armoured target", UnitType::RiflePlt, "", UnitType::TankPlt, 2, forest, -1, -1, 0.196f},
        {"target moving", UnitType::RiflePlt, "", UnitType::RiflePlt, 2, open, -1, 0, 0.224f},
        {"target moving in road march", UnitType::RiflePlt, "", UnitType::RiflePlt, 2, open, -1, 1, 0.2912f},
        {"firer moving hastily", UnitType::RiflePlt, "", UnitType::RiflePlt, 2, open, 0, -1, 0.21f},
        {"firer in road march", UnitType::RiflePlt, "", UnitType::RiflePlt, 2, open, 1, -1, 0.14f},
        {"firer moving deliberately", UnitType::RiflePlt, "", UnitType::RiflePlt, 2, open, 2, -1, 0.28f},
        {"firer in assault", UnitType::RiflePlt, "", UnitType::RiflePlt, 2, open, 3, -1, 0.238f},
        {"battery on armour", UnitType::ArtyBty, "6x 2S1", UnitType::TankPlt, 20, town, -1, -1, 0.28f},
        {"battery in the open", UnitType::ArtyBty, "6x 2S1", UnitType::RiflePlt, 20, open, -1, -1, 0.49f},
        {"battery on marsh", UnitType::ArtyBty, "6x 2S1", UnitType::RiflePlt, 20, marsh, -1, -1, 0.441f},
        {"battery on a town", UnitType::ArtyBty, "6x 2S1", UnitType::RiflePlt, 20, town, -1, -1, 0.196f},
        {"battery on a forest", UnitType::ArtyBty, "6x 2S1", UnitType::RiflePlt, 20, forest, -1, -1, 0.245f},
        {"battery on a column in road march", UnitType::ArtyBty, "6x 2S1", UnitType::SupplyCol, 20, open, -1, 1,
         0.637f},
        {"a moving battery is not slowed", UnitType::ArtyBty, "6x 2S1", UnitType::RiflePlt, 20, open, 0, -1, 0.49f},
    };
    // SCOPED_TRACE tags any failure with the case name, because all the cases share one loop.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Duel d(c.firer, c.target, c.distance, c.equipment);
        // Only the target's hex gets the cover class. The firer's hex stays open ground.
        d.f.cell(d.B().hex).terrain = c.cover;
        if (c.firer_moving >= 0) {
            // The two-hex path leads west, away from the target, so the distance measured stays
            // the case's distance. move_mode then selects the firer's factor.
            d.f.set_path(d.a, {{19, 32}, {18, 32}});
            d.A().move_mode = MoveMode(c.firer_moving);
        }
        if (c.target_moving >= 0) {
            const HexCoord t = d.B().hex;
            // The target's path leads east, away from the firer.
            d.f.set_path(d.b, {{t.col + 1, 32}, {t.col + 2, 32}});
            d.B().move_mode = MoveMode(c.target_moving);
        }
        // Case 15: a battery on armour gets 0.28 in a town. That is its armour figure with no
        // cover applied, as the next test requires.
        EXPECT_NEAR(d.f.w.hit_chance(d.A(), d.B()), c.expected, 1e-6);
    }
}

// The fight and the player read one cover table: on every class the hit chance is the open-ground
// chance times the factor the hex view shows for the target (vehicles for armour, infantry for the
// rest), except shells on armour, which no cover changes.
TEST(HitChance, cover_is_the_factor_the_player_is_shown) {
    // One terrain class and its two factors in the shown table.
    struct Case {
        const char* name;
        TerrainClass terrain;
        float vehicles, infantry;  // hit-chance factors of the terrain table
    };
    // TerrainClass(6) has no entry, and it must fall back to a factor of 1 for both kinds of
    // target.
    const Case cases[] = {
        {"water", TerrainClass::Water, 1.0f, 1.0f},
        {"open ground", TerrainClass::OpenGround, 1.0f, 1.0f},
        {"farmland", TerrainClass::Farmland, 1.0f, 1.0f},
        {"forest", TerrainClass::Forest, 0.7f, 0.5f},
        {"marsh", TerrainClass::Marsh, 0.9f, 0.9f},
        {"built-up", TerrainClass::BuiltUp, 0.6f, 0.4f},
        {"a class no table knows", TerrainClass(6), 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        for (const bool armoured : {false, true}) {
            for (const bool indirect : {false, true}) {
                SCOPED_TRACE(std::string(c.name) + (armoured ? ", armoured" : ", soft") +
                             (indirect ? ", battery" : ", direct"));
                const UnitType target = armoured ? UnitType::TankPlt : UnitType::RiflePlt;
                // Batteries fire from 20 hexes and rifles from 2, so each kind of firer is within
                // its reach.
                Duel d(indirect ? UnitType::ArtyBty : UnitType::RiflePlt, target, indirect ? 20 : 2,
                       indirect ? "6x 2S1" : "");
                // The open-ground chance is measured on this same duel, so the check depends only
                // on the cover factor.
                d.f.cell(d.B().hex).terrain = uint8_t(TerrainClass::OpenGround);
                const float open = d.f.w.hit_chance(d.A(), d.B());
                d.f.cell(d.B().hex).terrain = uint8_t(c.terrain);
                // The second argument selects the infantry column for soft targets and the
                // vehicles column for armour.
                const float shown = cover_hit_factor(uint8_t(c.terrain), !armoured);
                EXPECT_EQ(shown, armoured ? c.vehicles : c.infantry);
                // Shells on armour ignore cover, so their chance must equal the open-ground
                // chance.
                const float factor = indirect && armoured ? 1.0f : shown;
                EXPECT_FLOAT_EQ(d.f.w.hit_chance(d.A(), d.B()), open * factor);
            }
        }
    }
}

// With a target already set, no aiming is needed. Each minute whose cooldown is above zero only
// counts it down: 3, 2, 1, then 0, and the fourth minute fires.
TEST(FireTiming, a_cooldown_of_3_idles_three_minutes_and_fires_on_the_fourth) {
    Duel d(UnitType::TankPlt, UnitType::RiflePlt, 3);
    // The target holds fire, so no return fire changes the firer's state during the count.
    d.B().roe = Roe::HoldFire;
    d.aimed(d.a, d.b);
    d.A().fire_cooldown = 3;
    const int64_t start = d.f.w.minute;
    for (int i = 1; i <= 3; ++i) {
        d.minute();
        EXPECT_EQ(d.A().last_fired, kLongAgo) << i;
    }
    EXPECT_EQ(d.A().fire_cooldown, 0);
    d.minute();
    EXPECT_EQ(d.A().last_fired, start + 4);
    EXPECT_EQ(d.B().last_fired_upon, start + 4);
    EXPECT_EQ(d.A().last_target, d.b);
    // A shot always sets a new cooldown of at least 1, as std::max(1, …) does in the duel model
    // below.
    EXPECT_GE(d.A().fire_cooldown, 1);
}

// Each case uses a fresh duel. Only the firer's rules of engagement, its ammunition and the time
// since it was last fired upon change.
TEST(FireTiming, permission_by_rules_of_engagement_and_ammunition) {
    struct Case {
        const char* name;
        Roe roe;
        int64_t fired_upon_ago;
        float ammo;
        bool fires;
    };
    const Case cases[] = {
        {"fire at will", Roe::FireAtWill, 1000, 100.0f, true},
        {"return fire, fired on 5 minutes ago", Roe::ReturnFire, 5, 100.0f, true},
        {"return fire, fired on 6 minutes ago", Roe::ReturnFire, 6, 100.0f, false},
        {"hold fire, even when fired on", Roe::HoldFire, 0, 100.0f, false},
        {"no ammunition", Roe::FireAtWill, 1000, 0.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Duel d(UnitType::TankPlt, UnitType::RiflePlt, 3);
        d.B().roe = Roe::HoldFire;
        d.aimed(d.a, d.b);
        d.A().roe = c.roe;
        d.A().ammo = c.ammo;
        // minute() adds 1 before fire is resolved, so the gap is exactly fired_upon_ago when the
        // firer decides. Return fire holds for a gap of 5 but not 6.
        d.A().last_fired_upon = d.f.w.minute + 1 - c.fired_upon_ago;
        d.minute();
        // A unit that fires in the resolved minute has last_fired equal to that minute.
        EXPECT_EQ(d.A().last_fired == d.f.w.minute, c.fires);
    }
}

// The first minute only chooses the target and sets the aim cooldown. The second counts the aim
// down and the third fires.
TEST(FireTiming, a_new_target_is_aimed_at_first_and_only_what_the_side_sees_in_range_and_sight) {
    Duel d(UnitType::TankPlt, UnitType::RiflePlt, 3);
    d.B().roe = Roe::HoldFire;
    // A fresh tank by day aims for exactly 1 minute: the rounding draws, and adds nothing.
    uint64_t before = d.f.w.rng;
    // engage_of is 1 for a fresh, unsuppressed unit, and rounding 1.0 adds 0 whatever the draw.
    // Even so, round_stochastic spends one draw on it.
    d.minute();
    EXPECT_EQ(d.A().target, d.b);
    EXPECT_EQ(d.A().fire_cooldown, 1);
    EXPECT_EQ(draws_between(before, d.f.w.rng), 1);
    EXPECT_EQ(d.A().last_fired, kLongAgo);
    d.minute();  // counts the aim down
    EXPECT_EQ(d.A().last_fired, kLongAgo);
    d.minute();
    EXPECT_EQ(d.A().last_fired, d.f.w.minute);

    struct Case {
        const char* name;
        int32_t distance;
        bool seen;
        bool wall;
    };
    // Each refusal must clear the target and draw nothing, so it is decided before any aim
    // rounding.
    const Case refusals[] = {
        {"not seen by its side", 3, false, false},
        {"beyond its weapon range", 6, true, false},
        {"behind tall cover", 3, true, true},
    };
    for (const Case& c : refusals) {
        SCOPED_TRACE(c.name);
        Duel r(UnitType::TankPlt, UnitType::RiflePlt, c.distance);
        r.B().roe = Roe::HoldFire;
        // A target id that no unit has must be dropped, not used.
        r.A().target = 55;  // a stale value outside the table
        // Entry 0 is the company's sighting. It ends at the old minute and has lapsed once
        // minute() advances.
        if (!c.seen) r.B().visible_until[0] = r.f.w.minute;
        // Hex (21, 32) lies between the two units, and cover 20 there blocks the line of sight.
        if (c.wall) r.f.cell({21, 32}).cover = 20;
        before = r.f.w.rng;
        r.minute();
        EXPECT_EQ(r.A().target, -1);
        EXPECT_EQ(draws_between(before, r.f.w.rng), 0);
    }
}

// The duel enemy is 4 hexes east. The added one is 3 hexes west at (17, 32), so it wins on
// distance.
TEST(FireTiming, the_nearest_acceptable_enemy_is_chosen) {
    Duel d(UnitType::TankPlt, UnitType::RiflePlt, 4);
    d.B().roe = Roe::HoldFire;
    const int32_t nearer = d.f.add(Side::Hostile, UnitType::RiflePlt, {17, 32});
    Unit& n = d.f.unit(nearer);
    n.zone = Zone::Hot;
    n.roe = Roe::HoldFire;
    n.visible_until = {100000, 100000, 100000};
    d.minute();
    EXPECT_EQ(d.A().target, nearer);
    // Behind cover the nearer one is not accepted and the farther one is taken.
    d.f.cell({18, 32}).cover = 20;
    d.minute();
    d.minute();
    EXPECT_EQ(d.A().target, d.b);
}

// The duel of a company Tank Plt (3 tanks) and a hostile Rifle Plt (3 squads) 2 hexes apart on flat
// open ground, worked out here minute by minute from the fire rules with the test's own copy of
// the generator: its kills, suppression and generator state must be the world's.
struct Side_ {
    // Type figures.
    float firepower, anti_armour, weight;
    // Type figures for one side of the modelled duel. weight adds suppression for each active
    // element, and anti_armour scales kills only on an armoured enemy.
    bool armoured;
    // reach sets the hit chance, shots_per_element times active gives the number of shots, and
    // cycle is the base number of minutes between shots.
    int32_t reach, shots_per_element, cycle;
    // Ammunition spent per shot for each element. A value of 0 means a flat 1.2 per shot instead.
    float ammo_per_shot;
    // State.
    int32_t active = 3;
    // These start equal to a fresh unit's values, and the world must end with the same numbers.
    float morale = 0.0f, readiness = 100.0f, ammo = 100.0f, suppression = 0.0f;
    // The minute before which suppression does not fade. Each shot on this side can only push it
    // later.
    int64_t hold = -1;
    // Minutes still to idle. The same counter covers both the aim and the reload between shots.
    int32_t cooldown = 0;
    bool has_target = false;
    bool alive = true;
    int32_t kills = 0;  // elements it destroyed
};

// The top 53 bits of the next value, scaled by 2^-53, give a double in [0, 1).
double unit_draw(uint64_t& s) { return double(next_random(s) >> 11) * 0x1.0p-53; }

// Rounds x up with a probability equal to its fraction. For example, 2.3 becomes 3 about 30% of
// the time. It always spends a draw, even when x is whole.
int32_t round_stochastic(uint64_t& s, float x) {
    const double u = unit_draw(s);
    const float whole = std::floor(x);
    return int32_t(whole) + (double(x - whole) > u ? 1 : 0);
}

// A multiplier of at least 1 on aim and reload times. Each term grows only below its threshold,
// except suppression, which grows from zero. A morale of 30 gives 1.5, suppression of 25 gives
// 1.5, and readiness of 99.9 gives 1.001.
float engage_of(const Side_& m) {
    const float readiness = (100.0f - m.readiness) / 100.0f + 1.0f;
    const float morale = m.morale < 60.0f ? (60.0f - m.morale) / 60.0f + 1.0f : 1.0f;
    const float ammo = m.ammo < 25.0f ? (25.0f - m.ammo) / 25.0f + 1.0f : 1.0f;
    const float supp = m.suppression / 50.0f + 1.0f;
    return supp * (readiness * morale * ammo) * 1.0f;
}

// The draws come in a fixed order: the cooldown rounding, then for each shot a hit draw followed,
// on a hit only, by v and z, then the rounding of the suppression hold. The world has to draw in
// exactly this order for the states to match.
void model_shot(uint64_t& s, Side_& p, Side_& d, int64_t now) {
    const float engage = engage_of(p);
    const float cycle_min = float(p.cycle) * engage;
    // At 2 hexes this gives 0.35 for the tank (reach 5) and 0.28 for the rifles (reach 2), the
    // same figures the HitChance cases use.
    const float e = 0.42f * (1.0f - 0.5f * 2.0f / (float(p.reach) + 1.0f));
    p.cooldown = std::max(1, round_stochastic(s, cycle_min));
    // The tank spends 2 shots × 2.5 = 5 per shot. The rifles, with 0 per shot, spend the flat 1.2.
    p.ammo = std::max(0.0f, p.ammo - (p.ammo_per_shot > 0.0f ? float(p.shots_per_element) * p.ammo_per_shot : 1.2f));
    p.readiness = std::max(20.0f, p.readiness - 0.1f);
    // The defender loses 0.7 morale on every shot, hit or not.
    d.morale = std::max(0.0f, d.morale - 0.7f);
    // Against the soft rifles the tank scores 0.073 × 9 = 0.657. Against the tank the rifles score
    // 0.073 × 4 × 0.5 = 0.146.
    const float kill = 0.073f * p.firepower * (d.armoured ? p.anti_armour : 1.0f);
    bool hit = false;
    int32_t kills = 0;
    for (int32_t i = 0; i < p.shots_per_element * p.active; ++i) {
        if (!(double(e) > unit_draw(s))) continue;
        hit = true;
        const double v = unit_draw(s);
        const double z = unit_draw(s);
        // Each hit kills with probability kill × (0.6 + 0.8v), capped at 0.95.
        if (double(std::min(0.95f, kill * (0.6f + 0.8f * float(v)))) > z) ++kills;
    }
    // Kills are capped at the elements left. A tank shot with no kills gives f = 3 × 1.6 = 4.8. A
    // rifle shot with no kills gives 3 × 1.0 = 0.9 once the armour factor is applied.
    float f = float(std::min(kills, d.active)) + float(p.active) * p.weight;
    if (d.armoured) f *= 0.3f;
    const int32_t h = std::max(1, round_stochastic(s, cycle_min));
    // The hold is rounded from the same cycle time as the cooldown, and it only ever moves later.
    d.hold = std::max(d.hold, now + h);
    // Closes the fraction 1 − e^(−f/3) of the gap to 100. From 0, f = 4.8 gives about 79.8 and f =
    // 0.9 about 25.9.
    d.suppression = std::min(100.0f, d.suppression + (100.0f - d.suppression) * (1.0f - std::exp(-f / 3.0f)));
    // A miss still leaves the morale and suppression effects set above in place.
    if (!hit) return;
    const int32_t lost = std::min(kills, d.active);
    p.kills += lost;
    d.active -= lost;
    // Each lost element costs 60/3 = 20 morale, 3 being the elements each side starts with.
    d.morale = std::max(0.0f, d.morale - float(lost) * 60.0f / 3.0f);
    if (d.active == 0) d.alive = false;
}

// Order of checks: a dead firer does nothing, a running cooldown is counted down and ends the
// minute, a dead enemy clears the target, and a new target is aimed at before any shot.
void model_minute(uint64_t& s, Side_& p, Side_& d, int64_t now) {
    if (!p.alive) return;
    if (p.cooldown > 0) {
        --p.cooldown;
        return;
    }
    if (!d.alive) {
        p.has_target = false;
        return;
    }
    if (!p.has_target) {
        p.has_target = true;
        p.cooldown = round_stochastic(s, engage_of(p));  // a direct-fire unit's acquire base is 1
        // An aim that rounds to 0 fires in the same minute.
        if (p.cooldown > 0) return;
    }
    model_shot(s, p, d, now);
}

void model_fade(Side_& m, int64_t now) {
    if (!m.alive) return;
    // Fading starts at the hold minute itself. Each minute keeps 60% of the suppression, and
    // anything below 1 is dropped to 0.
    if (m.suppression > 0.0f && now >= m.hold) {
        m.suppression *= 0.6f;
        if (m.suppression < 1.0f) m.suppression = 0.0f;
    }
}

// Each minute the tank acts, then the rifles, then both fade, and then the world runs the same
// minute. The model's now is the minute that world minute will be.
TEST(GoldenDuel, kills_suppression_and_the_generator_follow_the_fire_rules) {
    // Seed 21 is one where the rifles also knock out a tank before they are wiped out.
    for (const uint64_t seed : {uint64_t(1989), uint64_t(424242), uint64_t(7), uint64_t(21)}) {
        SCOPED_TRACE(seed);
        Duel d(UnitType::TankPlt, UnitType::RiflePlt, 2, "3x T-55");
        d.f.w.rng = seed;
        // Figures in Side_ field order: firepower, anti_armour, weight, armoured, reach,
        // shots_per_element, cycle and ammo_per_shot.
        Side_ tank{9.0f, 1.0f, 1.6f, true, 5, 2, 1, 2.5f};
        tank.morale = 75.0f;
        Side_ rifles{4.0f, 0.5f, 1.0f, false, 2, 1, 3, 0.0f};
        rifles.morale = 65.0f;
        uint64_t s = seed;
        int64_t now = d.f.w.minute;
        // Twelve minutes of duel for each seed.
        for (int i = 0; i < 12; ++i) {
            ++now;
            model_minute(s, tank, rifles, now);
            model_minute(s, rifles, tank, now);
            model_fade(tank, now);
            model_fade(rifles, now);
            d.minute();
        }
        EXPECT_GT(tank.kills, 0);
        EXPECT_EQ(d.B().elements_active, 3 - tank.kills);
        EXPECT_EQ(d.A().elements_active, 3 - rifles.kills);
        EXPECT_EQ(d.B().alive, rifles.alive);
        // w.kills counts units the company has destroyed, not elements.
        EXPECT_EQ(d.f.w.kills, rifles.alive ? 0 : 1);
        EXPECT_FLOAT_EQ(d.A().suppression, tank.suppression);
        EXPECT_FLOAT_EQ(d.B().suppression, rifles.suppression);
        EXPECT_FLOAT_EQ(d.B().morale, rifles.morale);
        EXPECT_FLOAT_EQ(d.A().ammo, tank.ammo);
        // Equal generator states show the world made as many draws as the model, in the same
        // order.
        EXPECT_EQ(d.f.w.rng, s);
    }
}

TEST(Suppression, fades_after_its_hold_and_pins_soft_units) {
    Field f;
    const int32_t rifles = f.add(Side::Company, UnitType::RiflePlt, {10, 10}, "2nd Rifles");
    Unit& u = f.unit(rifles);
    u.suppression = 50.0f;
    u.suppression_hold = 100;
    // Minute 99 is before the hold, so the value stays at 50. From minute 100 it falls by 0.6 each
    // minute, and 1.39968 × 0.6 ≈ 0.84 drops to 0.
    const float expected[] = {50.0f, 30.0f, 18.0f, 10.8f, 6.48f, 3.888f, 2.3328f, 1.39968f, 0.0f};
    for (int i = 0; i < 9; ++i) {
        f.w.minute = 99 + i;
        f.w.update_suppression();
        EXPECT_NEAR(u.suppression, expected[i], 1e-4) << "minute " << f.w.minute;
    }

    struct Case {
        const char* name;
        UnitType type;
        bool pinned;
        float suppression;
        bool expected;
    };
    // Soft units are pinned at 60 or more and stay pinned until they fall below 35. A Tank Plt is
    // never pinned, and an existing pin on one is released.
    const Case cases[] = {
        {"a Rifle Plt at 60 is pinned", UnitType::RiflePlt, false, 60.0f, true},
        {"a Rifle Plt at 59 is not", UnitType::RiflePlt, false, 59.0f, false},
        {"a Tank Plt at 100 is never pinned", UnitType::TankPlt, false, 100.0f, false},
        {"a pinned Tank Plt is released", UnitType::TankPlt, true, 100.0f, false},
        {"a pinned Rifle Plt at 35 stays pinned", UnitType::RiflePlt, true, 35.0f, true},
        {"a pinned Rifle Plt below 35 is released", UnitType::RiflePlt, true, 34.9f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Field g;
        const int32_t id = g.add(Side::Company, c.type, {10, 10}, "Plt");
        Unit& v = g.unit(id);
        v.pinned = c.pinned;
        v.suppression = c.suppression;
        // A hold 10 minutes ahead stops the value from fading before the pin check reads it.
        v.suppression_hold = g.w.minute + 10;  // held: no fading this minute
        g.w.update_suppression();
        EXPECT_EQ(v.pinned, c.expected);
        const std::vector<Event> events = g.events();
        // Only a unit that becomes pinned this minute produces the event. One that stays pinned
        // produces nothing.
        const bool newly = c.expected && !c.pinned;
        ASSERT_EQ(events.size(), newly ? 1u : 0u);
        if (newly) {
            EXPECT_EQ(events[0].text, "Plt is pinned down.");
            EXPECT_EQ(events[0].kind, EventKind::UnderFire);
            EXPECT_FALSE(events[0].pause);
        }
    }
}

// Two trucks of six lost leaves 4/6 of everything: strength 66.67, 4000 L, 2 t and 800 kg. Morale
// drops by 2 × 60 / 6 = 20.
TEST(Losses, a_supply_column_loses_its_cargo_with_its_trucks) {
    Duel d(UnitType::SupplyCol, UnitType::TankPlt, 1, "6x Ural-375");
    d.A().name = "Supply Column";
    d.A().cargo_l = 6000.0;
    d.A().cargo_t = 3.0;
    d.A().cargo_kg = 1200.0;
    d.f.w.apply_losses(d.B(), d.A(), 2);
    EXPECT_EQ(d.A().elements_active, 4);
    EXPECT_NEAR(d.A().strength, 400.0f / 6.0f, 1e-4);
    EXPECT_NEAR(d.A().cargo_l, 4000.0, 1e-9);
    EXPECT_NEAR(d.A().cargo_t, 2.0, 1e-12);
    EXPECT_NEAR(d.A().cargo_kg, 800.0, 1e-9);
    EXPECT_FLOAT_EQ(d.A().morale, 75.0f - 20.0f);
    EXPECT_EQ(d.A().last_hit, d.f.w.minute);
    const std::vector<Event> events = d.f.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].text, "Supply Column: 2 trucks lost with 2000 L diesel, 1.0 t ammunition, 400 kg food.");
    EXPECT_EQ(events[0].kind, EventKind::Supply);

    // The last trucks: destroyed with what is left aboard, which is gone.
    d.f.w.apply_losses(d.B(), d.A(), 9);
    EXPECT_FALSE(d.A().alive);
    EXPECT_EQ(d.A().cargo_l, 0.0);
    EXPECT_EQ(d.f.w.losses, 1);
}

TEST(Losses, squads_aboard_share_the_fate_of_their_vehicles) {
    Duel d(UnitType::MechPlt, UnitType::TankPlt, 1, "3x BMP-1");
    d.A().name = "1st Mech";
    // The squads aboard are a copy of the carrier, retyped and marked as aboard. They are linked
    // both ways through carrier and team.
    Unit team = d.A();
    team.type = UnitType::RiflePlt;
    team.aboard = true;
    team.alive = false;
    team.elements_max = 3;
    team.elements_active = 3;
    // The new unit's id is its index in w.units, since it is appended last.
    const int32_t t = int32_t(d.f.w.units.size());
    team.id = t;
    team.carrier = d.a;
    d.f.w.units.push_back(team);
    d.A().team = t;

    // One carrier of three: two thirds of the squads survive, exactly, after one draw.
    uint64_t before = d.f.w.rng;
    // Three squads × 2/3 come to exactly 2, but the stochastic rounding still spends its one draw.
    d.f.w.apply_losses(d.B(), d.A(), 1);
    EXPECT_EQ(draws_between(before, d.f.w.rng), 1);
    EXPECT_EQ(d.f.unit(t).elements_active, 2);
    std::vector<Event> events = d.f.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].text, "1 squad aboard 1st Mech lost with the vehicles.");

    // A hit that kills nothing draws nothing for the squads, but the carrier was still hit.
    d.A().last_hit = kLongAgo;
    before = d.f.w.rng;
    // Zero losses skip the squads' rounding entirely, but last_hit is still set.
    d.f.w.apply_losses(d.B(), d.A(), 0);
    EXPECT_EQ(draws_between(before, d.f.w.rng), 0);
    EXPECT_EQ(d.A().last_hit, d.f.w.minute);

    // The last two carriers take both squads with them.
    d.f.w.apply_losses(d.B(), d.A(), 2);
    EXPECT_EQ(d.f.unit(t).elements_active, 0);
    EXPECT_FLOAT_EQ(d.f.unit(t).strength, 0.0f);
    events = d.f.events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].text, "2 squads aboard 1st Mech lost with the vehicles.");
    EXPECT_EQ(events[1].text, "1st Mech has been destroyed in open country.");
    EXPECT_TRUE(events[1].pause);
}

TEST(Losses, destruction_counts_and_tells_by_who_fell_to_whom) {
    struct Case {
        const char* name;
        Side victim_side;
        UnitType victim_type;
        bool militia;
        Side firer_side;
        bool company_sees;
        bool three_way;
        int32_t losses, kills;
        const char* text;  // nullptr: no event
    };
    // losses counts company units that are not militia. kills counts units destroyed by company
    // fire. An event is produced only when the company fired or saw the loss, and only a company
    // victim pauses.
    const Case cases[] = {
        {"a company platoon", Side::Company, UnitType::TankPlt, false, Side::Hostile, true, false, 1, 0,
         "Victim has been destroyed in open country."},
        {"the company HQ", Side::Company, UnitType::HQ, false, Side::Hostile, true, false, 1, 0,
         "Victim has been destroyed in open country. Orders will be slow, and the trains need about 60 minutes to "
         "report to a new commander."},
        {"a militia unit does not count", Side::Company, UnitType::RiflePlt, true, Side::Hostile, true, false, 0, 0,
         "Victim wiped out in open country: the town has no garrison left."},
        {"an enemy destroyed by the company", Side::Hostile, UnitType::RiflePlt, false, Side::Company, false, false,
         0, 1, "Hostile Rifle Plt destroyed by Firer."},
        {"a rival destroyed by the company", Side::Rival, UnitType::ReconSect, false, Side::Company, false, true, 0,
         1, "Rival Recon Sect destroyed by Firer."},
        {"a rival destroyed by hostile fire in the company's sight", Side::Rival, UnitType::TankPlt, false,
         Side::Hostile, true, true, 0, 0, "Rival Tank Plt destroyed in open country by hostile fire."},
        {"a hostile destroyed by the rival, unseen", Side::Hostile, UnitType::TankPlt, false, Side::Rival, false,
         true, 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Field f;
        f.w.scenario = c.three_way ? ScenarioKind::ThreeWay : ScenarioKind::TwoSided;
        // A Rival formation is present in every case, including the two-sided ones.
        Formation rival;
        rival.side = Side::Rival;
        f.w.formations.push_back(rival);
        const int32_t firer = f.add(c.firer_side, UnitType::TankPlt, {10, 10}, "Firer");
        const int32_t victim = f.add(c.victim_side, c.victim_type, {12, 10}, "Victim");
        // The sides are set again after add, so the cases do not depend on what add assigns.
        f.unit(firer).side = c.firer_side;
        f.unit(victim).side = c.victim_side;
        f.unit(victim).militia = c.militia;
        // Entry 0 is the company's sighting. It sees the victim only while visible_until is later
        // than the current minute.
        f.unit(victim).visible_until[0] = c.company_sees ? f.w.minute + 1 : f.w.minute;
        f.unit(victim).pending = true;
        f.set_path(victim, {{13, 10}});
        // 99 losses exceed any unit here, so the victim is always destroyed.
        f.w.apply_losses(f.unit(firer), f.unit(victim), 99);
        const Unit& v = f.unit(victim);
        EXPECT_FALSE(v.alive);
        EXPECT_EQ(v.strength, 0.0f);
        // Destruction clears the pending path and the pending flag.
        EXPECT_TRUE(v.path.empty());
        EXPECT_FALSE(v.pending);
        EXPECT_EQ(f.w.losses, c.losses);
        EXPECT_EQ(f.w.kills, c.kills);
        const std::vector<Event> events = f.events();
        if (c.text == nullptr) {
            EXPECT_TRUE(events.empty());
        } else {
            ASSERT_EQ(events.size(), 1u);
            EXPECT_EQ(events[0].text, c.text);
            EXPECT_EQ(events[0].kind, EventKind::Destroyed);
            EXPECT_EQ(events[0].pause, c.victim_side == Side::Company);
        }
    }
}

// A company battery at (20, 32) with a Recon Sect of its force watching a hostile platoon.
struct Battery : ::testing::Test {
    // Owns the world. All three ids below index into it.
    Field f;
    int32_t battery = -1;
    int32_t recon = -1;
    int32_t enemy = -1;

    // The enemy is 24 hexes east of the battery. The company sees it, but only units placed by a
    // test can observe it.
    Battery() {
        battery = f.add(Side::Company, UnitType::ArtyBty, {20, 32}, "Battery", "6x 2S1");
        enemy = f.add(Side::Hostile, UnitType::RiflePlt, {44, 32}, "Band");
        for (int32_t id : {battery, enemy}) f.unit(id).zone = Zone::Hot;
        f.unit(enemy).roe = Roe::HoldFire;
        f.seen(enemy, 0);
        f.unit(enemy).visible_until[0] = 100000;
    }
    // The recon holds fire, so its own shots do not change the state being checked.
    void add_recon(HexCoord hex) {
        recon = f.add(Side::Company, UnitType::ReconSect, hex, "Recon");
        f.unit(recon).zone = Zone::Hot;
        f.unit(recon).roe = Roe::HoldFire;
    }
};

// Without an observer the battery takes no target. The second resolve_fire runs in the same
// minute, once the recon at (38, 32) is 6 hexes from the enemy.
TEST_F(Battery, fires_only_through_an_observer_of_its_force) {
    f.w.minute += 1;
    f.w.resolve_fire();
    EXPECT_EQ(f.unit(battery).target, -1);
    add_recon({38, 32});
    f.w.resolve_fire();
    EXPECT_EQ(f.unit(battery).target, enemy);
    // Aiming a 6-gun battery takes 4 minutes at full readiness.
    EXPECT_EQ(f.unit(battery).fire_cooldown, 4);
}

// Here a company tank at (40, 32) sees the enemy instead of a recon. The aim becomes 4 + 2 = 6
// minutes.
TEST_F(Battery, a_relayed_observation_adds_two_minutes_to_the_aim) {
    const int32_t tank = f.add(Side::Company, UnitType::TankPlt, {40, 32});
    f.unit(tank).zone = Zone::Hot;
    f.unit(tank).roe = Roe::HoldFire;
    f.w.resolve_fire();
    EXPECT_EQ(f.unit(battery).target, enemy);
    EXPECT_EQ(f.unit(battery).fire_cooldown, 6);
}

TEST_F(Battery, its_first_salvo_starts_the_firing_clock_and_registers_a_scene) {
    add_recon({38, 32});
    f.unit(battery).target = enemy;
    // A copy of the seed, used to replay the world's draws.
    uint64_t s = f.w.rng;
    f.w.minute += 1;
    f.w.resolve_fire();
    const Unit& b = f.unit(battery);
    EXPECT_EQ(b.last_fired, f.w.minute);
    EXPECT_EQ(b.firing_since, f.w.minute);
    // The clock comes after the cooldown's rounding: one draw, then the minutes modulo 6.
    next_random(s);
    EXPECT_EQ(b.displace_after, 15 + int32_t(next_random(s) % 6));
    // One salvo costs 2.5 ammunition.
    EXPECT_FLOAT_EQ(b.ammo, 97.5f);
    // Both ends of the fire are danger spots; a battery opens a scene where its shells land, hit or not.
    ASSERT_EQ(f.w.danger_spots.size(), 2u);
    EXPECT_EQ(f.w.danger_spots[0].hex, (HexCoord{20, 32}));
    EXPECT_EQ(f.w.danger_spots[1].hex, (HexCoord{44, 32}));
    ASSERT_EQ(f.w.emergency_scenes.size(), 1u);
    EXPECT_EQ(f.w.emergency_scenes[0].hex, (HexCoord{44, 32}));
}

// One salvo on the platoon in the open, worked out from the fire rules with the test's own copy of
// the generator: cooldown rounding, firing clock, hit roll, kill roll and its rounding, suppression
// hold, in that order.
TEST_F(Battery, a_salvo_hits_and_kills_as_the_rules_draw_it) {
    add_recon({38, 32});
    int hits = 0, killed = 0;
    for (uint64_t seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE(seed);
        // A snapshot restored at the end of each seed, so every salvo starts from the same state.
        World before = f.w;
        f.unit(battery).target = enemy;
        f.w.rng = seed;
        Unit& d = f.unit(enemy);
        const int32_t max = d.elements_max;
        const int32_t active = d.elements_active;
        const float morale = d.morale;
        f.w.minute += 1;
        f.w.resolve_fire();

        uint64_t s = seed;
        unit_draw(s);   // cooldown
        next_random(s); // minutes at this position
        const double u = unit_draw(s);
        // 0.49 is the battery's open-ground chance against a soft target from the HitChance cases.
        const bool hit = 0.49 > u;
        int32_t kills = 0;
        if (hit) {
            const double v = unit_draw(s);
            // 12 firepower, all 6 guns up, on a soft target: x its elements_max / 100.
            const float k = (0.6f + 0.8f * float(v)) * 12.0f * float(max) / 100.0f;
            kills = int32_t(std::floor(k)) + (double(k - std::floor(k)) > unit_draw(s) ? 1 : 0);
        }
        // The suppression hold is drawn whether or not the salvo hits.
        unit_draw(s);  // suppression hold
        const int32_t lost = std::min(kills, active);
        EXPECT_EQ(f.w.rng, s);
        EXPECT_EQ(d.elements_active, active - lost);
        EXPECT_EQ(d.last_hit == f.w.minute, hit);
        // The 0.7 per salvo always applies. The 60/max per lost element applies only on a hit.
        EXPECT_FLOAT_EQ(d.morale, std::max(0.0f, morale - 0.7f - (hit ? float(lost) * 60.0f / float(max) : 0.0f)));
        EXPECT_EQ(check_world(f.w), "");
        hits += hit ? 1 : 0;
        killed += lost;
        f.w = before;
    }
    // The sample holds misses, hits that kill nothing and hits that kill.
    EXPECT_GT(hits, 10);
    EXPECT_LT(hits, 50);
    EXPECT_GT(killed, 0);
}

TEST_F(Battery, displaces_after_its_spell_of_fire_away_from_the_enemy_and_into_cover) {
    Unit& b = f.unit(battery);
    b.name = "Battery";
    // Firing since 380 makes 20 minutes at minute 400, which passes displace_after = 17.
    f.w.minute = 400;
    b.firing_since = 380;
    b.displace_after = 17;
    b.last_fired = 399;
    b.target = enemy;
    f.unit(enemy).last_known[0] = {44, 32};
    // The ring-3 corner to the north-west is a forest.
    HexCoord corners[6];
    // Moving k, then k+1, then k again lands 3 hexes out, the corner of ring 3 in direction k.
    for (int k = 0; k < 6; ++k) {
        HexCoord h = hex_neighbour(b.hex, k);
        h = hex_neighbour(h, (k + 1) % 6);
        corners[k] = hex_neighbour(h, k);
    }
    f.cell(corners[2]).terrain = uint8_t(TerrainClass::Forest);
    uint64_t s = f.w.rng;
    int best = -1;
    int32_t best_score = -(1 << 30);
    for (int k = 0; k < 6; ++k) {
        // Score: 4 × the distance from the enemy's last known hex, +3 for the forest, plus one
        // draw mod 3 for each corner in k order. The strict > keeps the first corner on a tie.
        int32_t score = 4 * hex_distance(corners[k], {44, 32}) + (k == 2 ? 3 : 0) + int32_t(next_random(s) % 3);
        if (score > best_score) {
            best_score = score;
            best = k;
        }
    }
    f.w.resolve_fire();
    // The world made exactly the six corner draws.
    EXPECT_EQ(f.w.rng, s);
    EXPECT_EQ(b.firing_since, -1);
    EXPECT_EQ(b.target, -1);
    EXPECT_EQ(b.last_fired, 399);  // no salvo in the minute it displaces
    EXPECT_EQ(b.destination, corners[best]);
    EXPECT_EQ(b.order, OrderKind::Move);
    EXPECT_FALSE(b.halted());
    const std::vector<Event> events = f.events();
    ASSERT_EQ(events.size(), 1u);
    // The text reports displace_after (17), not the 20 minutes actually spent.
    EXPECT_EQ(events[0].text, "Battery displaces to a new firing position after 17 minutes of fire.");
}

TEST_F(Battery, with_every_position_on_water_it_stays_and_starts_a_new_clock) {
    Unit& b = f.unit(battery);
    f.w.minute = 400;
    b.firing_since = 380;
    b.displace_after = 15;
    b.last_fired = 399;
    // Every ring-3 corner is made water, so no displacement spot is left.
    for (int k = 0; k < 6; ++k) {
        HexCoord h = hex_neighbour(b.hex, k);
        h = hex_neighbour(h, (k + 1) % 6);
        f.water(hex_neighbour(h, k));
    }
    f.relabel();
    const uint64_t before = f.w.rng;
    f.w.resolve_fire();
    // With no spot to move to, nothing is drawn. The clock is cleared and the battery stays halted
    // with no event.
    EXPECT_EQ(f.w.rng, before);
    EXPECT_EQ(b.firing_since, -1);
    EXPECT_TRUE(b.halted());
    EXPECT_TRUE(f.events().empty());
}

TEST_F(Battery, moving_or_quiet_for_half_an_hour_resets_the_clock) {
    add_recon({38, 32});
    Unit& b = f.unit(battery);
    f.w.minute = 400;
    b.firing_since = 390;
    b.displace_after = 15;
    b.last_fired = 369;
    b.target = enemy;
    // last_fired 369 is 31 minutes before 400. Firing since 390 would be only 10 of 15 minutes in
    // any case.
    f.w.resolve_fire();
    // Quiet for 31 minutes: a new position, whose clock starts with this salvo.
    EXPECT_EQ(b.last_fired, 400);
    EXPECT_EQ(b.firing_since, 400);
}

TEST(CombatRegistration, danger_spots_and_emergency_scenes) {
    Field f;
    f.w.minute = 100;
    // Each registration at a hex extends a single danger spot, which expires 15 minutes after the
    // minute of the latest call. false opens no scene.
    f.w.register_combat({10, 10}, false);
    f.w.register_combat({10, 10}, false);
    ASSERT_EQ(f.w.danger_spots.size(), 1u);
    EXPECT_EQ(f.w.danger_spots[0].expires, 115);
    EXPECT_TRUE(f.w.emergency_scenes.empty());
    f.w.minute = 105;
    f.w.register_combat({10, 10}, true);
    EXPECT_EQ(f.w.danger_spots[0].expires, 120);
    ASSERT_EQ(f.w.emergency_scenes.size(), 1u);
    EXPECT_EQ(f.w.emergency_scenes[0].minute, 105);
    // Within 2 hexes of a waiting scene no new one opens; 3 hexes away one does.
    f.w.register_combat({12, 10}, true);
    EXPECT_EQ(f.w.emergency_scenes.size(), 1u);
    f.w.register_combat({13, 10}, true);
    EXPECT_EQ(f.w.emergency_scenes.size(), 2u);
    // The three spots are at (10, 10), (12, 10) and (13, 10).
    EXPECT_EQ(f.w.danger_spots.size(), 3u);
    // Fighting within 4 hexes delays a waiting scene; a dispatched one is left alone.
    f.w.emergency_scenes[1].dispatched = true;
    f.w.minute = 110;
    // (14, 10) is 4 hexes from the waiting scene at (10, 10), which is pushed to minute 110.
    f.w.register_combat({14, 10}, false);
    EXPECT_EQ(f.w.emergency_scenes[0].minute, 110);
    EXPECT_EQ(f.w.emergency_scenes[1].minute, 105);
    // A dispatched scene 1 hex away does not keep a new one away; the waiting one is 4 hexes off.
    f.w.register_combat({13, 11}, true);
    EXPECT_EQ(f.w.emergency_scenes.size(), 3u);
    EXPECT_EQ(f.w.danger_spots.size(), 5u);
}

TEST(CombatRegistration, no_scene_opens_once_64_exist) {
    Field f;
    // Spacing of 4 hexes keeps every new scene more than 2 hexes from the others.
    for (int32_t i = 0; i < 64; ++i) f.w.register_combat({(i % 8) * 4, (i / 8) * 4}, true);
    EXPECT_EQ(f.w.emergency_scenes.size(), 64u);
    f.w.register_combat({60, 60}, true);
    EXPECT_EQ(f.w.emergency_scenes.size(), 64u);
    // More than 64 (from a save, say) opens none either.
    f.w.emergency_scenes.push_back(EmergencyScene{{62, 2}, 0, true});
    f.w.register_combat({62, 62}, true);
    EXPECT_EQ(f.w.emergency_scenes.size(), 65u);
    // Each call adds a danger spot at a new hex even when no scene opens: 64 + 2 = 66.
    EXPECT_EQ(f.w.danger_spots.size(), 66u);
}

TEST(DirectFire, a_hit_opens_an_emergency_scene_at_the_target_even_when_it_kills_nothing) {
    int hits_without_kills = 0;
    int misses = 0;
    for (uint64_t seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE(seed);
        // Rifles against a tank at 2 hexes, so hits that kill nothing are common.
        Duel d(UnitType::RiflePlt, UnitType::TankPlt, 2);
        d.B().roe = Roe::HoldFire;
        d.aimed(d.a, d.b);
        d.f.w.rng = seed;
        d.minute();
        ASSERT_EQ(d.A().last_fired, d.f.w.minute);
        const bool hit = d.B().last_hit == d.f.w.minute;
        // Each shot marks both the firer's hex and the target's hex as danger spots, hit or miss.
        ASSERT_EQ(d.f.w.danger_spots.size(), 2u);
        EXPECT_EQ(d.f.w.emergency_scenes.size(), hit ? 1u : 0u);
        if (hit) {
            EXPECT_EQ(d.f.w.emergency_scenes[0].hex, d.B().hex);
            if (d.B().elements_active == d.B().elements_max) ++hits_without_kills;
        } else {
            ++misses;
            EXPECT_EQ(d.B().elements_active, d.B().elements_max);
        }
    }
    // Both outcomes must occur among the 60 seeds.
    EXPECT_GT(hits_without_kills, 0);
    EXPECT_GT(misses, 0);
}

TEST(DirectFire, reveals_the_firer_and_warns_a_company_unit_once) {
    Duel d(UnitType::RiflePlt, UnitType::TankPlt, 3, "9x squads");
    d.A().roe = Roe::HoldFire;
    d.A().name = "2nd Rifles";
    d.A().visible_until[1] = 100000;
    // The company has lost sight of the tank, which was last seen 31 minutes earlier.
    d.B().visible_until[0] = -1;
    d.B().last_seen[0] = d.f.w.minute - 31;
    d.aimed(d.b, d.a);
    d.minute();
    const Unit& tank = d.B();
    // Firing reveals the tank to the company for 2 minutes and records where it is.
    EXPECT_EQ(tank.visible_until[0], d.f.w.minute + 2);
    EXPECT_EQ(tank.last_seen[0], d.f.w.minute);
    EXPECT_EQ(tank.last_known[0], tank.hex);
    std::vector<Event> events = d.f.events();
    ASSERT_GE(events.size(), 1u);
    EXPECT_EQ(events[0].text, "2nd Rifles under fire from a hostile Tank Plt.");
    EXPECT_EQ(events[0].kind, EventKind::UnderFire);
    EXPECT_TRUE(events[0].pause);
    // The next shots renew the sighting: no second warning.
    for (int i = 0; i < 4; ++i) d.minute();
    // A shot within the last 2 minutes keeps the sighting from lapsing between shots.
    ASSERT_GE(d.B().last_fired, d.f.w.minute - 2);
    for (const Event& e : d.f.events()) EXPECT_EQ(e.text.find("under fire"), std::string::npos) << e.text;
}

}  // namespace
}  // namespace quarn
