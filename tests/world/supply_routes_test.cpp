// Supply routes and convoys.

#include <gtest/gtest.h>

#include <functional>

#include "world/check.h"
#include "world/logistics_fixture.h"

namespace quarn {
namespace {

using test::LogisticsField;

constexpr HexCoord kHq{20, 40};
constexpr HexCoord kSource{10, 10};
constexpr HexCoord kDest{34, 10};

// Fixture with one HQ, one supply column two hexes from it, and two company towns 24 columns apart
// on row 10. Each test drives the world through set_supply_route, tick and the convoy helpers.
// Most tests read back the column through col() and a route slot through route().
struct Routes : ::testing::Test {
    LogisticsField f;
    int32_t hq = -1;
    int32_t column = -1;
    int32_t source = -1;
    int32_t dest = -1;
    void SetUp() override {
        hq = f.add(Side::Company, UnitType::HQ, kHq, "HQ");
        column = f.add(Side::Company, UnitType::SupplyCol, {22, 40}, "Col 1", "6x Ural-375D");
        source = f.holding("Brenz", HoldingKind::Town, 0, kSource, 5000);
        dest = f.holding("Wolkow", HoldingKind::Town, 0, kDest, 5000);
    }
    // Looks the unit up again on each call, so tests can call it after f.add has grown the unit
    // table.
    Unit& col() { return f.unit(column); }
    SupplyRoute& route(int32_t rid) { return f.w.supply_routes[size_t(rid)]; }
    // Ticks until the test holds, at most `limit` minutes; answers whether it came true.
    bool run_until(const std::function<bool()>& test, int limit = 600) {
        // The condition is tried before each tick, so a condition that already holds returns at
        // once without moving the clock.
        for (int i = 0; i < limit; ++i) {
            if (test()) return true;
            f.w.tick();
            // check_world answers an empty string when the world is consistent. Any other text is
            // a failure message.
            std::string broken = check_world(f.w);
            // Between them, the convoy rules keep a route and the column working it pointing at each other.
            for (size_t r = 0; r < f.w.supply_routes.size() && broken.empty(); ++r) {
                const Unit* convoy = f.w.find_unit(f.w.supply_routes[r].convoy);
                // A route whose convoy index finds no unit is skipped. Only a live link that
                // points the wrong way fails.
                if (convoy != nullptr && convoy->convoy_route != int32_t(r)) broken = "a route's column works another";
            }
            if (!broken.empty()) {
                // The failure names the minute so a broken tick can be found. Returning false also
                // stops the caller's ASSERT.
                ADD_FAILURE() << "minute " << f.w.minute << ": " << broken;
                return false;
            }
        }
        // After `limit` ticks the condition gets one last look, so a condition that comes true on
        // the final tick still counts.
        return test();
    }
    std::vector<Event> supply_events() {
        std::vector<Event> out;
        for (const Event& e : f.events()) {
            if (e.kind == EventKind::Supply) out.push_back(e);
        }
        return out;
    }
};

// State 6 and 255 are past the six legs and both fall back to state 0's name.
TEST(ConvoyStates, names_of_the_six_legs_and_with_the_trains_above_them) {
    struct Case {
        uint8_t state;
        const char* name;
    };
    const Case cases[] = {{0, "With the trains"},    {1, "To the source"}, {2, "Loading"},
                          {3, "To the destination"}, {4, "Unloading"},     {5, "Returning to the trains"},
                          {6, "With the trains"},    {255, "With the trains"}};
    for (const Case& c : cases) EXPECT_STREQ(convoy_state_name(c.state), c.name) << int(c.state);
}

// Each case fails exactly one check, so together they pin the order of the checks. The order is:
// source index, destination index, same place, ownership of source then destination, duplicate,
// then a land link. Each case is tried with and without an error pointer.
TEST_F(Routes, refusals_in_their_order) {
    const int32_t foreign = f.holding("Feind", HoldingKind::Town, 1, {40, 20}, 5000);
    const int32_t island = f.holding("Insel", HoldingKind::Town, 0, {50, 50}, 5000);
    // A full column of water at 46 cuts the island at (50, 50) off from both towns.
    for (int32_t row = 0; row < 64; ++row) f.water({46, row});
    f.relabel();
    // This route already runs from Brenz to the trains. Because its destination is -3, the request
    // with -1 shows that any negative destination counts as the same trains.
    SupplyRoute existing;
    existing.active = true;
    existing.source = source;
    existing.dest = -3;  // any negative destination is the trains
    f.w.supply_routes.push_back(existing);
    const struct {
        const char* name;
        int32_t source;
        int32_t dest;
        const char* text;
    } cases[] = {
        {"source below the table", -1, dest, "no such holding"},
        {"source past the table", 99, dest, "no such holding"},
        {"destination past the table", source, 99, "no such destination"},
        {"same place", dest, dest, "source and destination are the same place"},
        {"source not held", foreign, dest, "the company does not hold Feind"},
        {"destination not held", dest, foreign, "the company does not hold Feind"},
        {"to the trains twice", source, -1, "that route already exists"},
        {"across water", island, dest, "no road or land route between the places"},
        {"to an island", dest, island, "no road or land route between the places"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_EQ(f.w.set_supply_route(c.source, c.dest, &error), -1);
        EXPECT_EQ(error, c.text);
        EXPECT_EQ(f.w.set_supply_route(c.source, c.dest), -1);  // without a text to write
    }
    // No refused request appended a slot: only the pre-made route is in the table.
    EXPECT_EQ(f.w.supply_routes.size(), 1u);
    EXPECT_EQ(col().convoy_route, -1);
    EXPECT_TRUE(col().halted());
    // With every other check passed, the only column is marked busy so that the free-column check
    // is the one that refuses.
    col().convoy_route = 0;  // working a route already
    std::string error;
    EXPECT_EQ(f.w.set_supply_route(dest, -1, &error), -1);
    EXPECT_EQ(error, "no supply column is free: every column is working a route, or they are lost");
    // Refusals log nothing.
    EXPECT_TRUE(f.events().empty());
}

TEST_F(Routes, a_column_across_water_cannot_take_the_route) {
    // Water down column 28 leaves the column at (40, 40) on the other side from Brenz. The
    // column's own way to the source must also be over land.
    for (int32_t row = 0; row < 64; ++row) f.water({28, row});
    f.unit(column).hex = {40, 40};
    f.relabel();
    std::string error;
    EXPECT_EQ(f.w.set_supply_route(source, -1, &error), -1);
    EXPECT_EQ(error, "no road or land route between the places");
}

TEST_F(Routes, taking_up_a_route) {
    // Any leftover orders are set here so that the test can show that taking up the route clears
    // them.
    col().pending = true;
    col().resting = true;
    col().route = {test::wp({30, 40})};
    SupplyRoute cancelled;
    cancelled.source = dest;
    cancelled.trips = 7;
    SupplyRoute still_driving = cancelled;
    still_driving.convoy = 5;
    // Slot 0 is inactive but still holds convoy 5, so it is passed over. Slot 1 is reused, and its
    // old trips count of 7 is reset to 0.
    f.w.supply_routes = {still_driving, cancelled};
    std::string error = "old";
    const int32_t rid = f.w.set_supply_route(source, -1, &error);
    EXPECT_EQ(rid, 1);  // the first slot that is inactive and has no convoy
    // On success the error text is left as it was.
    EXPECT_EQ(error, "old");
    const SupplyRoute& r = route(rid);
    EXPECT_TRUE(r.active);
    EXPECT_FALSE(r.deleted);
    EXPECT_EQ(r.source, source);
    EXPECT_EQ(r.dest, -1);
    EXPECT_EQ(r.convoy, column);
    EXPECT_EQ(r.trips, 0);
    EXPECT_EQ(r.suspended_at, -1);
    EXPECT_EQ(col().convoy_route, rid);
    EXPECT_EQ(col().convoy_state, ConvoyState::ToSource);
    EXPECT_EQ(col().convoy_timer, -1);
    EXPECT_FALSE(col().pending);
    EXPECT_FALSE(col().resting);
    EXPECT_TRUE(col().route.empty());
    EXPECT_FALSE(col().halted());
    EXPECT_EQ(col().destination, kSource);
    EXPECT_EQ(col().order, OrderKind::Move);
    EXPECT_FALSE(f.w.can_take_orders(column));
    const std::vector<Event> events = f.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].text, "Col 1 takes up the supply route Brenz -> the trains: 6 trucks, 27.0 t a trip.");
    EXPECT_EQ(events[0].kind, EventKind::Supply);
    EXPECT_EQ(events[0].unit, column);
    EXPECT_FALSE(events[0].pause);
}

// Every slot is active, so there is no slot to reuse and no room to grow.
TEST_F(Routes, the_table_holds_at_most_4096_routes) {
    SupplyRoute busy;
    busy.active = true;
    busy.source = dest;
    busy.dest = dest;
    f.w.supply_routes.assign(4096, busy);
    std::string error;
    EXPECT_EQ(f.w.set_supply_route(source, -1, &error), -1);
    EXPECT_EQ(error, "the company cannot keep more than 4096 supply routes");
    EXPECT_EQ(f.w.supply_routes.size(), 4096u);
    EXPECT_EQ(col().convoy_route, -1);
    // Freeing one slot lets the next request reuse index 4000 without growing the table.
    f.w.supply_routes[4000].active = false;
    EXPECT_EQ(f.w.set_supply_route(source, -1, &error), 4000);
}

TEST_F(Routes, a_full_cycle_to_a_holding) {
    f.held(source).diesel_l = 5000.0;
    f.held(source).food_kg = 2000.0;
    const int32_t rid = f.w.set_supply_route(source, dest);
    ASSERT_EQ(rid, 0);
    // Drops the take-up event so that only the loading and delivery events are counted below.
    f.events();
    ASSERT_TRUE(run_until([&] { return col().convoy_state == ConvoyState::Loading; }));
    const int64_t arrived = f.w.minute;
    EXPECT_LE(hex_distance(col().hex, kSource), 1);
    // Loading ends 30 minutes after arrival.
    EXPECT_EQ(col().convoy_timer, arrived + 30);
    ASSERT_TRUE(run_until([&] { return col().convoy_state == ConvoyState::ToDestination; }));
    const int64_t loaded = f.w.minute;
    EXPECT_EQ(loaded, arrived + 30);
    EXPECT_EQ(col().loaded_at, loaded);
    EXPECT_DOUBLE_EQ(col().cargo_l, 5000.0);
    EXPECT_DOUBLE_EQ(col().cargo_kg, 2000.0);
    // The whole 5000 L left the source. The food likewise moved into cargo_kg.
    EXPECT_EQ(f.held(source).diesel_l, 0.0);
    ASSERT_TRUE(run_until([&] { return col().convoy_state == ConvoyState::Unloading; }));
    const int64_t at_dest = f.w.minute;
    EXPECT_LE(hex_distance(col().hex, kDest), 1);
    ASSERT_TRUE(run_until([&] { return col().convoy_state != ConvoyState::Unloading; }));
    EXPECT_EQ(f.w.minute, at_dest + 30);
    EXPECT_EQ(col().convoy_state, ConvoyState::ToSource);
    const SupplyRoute& r = route(rid);
    EXPECT_EQ(r.trips, 1);
    EXPECT_DOUBLE_EQ(r.delivered_l, 5000.0);
    EXPECT_DOUBLE_EQ(r.delivered_kg, 2000.0);
    // Only the loaded leg is timed, and it is doubled to estimate the round trip.
    EXPECT_EQ(r.round_trip_min, int32_t(2 * (f.w.minute - loaded)));
    EXPECT_EQ(col().loaded_at, -1);
    EXPECT_EQ(col().cargo_l + col().cargo_kg, 0.0);
    // The destination got the cargo and refuelled the column from what it now holds.
    const double refuel = f.held(dest).diesel_l - 5000.0;
    EXPECT_LE(refuel, 0.0);
    EXPECT_EQ(col().fuel, 100.0f);
    EXPECT_DOUBLE_EQ(f.held(dest).food_kg, 2000.0);
    const std::vector<Event> events = supply_events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].text, "Col 1 loaded at Brenz: 5000 L diesel, 0.0 t ammunition, 2000 kg food.");
    EXPECT_EQ(events[1].text,
              format("Col 1 delivered 5000 L diesel, 0.0 t ammunition, 2000 kg food to Wolkow from Brenz."));
    // Back at an empty source there is nothing to carry: it waits an hour and tries again.
    ASSERT_TRUE(run_until([&] { return col().convoy_state == ConvoyState::Loading; }));
    const int64_t back = f.w.minute;
    // At back + 30 the loading timer fires and finds nothing. One more minute shows that it
    // re-armed for an hour later: back + 30 + 60.
    ASSERT_TRUE(run_until([&] { return f.w.minute == back + 31; }));
    EXPECT_EQ(col().convoy_state, ConvoyState::Loading);
    EXPECT_EQ(col().convoy_timer, back + 30 + 60);
    const std::vector<Event> waiting = supply_events();
    ASSERT_EQ(waiting.size(), 1u);
    EXPECT_EQ(waiting[0].text,
              "Col 1 at Brenz: nothing to carry (the stores are empty, or the destination wants nothing). Waiting.");
}

TEST_F(Routes, a_full_cycle_to_the_moving_trains) {
    const int32_t depot = f.holding("Tanklager", HoldingKind::FuelDepot, 0, {10, 30}, 2000);
    f.held(depot).diesel_l = 40000.0;
    f.w.stores.diesel_l = 20000.0;
    const int32_t rid = f.w.set_supply_route(depot, -1);
    ASSERT_GE(rid, 0);
    ASSERT_TRUE(run_until([&] { return col().convoy_state == ConvoyState::ToDestination; }));
    // The trains hold 20000 L, so their want is 10000 L, which the fully stocked depot can meet in
    // one load.
    EXPECT_DOUBLE_EQ(col().cargo_l, 10000.0);  // what the trains lack
    // The trains drive off to the north-east; the convoy follows the commander's goal.
    const HexCoord away{50, 20};
    f.w.start_path(f.unit(hq), away, OrderKind::Move, false);
    ASSERT_FALSE(f.unit(hq).halted());
    // Within two hours the convoy re-aims at the HQ's goal, not at the hex the HQ stood on when
    // the leg began.
    ASSERT_TRUE(run_until([&] { return col().destination == away; }, 120));
    EXPECT_FALSE(f.unit(hq).halted());
    ASSERT_TRUE(run_until([&] { return col().convoy_state == ConvoyState::Unloading; }));
    // By the time unloading starts the HQ has stopped, and the convoy is within 3 hexes of it.
    EXPECT_TRUE(f.unit(hq).halted());
    EXPECT_LE(hex_distance(col().hex, f.unit(hq).hex), 3);
    ASSERT_TRUE(run_until([&] { return col().convoy_state == ConvoyState::ToSource; }));
    EXPECT_EQ(route(rid).trips, 1);
    EXPECT_DOUBLE_EQ(route(rid).delivered_l, 10000.0);
    const std::vector<Event> events = supply_events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().text,
              "Col 1 delivered 10000 L diesel, 0.0 t ammunition, 0 kg food to the trains from Tanklager.");
}

TEST_F(Routes, a_load_beyond_the_trucks_is_scaled_down) {
    const int32_t depot = f.holding("Tanklager", HoldingKind::FuelDepot, 0, {10, 30}, 2000);
    f.held(depot).diesel_l = 40000.0;
    // The trains hold no diesel, so they want far more than two trucks can carry.
    f.w.stores.diesel_l = 0.0;
    // Two trucks at 4.5 t each cap the load at 9 t. The 10710 L is therefore 1190 L a tonne.
    col().elements_active = 2;
    const int32_t rid = f.w.set_supply_route(depot, -1);
    f.events();
    f.w.load_convoy(col(), route(rid));
    EXPECT_NEAR(col().cargo_l, 10710.0, 1e-6);  // 9 t of diesel
    EXPECT_EQ(col().cargo_t, 0.0);
    EXPECT_EQ(col().cargo_kg, 0.0);
    EXPECT_NEAR(f.held(depot).diesel_l, 40000.0 - 10710.0, 1e-6);
    EXPECT_EQ(col().loaded_at, f.w.minute);
    const std::vector<Event> events = supply_events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].text, "Col 1 loaded at Tanklager: 10710 L diesel, 0.0 t ammunition, 0 kg food.");
}

// A want too small to carry (5 L is 0.004 t) leaves the stock where it is: the column waits
// empty, and an hour of waiting after another costs the source nothing.
TEST_F(Routes, a_load_too_small_to_carry_stays_at_the_source) {
    f.held(source).diesel_l = 1000.0;
    // The trains lack only 5 L of diesel.
    f.w.stores.diesel_l = 30000.0 - 5.0;
    f.w.stores.ammo_t = 60.0;
    f.w.stores.food_kg = 6000.0;
    // A full tank means no refuel draws on the source either, so its 1000 L stays untouched.
    col().fuel = 100.0f;
    const int32_t rid = f.w.set_supply_route(source, -1);
    ASSERT_GE(rid, 0);
    f.events();
    // Each call is one hour's retry. Every call logs a fresh waiting event and moves nothing.
    for (int hour = 0; hour < 3; ++hour) {
        SCOPED_TRACE(hour);
        f.w.load_convoy(col(), route(rid));
        EXPECT_EQ(col().cargo_l, 0.0);
        EXPECT_EQ(f.held(source).diesel_l, 1000.0);
    }
    const std::vector<Event> events = supply_events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].text,
              "Col 1 at Brenz: nothing to carry (the stores are empty, or the destination wants nothing). Waiting.");
}

TEST_F(Routes, delivering_to_the_trains_refuels_the_column_as_an_issue) {
    const int32_t rid = f.w.set_supply_route(source, -1);
    f.w.stores.diesel_l = 1000.0;
    col().cargo_l = 2000.0;
    col().cargo_t = 1.5;
    col().fuel = 50.0f;  // 900 L short
    f.w.deliver_cargo(col(), route(rid));
    // 1000 + 2000 − 900 = 2100. The column is refuelled from the stores after the cargo has been
    // added, and the 900 L is counted as issued.
    EXPECT_DOUBLE_EQ(f.w.stores.diesel_l, 1000.0 + 2000.0 - 900.0);
    EXPECT_DOUBLE_EQ(f.w.stores.ammo_t, 61.5);  // a delivery is not held to the trains' capacity
    EXPECT_DOUBLE_EQ(f.w.diesel_issued, 900.0);
    EXPECT_EQ(col().fuel, 100.0f);
    EXPECT_EQ(route(rid).trips, 1);
    EXPECT_EQ(col().cargo_l + col().cargo_t, 0.0);
    // A delivery of nothing counts as a trip but tells nobody.
    f.events();
    // Cargo is already zero, so this second delivery carries nothing.
    f.w.deliver_cargo(col(), route(rid));
    EXPECT_EQ(route(rid).trips, 2);
    EXPECT_TRUE(f.events().empty());
}

TEST_F(Routes, loading_refuels_the_column_from_the_source) {
    f.held(source).diesel_l = 100.0;
    // 50 of 100 is 900 L short, so a full tank is 1800 L.
    col().fuel = 50.0f;  // wants 900 L
    col().out_of_fuel_reported = true;
    const int32_t rid = f.w.set_supply_route(source, -1);  // the trains want no diesel
    f.w.load_convoy(col(), route(rid));
    EXPECT_EQ(col().cargo_l, 0.0);
    EXPECT_EQ(f.held(source).diesel_l, 0.0);
    // Only the source's 100 L goes into the tank: 100/1800 of a tank, about 5.56 points.
    EXPECT_FLOAT_EQ(col().fuel, 50.0f + 100.0f / 1800.0f * 100.0f);
    EXPECT_FALSE(col().out_of_fuel_reported);
}

TEST_F(Routes, cancelling_before_loading_sends_the_column_home) {
    // Each state gets a fresh field with the column beside the source, so one cancellation cannot
    // leak into the next.
    for (ConvoyState state : {ConvoyState::WithTrains, ConvoyState::ToSource, ConvoyState::Loading}) {
        SCOPED_TRACE(int(state));
        LogisticsField g;
        g.add(Side::Company, UnitType::HQ, kHq, "HQ");
        const int32_t c = g.add(Side::Company, UnitType::SupplyCol, {10, 11}, "Col 1");
        const int32_t s = g.holding("Brenz", HoldingKind::Town, 0, kSource, 5000);
        const int32_t rid = g.w.set_supply_route(s, -1);
        ASSERT_GE(rid, 0);
        g.unit(c).convoy_state = state;
        g.unit(c).convoy_timer = g.w.minute + 20;
        g.events();
        EXPECT_TRUE(g.w.cancel_supply_route(rid));
        EXPECT_FALSE(g.w.supply_routes[size_t(rid)].active);
        // The slot keeps its convoy while the column drives home.
        EXPECT_EQ(g.w.supply_routes[size_t(rid)].convoy, c);
        EXPECT_EQ(g.unit(c).convoy_state, ConvoyState::ReturningToTrains);
        EXPECT_EQ(g.unit(c).convoy_timer, -1);
        EXPECT_EQ(g.unit(c).destination, kHq);
        const std::vector<std::string> texts = g.texts();
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0], "Supply route Brenz -> the trains cancelled; Col 1 returns to the trains.");
        EXPECT_FALSE(g.w.cancel_supply_route(rid));  // no longer active
    }
    // The fixture f has no routes at all, so -1 and 0 are both out of the table.
    EXPECT_FALSE(f.w.cancel_supply_route(-1));
    EXPECT_FALSE(f.w.cancel_supply_route(0));
}

TEST_F(Routes, cancelling_a_loaded_column_lets_it_deliver) {
    // A column already carrying cargo keeps its state and timer, so the trip runs on to the
    // destination.
    for (ConvoyState state : {ConvoyState::ToDestination, ConvoyState::Unloading}) {
        SCOPED_TRACE(int(state));
        LogisticsField g;
        g.add(Side::Company, UnitType::HQ, kHq, "HQ");
        const int32_t c = g.add(Side::Company, UnitType::SupplyCol, {10, 11}, "Col 1");
        const int32_t s = g.holding("Brenz", HoldingKind::Town, 0, kSource, 5000);
        const int32_t rid = g.w.set_supply_route(s, -1);
        g.unit(c).convoy_state = state;
        g.unit(c).convoy_timer = g.w.minute + 20;
        g.events();
        EXPECT_TRUE(g.w.cancel_supply_route(rid));
        EXPECT_EQ(g.unit(c).convoy_state, state);
        EXPECT_EQ(g.unit(c).convoy_timer, g.w.minute + 20);
        const std::vector<std::string> texts = g.texts();
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0], "Supply route Brenz -> the trains cancelled; Col 1 delivers what it carries first.");
    }
}

TEST_F(Routes, cancelling_after_loading_delivers_first_then_frees_the_slot) {
    f.held(source).food_kg = 3000.0;
    f.w.stores.food_kg = 3000.0;
    const int32_t rid = f.w.set_supply_route(source, -1);
    ASSERT_TRUE(run_until([&] { return col().convoy_state == ConvoyState::ToDestination; }));
    f.events();
    EXPECT_TRUE(f.w.cancel_supply_route(rid));
    EXPECT_EQ(col().convoy_state, ConvoyState::ToDestination);
    std::vector<std::string> texts = f.texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], "Supply route Brenz -> the trains cancelled; Col 1 delivers what it carries first.");
    // A second column takes the same route again in a new slot while the first one is out.
    const int32_t second = f.add(Side::Company, UnitType::SupplyCol, {23, 40}, "Col 2");
    const int32_t again = f.w.set_supply_route(source, -1);
    // Slot 0 is inactive but still holds Col 1, so the new route goes to slot 1.
    EXPECT_EQ(again, 1);
    EXPECT_EQ(f.unit(second).convoy_route, 1);
    ASSERT_TRUE(f.w.cancel_supply_route(again));
    // The column finishes its delivery, then drives home, where it lets go of the route.
    ASSERT_TRUE(run_until([&] { return col().convoy_route < 0; }));
    EXPECT_EQ(route(rid).trips, 1);
    EXPECT_DOUBLE_EQ(f.w.stores.food_kg, 6000.0);
    // Once the column is home the slot releases it, which makes slot 0 reusable.
    EXPECT_EQ(route(rid).convoy, -1);
    EXPECT_EQ(col().convoy_state, ConvoyState::WithTrains);
    bool back = false;
    for (const std::string& t : f.texts()) back = back || t == "Col 1 is back with the trains.";
    EXPECT_TRUE(back);
    // Slot 0 is free now.
    EXPECT_TRUE(run_until([&] { return f.unit(second).convoy_route < 0; }));
    EXPECT_EQ(f.w.set_supply_route(source, -1), 0);
}

TEST_F(Routes, a_cancelled_route_without_a_live_convoy_lets_go_of_it) {
    const int32_t rid = f.w.set_supply_route(source, -1);
    // With the column dead, cancelling cannot send it anywhere.
    col().alive = false;
    f.events();
    EXPECT_TRUE(f.w.cancel_supply_route(rid));
    // The slot drops the dead column at once and logs no event.
    EXPECT_EQ(route(rid).convoy, -1);
    EXPECT_TRUE(f.events().empty());
}

TEST_F(Routes, a_destroyed_convoy_suspends_its_route_and_loses_its_cargo) {
    const int32_t rid = f.w.set_supply_route(source, -1);
    col().cargo_l = 500.0;
    col().cargo_kg = 100.0;
    col().alive = false;
    f.events();
    // The clock is advanced first, so suspended_at is seen to take the current minute.
    f.w.minute += 1;
    f.w.update_convoys();
    const SupplyRoute& r = route(rid);
    EXPECT_FALSE(r.active);
    EXPECT_EQ(r.convoy, -1);
    EXPECT_EQ(r.suspended_at, f.w.minute);
    EXPECT_EQ(col().convoy_route, -1);
    EXPECT_EQ(col().convoy_state, ConvoyState::WithTrains);
    EXPECT_EQ(col().cargo_l + col().cargo_kg, 0.0);
    const std::vector<Event> events = f.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].text, "Supply route Brenz -> the trains suspended: Col 1 was lost.");
    // A lost column pauses the game.
    EXPECT_TRUE(events[0].pause);
    EXPECT_EQ(events[0].unit, column);
}

TEST_F(Routes, suspending_a_column_without_a_route_only_empties_it) {
    col().convoy_state = ConvoyState::ToDestination;
    col().cargo_t = 2.0;
    // Index 7 is past the table of routes.
    col().convoy_route = 7;  // names no route
    f.w.suspend_route(column, "was lost");
    // -1 and 99 name no unit, and nothing happens.
    f.w.suspend_route(-1, "was lost");
    f.w.suspend_route(99, "was lost");
    EXPECT_EQ(col().convoy_route, -1);
    EXPECT_EQ(col().convoy_state, ConvoyState::WithTrains);
    EXPECT_EQ(col().cargo_t, 0.0);
    EXPECT_TRUE(f.events().empty());
}

TEST_F(Routes, a_route_without_a_valid_source_is_suspended) {
    const int32_t rid = f.w.set_supply_route(source, -1);
    // Index 42 is past the holdings table. In the event text that reads as "an unknown place".
    route(rid).source = 42;
    f.events();
    f.w.update_convoys();
    EXPECT_FALSE(route(rid).active);
    const std::vector<std::string> texts = f.texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], "Supply route an unknown place -> the trains suspended: Col 1 has no source.");
}

TEST_F(Routes, losing_the_source_turns_a_column_on_its_way_home_at_once) {
    const int32_t rid = f.w.set_supply_route(source, dest);
    // Brenz passes to owner 1, so the company no longer holds the source.
    f.held(source).owner = 1;
    // The column is halted, far from the trains.
    col().hex = {20, 20};  // halted, far from the trains, so the step home plans at once
    col().path.clear();
    f.w.update_convoys();
    EXPECT_FALSE(route(rid).active);
    EXPECT_EQ(col().convoy_state, ConvoyState::ReturningToTrains);
    EXPECT_EQ(col().destination, kHq);
}

// --- The arrival test and its gates ---

struct ArrivalGates : Routes {
    // Each gate test starts from one route and a column standing halted on Hold, away from the
    // source. The plan budget is reset to zero.
    int32_t rid = -1;
    void SetUp() override {
        Routes::SetUp();
        rid = f.w.set_supply_route(source, -1);
        col().path.clear();  // halted, 12 hexes or more from the source
        col().path_index = 0;
        col().order = OrderKind::Hold;
        f.w.scratch.path_plans = 0;
    }
    // The column is far from the source, so it can never have arrived. The answer is whether the
    // call started it moving again.
    bool plans() {
        const bool arrived = f.w.convoy_arrived(col(), kSource, 1);
        EXPECT_FALSE(arrived);
        return !col().halted();
    }
};

TEST_F(ArrivalGates, a_halted_convoy_drives_on_when_nothing_stops_it) {
    EXPECT_TRUE(plans());
    EXPECT_EQ(col().destination, kSource);
    EXPECT_EQ(f.w.scratch.path_plans, 1);
}

TEST_F(ArrivalGates, under_fire_it_waits_an_hour) {
    // Fire 59 minutes ago still holds the column, and its timer is set one hour ahead.
    col().last_fired_upon = f.w.minute - 59;
    EXPECT_FALSE(plans());
    EXPECT_EQ(col().convoy_timer, f.w.minute + 60);
    // At exactly 60 minutes the fire no longer counts, but a hit 59 minutes ago does.
    col().last_fired_upon = f.w.minute - 60;
    col().last_hit = f.w.minute - 59;
    EXPECT_FALSE(plans());
    col().last_hit = f.w.minute - 60;
    EXPECT_FALSE(plans());  // its timer still holds it
    f.w.minute += 60;
    EXPECT_TRUE(plans());
}

// An enemy seen at 10 hexes holds the column. At 11 hexes it does not.
TEST_F(ArrivalGates, a_known_enemy_within_10_hexes_holds_it) {
    const HexCoord at = col().hex;
    const int32_t enemy = f.add(Side::Hostile, UnitType::TankPlt, {at.col + 10, at.row});
    f.seen(enemy, 0);
    EXPECT_FALSE(plans());
    EXPECT_EQ(col().convoy_timer, f.w.minute + 60);
    f.unit(enemy).hex = {at.col + 11, at.row};
    f.seen(enemy, 0);
    // The buckets are rebuilt so the lookup sees the moved enemy. The timer is cleared by hand,
    // because the hour set by the first call would still hold the column.
    f.w.rebuild_buckets();
    col().convoy_timer = -1;
    EXPECT_TRUE(plans());
}

TEST_F(ArrivalGates, no_plan_is_left_in_the_tick) {
    // With 10 plans already made this tick, the convoy waits without arming its timer, so it can
    // try again next tick. At 9 it may plan once more.
    f.w.scratch.path_plans = 10;
    EXPECT_FALSE(plans());
    EXPECT_EQ(col().convoy_timer, -1);
    f.w.scratch.path_plans = 9;
    EXPECT_TRUE(plans());
}

TEST_F(ArrivalGates, a_moving_falling_back_or_pending_convoy_has_not_arrived) {
    col().hex = kSource;
    // On the source hex, halted on Hold with nothing pending, the column counts as arrived.
    EXPECT_TRUE(f.w.convoy_arrived(col(), kSource, 1));
    col().pending = true;
    EXPECT_FALSE(f.w.convoy_arrived(col(), kSource, 1));
    col().pending = false;
    col().order = OrderKind::FallBack;
    EXPECT_FALSE(f.w.convoy_arrived(col(), kSource, 1));
    col().order = OrderKind::Hold;
    // A path still ahead means the column is moving, so it has not arrived.
    f.set_path(column, {{11, 10}});
    EXPECT_FALSE(f.w.convoy_arrived(col(), kSource, 1));
}

}  // namespace
}  // namespace quarn
