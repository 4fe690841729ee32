/*
 * Tests the rules for places a side can hold: daily production, militia caps, levies and the order
 * of their refusals, how hostile or company units take a place over the hourly runs, sighting,
 * hourly loyalty changes, militia training and trains collecting cash. Most tests use the
 * LogisticsField fixture `f`, whose world `f.w` is driven directly (levy, set_training,
 * raise_militia) or by `f.hour(minute)`; results are read back from holdings, units and the events
 * from `f.events()` or `f.texts()`. Where the result of `f.events()` is dropped, the call clears
 * earlier events so that the later counts see only new ones.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "map/random.h"
#include "world/holding_views.h"
#include "world/logistics_fixture.h"

namespace quarn {
namespace {

using test::LogisticsField;

// Centre hex of the fixture's town; tests put units on it or on {21, 20} so that they count as
// inside the place.
constexpr HexCoord kTown{20, 20};

// Each test starts from one company-held town, so ids of holdings added later come after `town`.
struct HoldingRules : ::testing::Test {
    LogisticsField f;
    // Index of Brenz in `f.w.holdings`, set by SetUp; -1 only before SetUp runs.
    int32_t town = -1;
    // Owner 0 is the company; the loyalty is left at the fixture's default, which is 50 going by
    // the levy test, where a food levy brings it to 40.
    void SetUp() override { town = f.holding("Brenz", HoldingKind::Town, 0, kTown, 10000); }
};

// --- Production and militia sizes ---

TEST_F(HoldingRules, daily_production_by_kind_and_loyalty) {
    // The extra arguments are a radius of 1 and a loyalty of 100, so the farm's output is not
    // scaled down: 800 people give 400 kg of food, 0.5 kg a head, and no cash.
    const int32_t farm = f.holding("Kolchos", HoldingKind::FarmCollective, 0, {40, 20}, 800, 1, 100.0f);
    // A depot produces nothing at all, whatever its population.
    const int32_t depot = f.holding("Tanklager", HoldingKind::FuelDepot, 0, {40, 40}, 2000);
    // Owner -1 is independent; a place the company does not hold gives it nothing, even a town
    // that would otherwise yield 2500 DM.
    const int32_t free_town = f.holding("Wolkow", HoldingKind::Town, -1, {10, 50}, 10000);
    // The town's figures are a rate per head times the population times loyalty / 100; at the
    // default loyalty of 50 that factor is 0.5.
    const HoldingProduction t = f.w.holding_production(f.held(town));
    EXPECT_DOUBLE_EQ(t.cash, 2500.0);    // 0.5 x 10000 x 0.5
    EXPECT_DOUBLE_EQ(t.food_kg, 100.0);  // 0.02 x 10000 x 0.5
    const HoldingProduction k = f.w.holding_production(f.held(farm));
    EXPECT_EQ(k.cash, 0.0);
    EXPECT_DOUBLE_EQ(k.food_kg, 400.0);
    const HoldingProduction d = f.w.holding_production(f.held(depot));
    EXPECT_EQ(d.cash + d.food_kg, 0.0);
    const HoldingProduction i = f.w.holding_production(f.held(free_town));
    EXPECT_EQ(i.cash + i.food_kg, 0.0);
}

// Only towns raise militia: one squad per full 2000 inhabitants, with a cap of 6 from 12000 on. So
// 11999 gives 5, 1999 gives 0, and 250000 still gives 6.
TEST_F(HoldingRules, militia_squads_a_place_can_raise) {
    const struct {
        HoldingKind kind;
        int32_t population;
        int32_t squads;
    } cases[] = {{HoldingKind::Town, 11999, 5}, {HoldingKind::Town, 12000, 6},  {HoldingKind::Town, 250000, 6},
                 {HoldingKind::Town, 1999, 0},  {HoldingKind::Town, 2000, 1},   {HoldingKind::FarmCollective, 20000, 0},
                 {HoldingKind::FuelDepot, 20000, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.population);
        // A bare Holding with only its kind and population set is enough, since militia_max is
        // checked against nothing else here.
        Holding h;
        h.kind = c.kind;
        h.population = c.population;
        EXPECT_EQ(f.w.militia_max(h), c.squads);
    }
}

// --- Levies ---

TEST_F(HoldingRules, levy_refusals_in_their_order) {
    // Each place gets a halted company tank below, except Leer, so that each case is refused for
    // its own reason and not for a missing unit.
    const int32_t farm = f.holding("Kolchos", HoldingKind::FarmCollective, 0, {40, 20}, 2000);
    const int32_t depot = f.holding("Tanklager", HoldingKind::FuelDepot, 0, {40, 40}, 2000);
    const int32_t free_town = f.holding("Wolkow", HoldingKind::Town, -1, {10, 50}, 10000);
    const int32_t empty = f.holding("Leer", HoldingKind::Town, 0, {50, 50}, 3000);
    f.add(Side::Company, UnitType::TankPlt, kTown);
    f.add(Side::Company, UnitType::TankPlt, {40, 20});
    f.add(Side::Company, UnitType::TankPlt, {40, 40});
    f.add(Side::Company, UnitType::TankPlt, {10, 50});
    // With no willing men at the farm, a levy of men (kind 3) is refused there.
    f.held(farm).manpower = 0;
    // Only the food timer (kind 0) is moved 60 minutes ahead, which yields "again in 1 h"; the
    // town's other kinds stay due.
    f.held(town).next_levy[0] = f.w.minute + 60;
    // Kinds run from 0 to 3 (food, fuel, cash, men); an id or kind outside the table gets the same
    // "no such holding" text. The cases follow the order of the checks: ids and kind, owner,
    // depot, a halted unit, the timer, and then what a farm or its manpower cannot give.
    const struct {
        const char* name;
        int32_t hid;
        int32_t kind;
        const char* text;
    } cases[] = {
        {"id past the table", 99, 0, "no such holding"},
        {"negative id", -1, 0, "no such holding"},
        {"kind above men", town, 4, "no such holding"},
        {"negative kind", town, -1, "no such holding"},
        {"not held", free_town, 0, "the company does not hold Wolkow"},
        {"depot", depot, 0, "nothing to requisition at a depot: its stores are already yours"},
        {"nobody halted", empty, 0, "a unit of the company must be halted in Leer to requisition"},
        {"timer", town, 0, "Brenz was requisitioned for food less than a day ago (again in 1 h)"},
        {"cash at a farm, before its manpower", farm, 2, "a farm collective has no cash to speak of"},
        {"men when nobody is willing", farm, 3, "nobody in Kolchos is willing to serve right now"},
        {"fuel at a farm", farm, 1, "a farm collective has no fuel to spare"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // f.held is only reached for valid ids; for 99 or -1 the saved loyalty is not used.
        const float loyalty = c.hid >= 0 && c.hid < int32_t(f.w.holdings.size()) ? f.held(c.hid).loyalty : 0.0f;
        EXPECT_EQ(f.w.levy(c.hid, c.kind), c.text);
        if (c.hid >= 0 && c.hid < int32_t(f.w.holdings.size())) {
            // A refused levy must leave loyalty as it was.
            EXPECT_EQ(f.held(c.hid).loyalty, loyalty);
        }
    }
    // No refusal posts an event.
    EXPECT_TRUE(f.events().empty());
}

// The levy written a second time from its rule alone, and compared with the world's over many
// drawn holdings: the order of the refusals, the amounts, where they go and the loyalty.
TEST_F(HoldingRules, levies_agree_with_the_rule_over_drawn_holdings) {
    // Brenz has a halted tank (added below); Leer has none, so drawing between the two covers the
    // "must be halted" check.
    const int32_t manned = town;
    const int32_t unmanned = f.holding("Leer", HoldingKind::Town, 0, {50, 50}, 3000);
    f.add(Side::Company, UnitType::TankPlt, kTown);
    // random_below advances `seed` on each call, so the 2000 draws are the same on every run.
    uint64_t seed = 12345;
    int made = 0;
    for (int n = 0; n < 2000; ++n) {
        SCOPED_TRACE(n);
        const bool halted = random_below(seed, 2) == 0;
        const int32_t hid = halted ? manned : unmanned;
        Holding& h = f.held(hid);
        // All four holding kinds are drawn, including both depot kinds, which are always refused.
        h.kind = HoldingKind(random_below(seed, 4));
        // Owner drawn from -1 to 1, so independent and hostile places are refused two times in
        // three.
        h.owner = int8_t(int32_t(random_below(seed, 3)) - 1);
        h.population = int32_t(random_below(seed, 30000));
        // The product is 0 whenever either draw is 0, which makes the "nobody willing" refusal
        // common.
        h.manpower = int32_t(random_below(seed, 3)) * int32_t(random_below(seed, 40));
        // Loyalty from 0.0 to 100.0 in steps of 0.1, so the floor at 0 is reached when a levy
        // costs more than is left.
        h.loyalty = float(random_below(seed, 1001)) / 10.0f;
        // Stores start at 0, so whatever a levy adds can be compared with its amount.
        h.diesel_l = h.food_kg = h.cash = 0.0;
        // Kinds from -1 to 4, so both out-of-range ends come up.
        const int32_t kind = int32_t(random_below(seed, 6)) - 1;
        // Every timer is set from 100 minutes behind to 99 ahead; a positive offset means the levy
        // is not yet due.
        const int64_t offset = int64_t(random_below(seed, 200)) - 100;
        for (int64_t& next : h.next_levy) next = f.w.minute + offset;
        const int32_t replacements = f.w.stores.replacements;
        const float loyalty = h.loyalty;
        const int32_t manpower = h.manpower;
        const double pop = double(h.population);
        const bool farm = h.kind == HoldingKind::FarmCollective;

        // An empty `want` stands for an accepted levy.
        std::string want;
        if (kind < 0 || kind > 3) {
            want = "no such holding";
        } else if (h.owner != 0) {
            want = "the company does not hold " + h.name;
        } else if (h.kind == HoldingKind::FuelDepot || h.kind == HoldingKind::AmmoDump) {
            want = "nothing to requisition at a depot: its stores are already yours";
        } else if (!halted) {
            want = "a unit of the company must be halted in " + h.name + " to requisition";
        } else if (offset > 0) {
            want = h.name + " was requisitioned for " + resource_name(uint8_t(kind)) + " less than a day ago (again in " +
                   std::to_string((offset + 59) / 60) + " h)";
        } else if (kind == 2 && farm) {
            want = "a farm collective has no cash to speak of";
        } else if (kind == 3 && manpower < 1) {
            want = "nobody in " + h.name + " is willing to serve right now";
        } else if (kind == 1 && farm) {
            want = "a farm collective has no fuel to spare";
        }
        const std::string got = f.w.levy(hid, kind);
        ASSERT_EQ(got, want);
        // A refusal must leave loyalty untouched; the accepted path follows.
        if (!want.empty()) {
            EXPECT_EQ(h.loyalty, loyalty);
            continue;
        }
        // Food is 0.5 a head at a farm and 0.1 elsewhere, fuel 0.5, cash 2 and men all the
        // manpower: a town of 10000 yields 1000 kg, 5000 L or 20000 DM.
        const double amounts[4] = {pop * (farm ? 0.5 : 0.1), pop * 0.5, pop * 2.0, double(manpower)};
        const float costs[4] = {10.0f, 10.0f, 15.0f, 15.0f};
        // Men go to the company's replacements, so their amount is the change in
        // stores.replacements; the other three go into the holding's own stores.
        const double stored[4] = {h.food_kg, h.diesel_l, h.cash, double(f.w.stores.replacements - replacements)};
        EXPECT_DOUBLE_EQ(stored[kind], amounts[kind]);
        // Loyalty falls by the cost of the kind and stops at 0; a cash levy at loyalty 12.3 leaves
        // 0, not -2.7.
        EXPECT_EQ(h.loyalty, std::max(0.0f, loyalty - costs[kind]));
        // Only the timer of the kind taken moves, and it moves to a full day (1440 minutes) ahead.
        EXPECT_EQ(h.next_levy[size_t(kind)], f.w.minute + 1440);
        if (kind == 3) {
            EXPECT_EQ(h.manpower, 0);
        }
        ++made;
    }
    // Checks that the accepted branch was reached often enough to count, not only the refusals.
    EXPECT_GT(made, 40);  // the draws reach every kind of levy made, not only refusals
}

TEST_F(HoldingRules, only_a_halted_unit_that_is_not_militia_or_a_column_allows_a_levy) {
    // Given a path, the tank is moving and so is not halted.
    const int32_t tank = f.add(Side::Company, UnitType::TankPlt, kTown);
    f.set_path(tank, {{21, 20}});
    // A halted supply column does not count.
    const int32_t column = f.add(Side::Company, UnitType::SupplyCol, kTown);
    // A militia unit halted in the place does not count either.
    const int32_t militia = f.add(Side::Company, UnitType::RiflePlt, {21, 20});
    f.unit(militia).militia = true;
    EXPECT_EQ(f.w.levy(town, 0), "a unit of the company must be halted in Brenz to requisition");
    // The same halted unit counts once it is no longer a column.
    f.unit(column).type = UnitType::RiflePlt;
    EXPECT_EQ(f.w.levy(town, 0), "");
}

// Only the food timer of Brenz is moved; the other kinds stay due.
TEST_F(HoldingRules, the_hours_until_the_next_levy_round_up) {
    f.add(Side::Company, UnitType::TankPlt, kTown);
    const struct {
        int64_t ahead;
        const char* text;
    } cases[] = {
        {23 * 60, "Brenz was requisitioned for food less than a day ago (again in 23 h)"},
        {61, "Brenz was requisitioned for food less than a day ago (again in 2 h)"},
        {60, "Brenz was requisitioned for food less than a day ago (again in 1 h)"},
        {30, "Brenz was requisitioned for food less than a day ago (again in 1 h)"},
        {1, "Brenz was requisitioned for food less than a day ago (again in 1 h)"},
        {0, ""},
    };
    // The cases reuse one town, and none of them takes a levy except the last, so setting the
    // timer again each time is enough.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ahead);
        f.held(town).next_levy[0] = f.w.minute + c.ahead;
        EXPECT_EQ(f.w.levy(town, 0), c.text);
    }
}

// The cases run in order on the same places: Brenz's loyalty goes 50, 40, 30, 15, 0 and Kolchos's
// 50, 40, 25, since each kind has its own timer and a second kind can be taken on the same day.
TEST_F(HoldingRules, each_kind_of_levy_takes_its_amount_and_loyalty) {
    const int32_t farm = f.holding("Kolchos", HoldingKind::FarmCollective, 0, {40, 20}, 2000);
    f.add(Side::Company, UnitType::TankPlt, kTown);
    f.add(Side::Company, UnitType::TankPlt, {40, 20});
    // Fifty men in Brenz and 4 in Kolchos; both join the replacements, 54 in all.
    f.held(town).manpower = 50;
    f.held(farm).manpower = 4;
    const struct {
        int32_t hid;
        int32_t kind;
        float loyalty;
        const char* text;
    } cases[] = {
        {town, 0, 40.0f, "Requisition in Brenz: 1000 kg of food go into the holding's stores. Loyalty falls to 40."},
        {town, 1, 30.0f, "Requisition in Brenz: 5000 L of fuel go into the holding's stores. Loyalty falls to 30."},
        {town, 2, 15.0f, "Requisition in Brenz: 20000 DM go into the holding's stores. Loyalty falls to 15."},
        {town, 3, 0.0f, "Requisition in Brenz: 50 men join the company's replacements. Loyalty falls to 0."},
        {farm, 0, 40.0f, "Requisition in Kolchos: 1000 kg of food go into the holding's stores. Loyalty falls to 40."},
        {farm, 3, 25.0f, "Requisition in Kolchos: 4 men join the company's replacements. Loyalty falls to 25."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(f.w.levy(c.hid, c.kind), "");
        EXPECT_EQ(f.held(c.hid).loyalty, c.loyalty);
        EXPECT_EQ(f.held(c.hid).next_levy[size_t(c.kind)], f.w.minute + 1440);
        // f.events() is read in each pass, and each levy posts exactly one event: a holding event
        // with no unit that does not pause.
        const std::vector<Event> events = f.events();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].text, c.text);
        EXPECT_EQ(events[0].kind, EventKind::Holding);
        EXPECT_EQ(events[0].unit, -1);
        EXPECT_FALSE(events[0].pause);
    }
    // The totals after all the cases: each kind landed in Brenz's stores once.
    const Holding& t = f.held(town);
    EXPECT_DOUBLE_EQ(t.food_kg, 1000.0);
    EXPECT_DOUBLE_EQ(t.diesel_l, 5000.0);
    EXPECT_DOUBLE_EQ(t.cash, 20000.0);
    EXPECT_EQ(t.manpower, 0);  // the loyalty of 15 - 15 stopped at 0, not below
    EXPECT_EQ(f.held(farm).manpower, 0);
    EXPECT_EQ(f.w.stores.replacements, 54);
    EXPECT_DOUBLE_EQ(f.held(farm).food_kg, 1000.0);
}

// levy_terms judges a place alone: no unit is halted here and the town's timers are due, yet it
// says the town can give food, fuel and cash.
TEST_F(HoldingRules, the_view_terms_and_the_levy_agree) {
    const int32_t farm = f.holding("Kolchos", HoldingKind::FarmCollective, 0, {40, 20}, 2000);
    const int32_t depot = f.holding("Tanklager", HoldingKind::FuelDepot, 0, {40, 40}, 2000);
    f.held(farm).manpower = 3;
    f.held(town).manpower = 0;
    for (int32_t hid : {town, farm, depot}) {
        for (uint8_t kind = 0; kind < 4; ++kind) {
            SCOPED_TRACE(testing::Message() << f.held(hid).name << " kind " << int(kind));
            const bool possible = levy_terms(f.held(hid), kind).possible;
            // The depot never; the farm food and its 3 men but no cash or fuel; the town all but
            // men, since its manpower is 0.
            const bool expected = hid == depot ? false
                                  : hid == farm ? kind == 0 || kind == 3
                                                : kind != 3;  // the town has nobody to give
            EXPECT_EQ(possible, expected);
        }
    }
    // An amount is still worked out at a depot even though the levy is not possible there.
    EXPECT_DOUBLE_EQ(levy_terms(f.held(depot), 0).amount, 200.0);  // population x 0.1
    EXPECT_DOUBLE_EQ(levy_terms(f.held(farm), 0).amount, 1000.0);
}

// --- Contest and changes of hands ---

TEST_F(HoldingRules, a_hostile_unit_alone_for_two_hours_takes_a_company_town) {
    // 10000 L is the only store big enough to be named in the capture message.
    f.held(town).diesel_l = 10000.0;
    f.held(town).ammo_t = 0.05;  // below what the list names
    f.held(town).training = true;
    // A route starting at Brenz and one starting at Wolkow, to show that only routes from the lost
    // place stop.
    SupplyRoute from_town;
    from_town.active = true;
    from_town.source = town;
    from_town.dest = -1;
    SupplyRoute elsewhere = from_town;
    elsewhere.source = f.holding("Wolkow", HoldingKind::Town, 0, {50, 50}, 5000);
    f.w.supply_routes = {from_town, elsewhere};
    // A lone hostile tank in a company town starts the contest on the next hourly run.
    f.add(Side::Hostile, UnitType::TankPlt, kTown);
    f.hour(360);
    EXPECT_EQ(f.held(town).contested_since, 360);
    // After 60 minutes the town is still the company's, and nothing is posted yet.
    f.hour(420);
    EXPECT_EQ(f.held(town).owner, 0);
    EXPECT_TRUE(f.events().empty());
    // 120 minutes after the contest began, the place passes to owner 1, the hostile side.
    f.hour(480);
    const Holding& h = f.held(town);
    // The company sees the change at once; the contest is cleared, the minute of capture kept and
    // training stopped.
    EXPECT_EQ(h.owner, 1);
    EXPECT_EQ(h.owner_seen, 1);
    EXPECT_EQ(h.contested_since, -1);
    EXPECT_EQ(h.captured_at, 480);
    EXPECT_FALSE(h.training);
    EXPECT_DOUBLE_EQ(h.diesel_l, 10000.0);  // the stores stay
    EXPECT_EQ(h.loyalty, 20.0f + 0.05f);    // then the new owner's hour: one unit present
    const std::vector<Event> events = f.events();
    ASSERT_EQ(events.size(), 1u);
    // The message names the diesel but not the 0.05 t of ammunition; the event pauses the game.
    EXPECT_EQ(events[0].text, "Brenz has been taken by hostile forces. Lost with it: 10000 L diesel.");
    EXPECT_TRUE(events[0].pause);
    EXPECT_EQ(events[0].kind, EventKind::Holding);
    // Routes with Brenz as source stop; the route from Wolkow stays active.
    EXPECT_FALSE(f.w.supply_routes[0].active);
    EXPECT_TRUE(f.w.supply_routes[1].active);
}

TEST_F(HoldingRules, a_company_unit_arriving_resets_the_contest) {
    f.add(Side::Hostile, UnitType::TankPlt, kTown);
    f.hour(360);
    // A company unit next to the centre, at {21, 20}, counts as inside and ends the contest.
    const int32_t tank = f.add(Side::Company, UnitType::TankPlt, {21, 20});
    f.hour(420);
    EXPECT_EQ(f.held(town).contested_since, -1);
    // Once the unit is dead, the contest starts again from 480; the earlier hour does not count
    // toward the two.
    f.unit(tank).alive = false;
    f.hour(480);
    EXPECT_EQ(f.held(town).contested_since, 480);
    f.hour(540);
    EXPECT_EQ(f.held(town).owner, 0);
    f.hour(600);
    // Taken at 600, 120 minutes after the new start.
    EXPECT_EQ(f.held(town).owner, 1);
}

TEST_F(HoldingRules, the_company_takes_an_independent_town_and_says_what_it_found) {
    // Owner -1: an independent town that the company can take.
    const int32_t free_town = f.holding("Wolkow", HoldingKind::Town, -1, {40, 40}, 8000);
    Holding& h = f.held(free_town);
    h.diesel_l = 8000.0;
    h.ammo_t = 1.25;
    // Half a kilogram of food is too little to be listed among the stores found.
    h.food_kg = 0.5;
    h.cash = 300.0;
    f.add(Side::Company, UnitType::TankPlt, {40, 40});
    // With no one else present, the company's lone tank takes the town 120 minutes after the
    // contest starts.
    f.hour(360);
    f.hour(480);
    EXPECT_EQ(h.owner, 0);
    EXPECT_EQ(h.owner_seen, 0);
    const std::vector<Event> events = f.events();
    ASSERT_EQ(events.size(), 1u);
    // The ammunition of 1.25 t shows as 1.2, and the 8000 L of diesel and 300 DM are listed; the
    // new owner's loyalty is 20.
    EXPECT_EQ(events[0].text,
              "Company Quarn takes Wolkow (Town, pop. 8000). Stores found: 8000 L diesel 1.2 t ammunition 300 DM. "
              "Loyalty 20: taken, not won over.");
    EXPECT_TRUE(events[0].pause);
}

TEST_F(HoldingRules, two_foreign_sides_together_never_take_a_town) {
    const int32_t free_town = f.holding("Wolkow", HoldingKind::Town, -1, {40, 40}, 8000);
    f.add(Side::Hostile, UnitType::TankPlt, {40, 40});
    f.add(Side::Rival, UnitType::TankPlt, {41, 40});
    // Eleven hourly runs, from 360 to 960, with a hostile and a rival unit in the place together:
    // no contest ever starts.
    for (int64_t m = 360; m <= 360 + 60 * 10; m += 60) f.hour(m);
    EXPECT_EQ(f.held(free_town).owner, -1);
    EXPECT_EQ(f.held(free_town).contested_since, -1);
}

TEST_F(HoldingRules, supply_columns_and_teams_aboard_do_not_hold_a_place) {
    // A hostile supply column and a team carried aboard do not start a contest.
    f.add(Side::Hostile, UnitType::SupplyCol, kTown);
    const int32_t team = f.add(Side::Hostile, UnitType::RiflePlt, kTown);
    f.unit(team).aboard = true;
    f.hour(360);
    EXPECT_EQ(f.held(town).contested_since, -1);
}

TEST_F(HoldingRules, a_change_between_foreign_owners_posts_nothing_and_forgets_dead_militia) {
    const int32_t held_town = f.holding("Wolkow", HoldingKind::Town, 1, {40, 40}, 8000);
    const int32_t militia = f.add(Side::Hostile, UnitType::RiflePlt, {10, 10});
    f.unit(militia).alive = false;
    f.held(held_town).militia_unit = militia;
    // Called directly, without the hourly run, to test the handover alone.
    f.w.hand_over_holding(held_town, 2);
    EXPECT_EQ(f.held(held_town).owner, 2);
    // owner_seen keeps the old owner, since no company unit saw the change.
    EXPECT_EQ(f.held(held_town).owner_seen, 1);  // the company has not seen it
    // The link to a dead militia unit is dropped on the handover.
    EXPECT_EQ(f.held(held_town).militia_unit, -1);
    // A change between two owners other than the company posts no event.
    EXPECT_TRUE(f.events().empty());
}

// --- Sighting, fighting and loyalty ---

TEST_F(HoldingRules, a_foreign_owner_is_seen_from_20_hexes) {
    const int32_t held_town = f.holding("Wolkow", HoldingKind::Town, 1, {40, 40}, 8000);
    f.held(held_town).owner_seen = -1;
    // Recon 21 hexes off, just past the range.
    const int32_t scout = f.add(Side::Company, UnitType::ReconSect, {61, 40});  // 21 hexes
    f.hour(360);
    EXPECT_EQ(f.held(held_town).owner_seen, -1);
    // Moved one hex in, to 20 hexes; rebuild_buckets is called after writing `hex` directly so
    // that the world's per-hex buckets match the new position.
    f.unit(scout).hex = {60, 40};
    f.w.rebuild_buckets();
    f.hour(420);
    EXPECT_EQ(f.held(held_town).owner_seen, 1);
}

// Each case gets its own LogisticsField `g`, with a town of radius 2 at the given loyalty, so no
// state carries from one case to the next.
TEST_F(HoldingRules, loyalty_by_presence_militia_threat_and_fighting) {
    const HexCoord in{21, 20};
    const struct {
        const char* name;
        float start;
        int company_inside;
        bool militia_inside;  // a live militia unit of one squad, inside or 30 hexes off
        int enemy_distance;   // a hostile tank this far from the centre, 0 none
        int64_t fired_ago;    // a company unit inside fired this long ago, 0 never
        float expected;
    } cases[] = {
        {"one unit, no militia", 50.0f, 1, false, 0, 0, 50.0f + 0.05f},
        {"two units, no militia", 50.0f, 2, false, 0, 0, 50.0f + 0.05f},
        {"nobody, enemy at 10", 50.0f, 0, false, 10, 0, 50.0f - 0.3f},
        {"nobody, enemy at 11", 50.0f, 0, false, 11, 0, 50.0f},
        {"militia and a unit", 50.0f, 1, true, 0, 0, 50.0f + 0.1f},
        {"militia alone", 50.0f, 0, true, 0, 0, 50.0f + 0.05f},
        {"fighting an hour ago less a minute", 50.0f, 1, false, 0, 59, 50.0f + 0.05f - 2.0f},
        {"fighting an hour ago", 50.0f, 1, false, 0, 60, 50.0f + 0.05f},
        {"held to 100", 99.98f, 1, false, 0, 0, 100.0f},
        {"held to 0", 1.0f, 0, false, 5, 0, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogisticsField g;
        const int32_t hid = g.holding("Brenz", HoldingKind::Town, 0, kTown, 10000, 2, c.start);
        for (int i = 0; i < c.company_inside; ++i) {
            // Units stand at {21, 20} and {22, 20}, both within the radius of 2.
            const int32_t id = g.add(Side::Company, UnitType::TankPlt, {in.col + i, in.row});
            // last_fired is set back in time from now; a case with 0 leaves it unset.
            if (c.fired_ago > 0) g.unit(id).last_fired = g.w.minute - c.fired_ago;
        }
        if (c.militia_inside) {
            const int32_t m = g.add(Side::Company, UnitType::RiflePlt, kTown);
            g.unit(m).militia = true;
            // A one-squad militia linked to the town; it counts as militia for loyalty, not as the
            // company's presence.
            g.unit(m).elements_max = g.unit(m).elements_active = 1;
            g.held(hid).militia_unit = m;
        }
        // The enemy stands on the centre's row, so its distance in hexes is the column offset.
        if (c.enemy_distance > 0) g.add(Side::Hostile, UnitType::TankPlt, {kTown.col + c.enemy_distance, kTown.row});
        if (std::string(c.name) == "held to 0") {
            // A fight in the place as well: a hostile unit hit inside it.
            const int32_t e = g.add(Side::Hostile, UnitType::RiflePlt, in);
            g.unit(e).last_hit = g.w.minute;
        }
        // One hourly run at the current minute applies the loyalty changes once.
        g.hour(g.w.minute);
        EXPECT_EQ(g.held(hid).loyalty, c.expected);
        // last_fighting becomes the current minute only when there was fighting within the hour;
        // otherwise it stays -100000.
        EXPECT_EQ(g.held(hid).last_fighting, c.fired_ago == 59 || std::string(c.name) == "held to 0"
                                                 ? g.w.minute
                                                 : -100000);
    }
}

// --- Militia ---

TEST_F(HoldingRules, switching_training) {
    // The farm is large enough but not a town; Dorf's 1999 inhabitants give a cap of 0.
    const int32_t farm = f.holding("Kolchos", HoldingKind::FarmCollective, 0, {40, 20}, 20000);
    const int32_t free_town = f.holding("Wolkow", HoldingKind::Town, -1, {40, 40}, 8000);
    const int32_t hamlet = f.holding("Dorf", HoldingKind::Town, 0, {10, 50}, 1999);
    EXPECT_FALSE(f.w.set_training(-1, true));
    EXPECT_FALSE(f.w.set_training(99, true));
    EXPECT_FALSE(f.w.set_training(farm, true));
    EXPECT_FALSE(f.w.set_training(free_town, true));
    EXPECT_FALSE(f.w.set_training(hamlet, true));
    // Under 25 loyalty, switching on is refused, but switching off is still accepted.
    f.held(town).loyalty = 24.9f;
    EXPECT_FALSE(f.w.set_training(town, true));
    EXPECT_TRUE(f.w.set_training(town, false));
    f.held(town).loyalty = 25.0f;
    EXPECT_TRUE(f.w.set_training(town, true));
    // Switching on a second time is accepted but posts no second text.
    EXPECT_TRUE(f.w.set_training(town, true));
    EXPECT_TRUE(f.held(town).training);
    const std::vector<std::string> texts = f.texts();
    ASSERT_EQ(texts.size(), 1u);
    // Every 2 days is 48 hourly runs; the cap of 5 comes from 10000 / 2000.
    EXPECT_EQ(texts[0], "Brenz is raising militia: a squad of 10 every 2 days, up to 5 squads.");
    EXPECT_TRUE(f.w.set_training(town, false));
    EXPECT_FALSE(f.held(town).training);
}

// The panel offers training at a company town that can raise militia, loyal at 25 or more, with
// fewer squads than its cap; switching it on is accepted by the same rule but the cap (the hourly
// run stops training at the cap with its own message). Switching off is accepted at every company
// town that can raise militia at all.
TEST_F(HoldingRules, the_panel_offers_training_where_switching_it_on_is_accepted_below_the_cap) {
    const struct Case {
        const char* name;
        HoldingKind kind;
        int8_t owner;
        int32_t population;
        float loyalty;
        int32_t squads;  // squads of a live militia, 0 none
        bool was_training;
    } cases[] = {
        {"town of 10000, no militia", HoldingKind::Town, 0, 10000, 50.0f, 0, false},
        {"loyalty exactly 25", HoldingKind::Town, 0, 10000, 25.0f, 0, false},
        {"loyalty 24.9", HoldingKind::Town, 0, 10000, 24.9f, 0, false},
        {"one squad short of the cap of 5", HoldingKind::Town, 0, 10000, 50.0f, 4, false},
        {"at the cap of 5", HoldingKind::Town, 0, 10000, 50.0f, 5, false},
        {"at the cap while training", HoldingKind::Town, 0, 10000, 50.0f, 5, true},
        {"above the cap after a census", HoldingKind::Town, 0, 4000, 50.0f, 3, false},
        {"cap of 6 from 12000", HoldingKind::Town, 0, 12000, 50.0f, 5, false},
        {"1999 inhabitants: no squad", HoldingKind::Town, 0, 1999, 80.0f, 0, false},
        {"farm collective", HoldingKind::FarmCollective, 0, 20000, 80.0f, 0, false},
        {"fuel depot", HoldingKind::FuelDepot, 0, 20000, 80.0f, 0, false},
        {"independent town", HoldingKind::Town, -1, 10000, 80.0f, 0, false},
        {"hostile town", HoldingKind::Town, 1, 10000, 80.0f, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each place goes 3 hexes further along row 40, so no two share a hex.
        const int32_t hid = f.holding(c.name, c.kind, c.owner, {10 + 3 * int32_t(f.w.holdings.size()), 40},
                                      c.population, 1, c.loyalty);
        Holding& h = f.held(hid);
        h.training = c.was_training;
        if (c.squads > 0) {
            // raise_militia ignores the cap, so a town of 4000 can end up with 3 squads where its
            // cap is 2.
            for (int32_t i = 0; i < c.squads; ++i) ASSERT_TRUE(f.w.raise_militia(hid));
        }
        f.events();
        // The same cap rule as militia_max: 0 outside towns, 6 from 12000 on, otherwise population
        // / 2000.
        const int32_t cap = c.kind != HoldingKind::Town ? 0 : c.population >= 12000 ? 6 : c.population / 2000;
        const bool switchable = c.owner == 0 && cap > 0;
        const bool accepted = switchable && c.loyalty >= 25.0f;
        // `accepted` leaves the cap out; `allowed`, as offered by the panel, also needs fewer
        // squads than the cap.
        const bool allowed = accepted && c.squads < cap;

        EXPECT_EQ(f.w.training_allowed(h), allowed);
        if (c.owner == 0) {
            EXPECT_EQ(holding_view(f.w, hid, h).can_train, allowed);
        }
        EXPECT_EQ(f.w.set_training(hid, true), accepted);
        EXPECT_EQ(h.training, accepted || c.was_training);
        const std::vector<std::string> texts = f.texts();
        // A text is posted only when training goes from off to on.
        EXPECT_EQ(texts.size(), accepted && !c.was_training ? 1u : 0u);
        EXPECT_EQ(f.w.set_training(hid, false), switchable);
        EXPECT_EQ(h.training, c.was_training && !switchable);
    }
    // After all these holdings and militia units have been added, check_world reports no error.
    EXPECT_EQ(check_world(f.w), "");
}

// The panel's "trains here" and the trains' collection answer one rule: the company's acting
// commander halted within max(3, radius) hexes of the centre.
TEST_F(HoldingRules, the_panel_shows_the_trains_where_they_collect) {
    const HexCoord at{30, 30};
    const int32_t hq = f.add(Side::Company, UnitType::HQ, at, "HQ");
    const struct Case {
        const char* name;
        HexCoord centre;
        int32_t radius;
        bool moving;
        bool here;
    } cases[] = {
        {"on the centre", at, 1, false, true},
        {"three hexes, radius 1", {33, 30}, 1, false, true},
        {"four hexes, radius 1", {34, 30}, 1, false, false},
        {"four hexes, radius 4", {34, 30}, 4, false, true},
        {"five hexes, radius 4", {35, 30}, 4, false, false},
        {"on the centre but moving", at, 1, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Holdings are cleared each case, so the one added is always Brenz at index 0.
        f.w.holdings.clear();
        // The radius widens the reach only above 3: at radius 1 the limit is 3 hexes, at radius 4
        // it is 4.
        const int32_t hid = f.holding("Brenz", HoldingKind::Town, 0, c.centre, 10000, c.radius);
        f.held(hid).cash = 700.0;
        // Clearing the path halts the HQ before each case; the moving case gives it a path again.
        f.unit(hq).path.clear();
        f.unit(hq).path_index = 0;
        if (c.moving) f.set_path(hq, {{31, 30}});
        // The HQ must be the company's acting commander for these checks to mean anything.
        ASSERT_EQ(f.w.acting_commander(0, -1), hq);
        EXPECT_EQ(holding_view(f.w, hid, f.held(hid)).trains_here, c.here);
        const double cash = f.w.stores.cash;
        f.w.trains_collect(hq);
        // Collecting moves the holding's 700 DM into the company's cash only where the panel shows
        // the trains as here.
        EXPECT_EQ(f.w.stores.cash - cash, c.here ? 700.0 : 0.0);
    }
}

TEST_F(HoldingRules, the_first_squad_comes_on_the_49th_hourly_run) {
    Holding& h = f.held(town);
    h.manpower = 50;
    ASSERT_TRUE(f.w.set_training(town, true));
    f.events();
    const size_t before = f.w.units.size();
    const size_t members = f.w.formations[0].members.size();
    // The first 48 hourly runs add no unit and take no men.
    for (int run = 1; run <= 48; ++run) f.hour(360 + 60 * run);
    EXPECT_EQ(f.w.units.size(), before);
    EXPECT_EQ(h.manpower, 50);
    // Copy of the world's generator advanced once by hand: the result predicts ai_next, and the
    // state must equal the world's after the run.
    uint64_t dice = f.w.rng;
    const int64_t ai_next = int64_t(next_random(dice) % 31);
    f.hour(360 + 60 * 49);
    ASSERT_EQ(f.w.units.size(), before + 1);
    EXPECT_EQ(f.w.rng, dice);  // one draw
    const int32_t id = int32_t(before);
    // The new militia is appended to `units`, so its id is the old count.
    const Unit& m = f.unit(id);
    EXPECT_EQ(h.militia_unit, id);
    // Ten men go into the squad; progress starts over.
    EXPECT_EQ(h.manpower, 40);
    EXPECT_LT(h.training_progress, 0.1f);
    EXPECT_EQ(m.id, id);
    EXPECT_EQ(m.type, UnitType::RiflePlt);
    EXPECT_EQ(m.side, Side::Company);
    EXPECT_EQ(m.name, "Brenz Militia");
    EXPECT_EQ(m.equipment, "1 squad of 10 militia, rifles");
    EXPECT_EQ(m.formation, 0);
    // It joins formation 0 in the next free slot, after its present members.
    EXPECT_EQ(m.slot, int32_t(members));
    EXPECT_EQ(f.w.formations[0].members.back(), id);
    EXPECT_EQ(m.morale, 55.0f);
    EXPECT_EQ(m.readiness, 60.0f);
    EXPECT_EQ(m.standoff_setting, 0);
    EXPECT_EQ(m.roe, Roe::FireAtWill);
    EXPECT_EQ(m.break_contact, BreakContact::Never);
    EXPECT_TRUE(m.militia);
    EXPECT_EQ(m.squad_men, 10);
    EXPECT_EQ(m.elements_max, 1);
    EXPECT_EQ(m.elements_active, 1);
    EXPECT_EQ(m.strength, 100.0f);
    EXPECT_EQ(m.hex, kTown);
    EXPECT_EQ(m.prev_hex, kTown);
    EXPECT_EQ(m.destination, kTown);
    EXPECT_EQ(m.last_known[2], kTown);
    EXPECT_EQ(m.holding, town);
    EXPECT_EQ(m.ai_next, ai_next);
    const int32_t b = f.w.bucket_index(kTown);
    // It is also added to the bucket of its hex.
    EXPECT_EQ(f.w.derived.buckets[size_t(b)].back(), id);
    const std::vector<Event> events = f.events();
    ASSERT_EQ(events.size(), 1u);
    // "1 of 5" counts squads against the town's cap.
    EXPECT_EQ(events[0].text, "Brenz: a militia squad of 10 is ready (1 of 5).");
    EXPECT_EQ(events[0].unit, id);
    EXPECT_FALSE(events[0].pause);
}

TEST_F(HoldingRules, a_second_squad_grows_the_unit) {
    ASSERT_TRUE(f.w.raise_militia(town));
    const int32_t id = f.held(town).militia_unit;
    const size_t count = f.w.units.size();
    // A second squad grows the same unit instead of adding one.
    ASSERT_TRUE(f.w.raise_militia(town));
    EXPECT_EQ(f.w.units.size(), count);
    EXPECT_EQ(f.unit(id).elements_max, 2);
    EXPECT_EQ(f.unit(id).equipment, "2 squads of 10 militia, rifles");
    f.unit(id).elements_active = 1;  // one squad lost
    // Raising with one squad lost gives 2 active of 3, so strength is 100 × 2 / 3.
    ASSERT_TRUE(f.w.raise_militia(town));
    EXPECT_EQ(f.unit(id).elements_active, 2);
    EXPECT_EQ(f.unit(id).strength, 100.0f * 2.0f / 3.0f);
    // A dead militia is replaced by a new unit.
    f.unit(id).alive = false;
    // A dead militia unit is not grown; a new one is appended at the next index.
    ASSERT_TRUE(f.w.raise_militia(town));
    EXPECT_EQ(f.held(town).militia_unit, int32_t(count));
}

TEST_F(HoldingRules, no_militia_without_a_force_of_the_owner) {
    // Owner 2 is the rival side.
    const int32_t rival_town = f.holding("Wolkow", HoldingKind::Town, 2, {40, 40}, 8000);
    f.w.formations.pop_back();  // no rival force in this game
    const size_t count = f.w.units.size();
    const uint64_t dice = f.w.rng;
    // Without a force of the owner nothing is raised, and the generator is not drawn.
    EXPECT_FALSE(f.w.raise_militia(rival_town));
    EXPECT_EQ(f.w.units.size(), count);
    EXPECT_EQ(f.w.rng, dice);
    EXPECT_EQ(f.held(rival_town).militia_unit, -1);
}

TEST_F(HoldingRules, training_stops_at_the_cap_and_under_25_loyalty) {
    // At the cap: a town of 4000 raises 2 squads.
    const int32_t small = f.holding("Dorf", HoldingKind::Town, 0, {40, 40}, 4000);
    f.held(small).manpower = 100;
    ASSERT_TRUE(f.w.raise_militia(small));
    ASSERT_TRUE(f.w.raise_militia(small));
    f.held(small).training = true;
    f.held(small).training_progress = 0.5f;
    // Loyalty 25 goes on; 24.9 stops.
    f.held(town).manpower = 100;
    f.held(town).training = true;
    f.held(town).loyalty = 25.0f;
    // One hourly run: Dorf, at its cap, stops and loses its progress; Brenz at exactly 25 goes on,
    // gaining 1/48.
    f.hour(420);
    EXPECT_FALSE(f.held(small).training);
    EXPECT_EQ(f.held(small).training_progress, 0.0f);
    EXPECT_TRUE(f.held(town).training);
    EXPECT_EQ(f.held(town).training_progress, 1.0f / 48.0f);
    std::vector<Event> events = f.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].text, "Dorf has all the militia it can raise: 2 squads.");
    // The cap event points at Dorf's militia unit and does not pause.
    EXPECT_EQ(events[0].unit, f.held(small).militia_unit);
    EXPECT_FALSE(events[0].pause);
    f.held(town).loyalty = 24.9f;
    // At 24.9 Brenz stops; this event has no unit and pauses the game.
    f.hour(480);
    EXPECT_FALSE(f.held(town).training);
    EXPECT_EQ(f.held(town).training_progress, 0.0f);
    events = f.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].text, "Brenz stops raising militia: loyalty has fallen under 25.");
    EXPECT_EQ(events[0].unit, -1);
    EXPECT_TRUE(events[0].pause);
}

TEST_F(HoldingRules, training_waits_for_ten_willing_men) {
    // Nine men are one short of a squad of 10.
    f.held(town).manpower = 9;
    f.held(town).training = true;
    // Training stays on but makes no progress while fewer than 10 men are willing.
    f.hour(420);
    EXPECT_TRUE(f.held(town).training);
    EXPECT_EQ(f.held(town).training_progress, 0.0f);
}

}  // namespace
}  // namespace quarn
