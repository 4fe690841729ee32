/*
 * Tests the company trains and the hourly upkeep. Upkeep refuels and rearms company units that
 * stand halted near the trains holder, drawing on the stores and smoothing the hourly issue rates.
 * It also refills hostile units out of the fighting, counts the headcount, feeds the company and
 * runs the holdings' day at six. Finally it warns when diesel runs low. The Trains fixture sets a
 * company HQ at kHq and the clock to 420 so that the six o'clock and warning duties stay quiet
 * unless a test moves it. Tests call hourly_upkeep or trains_collect directly, or tick up to the
 * hour.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "world/check.h"
#include "world/logistics_fixture.h"

namespace quarn {
namespace {

using test::LogisticsField;

constexpr HexCoord kHq{30, 30};

struct Trains : ::testing::Test {
    LogisticsField f;
    int32_t hq = -1;
    void SetUp() override {
        hq = f.add(Side::Company, UnitType::HQ, kHq, "HQ");
        f.w.minute = 420;  // 07:00: no meal, no warning
    }
    // Kills the HQ long enough ago for the first platoon to take over the company.
    void lose_hq() {
        f.unit(hq).alive = false;
        f.unit(hq).last_hit = f.w.minute - 120;
    }
};

TEST_F(Trains, days_the_stores_last) {
    // With nothing used, every estimate reports 1e9.
    EXPECT_EQ(f.w.days_diesel(), 1e9);
    EXPECT_EQ(f.w.days_ammo(), 1e9);
    EXPECT_EQ(f.w.days_food(), 1e9);  // nobody to feed
    f.w.stores.diesel_l = 24000.0;
    f.w.stores.diesel_lph = 100.0;
    f.w.stores.ammo_t = 12.0;
    f.w.stores.ammo_tph = 0.25;
    f.w.stores.food_kg = 6000.0;
    f.w.stores.personnel = 100;
    // Worked: 24000 L at 100 L/h is 240 h, which is 10 days. 12 t at 0.25 t/h is 48 h, which is 2
    // days. 6000 kg for 100 men at 1.5 kg a day is 40 days.
    EXPECT_DOUBLE_EQ(f.w.days_diesel(), 10.0);
    EXPECT_DOUBLE_EQ(f.w.days_ammo(), 2.0);
    EXPECT_DOUBLE_EQ(f.w.days_food(), 40.0);
    // 24000 L at 0.000001 L/h is 2.4e10 h, exactly 1e9 days, the same figure as no use.
    f.w.stores.diesel_lph = 0.000001;
    EXPECT_EQ(f.w.days_diesel(), 1e9);
}

TEST_F(Trains, the_first_free_column_with_trucks_left) {
    const int32_t working = f.add(Side::Company, UnitType::SupplyCol, {10, 10});
    const int32_t empty = f.add(Side::Company, UnitType::SupplyCol, {11, 10});
    const int32_t dead = f.add(Side::Company, UnitType::SupplyCol, {12, 10});
    const int32_t hostile = f.add(Side::Hostile, UnitType::SupplyCol, {13, 10});
    const int32_t free_column = f.add(Side::Company, UnitType::SupplyCol, {14, 10});
    f.unit(working).convoy_route = 0;
    f.unit(empty).elements_active = 0;
    f.unit(dead).alive = false;
    // With 0 the lookup passes over the column on route 0, the one with no elements and the dead
    // one, and returns the last company column. With 1 it finds the hostile column, and with 2 it
    // finds none.
    EXPECT_EQ(f.w.idle_supply_column(0), free_column);
    EXPECT_EQ(f.w.idle_supply_column(1), hostile);
    EXPECT_EQ(f.w.idle_supply_column(2), -1);
}

TEST_F(Trains, resupply_near_the_trains) {
    const struct {
        const char* name;
        bool resting;
        float fuel;
        bool platoon_commands;  // the HQ is lost and the tank carries the trains
        HexCoord at;
        int64_t fired_upon_ago;
        bool moving;
        float expected_fuel;
    } cases[] = {
        {"nearly full, resting", true, 90.0f, false, {32, 30}, 1000, false, 100.0f},
        {"resting", true, 20.0f, false, {32, 30}, 1000, false, 70.0f},
        {"not resting", false, 20.0f, false, {32, 30}, 1000, false, 45.0f},
        {"under a platoon, half rate", false, 20.0f, true, {32, 30}, 1000, false, 32.5f},
        {"three hexes off", false, 20.0f, false, {33, 30}, 1000, false, 45.0f},
        {"four hexes off", false, 20.0f, false, {34, 30}, 1000, false, 20.0f},
        {"fired upon 29 minutes ago", false, 20.0f, false, {32, 30}, 29, false, 20.0f},
        {"fired upon 30 minutes ago", false, 20.0f, false, {32, 30}, 30, false, 45.0f},
        {"moving", false, 20.0f, false, {32, 30}, 1000, true, 20.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogisticsField g;
        g.w.minute = 420;
        const int32_t h = g.add(Side::Company, UnitType::HQ, kHq, "HQ");
        const int32_t tank = g.add(Side::Company, UnitType::TankPlt, c.at, "Tank 1");
        Unit& t = g.unit(tank);
        t.resting = c.resting;
        t.fuel = c.fuel;
        t.ammo = 100.0f;
        t.out_of_fuel_reported = true;
        t.last_fired_upon = g.w.minute - c.fired_upon_ago;
        if (c.moving) g.set_path(tank, {{c.at.col + 1, c.at.row}});
        if (c.platoon_commands) {
            g.unit(h).alive = false;
            g.unit(h).last_hit = g.w.minute - 120;
        }
        g.w.hourly_upkeep();
        EXPECT_EQ(t.fuel, c.expected_fuel);
        // Fuel points are percent of 4000 L. Resting from 20 to 70 issues 2000 L, leaving 28000 in
        // the stores and an hourly rate of 200 L, a tenth of the issue when the rate starts at
        // zero.
        const double litres = double(c.expected_fuel - c.fuel) / 100.0 * 4000.0;
        EXPECT_NEAR(g.w.stores.diesel_l, 30000.0 - litres, 1e-6);
        EXPECT_NEAR(g.w.stores.diesel_lph, 0.1 * litres, 1e-6);
        EXPECT_EQ(g.w.diesel_issued, 0.0);
        // The out-of-fuel flag is cleared only when some diesel was actually issued.
        EXPECT_EQ(t.out_of_fuel_reported, litres == 0.0);
    }
}

TEST_F(Trains, the_upkeep_runs_on_the_hour_of_the_tick) {
    const int32_t tank = f.add(Side::Company, UnitType::TankPlt, {31, 30});
    f.unit(tank).fuel = 20.0f;
    while (f.w.minute < 479) f.w.tick();
    EXPECT_EQ(f.unit(tank).fuel, 20.0f);
    EXPECT_EQ(f.w.stores.personnel, 0);
    f.w.tick();
    EXPECT_EQ(f.w.minute, 480);
    EXPECT_EQ(f.unit(tank).fuel, 45.0f);
    // The HQ's 25 men plus the tank platoon's 16.
    EXPECT_EQ(f.w.stores.personnel, 25 + 16);
    EXPECT_EQ(check_world(f.w), "");
}

TEST_F(Trains, a_rifle_platoon_draws_ammunition_but_no_diesel) {
    const int32_t rifles = f.add(Side::Company, UnitType::RiflePlt, {31, 30});
    f.unit(rifles).fuel = 50.0f;
    f.unit(rifles).ammo = 50.0f;
    f.w.hourly_upkeep();
    EXPECT_EQ(f.unit(rifles).fuel, 50.0f);
    // A rifle platoon gains 25 ammunition points an hour for 0.25 t, and the rate becomes a tenth
    // of that, 0.025 t/h.
    EXPECT_EQ(f.unit(rifles).ammo, 75.0f);
    EXPECT_EQ(f.w.stores.diesel_l, 30000.0);
    EXPECT_NEAR(f.w.stores.ammo_t, 60.0 - 0.25, 1e-9);
    EXPECT_NEAR(f.w.stores.ammo_tph, 0.025, 1e-9);
}

TEST_F(Trains, the_last_100_litres_go_to_the_first_unit) {
    const int32_t a = f.add(Side::Company, UnitType::TankPlt, {31, 30});
    const int32_t b = f.add(Side::Company, UnitType::TankPlt, {32, 30});
    f.unit(a).fuel = 90.0f;  // wants 400 L
    f.unit(b).fuel = 90.0f;
    f.w.stores.diesel_l = 100.0;
    f.w.hourly_upkeep();
    // The first unit wants 400 L and gets the last 100 L, 2.5 points. The second unit gets
    // nothing, and the rate is a tenth of the 100 L.
    EXPECT_EQ(f.unit(a).fuel, 92.5f);
    EXPECT_EQ(f.unit(b).fuel, 90.0f);
    EXPECT_EQ(f.w.stores.diesel_l, 0.0);
    EXPECT_DOUBLE_EQ(f.w.stores.diesel_lph, 10.0);
}

TEST_F(Trains, a_platoon_taking_over_the_trains_is_announced_once) {
    const int32_t tank = f.add(Side::Company, UnitType::TankPlt, {31, 30}, "Tank 1");
    lose_hq();
    f.w.hourly_upkeep();
    EXPECT_EQ(f.w.derived.trains_holder, tank);
    std::vector<Event> events = f.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].text,
              "Tank 1 has taken over the company trains in open country. Units halted near it resupply at 50% of the "
              "usual rate.");
    EXPECT_EQ(events[0].kind, EventKind::Supply);
    EXPECT_EQ(events[0].unit, tank);
    EXPECT_TRUE(events[0].pause);
    // An hour later the same holder is kept and nothing is announced again.
    f.w.minute += 60;
    f.w.hourly_upkeep();
    EXPECT_TRUE(f.events().empty());
    EXPECT_EQ(f.w.derived.trains_holder, tank);
}

TEST_F(Trains, without_a_commander_nobody_is_resupplied_but_the_company_is_counted) {
    const int32_t tank = f.add(Side::Company, UnitType::TankPlt, {31, 30});
    f.unit(tank).fuel = 20.0f;
    f.unit(hq).alive = false;
    // Ten minutes after the HQ falls is too soon for a platoon to take over, unlike lose_hq's 120.
    // With no holder nobody is resupplied and nothing is collected, yet the tank's 16 men are
    // still counted.
    f.unit(hq).last_hit = f.w.minute - 10;  // the hour of confusion after the HQ falls
    const int32_t town = f.holding("Brenz", HoldingKind::Town, 0, {31, 30}, 5000);
    f.held(town).diesel_l = 5000.0;
    f.w.stores.diesel_l = 20000.0;
    f.w.hourly_upkeep();
    EXPECT_EQ(f.w.derived.trains_holder, -1);
    EXPECT_EQ(f.unit(tank).fuel, 20.0f);
    EXPECT_EQ(f.held(town).diesel_l, 5000.0);
    EXPECT_EQ(f.w.stores.personnel, 16);
}

TEST_F(Trains, the_headcount_rounds_halves_away_from_zero) {
    f.unit(hq).strength = 50.0f;  // 12.5 men
    const int32_t rifles = f.add(Side::Company, UnitType::RiflePlt, {10, 10});
    f.unit(rifles).strength = 90.0f;  // 31.5
    const int32_t carrier = f.add(Side::Company, UnitType::MechPlt, {10, 12});
    const int32_t team = f.add(Side::Company, UnitType::RiflePlt, {10, 13});
    f.unit(carrier).team = team;
    f.unit(carrier).elements_active = 2;
    f.unit(team).carrier = carrier;
    f.unit(team).squad_men = 8;
    f.unit(team).elements_active = 3;
    const int32_t militia = f.add(Side::Company, UnitType::RiflePlt, {10, 15});
    f.unit(militia).militia = true;
    f.unit(militia).ammo = 95.0f;
    f.add(Side::Hostile, UnitType::TankPlt, {50, 50});
    f.w.hourly_upkeep();
    // The HQ at 50% strength counts 12.5, rounded to 13, and the rifle platoon at 90% counts 31.5,
    // rounded to 32. The carrier counts 3 for each of its 2 active elements, and the team counts 8
    // men in each of 3 squads. The militia and the hostile unit add nobody, yet the militia still
    // refills its ammunition.
    EXPECT_EQ(f.w.stores.personnel, 13 + 32 + 2 * 3 + 8 * 3);
    EXPECT_EQ(f.unit(militia).ammo, 100.0f);
    // With the team aboard (not alive) the carrier counts its type's men.
    f.unit(team).alive = false;
    f.w.hourly_upkeep();
    EXPECT_EQ(f.w.stores.personnel, 13 + 32 + 30);
}

// A loaded save may hold teams of any size: the headcount stops at the counter's largest value
// instead of wrapping to a negative company.
TEST_F(Trains, a_headcount_beyond_the_counter_stops_at_its_largest_value) {
    struct Case {
        const char* name;
        int32_t teams;
        int32_t squad_men;  // three squads each
    };
    // The first case overflows in one team's product. The second overflows only in the sum of two
    // teams that each fit, so both the product and the running total must saturate.
    const Case cases[] = {{"one team of 3e9 men", 1, 1'000'000'000}, {"two teams of 1.2e9 men", 2, 400'000'000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogisticsField g;
        g.add(Side::Company, UnitType::HQ, kHq, "HQ");
        g.w.minute = 420;
        for (int32_t i = 0; i < c.teams; ++i) {
            const int32_t carrier = g.add(Side::Company, UnitType::MechPlt, {10, 12 + 3 * i});
            const int32_t team = g.add(Side::Company, UnitType::RiflePlt, {10, 13 + 3 * i});
            g.unit(carrier).team = team;
            g.unit(team).carrier = carrier;
            g.unit(team).squad_men = c.squad_men;
            g.unit(team).elements_max = 3;
            g.unit(team).elements_active = 3;
        }
        g.w.hourly_upkeep();
        EXPECT_EQ(g.w.stores.personnel, INT32_MAX);
    }
}

TEST_F(Trains, collection_from_company_holdings_within_reach) {
    const int32_t big = f.holding("Brenz", HoldingKind::Town, 0, {31, 30}, 10000);
    const int32_t second = f.holding("Kolchos", HoldingKind::FarmCollective, 0, {30, 32}, 1000);
    const int32_t wide = f.holding("Wolkow", HoldingKind::Town, 0, {35, 30}, 9000, 5);
    const int32_t far = f.holding("Fern", HoldingKind::Town, 0, {34, 30}, 9000, 3);
    const int32_t foreign = f.holding("Feind", HoldingKind::Town, 1, {29, 30}, 9000);
    for (int32_t hid : {big, second, wide, far, foreign}) {
        Holding& h = f.held(hid);
        h.diesel_l = 50000.0;
        h.ammo_t = 50.0;
        h.food_kg = 9000.0;
        h.cash = 1000.0;
    }
    ASSERT_EQ(hex_distance(kHq, f.held(far).centre), 4);  // beyond its radius of 3
    f.w.stores.diesel_l = 5000.0;
    f.w.stores.ammo_t = 45.0;
    f.w.stores.food_kg = 3000.0;
    // Holdings are taken in order. Big gives 10000 L, 10 t and 2000 kg, raising the stores to
    // 15000 L, 55 t and 5000 kg. Second gives 10000 L, 5 t and 1000 kg, filling ammunition at 60 t
    // and food at 6000 kg. Wide, 5 hexes off within its radius of 5, gives the last 5000 L up to
    // 30000. Every holding reached gives all its cash: 3 × 1000.
    f.w.trains_collect(hq);
    // The first holding fills up to the per-holding caps, the next ones see the raised stores.
    EXPECT_DOUBLE_EQ(f.held(big).diesel_l, 40000.0);
    EXPECT_DOUBLE_EQ(f.held(big).ammo_t, 40.0);
    EXPECT_DOUBLE_EQ(f.held(big).food_kg, 7000.0);
    EXPECT_DOUBLE_EQ(f.held(second).diesel_l, 40000.0);
    EXPECT_DOUBLE_EQ(f.held(second).ammo_t, 45.0);
    EXPECT_DOUBLE_EQ(f.held(second).food_kg, 8000.0);
    EXPECT_DOUBLE_EQ(f.held(wide).diesel_l, 45000.0);
    EXPECT_DOUBLE_EQ(f.held(wide).ammo_t, 50.0);
    EXPECT_DOUBLE_EQ(f.held(wide).food_kg, 9000.0);
    EXPECT_EQ(f.held(wide).cash, 0.0);
    EXPECT_DOUBLE_EQ(f.w.stores.diesel_l, 30000.0);
    EXPECT_DOUBLE_EQ(f.w.stores.ammo_t, 60.0);
    EXPECT_DOUBLE_EQ(f.w.stores.food_kg, 6000.0);
    EXPECT_DOUBLE_EQ(f.w.stores.cash, 20000.0 + 3000.0);
    EXPECT_EQ(f.held(far).cash, 1000.0);
    EXPECT_EQ(f.held(foreign).cash, 1000.0);
}

// The trains top up from the holding before the hour's issue, so what one hour issues comes out
// of the holding at the next.
TEST_F(Trains, an_hours_issue_is_made_good_from_the_holding_at_the_next_hour) {
    const int32_t town = f.holding("Brenz", HoldingKind::Town, 0, kHq, 10000);
    f.held(town).diesel_l = 5000.0;
    const int32_t tank = f.add(Side::Company, UnitType::TankPlt, {31, 30});
    f.unit(tank).fuel = 0.0f;
    // A dry tank platoon draws 25 points of its 4000 L an hour: 1000 L.
    struct Hour {
        int64_t minute;
        double trains_l, town_l;
        float fuel;
    };
    const Hour hours[] = {
        {420, 29000.0, 5000.0, 25.0f},  // the trains were full: nothing to collect before the issue
        {480, 29000.0, 4000.0, 50.0f},
        {540, 29000.0, 3000.0, 75.0f},
        {600, 29000.0, 2000.0, 100.0f},
        {660, 30000.0, 1000.0, 100.0f},  // full: nothing issued, the last hour's 1000 L made good
    };
    for (const Hour& h : hours) {
        SCOPED_TRACE(h.minute);
        // The clock is set rather than ticked, so only the hourly upkeep runs at each step.
        f.w.minute = h.minute;
        f.w.hourly_upkeep();
        EXPECT_DOUBLE_EQ(f.w.stores.diesel_l, h.trains_l);
        EXPECT_DOUBLE_EQ(f.held(town).diesel_l, h.town_l);
        EXPECT_EQ(f.unit(tank).fuel, h.fuel);
    }
    EXPECT_EQ(check_world(f.w), "");
}

TEST_F(Trains, a_moving_holder_or_none_collects_nothing) {
    const int32_t town = f.holding("Brenz", HoldingKind::Town, 0, kHq, 10000);
    f.held(town).cash = 500.0;
    f.w.trains_collect(-1);
    f.set_path(hq, {{31, 30}});
    // Neither a missing holder (-1) nor an HQ with a path collects anything, so the cash stays at
    // 500.
    f.w.trains_collect(hq);
    EXPECT_EQ(f.held(town).cash, 500.0);
}

TEST_F(Trains, hostile_units_out_of_the_fighting_refill) {
    const struct {
        const char* name;
        int64_t fired_ago;
        int64_t hit_ago;
        bool moving;
        float start;
        float expected;
    } cases[] = {
        {"quiet an hour", 60, 60, false, 50.0f, 58.0f}, {"fired 59 minutes ago", 59, 1000, false, 50.0f, 50.0f},
        {"hit 59 minutes ago", 1000, 59, false, 50.0f, 50.0f}, {"moving", 1000, 1000, true, 50.0f, 50.0f},
        {"near full", 1000, 1000, false, 95.0f, 100.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t e = f.add(Side::Hostile, UnitType::TankPlt, {50, 50});
        Unit& u = f.unit(e);
        u.last_fired = f.w.minute - c.fired_ago;
        u.last_hit = f.w.minute - c.hit_ago;
        u.fuel = u.ammo = c.start;
        if (c.moving) f.set_path(e, {{51, 50}});
        f.w.hourly_upkeep();
        EXPECT_EQ(u.fuel, c.expected);
        EXPECT_EQ(u.ammo, c.expected);
        // Killed after its case, so the next case's upkeep refills only the newly added unit.
        u.alive = false;
    }
}

TEST_F(Trains, the_company_eats_at_six) {
    f.w.minute = 360 + 1440;
    f.w.stores.food_kg = 100.0;
    // At six each day every counted man eats 1.5 kg.
    f.w.hourly_upkeep();  // 25 men eat 37.5 kg
    EXPECT_DOUBLE_EQ(f.w.stores.food_kg, 62.5);
    EXPECT_TRUE(f.events().empty());
    f.w.minute += 1440;
    f.w.stores.food_kg = 30.0;
    const int32_t militia = f.add(Side::Company, UnitType::RiflePlt, {10, 10});
    f.unit(militia).militia = true;
    f.unit(hq).morale = 5.0f;
    // 30 kg cannot feed 25 men, so the stores empty and the HQ's morale drops but goes no lower
    // than 0.
    f.w.hourly_upkeep();
    EXPECT_EQ(f.w.stores.food_kg, 0.0);
    EXPECT_EQ(f.unit(hq).morale, 0.0f);
    EXPECT_EQ(f.unit(militia).morale, 75.0f);
    const std::vector<Event> events = f.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].text, "The company is out of food. Morale is falling.");
    EXPECT_TRUE(events[0].pause);
    EXPECT_EQ(events[0].kind, EventKind::Supply);
}

TEST_F(Trains, the_holdings_day_at_six) {
    const int32_t town = f.holding("Brenz", HoldingKind::Town, 0, {10, 10}, 10000);
    const int32_t full_farm = f.holding("Kolchos", HoldingKind::FarmCollective, 0, {20, 10}, 900, 1, 100.0f);
    const int32_t rich_farm = f.holding("Reich", HoldingKind::FarmCollective, 0, {40, 10}, 900, 1, 100.0f);
    const int32_t hostile_town = f.holding("Feind", HoldingKind::Town, 1, {50, 10}, 4000, 1, 40.0f);
    const int32_t free_town = f.holding("Wolkow", HoldingKind::Town, -1, {50, 50}, 4000);
    f.held(town).manpower = 95;
    f.held(full_farm).food_kg = 5800.0;
    f.held(rich_farm).food_kg = 7000.0;
    f.w.minute = 360;
    f.w.hourly_upkeep();
    // Only the company town yields cash here: 2500 DM for 10000 people. Its manpower gain of 10 is
    // capped at 1% of its population.
    EXPECT_DOUBLE_EQ(f.held(town).cash, 2500.0);
    EXPECT_DOUBLE_EQ(f.held(town).food_kg, 100.0);
    EXPECT_EQ(f.held(town).manpower, 100);  // 95 + 10, but at most 1% of 10000
    EXPECT_DOUBLE_EQ(f.held(full_farm).food_kg, 6000.0);
    // Farm food is capped at 6000 kg: the full farm rises to the cap, and the rich farm above it
    // keeps its 7000.
    EXPECT_DOUBLE_EQ(f.held(rich_farm).food_kg, 7000.0);
    EXPECT_DOUBLE_EQ(f.held(hostile_town).cash, 800.0);
    EXPECT_EQ(f.held(hostile_town).manpower, 0);  // loyalty under 50
    // The unowned town gets nothing. The message reports only the three company holdings, leaving
    // out the hostile town's 800.
    EXPECT_EQ(f.held(free_town).cash, 0.0);
    const std::vector<std::string> texts = f.texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0],
              "The holdings' day: 2500 DM and 900 kg of food into their stores (3 places). The trains collect it when "
              "parked there, or a supply route carries it.");
}

TEST_F(Trains, diesel_warnings_at_midnight_and_noon_only) {
    const struct {
        int64_t minute;
        double diesel;
        bool warned;
    } cases[] = {{720, 2999.0, true}, {1440, 2999.0, true}, {720, 3000.0, false},
                 {1080, 2999.0, false}, {720, 0.0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.minute << " " << c.diesel);
        f.w.minute = c.minute;
        f.w.stores.diesel_l = c.diesel;
        // The full HQ draws no diesel, so the stores stay at the amount the case set.
        f.unit(hq).fuel = 100.0f;
        f.w.hourly_upkeep();
        const std::vector<Event> events = f.events();
        ASSERT_EQ(events.size(), c.warned ? 1u : 0u);
        if (c.warned) {
            EXPECT_EQ(events[0].text, "Diesel is running low: 2999 litres left.");
            EXPECT_TRUE(events[0].pause);
        }
    }
}

}  // namespace
}  // namespace quarn
