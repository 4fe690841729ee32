// Civilian reactions to fighting, the emergency services, visibility and sandbox placement.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "world/check.h"
#include "world/traffic_fixture.h"

namespace quarn::test {
namespace {

// Fighting at a hex until 15 minutes from now, as the fire phase leaves it.
void fighting(Traffic& t, HexCoord hex, int64_t ago = 0) { t.w.danger_spots.push_back({hex, t.w.minute - ago + 15}); }

// A road along row 10 across the whole 64-column field.
struct RoadField : Traffic {
    // The road runs along row 10 from column 0 to column 63, so every hex at() names lies on it.
    RoadField() {
        road(row_line(0, 63, 10));
        w.minute = 400;  // even: a reaction minute
    }
    // A hex on the road row, named by its column alone.
    HexCoord at(int32_t col) const { return HexCoord{col, 10}; }
};

// With no active spot danger_distance returns 999.
TEST(DangerSpots, DistanceToTheNearestActiveSpot) {
    Traffic t;
    t.w.minute = 200;
    EXPECT_EQ(t.w.danger_distance(HexCoord{10, 10}), 999);
    // A spot counts while the minute is at most its expiry: at minute 200 the spot at column 15
    // (expires 200) gives 5, while the one at column 20 (expired 199) is already gone.
    t.w.danger_spots = {{HexCoord{20, 10}, 199}, {HexCoord{15, 10}, 200}, {HexCoord{30, 10}, 215}};
    EXPECT_EQ(t.w.danger_distance(HexCoord{10, 10}), 5);
    t.w.minute = 201;  // the spot at 15 expired at the end of minute 200
    // At minute 201 only the spot at 30 remains (expires 215); were the one at 20 still counted,
    // the result would be 10.
    EXPECT_EQ(t.w.danger_distance(HexCoord{10, 10}), 20);
    t.w.minute = 216;
    // At minute 216 every spot has expired.
    EXPECT_EQ(t.w.danger_distance(HexCoord{10, 10}), 999);
}

TEST(CivilianReactions, NormalVehiclesPullOverFleeOnceOrDriveOn) {
    struct Case {
        const char* name;
        std::function<void(RoadField&, Civilian&)> setup;
        std::function<void(RoadField&, const Civilian&)> check;
    };
    // The car stands at column 20 driving to town 0 at column 40; the towns are set per case.
    const Case cases[] = {
        {"fighting 2 hexes away: pulls over for 30 minutes",
         [](RoadField& f, Civilian&) { fighting(f, f.at(22)); },
         [](RoadField& f, const Civilian& c) {
             // Two hexes from fighting is close enough to pull over, with a 30-minute wait.
             EXPECT_EQ(c.state, CivilianState::PulledOver);
             EXPECT_EQ(c.wait_until, f.w.minute + 30);
         }},
        {"pulled over, time up, danger 3 away: drives on",
         [](RoadField& f, Civilian& c) {
             c.state = CivilianState::PulledOver;
             c.wait_until = f.w.minute;
             fighting(f, f.at(23));
         },
         [](RoadField&, const Civilian& c) {
             // At three hexes with the wait over, the car is back to driving.
             EXPECT_EQ(c.state, CivilianState::Driving);
             EXPECT_FALSE(c.fleeing);  // not in the same minute
         }},
        {"pulled over, time up, danger still 2 away: waits on",
         [](RoadField& f, Civilian& c) {
             c.state = CivilianState::PulledOver;
             c.wait_until = f.w.minute - 5;
             fighting(f, f.at(22));
         },
         [](RoadField& f, const Civilian& c) {
             // Still two hexes from fighting after the wait: the car stays put and wait_until is
             // left at minute - 5, not renewed.
             EXPECT_EQ(c.state, CivilianState::PulledOver);
             EXPECT_EQ(c.wait_until, f.w.minute - 5);
         }},
        {"pulled over, no danger, time not up: waits on",
         [](RoadField& f, Civilian& c) {
             c.state = CivilianState::PulledOver;
             c.wait_until = f.w.minute + 1;
         },
         [](RoadField&, const Civilian& c) { EXPECT_EQ(c.state, CivilianState::PulledOver); }},
        {"fighting 4 away, home safely away: flees home",
         [](RoadField& f, Civilian& c) {
             // Four hexes from fighting triggers a flight; home is settlement 1 because settlement
             // 0 is the destination town the loop adds first.
             c.home = f.town(f.at(30), 800, "Home");  // 14 from the spot, 10 from the car
             fighting(f, f.at(16));
         },
         [](RoadField& f, const Civilian& c) {
             EXPECT_TRUE(c.fleeing);
             EXPECT_EQ(c.dest, 1);
             EXPECT_EQ(c.path_target, f.at(30));
             EXPECT_EQ(c.state, CivilianState::Driving);
         }},
        {"home too near the spot: flees to the town farthest from it",
         [](RoadField& f, Civilian& c) {
             // Home becomes settlement 1, Far 2 and Nearer 3; the flight goes to dest 2, since Far
             // at 34 from the spot is farther than Nearer.
             c.home = f.town(f.at(23), 800, "Home");  // 7 from the spot: not at least 8
             f.town(f.at(50), 800, "Far");            // 34 from the spot, 30 from the car
             f.town(HexCoord{45, 12}, 800, "Nearer");
             fighting(f, f.at(16));
         },
         [](RoadField& f, const Civilian& c) {
             EXPECT_TRUE(c.fleeing);
             EXPECT_EQ(c.dest, 2);
             EXPECT_EQ(c.path_target, f.at(50));
         }},
        {"no town beyond 8 from the spot: nothing this minute",
         [](RoadField& f, Civilian& c) {
             c.home = f.town(f.at(23), 800, "Home");
             // With home 7 from the spot and the destination moved to 8, no town is a flight
             // target, so dest and the planned route stay as they were.
             f.w.map.settlements[0].hex = f.at(24);  // the destination, 8 from the spot
             fighting(f, f.at(16));
         },
         [](RoadField&, const Civilian& c) {
             EXPECT_FALSE(c.fleeing);
             EXPECT_EQ(c.dest, 0);
             // path_target still holds the old destination hex, so moving the settlement does not
             // replan the route.
             EXPECT_EQ(c.path_target, HexCoord({40, 10}));
         }},
        {"fled once already: never again",
         [](RoadField& f, Civilian& c) {
             // The fleeing flag already set keeps the car on its route even with home a valid
             // refuge.
             c.fleeing = true;
             c.home = f.town(f.at(30), 800, "Home");
             fighting(f, f.at(16));
         },
         [](RoadField&, const Civilian& c) {
             EXPECT_EQ(c.dest, 0);
             EXPECT_EQ(c.path_target, HexCoord({40, 10}));
         }},
        {"a flight refused for the budget keeps its route",
         [](RoadField& f, Civilian& c) {
             c.home = f.town(f.at(30), 800, "Home");
             fighting(f, f.at(16));
             c.path_pos = 3;
             // Three searches spent leaves no budget for a flight path, so the car stays on its
             // old route, path and position included.
             f.w.scratch.civ_path_searches = 3;
         },
         [](RoadField& f, const Civilian& c) {
             EXPECT_FALSE(c.fleeing);
             EXPECT_EQ(c.dest, 0);
             EXPECT_EQ(c.path_target, f.at(40));
             // The route from column 20 to column 40 holds 20 hexes.
             EXPECT_EQ(c.path.size(), 20u);
             EXPECT_EQ(c.path_pos, 3);
         }},
        {"fighting 7 away: drives on",
         [](RoadField& f, Civilian& c) {
             c.home = f.town(f.at(30), 800, "Home");
             // Seven hexes from fighting is outside both the flee and pull-over ranges.
             fighting(f, f.at(13));
         },
         [](RoadField& f, const Civilian& c) {
             EXPECT_FALSE(c.fleeing);
             EXPECT_EQ(c.state, CivilianState::Driving);
             EXPECT_EQ(c.path_target, f.at(40));
         }},
        {"path done short of its destination: plans again, nothing else",
         [](RoadField& f, Civilian& c) {
             // An empty path short of the destination makes the car plan again this minute and
             // react to nothing else, even with fighting one hex away.
             c.path.clear();
             c.path_pos = 0;
             fighting(f, f.at(21));
         },
         [](RoadField& f, const Civilian& c) {
             EXPECT_EQ(c.state, CivilianState::Driving);
             EXPECT_EQ(c.path_target, f.at(40));
             EXPECT_EQ(c.path.size(), 20u);
         }},
    };
    // A fresh field per case: destination town 0 at column 40 and a homeless car at column 20 with
    // a 20-hex route already planned.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        RoadField f;
        f.town(f.at(40), 800, "Destination");
        Civilian& c = f.vehicle(CivilianType::Car, f.at(20), -1);
        c.dest = 0;
        ASSERT_TRUE(f.w.civ_path(c, f.at(40)));
        // Planning the route spent a search; the counter is reset so that only the case decides
        // how much budget is left.
        f.w.scratch.civ_path_searches = 0;
        k.setup(f, c);
        f.w.civilians_react();
        // The car is read back from the table, since civilians_react works on the world's own
        // copy.
        k.check(f, f.w.civilians[0]);
    }
}

// An emergency vehicle of the town at column 50, standing at a scene at column 20.
struct SceneField : RoadField {
    Civilian* v = nullptr;
    SceneField(CivilianState state, int64_t wait_left = 30) {
        // The station town is settlement 0, 30 hexes east of the scene, so a path home holds 30
        // hexes.
        town(at(50), 12000, "Station");
        v = &vehicle(CivilianType::FireEngine, at(20), 0);
        v->state = state;
        // wait_until is relative to now, so a wait_left of 0 or less means the hour at the scene
        // is over.
        v->wait_until = w.minute + wait_left;
    }
};

TEST(CivilianReactions, EmergencyVehiclesTurnBackFromFightingAndGoHomeAfterTheirHour) {
    struct Case {
        const char* name;
        CivilianState state;
        int64_t wait_left;
        int32_t spot_col;  // -1 none
        int32_t searches_spent;
        bool homeless;
        CivilianState expected;
        int64_t expected_wait_left;
        bool expect_path_home;
    };
    // Fighting four hexes away or nearer makes the vehicle go home (scene spot at 24, route spot
    // at 16); five away (25 or 15) does not.
    const Case cases[] = {
        {"at a scene, fighting 4 away: leaves for home", CivilianState::AtScene, 30, 24, 0, false,
         CivilianState::GoingHome, 30, true},
        {"at a scene, fighting 5 away: stays its hour", CivilianState::AtScene, 30, 25, 0, false,
         CivilianState::AtScene, 30, false},
        {"at a scene, hour over, quiet: goes home", CivilianState::AtScene, 0, 25, 0, false,
         CivilianState::GoingHome, 0, true},
        {"on its way, fighting 4 away: turns back", CivilianState::ToScene, 30, 16, 0, false,
         CivilianState::GoingHome, 30, true},
        {"on its way, fighting 5 away: drives on", CivilianState::ToScene, 30, 15, 0, false,
         CivilianState::ToScene, 30, false},
        {"turning back without a path: waits 10 minutes at a scene", CivilianState::ToScene, 30, 20, 3, false,
         CivilianState::AtScene, 10, false},
        {"hour over without a path: stays", CivilianState::AtScene, -4, -1, 3, false, CivilianState::AtScene, -4,
         false},
        {"no home: nothing", CivilianState::AtScene, -4, 20, 0, true, CivilianState::AtScene, -4, false},
        {"parked near fighting: nothing", CivilianState::Parked, 0, 20, 0, false, CivilianState::Parked, 0, false},
    };
    // A spent budget of 3 leaves no path home: a vehicle turning back then stands 10 minutes at a
    // scene, and one whose hour is over keeps its old wait.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        SceneField f(k.state, k.wait_left);
        if (k.spot_col >= 0) fighting(f, f.at(k.spot_col));
        if (k.homeless) f.v->home = -1;
        f.w.scratch.civ_path_searches = k.searches_spent;
        f.w.civilians_react();
        const Civilian& c = f.w.civilians[0];
        EXPECT_EQ(c.state, k.expected);
        EXPECT_EQ(c.wait_until, f.w.minute + k.expected_wait_left);
        // A path home means a non-empty path ending at the station hex, column 50.
        EXPECT_EQ(!c.path.empty() && c.path_target == f.at(50), k.expect_path_home);
    }
}

TEST(CivilianReactions, GoingHomeReplansAnEndedPathAndParksAtHome) {
    SceneField f(CivilianState::GoingHome);
    // Going home with no path left, the vehicle plans the 30 hexes back to its station.
    f.w.civilians_react();
    EXPECT_EQ(f.w.civilians[0].path_target, f.at(50));
    EXPECT_EQ(f.w.civilians[0].path.size(), 30u);
    // At a scene on its own town's hex the hour ends with nothing to drive: parked at once.
    SceneField g(CivilianState::AtScene, 0);
    // Standing on its own station hex, the vehicle has no path to plan, so it parks at once rather
    // than going home.
    g.w.civilians[0].hex = g.at(50);
    g.w.civilians_react();
    EXPECT_EQ(g.w.civilians[0].state, CivilianState::Parked);
}

// Towns along row 10 with parked emergency vehicles and one scene at column 30.
struct DispatchField : RoadField {
    // Minute 500 leaves room for scenes opened up to 400 minutes ago.
    DispatchField() { w.minute = 500; }
    void scene(int64_t opened_ago, HexCoord hex = HexCoord{30, 10}) {
        // Scenes open undispatched, opened_ago minutes before now.
        w.emergency_scenes.push_back({hex, w.minute - opened_ago, false});
    }
    Civilian& parked(CivilianType kind, int32_t home) {
        // Parked on its home town's hex, as the emergency vehicles stand when created.
        Civilian& c = vehicle(kind, w.map.settlements[size_t(home)].hex, home);
        c.state = CivilianState::Parked;
        return c;
    }
};

TEST(EmergencyDispatch, QuietScenesAfterThirtyMinutes) {
    struct Case {
        const char* name;
        int64_t opened_ago;
        int32_t spot_col;  // -1 none
        bool served;
    };
    // A scene waits 30 full minutes before it is served, and fighting within four hexes of it
    // holds the dispatch back.
    const Case cases[] = {
        {"29 minutes old", 29, -1, false},
        {"30 minutes old", 30, -1, true},
        {"fighting 4 away", 60, 34, false},
        {"fighting 5 away", 60, 35, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        DispatchField f;
        const int32_t s = f.town(f.at(40), 12000, "Station");
        f.parked(CivilianType::Ambulance, s);
        f.scene(k.opened_ago);
        if (k.spot_col >= 0) fighting(f, f.at(k.spot_col));
        f.w.dispatch_emergency();
        EXPECT_EQ(f.w.emergency_scenes[0].dispatched, k.served);
        EXPECT_EQ(f.w.civilians[0].state, k.served ? CivilianState::ToScene : CivilianState::Parked);
    }
}

TEST(EmergencyDispatch, EveryParkedVehicleOfTheNearestStationGoes) {
    DispatchField f;
    // Alpha is settlement 0, Bravo 1 and Charlie 2; the Ambulance below belongs to Charlie, whose
    // 31 hexes put it out of reach.
    const int32_t a = f.town(f.at(18), 12000, "Alpha");  // 12 from the scene
    const int32_t b = f.town(f.at(42), 12000, "Bravo");  // 12 as well
    f.town(f.at(61), 12000, "Charlie");                  // 31: never a station
    f.parked(CivilianType::Ambulance, 2);
    f.parked(CivilianType::PoliceCar, b);  // first in the table: Bravo wins the tie
    f.parked(CivilianType::FireEngine, b);
    f.parked(CivilianType::FireEngine, a);
    // Bravo's ambulance is busy at another scene, so it is not parked and stays where it is.
    Civilian& busy = f.parked(CivilianType::Ambulance, b);
    busy.state = CivilianState::AtScene;
    busy.wait_until = f.w.minute + 20;
    // The dest set here must be cleared by the dispatch, which sends the vehicle to the scene hex
    // instead of a town.
    f.w.civilians[1].dest = 4;
    f.scene(40);
    f.w.dispatch_emergency();
    // Only Bravo's parked vehicles go; Alpha loses the tie and its fire engine stays parked.
    const CivilianState expected[] = {CivilianState::Parked, CivilianState::ToScene, CivilianState::ToScene,
                                      CivilianState::Parked, CivilianState::AtScene};
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(f.w.civilians[i].state, expected[i]);
    }
    EXPECT_EQ(f.w.civilians[1].dest, -1);
    EXPECT_EQ(f.w.civilians[1].path_target, f.at(30));
    EXPECT_TRUE(f.w.emergency_scenes[0].dispatched);
    // A dispatched scene takes nobody else.
    f.w.civilians[1].state = CivilianState::Parked;
    f.w.civilians[1].hex = f.at(42);
    f.w.dispatch_emergency();
    EXPECT_EQ(f.w.civilians[1].state, CivilianState::Parked);
}

TEST(EmergencyDispatch, StationBeyondThirtyHexesIsNeverUsed) {
    DispatchField f;
    const int32_t far = f.town(f.at(61), 12000, "Far");
    f.parked(CivilianType::Ambulance, far);
    f.scene(40);
    // Three calls in a row still find no station within 30 hexes of the scene.
    for (int i = 0; i < 3; ++i) f.w.dispatch_emergency();
    EXPECT_FALSE(f.w.emergency_scenes[0].dispatched);
    EXPECT_EQ(f.w.civilians[0].state, CivilianState::Parked);
}

TEST(EmergencyDispatch, EventOnlyWhenTheCompanyWouldNotice) {
    struct Case {
        const char* name;
        int32_t holding_col;  // a company town of radius 1; -1 none
        int8_t owner;
        bool event;
    };
    // A company holding within 3 hexes of the scene or 1 of the station makes the event; 4 from
    // the scene or an independent owner (-1) does not.
    const Case cases[] = {
        {"no company eyes", -1, 0, false},
        {"company town 3 from the scene", 33, 0, true},
        {"company town 4 from the scene", 34, 0, false},
        {"company town 1 from the station", 41, 0, true},
        {"independent town 3 from the scene", 33, -1, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        DispatchField f;
        const int32_t s = f.town(f.at(40), 12000, "Stationburg");
        f.parked(CivilianType::FireEngine, s);
        if (k.holding_col >= 0) {
            Holding h;
            h.centre = f.at(k.holding_col);
            h.radius = 1;
            h.owner = k.owner;
            f.w.holdings.push_back(h);
        }
        f.scene(40);
        f.w.dispatch_emergency();
        // The scene is dispatched in every case; only the event depends on whether a company
        // holding is near.
        EXPECT_TRUE(f.w.emergency_scenes[0].dispatched);
        const std::vector<Event> events = f.events();
        ASSERT_EQ(events.size(), k.event ? 1u : 0u);
        if (k.event) {
            EXPECT_EQ(events[0].kind, EventKind::Info);
            EXPECT_EQ(events[0].unit, -1);
            EXPECT_FALSE(events[0].pause);
            EXPECT_EQ(events[0].text, "Fire brigade and ambulance from Stationburg on their way to " +
                                          f.w.describe_place(f.at(30)) + ".");
        }
    }
}

TEST(EmergencyDispatch, SceneOnTheStationsOwnHexIsServedAndLeft) {
    DispatchField f;
    const int32_t s = f.town(f.at(30), 12000, "Here");
    f.parked(CivilianType::Ambulance, s);
    f.scene(40);
    f.w.dispatch_emergency();
    // With the station on the scene's hex, the vehicle is at the scene at once, for an hour.
    EXPECT_TRUE(f.w.emergency_scenes[0].dispatched);
    EXPECT_EQ(f.w.civilians[0].state, CivilianState::AtScene);
    EXPECT_EQ(f.w.civilians[0].wait_until, f.w.minute + 60);
    f.w.minute += 60;
    f.w.civilians_react();
    // After the hour it is already home, so it parks without driving.
    EXPECT_EQ(f.w.civilians[0].state, CivilianState::Parked);
}

TEST(EmergencyDispatch, ScenesAreDroppedAfterSixHours) {
    DispatchField f;
    // Scenes 360 minutes old stay; 361 and 400 are dropped, the last even though dispatched,
    // leaving only the first.
    f.scene(360);
    f.scene(361, HexCoord{40, 40});
    f.scene(400, HexCoord{50, 50});
    f.w.emergency_scenes[2].dispatched = true;
    f.w.dispatch_emergency();
    ASSERT_EQ(f.w.emergency_scenes.size(), 1u);
    EXPECT_EQ(f.w.emergency_scenes[0].hex, (HexCoord{30, 10}));
}

TEST(EmergencyVehicles, LargerActiveTownsKeepTheirThree) {
    struct Case {
        int32_t population;
        std::vector<CivilianType> kinds;
    };
    // Population 5000 brings a police car; 10000 brings all three, in the order police car, fire
    // engine, ambulance.
    const Case cases[] = {
        {4999, {}},
        {5000, {CivilianType::PoliceCar}},
        {9999, {CivilianType::PoliceCar}},
        {10000, {CivilianType::PoliceCar, CivilianType::FireEngine, CivilianType::Ambulance}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.population);
        Traffic t;
        t.town(HexCoord{5, 5}, 100);
        // The town of 100 at (5,5) is settlement 0 and stays inactive, so only the second town is
        // given vehicles.
        const int32_t s = t.town(HexCoord{40, 20}, k.population);
        t.w.active_settlements = {s};
        t.w.update_emergency_vehicles();
        ASSERT_EQ(t.w.civilians.size(), k.kinds.size());
        for (size_t i = 0; i < k.kinds.size(); ++i) {
            const Civilian& c = t.w.civilians[i];
            EXPECT_EQ(c.kind, k.kinds[i]);
            EXPECT_EQ(c.state, CivilianState::Parked);
            EXPECT_EQ(c.home, s);
            EXPECT_EQ(c.hex, (HexCoord{40, 20}));
            EXPECT_EQ(c.id, int32_t(i));
        }
        // A second run finds them present.
        t.w.update_emergency_vehicles();
        EXPECT_EQ(t.w.civilians.size(), k.kinds.size());
    }
}

TEST(EmergencyVehicles, OnDutyVehiclesCountAndQuietTownsRetireTheParked) {
    Traffic t;
    const int32_t s = t.town(HexCoord{40, 20}, 20000);
    // The fire engine on its way to a scene counts for its town, so the update adds only the
    // police car and the ambulance.
    t.vehicle(CivilianType::FireEngine, HexCoord{30, 20}, s).state = CivilianState::ToScene;
    t.w.active_settlements = {s};
    t.w.update_emergency_vehicles();
    ASSERT_EQ(t.w.civilians.size(), 3u);
    EXPECT_EQ(t.w.civilians[1].kind, CivilianType::PoliceCar);
    EXPECT_EQ(t.w.civilians[2].kind, CivilianType::Ambulance);
    // Homeless parked vehicles retire even while their town is active.
    t.vehicle(CivilianType::PoliceCar, HexCoord{30, 20}, -1).state = CivilianState::Parked;
    t.w.update_emergency_vehicles();
    EXPECT_FALSE(t.w.civilians[3].alive);
    // The town goes quiet: the parked retire, the one on its way stays.
    t.w.active_settlements.clear();
    // With the town inactive, its parked vehicles retire and the one heading to a scene stays
    // alive.
    t.w.update_emergency_vehicles();
    EXPECT_TRUE(t.w.civilians[0].alive);
    EXPECT_FALSE(t.w.civilians[1].alive);
    EXPECT_FALSE(t.w.civilians[2].alive);
}

TEST(CivilianVisibility, EachVehicleOnceInFiveMinutesStaggeredById) {
    Traffic t;
    Holding h;
    h.centre = HexCoord{20, 20};
    h.radius = 2;
    h.owner = 0;
    t.w.holdings.push_back(h);
    // Id 3 makes this vehicle checked on minutes 2, 7 and 12 of this test; in between the seen
    // flag keeps its last value.
    t.w.next_civilian_id = 3;
    t.vehicle(CivilianType::Car, HexCoord{22, 20});
    const auto seen_at = [&t](int64_t m) {
        t.w.minute = m;
        t.w.update_civilian_visibility();
        return t.w.civilians[0].seen;
    };
    EXPECT_FALSE(seen_at(0));
    EXPECT_FALSE(seen_at(1));
    EXPECT_TRUE(seen_at(2));
    // Column 23 is 3 from the centre, beyond radius 2, but the flag is only renewed on the next
    // checked minute.
    t.w.civilians[0].hex = HexCoord{23, 20};  // out of the town's radius
    for (int64_t m = 3; m < 7; ++m) EXPECT_TRUE(seen_at(m)) << m;
    EXPECT_FALSE(seen_at(7));
    // Only company towns see.
    t.w.civilians[0].hex = HexCoord{22, 20};
    t.w.holdings[0].owner = 1;
    // A holding owned by side 1 does not see, so the vehicle is unseen at the next checked minute.
    EXPECT_FALSE(seen_at(12));
}

TEST(CivilianVisibility, CompanyUnitsSeeWithinTheirRange) {
    Traffic t;
    // Six hexes is the rifle platoon's daytime spotting range.
    t.w.minute = 12 * 60;  // day: a rifle platoon spots 6 hexes
    const int32_t u = t.add(Side::Company, UnitType::RiflePlt, HexCoord{20, 20});
    // Tall cover between blocks every line of more than one hex.
    for (int32_t c = 21; c <= 26; ++c) t.cell(HexCoord{c, 20}).cover = 40;
    // Ids that are multiples of 5 put every vehicle on the same check minute as 720, so all five
    // are looked at in this one call.
    t.w.next_civilian_id = 0;
    t.vehicle(CivilianType::Car, HexCoord{21, 20});  // neighbour, behind no hex: seen
    t.w.next_civilian_id = 5;
    t.vehicle(CivilianType::Car, HexCoord{20, 20});  // same hex
    t.w.next_civilian_id = 10;
    t.vehicle(CivilianType::Car, HexCoord{23, 20});  // behind cover
    t.w.next_civilian_id = 15;
    t.vehicle(CivilianType::Car, HexCoord{20, 26});  // 6 away in the open
    t.w.next_civilian_id = 20;
    t.vehicle(CivilianType::Car, HexCoord{20, 27});  // 7 away
    t.w.minute = 12 * 60;
    t.w.scratch.los_tests = 0;
    t.w.update_civilian_visibility();
    const bool seen[] = {true, true, false, true, false};
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(t.w.civilians[i].seen, seen[i]) << i;
    // The cars on the unit's hex and next to it are seen without a test, and the one 7 away is out
    // of range, so only the cars at (23,20) and (20,26) are tested.
    EXPECT_EQ(t.w.scratch.los_tests, 2);  // the neighbour and the same hex need no test
    EXPECT_TRUE(t.w.is_observed(HexCoord{20, 26}, -1));
    EXPECT_FALSE(t.w.is_observed(HexCoord{20, 27}, -1));
    // is_observed with no line of sight asked answers by range alone, so the hex behind the cover
    // counts as observed.
    EXPECT_TRUE(t.w.is_observed(HexCoord{26, 20}, -1));  // no line of sight is asked
    t.unit(u).removed = true;
    t.unit(u).alive = false;
    // A removed, dead unit observes nothing, even on its own hex.
    EXPECT_FALSE(t.w.is_observed(HexCoord{20, 20}, -1));
}

// A sandbox field with one town; water is painted per case.
struct PlaceField : Traffic {
    // The sandbox is on, with Sandtown as settlement 0 and a road on row 80 from column 60 to 100.
    PlaceField() : Traffic(2, 2) {
        w.sandbox = true;
        town(HexCoord{80, 80}, 12000, "Sandtown");
        road(row_line(60, 100, 80));
    }
    // Water on every hex within `radius` of the centre.
    void lake(HexCoord centre, int32_t radius) {
        for (int32_t r = centre.row - radius; r <= centre.row + radius; ++r) {
            // Columns run radius + 1 beyond the centre each way, so that every hex of each row
            // within hex distance radius is covered.
            for (int32_t c = centre.col - radius - 1; c <= centre.col + radius + 1; ++c) {
                if (w.map.in_bounds(c, r) && hex_distance(HexCoord{c, r}, centre) <= radius) water(HexCoord{c, r});
            }
        }
        // relabel is called once, after all the water is painted.
        relabel();
    }
};

TEST(CivilianPlacement, Refusals) {
    struct Case {
        const char* name;
        bool sandbox;
        int32_t kind;
        HexCoord hex;
        int32_t lake_radius;  // around the hex, -1 none
    };
    // A lake of radius 6 around the hex puts the nearest land 7 away, beyond the search.
    const Case cases[] = {
        {"sandbox off", false, 0, HexCoord{70, 70}, -1},
        {"kind -1", true, -1, HexCoord{70, 70}, -1},
        {"kind 7", true, 7, HexCoord{70, 70}, -1},
        {"negative column", true, 0, HexCoord{-1, 70}, -1},
        {"off the map", true, 0, HexCoord{70, 128}, -1},
        {"water without land within 6", true, 0, HexCoord{40, 40}, 6},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        PlaceField f;
        f.w.sandbox = k.sandbox;
        if (k.lake_radius >= 0) f.lake(k.hex, k.lake_radius);
        // A refusal must leave the table, the id counter, civ_rng and the events exactly as they
        // were.
        const uint64_t civ_rng = f.w.civ_rng;
        EXPECT_EQ(f.w.place_civilian(k.kind, k.hex), -1);
        EXPECT_TRUE(f.w.civilians.empty());
        EXPECT_EQ(f.w.next_civilian_id, 0);
        EXPECT_EQ(f.w.civ_rng, civ_rng);
        EXPECT_TRUE(f.events().empty());
    }
    // No settlement within 200 hexes.
    Traffic bare(4, 1);
    bare.w.sandbox = true;
    bare.town(HexCoord{250, 10}, 500);
    // Column 49 is 201 hexes from the town at 250 and is refused; column 50, at 200, is accepted.
    EXPECT_EQ(bare.w.place_civilian(0, HexCoord{49, 10}), -1);
    EXPECT_GE(bare.w.place_civilian(0, HexCoord{50, 10}), 0);
}

TEST(CivilianPlacement, NoMoreThanTheSaveHolds) {
    PlaceField f;
    f.w.civilians.resize(size_t(kMaxCivilians) - 1);
    for (size_t i = 0; i < f.w.civilians.size(); ++i) f.w.civilians[i].id = int32_t(i);
    f.w.next_civilian_id = kMaxCivilians - 1;
    // The last free slot is taken with id kMaxCivilians - 1; the next placement is refused.
    EXPECT_EQ(f.w.place_civilian(0, HexCoord{70, 80}), kMaxCivilians - 1);
    EXPECT_EQ(f.w.place_civilian(0, HexCoord{70, 80}), -1);
    EXPECT_EQ(f.w.civilians.size(), size_t(kMaxCivilians));
    // Nor do the hourly emergency vehicles go beyond it.
    f.w.active_settlements = {0};
    // The emergency vehicles an active town would bring are not added to the full table either.
    f.w.update_emergency_vehicles();
    EXPECT_EQ(f.w.civilians.size(), size_t(kMaxCivilians));
}

TEST(CivilianPlacement, WaterLooksForLandUpToSixHexesAway) {
    PlaceField f;
    const HexCoord centre{40, 40};
    // Radius 5 leaves land from distance 6 on, the farthest the placement searches.
    f.lake(centre, 5);
    const int32_t id = f.w.place_civilian(int32_t(CivilianType::Bus), centre);
    ASSERT_EQ(id, 0);
    // The first land hex at distance 6: westernmost column first, then northernmost row.
    HexCoord expected{1 << 20, 1 << 20};
    // The expected hex is the lowest column, then the lowest row, among all hexes exactly 6 from
    // the centre.
    for (int32_t c = 0; c < 128; ++c) {
        for (int32_t r = 0; r < 128; ++r) {
            const HexCoord h{c, r};
            if (hex_distance(h, centre) != 6) continue;
            if (h.col < expected.col || (h.col == expected.col && h.row < expected.row)) expected = h;
        }
    }
    EXPECT_EQ(f.w.civilians[0].hex, expected);
    EXPECT_EQ(hex_distance(expected, centre), 6);
}

TEST(CivilianPlacement, PlacedVehiclesStartByKind) {
    {
        SCOPED_TRACE("normal with a destination drives");
        PlaceField f;
        f.town(HexCoord{100, 80}, 800, "Other");
        // With the search budget spent, the placed car still gets its path, as the existing
        // comment notes.
        f.w.scratch.civ_path_searches = 3;  // a placement gets its search anyway
        f.w.minute = 700;
        const int32_t id = f.w.place_civilian(int32_t(CivilianType::Car), HexCoord{70, 80});
        ASSERT_EQ(id, 0);
        const Civilian& c = f.w.civilians[0];
        // Sandtown is the vehicle's home and the other town its destination, reached along the row
        // 80 road.
        EXPECT_EQ(c.home, 0);
        EXPECT_EQ(c.dest, 1);
        EXPECT_EQ(c.state, CivilianState::Driving);
        EXPECT_EQ(c.path_target, (HexCoord{100, 80}));
        EXPECT_TRUE(c.seen);
        EXPECT_EQ(f.w.stats.civilian_count, 1u);
        // A driving car counts on its hex.
        EXPECT_EQ(f.w.civilians_at(f.index(HexCoord{70, 80})), 1);
        const std::vector<Event> events = f.events();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].text, "Sandbox: civilian car placed " + f.w.describe_place(HexCoord{70, 80}) + ".");
        EXPECT_EQ(events[0].unit, -1);
        EXPECT_FALSE(events[0].pause);
    }
    {
        SCOPED_TRACE("normal without a destination pulls over for 10 minutes");
        PlaceField f;
        f.w.minute = 700;
        EXPECT_EQ(f.w.place_civilian(int32_t(CivilianType::Tractor), HexCoord{70, 80}), 0);
        EXPECT_EQ(f.w.civilians[0].state, CivilianState::PulledOver);
        // Ten minutes after minute 700; a pulled-over vehicle is not counted by civilians_at on
        // its hex.
        EXPECT_EQ(f.w.civilians[0].wait_until, 710);
        EXPECT_EQ(f.w.civilians_at(f.index(HexCoord{70, 80})), 0);
    }
    {
        SCOPED_TRACE("emergency goes home");
        PlaceField f;
        EXPECT_EQ(f.w.place_civilian(int32_t(CivilianType::Ambulance), HexCoord{70, 80}), 0);
        EXPECT_EQ(f.w.civilians[0].state, CivilianState::GoingHome);
        // An emergency vehicle placed away from Sandtown heads for the town's hex at (80,80).
        EXPECT_EQ(f.w.civilians[0].path_target, (HexCoord{80, 80}));
        EXPECT_EQ(f.events()[0].text,
                  "Sandbox: civilian ambulance placed " + f.w.describe_place(HexCoord{70, 80}) + ".");
    }
    {
        SCOPED_TRACE("emergency at home is parked");
        PlaceField f;
        EXPECT_EQ(f.w.place_civilian(int32_t(CivilianType::PoliceCar), HexCoord{80, 80}), 0);
        // Placed on its home town's hex, the police car starts parked.
        EXPECT_EQ(f.w.civilians[0].state, CivilianState::Parked);
    }
}

// A game with heavy fire for two and a half hours, fighting at the units every minute and scenes
// opened every 50, then quiet so that the scenes are served.
TEST(CivilianReactions, TrafficUnderFireNeverTouchesRng) {
    World w;
    // The seed fixes the map, so the scenario and units are the same on every run.
    w.generate(11, 2, 2);
    w.setup_scenario(2, 0);
    // w.rng must still hold this value after 300 minutes of civilian ticks; civilians draw from
    // their own civ_rng.
    const uint64_t rng = w.rng;
    ASSERT_FALSE(w.units.empty());
    int32_t reactions = 0;
    for (int m = 0; m < 300; ++m) {
        ++w.minute;
        // Every seventh unit's hex sees fighting each minute of the first 150; the flag opens a
        // scene there every 50th minute.
        for (size_t i = 0; m < 150 && i < w.units.size(); i += 7) {
            w.register_combat(w.units[i].hex, m % 50 == 0);
        }
        w.tick_civilians();
        // The invariants are checked after every civilian tick, not only at the end.
        ASSERT_EQ(check_world(w), "");
        for (const Civilian& c : w.civilians) {
            // Counts vehicle-minutes spent fleeing, pulled over or driving to a scene; a positive
            // total shows the fire reached the traffic.
            reactions += c.fleeing || c.state == CivilianState::PulledOver || c.state == CivilianState::ToScene;
        }
    }
    EXPECT_GT(reactions, 0);
    EXPECT_EQ(w.rng, rng);
}

}  // namespace
}  // namespace quarn::test

namespace quarn::test {
namespace {

// Fighting refreshes the first spot on its hex, else adds one, whether or not the spots are
// indexed by hex for the calls (as through the fire phase): spots already doubled on a hex, spots
// added between calls and hexes alike but for one coordinate.
TEST(CivilianReactions, fighting_refreshes_the_first_spot_on_its_hex_indexed_or_not) {
    struct Case {
        const char* name;
        std::vector<DangerSpot> spots;
        std::vector<HexCoord> fights;  // one a minute
    };
    // A doubled hex must refresh only its first spot; swapped coordinates such as (5,0) and (0,5)
    // are different hexes.
    const Case cases[] = {
        {"a hex spotted twice refreshes its first spot only",
         {{{10, 10}, 1}, {{12, 10}, 2}, {{10, 10}, 3}},
         {{10, 10}, {12, 10}, {10, 10}}},
        {"a new hex gets one spot, refreshed after", {{{12, 10}, 2}}, {{20, 20}, {20, 20}, {12, 10}, {20, 20}, {21, 20}}},
        {"no spots yet", {}, {{5, 5}, {5, 5}, {5, 5}}},
        {"hexes with swapped or shared coordinates are apart",
         {{{0, 5}, 4}},
         {{5, 0}, {0, 5}, {5, 5}, {0, 0}, {5, 0}, {0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rule written out: the first spot with the hex, else a new one at the end.
        std::vector<DangerSpot> expected = c.spots;
        for (size_t i = 0; i < c.fights.size(); ++i) {
            // Fight i happens at minute 100 + i, so its spot expires at minute 115 + i.
            const int64_t until = 100 + int64_t(i) + 15;
            size_t k = 0;
            while (k < expected.size() && !(expected[k].hex == c.fights[i])) ++k;
            if (k < expected.size()) {
                expected[k].expires = until;
            } else {
                expected.push_back({c.fights[i], until});
            }
        }
        // Both modes must give the same spots as the written-out rule.
        for (const bool indexed : {false, true}) {
            SCOPED_TRACE(indexed ? "indexed" : "not indexed");
            Traffic t;
            t.w.danger_spots = c.spots;
            {
                // The index lives only for this block; while it exists scratch.spots_indexed tells
                // whether the spots are indexed by hex.
                const World::DangerSpotIndex index(t.w, indexed);
                EXPECT_EQ(t.w.scratch.spots_indexed, indexed);
                for (size_t i = 0; i < c.fights.size(); ++i) {
                    t.w.minute = 100 + int64_t(i);
                    t.w.register_combat(c.fights[i], false);
                }
            }
            // Leaving the block drops the index and clears the flag.
            EXPECT_FALSE(t.w.scratch.spots_indexed);
            ASSERT_EQ(t.w.danger_spots.size(), expected.size());
            for (size_t k = 0; k < expected.size(); ++k) {
                EXPECT_EQ(t.w.danger_spots[k].hex, expected[k].hex) << k;
                EXPECT_EQ(t.w.danger_spots[k].expires, expected[k].expires) << k;
            }
            // Once the index is dropped the spots it saw added are still found.
            t.w.minute = 200;
            // One more fight on the last hex after the index is gone must refresh the spot the
            // index added, not append a second one.
            t.w.register_combat(c.fights.back(), false);
            EXPECT_EQ(t.w.danger_spots.size(), expected.size());
        }
    }
}

}  // namespace
}  // namespace quarn::test
