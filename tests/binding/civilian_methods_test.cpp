// The civilian snapshot, the vehicle panel and the sandbox civilian methods, called by name as
// scripts call them.

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "binding_fixture.h"
#include "support/test_world.h"

namespace quarn_test {
namespace {

using godot::Dictionary;
using godot::PackedFloat32Array;
using godot::String;
using godot::Variant;
using godot::Vector2i;
using quarn::Civilian;
using quarn::CivilianState;
using quarn::CivilianType;
using quarn::HexCoord;

// Each vehicle takes eight floats in the snapshot. The expected table below reads slot 0 as the
// id, slot 1 as the kind, slots 2 and 3 as the drawn position, slots 4 and 5 as a unit heading,
// and slot 6 as the state: 0 for the default and Driving, 1 for parked, 2 for pulled over.
constexpr int kStride = 8;

// Hex centres in metres for rows whose odd members sit half a hex east. Columns are 500 m apart
// and rows 433.01 m (500·√3/2) apart, with the first centre at (250, 288.68); hex {20, 20} comes
// to (10250, 8948.93).
double cx(HexCoord h) { return ((h.row & 1) * 0.5 + h.col) * 500.0 + 250.0; }
double cy(HexCoord h) { return h.row * 433.01270189221935 + 288.6751345948129; }

// A QuarnWorld on the shared flat test world with two towns.
class CivilianMethods : public WorldMethods {
protected:
    void SetUp() override {
        WorldMethods::SetUp();
        // Westdorf is settlement 0 and Ostrów settlement 1, the indices that the home and dest
        // fields below refer to.
        w->map.settlements.push_back(quarn::Settlement{"Westdorf", HexCoord{10, 10}, 6000, 1});
        w->map.settlements.push_back(quarn::Settlement{"Ostrów", HexCoord{50, 10}, 6000, 1});
    }

    // The vehicle is found by the index that add_civilian returns. It is marked seen so the
    // snapshot lists it outside the revealed sandbox.
    Civilian& vehicle(CivilianType kind, HexCoord hex, int32_t home = -1) {
        Civilian& c = w->civilians[size_t(w->add_civilian(kind, home, hex))];
        c.seen = true;
        return c;
    }

    // Splits the flat array into per-vehicle records. A length that is not a multiple of the
    // stride fails the test, and the leftover floats are dropped.
    std::vector<std::array<float, kStride>> snapshot() {
        const PackedFloat32Array a = call(o, "get_civilians_snapshot");
        EXPECT_EQ(a.size() % kStride, 0);
        std::vector<std::array<float, kStride>> records(size_t(a.size() / kStride));
        for (size_t i = 0; i < records.size(); ++i) {
            for (int s = 0; s < kStride; ++s) records[i][size_t(s)] = a[int64_t(i) * kStride + s];
        }
        return records;
    }
};

// Gives a dictionary's keys in insertion order, so that key lists can be compared in sequence.
std::vector<std::string> keys_of(const Dictionary& d) {
    std::vector<std::string> out;
    for (const auto& e : d.ordered_entries()) out.push_back(String(e.first).utf8().str());
    return out;
}

// A vehicle is drawn between its hex and its first path cell at progress divided by step_cost,
// capped at the next cell. With no path, the heading runs from prev_hex to hex, and one standing
// where it was made heads (1, 0). The bus at 3 of 6 sits 250 m east of a.
TEST_F(CivilianMethods, SnapshotSlotsWithDrawnPositionAndHeading) {
    const HexCoord a{20, 20}, east{21, 20}, north_east{21, 19};
    // Halfway through a step east: progress 3 of 6.
    Civilian& moving = vehicle(CivilianType::Bus, a, 1);
    moving.path = {w->map.cell_index(east)};
    moving.step_cost = 6.0f;
    moving.progress = 3.0f;
    moving.state = CivilianState::Driving;
    // Starting a step to the north-east with nothing gathered yet.
    Civilian& starting = vehicle(CivilianType::Car, a, 0);
    starting.path = {w->map.cell_index(north_east)};
    starting.step_cost = 0.75f;
    // Gathered more than the step costs: drawn no farther than the next cell.
    Civilian& over = vehicle(CivilianType::Lorry, a);
    over.path = {w->map.cell_index(east)};
    over.step_cost = 1.0f;
    over.progress = 1.5f;
    // Parked, having come in from the west.
    Civilian& parked = vehicle(CivilianType::Ambulance, east);
    parked.prev_hex = a;
    parked.state = CivilianState::Parked;
    // Standing where it was made.
    Civilian& still = vehicle(CivilianType::PoliceCar, a, 1);
    still.state = CivilianState::PulledOver;
    // A path with no cost yet is drawn at its hex, heading to the next cell.
    Civilian& free = vehicle(CivilianType::Tractor, a);
    free.path = {w->map.cell_index(north_east)};
    free.step_cost = 0.0f;
    free.progress = 2.0f;

    const auto r = snapshot();
    ASSERT_EQ(r.size(), 6u);
    // The heading toward north_east is the centre-to-centre vector scaled to length one.
    const double ne_x = cx(north_east) - cx(a), ne_y = cy(north_east) - cy(a);
    const double ne_len = std::hypot(ne_x, ne_y);
    const std::array<float, kStride> expected[] = {
        {0, 1, float(cx(a) + 0.5 * 500.0), float(cy(a)), 1, 0, 0, 1},
        {1, 0, float(cx(a)), float(cy(a)), float(ne_x / ne_len), float(ne_y / ne_len), 0, 0},
        {2, 3, float(cx(east)), float(cy(a)), 1, 0, 0, 0},
        {3, 6, float(cx(east)), float(cy(east)), 1, 0, 1, 0},
        {4, 4, float(cx(a)), float(cy(a)), 1, 0, 2, 1},
        {5, 2, float(cx(a)), float(cy(a)), float(ne_x / ne_len), float(ne_y / ne_len), 0, 0},
    };
    for (size_t i = 0; i < r.size(); ++i) {
        for (int s = 0; s < kStride; ++s) EXPECT_EQ(r[i][size_t(s)], expected[i][size_t(s)]) << i << " slot " << s;
    }
    // Heading west after coming in from the east.
    w->civilians.resize(1);
    w->civilians[0].path.clear();
    w->civilians[0].hex = a;
    w->civilians[0].prev_hex = east;
    const auto west = snapshot();
    ASSERT_EQ(west.size(), 1u);
    EXPECT_EQ(west[0][4], -1.0f);
    EXPECT_EQ(west[0][5], 0.0f);
}

TEST_F(CivilianMethods, SnapshotListsSeenVehiclesOrAllInTheRevealedSandbox) {
    struct Case {
        bool alive, seen, sandbox, reveal, listed;
    };
    // A vehicle is listed when it is alive and either seen or in a sandbox with hostiles revealed;
    // a dead one never is. The first vehicle is alive and seen in every case, so it always fills
    // record 0.
    const Case cases[] = {
        {true, true, false, false, true},   {true, false, false, false, false}, {true, false, true, false, false},
        {true, false, false, true, false},  {true, false, true, true, true},    {false, true, false, false, false},
        {false, true, true, true, false},   {true, true, true, true, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.alive << k.seen << k.sandbox << k.reveal);
        // Cleared each round so that the earlier case leaves nothing behind and the two vehicles
        // fill the same slots again.
        w->civilians.clear();
        vehicle(CivilianType::Car, HexCoord{5, 5});
        Civilian& c = vehicle(CivilianType::Car, HexCoord{6, 6});
        c.alive = k.alive;
        c.seen = k.seen;
        call(o, "set_sandbox", {k.sandbox});
        call(o, "set_reveal_hostiles", {k.reveal});
        const auto r = snapshot();
        ASSERT_EQ(r.size(), k.listed ? 2u : 1u);
        EXPECT_EQ(r[0][0], float(w->civilians[0].id));
        if (k.listed) {
            EXPECT_EQ(r[1][0], float(w->civilians[1].id));
        }
    }
}

TEST_F(CivilianMethods, PanelKeysAndPoliceForceNames) {
    const int32_t west_id = vehicle(CivilianType::PoliceCar, HexCoord{10, 10}, 0).id;
    const int32_t east_id = vehicle(CivilianType::PoliceCar, HexCoord{50, 10}, 1).id;
    Civilian& bus = vehicle(CivilianType::Bus, HexCoord{30, 12}, 1);
    bus.dest = 0;
    bus.fleeing = true;
    bus.state = CivilianState::PulledOver;
    const int32_t bus_id = bus.id;
    Civilian& lost = vehicle(CivilianType::FireEngine, HexCoord{30, 12}, -1);
    lost.dest = 7;  // beyond the settlement table
    lost.state = CivilianState::ToScene;
    const int32_t lost_id = lost.id;
    // Lookup goes by the id field, not the vector index. After this, id 40 finds the Ostrów police
    // car and its old id finds nothing.
    w->civilians[1].id = 40;

    const Dictionary d = call(o, "get_civilian_info", {bus_id});
    EXPECT_EQ(keys_of(d), (std::vector<std::string>{"id", "kind", "name", "state", "home", "dest", "fleeing", "hex"}));
    EXPECT_EQ(int64_t(d.get("id", -1)), bus_id);
    EXPECT_EQ(int64_t(d.get("kind", -1)), 1);
    EXPECT_EQ(String(d.get("name", "")), String("bus"));
    EXPECT_EQ(String(d.get("state", "")), String("pulled over"));
    EXPECT_EQ(String(d.get("home", "")).utf8().str(), "Ostrów");
    EXPECT_EQ(String(d.get("dest", "")), String("Westdorf"));
    EXPECT_TRUE(bool(d.get("fleeing", false)));
    EXPECT_EQ(Vector2i(d.get("hex", Vector2i())), Vector2i(30, 12));

    // The police force name follows the home town: Westdorf's car says Volkspolizei, Ostrów's says
    // Milicja Obywatelska.
    EXPECT_EQ(String(Dictionary(call(o, "get_civilian_info", {west_id})).get("name", "")),
              String("police car (Volkspolizei)"));
    EXPECT_EQ(String(Dictionary(call(o, "get_civilian_info", {40})).get("name", "")),
              String("police car (Milicja Obywatelska)"));
    EXPECT_TRUE(Dictionary(call(o, "get_civilian_info", {east_id})).is_empty());  // its id is 40 now
    const Dictionary l = call(o, "get_civilian_info", {lost_id});
    // A home of -1 and a dest past the settlement table both come back as empty names, not as
    // missing keys.
    EXPECT_EQ(String(l.get("home", "?")), String(""));
    EXPECT_EQ(String(l.get("dest", "?")), String(""));
    EXPECT_EQ(String(l.get("state", "")), String("on its way to a scene"));
    EXPECT_EQ(String(l.get("name", "")), String("fire engine"));
    // A dead vehicle has no panel, even under a valid id.
    w->civilians[2].alive = false;
    EXPECT_TRUE(Dictionary(call(o, "get_civilian_info", {bus_id})).is_empty());
    EXPECT_TRUE(Dictionary(call(o, "get_civilian_info", {-1})).is_empty());
}

TEST_F(CivilianMethods, SandboxPlacesAndRemovesVehicles) {
    // Outside the sandbox, placing is refused with -1. Inside it, kind 9 and a negative column are
    // refused as well.
    EXPECT_EQ(int64_t(call(o, "sandbox_place_civilian", {0, Vector2i(20, 10)})), -1);
    call(o, "set_sandbox", {true});
    EXPECT_EQ(int64_t(call(o, "sandbox_place_civilian", {9, Vector2i(20, 10)})), -1);
    EXPECT_EQ(int64_t(call(o, "sandbox_place_civilian", {0, Vector2i(-3, 10)})), -1);
    const int64_t id = int64_t(call(o, "sandbox_place_civilian", {int32_t(CivilianType::Car), Vector2i(20, 10)}));
    ASSERT_EQ(id, 0);
    EXPECT_EQ(snapshot().size(), 1u);  // placed vehicles are seen
    // The placed car gets Westdorf as home, 10 columns away against Ostrów's 30.
    EXPECT_EQ(String(Dictionary(call(o, "get_civilian_info", {0})).get("home", "")), String("Westdorf"));
    // Removing refuses an id that does not exist, and refuses any id while the sandbox is off.
    EXPECT_FALSE(bool(call(o, "sandbox_remove_civilian", {1})));
    call(o, "set_sandbox", {false});
    EXPECT_FALSE(bool(call(o, "sandbox_remove_civilian", {0})));
    call(o, "set_sandbox", {true});
    EXPECT_TRUE(bool(call(o, "sandbox_remove_civilian", {0})));
    EXPECT_TRUE(w->civilians.empty());
    // Removal shrinks the table and the stats count together.
    EXPECT_EQ(w->stats.civilian_count, 0u);
}

}  // namespace
}  // namespace quarn_test
