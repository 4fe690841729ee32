// Holding and supply-route views and methods as scripts see them.

#include <string>
#include <vector>

#include "binding_fixture.h"
#include "map/hex.h"
#include "world/logistics_fixture.h"

namespace quarn_test {
namespace {

using godot::Array;
using godot::Dictionary;
using godot::PackedInt32Array;
using godot::PackedVector2Array;
using godot::String;
using godot::Variant;
using godot::Vector2;
using godot::Vector2i;

// Keys that every holding view carries, in order. An own holding gets contested_minutes inserted
// at index 18, right after contested, and kOwnKeys appended at the end.
const std::vector<std::string> kFirstKeys = {
    "id",           "name",         "kind",          "kind_name",   "pos",         "hex",      "radius",
    "population",   "owner",        "owner_name",    "own",         "location",    "militia_squads",
    "militia_seen", "militia_max",  "militia_unit",  "present_own", "contested",   "captured_minutes_ago",
    "fighting"};
// Keys that only an own holding's view adds after the common ones.
const std::vector<std::string> kOwnKeys = {
    "loyalty",  "diesel_l",          "ammo_t",    "food_kg",    "cash",      "manpower",
    "cash_per_day", "food_per_day",  "training",  "training_progress", "can_train", "train_days",
    "squad_men", "can_levy",         "levies",    "trains_here", "routes"};

// The shared test world inside a QuarnWorld.
class HoldingViews : public WorldMethods {
protected:
    // Adds a unit without equipment and rebuilds the buckets, so views that search by position see
    // it.
    int32_t unit(quarn::Side side, quarn::UnitType type, quarn::HexCoord hex, const char* name = "Unit") {
        const int32_t id = quarn::test::add_test_unit(*w, side, type, hex, name);
        w->rebuild_buckets();
        return id;
    }
    // The returned index into the holdings table is the id that the methods take.
    int32_t holding(const char* name, quarn::HoldingKind kind, int8_t owner, quarn::HexCoord centre,
                    int32_t population) {
        w->holdings.push_back(quarn::test::make_holding(name, kind, owner, centre, population));
        return int32_t(w->holdings.size() - 1);
    }
    Dictionary view(int32_t hid) { return call(o, "get_holding", {hid}); }
    Array routes() { return call(o, "get_supply_routes"); }
};

// Any negative stored index means no militia; the view says so with -1.
TEST_F(HoldingViews, an_own_holding_without_militia_reports_minus_one) {
    const int32_t hid = holding("Brenz", quarn::HoldingKind::Town, 0, {20, 20}, 8000);
    w->holdings[size_t(hid)].militia_unit = -7;
    Dictionary d = view(hid);
    EXPECT_EQ(int64_t(d["militia_unit"]), -1);
    EXPECT_EQ(int64_t(d["militia_squads"]), 0);
    EXPECT_FALSE(bool(d["militia_seen"]));
}

TEST_F(HoldingViews, a_foreign_holding_shows_only_what_the_company_knows) {
    const int32_t hid = holding("Wolkow", quarn::HoldingKind::Town, 1, {20, 20}, 8000);
    w->holdings[size_t(hid)].owner_seen = -1;  // taken while nobody watched
    w->holdings[size_t(hid)].contested_since = 300;
    // The militia is a hostile rifle platoon on the holding's own hex.
    w->holdings[size_t(hid)].militia_unit = unit(quarn::Side::Hostile, quarn::UnitType::RiflePlt, {20, 20});
    Dictionary d = view(hid);
    EXPECT_EQ(keys_of(d), kFirstKeys);
    // The view reports owner_seen, so a holding never seen taken shows as Independent even though
    // its owner is 1.
    EXPECT_EQ(int64_t(d["owner"]), -1);
    EXPECT_EQ(String(d["owner_name"]), String("Independent"));
    EXPECT_FALSE(bool(d["own"]));
    // Contest on a foreign holding is not shown: contested stays false even though contested_since
    // is set.
    EXPECT_FALSE(bool(d["contested"]));
    // A foreign militia's unit id stays hidden as -1, even once the militia is seen.
    EXPECT_EQ(int64_t(d["militia_unit"]), -1);
    EXPECT_EQ(int64_t(d["militia_squads"]), 0);
    EXPECT_FALSE(bool(d["militia_seen"]));
    EXPECT_EQ(int64_t(d["militia_max"]), 4);
    EXPECT_EQ(String(d["kind_name"]), String("Town"));
    EXPECT_EQ(Vector2(d["pos"]), centre_of({20, 20}));
    EXPECT_EQ(Vector2i(d["hex"]), Vector2i(20, 20));
    EXPECT_EQ(int64_t(d["captured_minutes_ago"]), 360 + 100000);
    EXPECT_FALSE(bool(d["fighting"]));
    // Seen now, the militia counts.
    quarn::Unit& m = w->units[size_t(w->holdings[size_t(hid)].militia_unit)];
    // Visible until one minute after now counts as seen; visible until exactly now does not, as
    // the check at the end shows.
    m.visible_until[0] = w->minute + 1;
    d = view(hid);
    EXPECT_EQ(int64_t(d["militia_squads"]), 3);
    EXPECT_TRUE(bool(d["militia_seen"]));
    EXPECT_EQ(int64_t(d["militia_unit"]), -1);
    m.visible_until[0] = w->minute;
    EXPECT_FALSE(bool(view(hid)["militia_seen"]));
}

TEST_F(HoldingViews, an_own_holding_lists_its_stores_levies_and_routes) {
    const int32_t hid = holding("Brenz", quarn::HoldingKind::Town, 0, {20, 20}, 10000);
    quarn::Holding& h = w->holdings[size_t(hid)];
    // The counts imply the world's minute is 360: contested since 300 gives 60 minutes, and last
    // fighting at 301 is 59 minutes ago.
    h.contested_since = 300;
    h.last_fighting = 301;
    h.manpower = 40;
    h.diesel_l = 1234.5;
    h.militia_unit = unit(quarn::Side::Company, quarn::UnitType::RiflePlt, {30, 30});
    // Own militia is counted and named even while it stands off the holding's hex.
    w->units[size_t(h.militia_unit)].militia = true;
    const int32_t hq = unit(quarn::Side::Company, quarn::UnitType::HQ, {22, 20});
    (void)hq;
    quarn::SupplyRoute active;
    active.active = true;
    active.source = hid;
    quarn::SupplyRoute to_here;
    to_here.dest = hid;
    to_here.source = 5;
    to_here.suspended_at = 10;
    quarn::SupplyRoute never_worked;
    never_worked.source = hid;
    // Listed are the routes touching this holding that are active or suspended, namely active (id
    // 0) and to_here (id 2). never_worked, which is inactive and was never suspended, is left out.
    w->supply_routes = {active, never_worked, to_here};
    Dictionary d = view(hid);
    std::vector<std::string> expected = kFirstKeys;
    // contested_minutes appears only for an own holding, after contested and ahead of
    // captured_minutes_ago.
    expected.insert(expected.begin() + 18, "contested_minutes");
    expected.insert(expected.end(), kOwnKeys.begin(), kOwnKeys.end());
    EXPECT_EQ(keys_of(d), expected);
    EXPECT_EQ(int64_t(d["owner"]), 0);
    EXPECT_EQ(String(d["owner_name"]), String("Company Quarn"));
    EXPECT_TRUE(bool(d["contested"]));
    EXPECT_EQ(int64_t(d["contested_minutes"]), 60);
    EXPECT_TRUE(bool(d["fighting"]));  // 59 minutes ago
    EXPECT_TRUE(bool(d["militia_seen"]));  // own militia is always known
    EXPECT_EQ(int64_t(d["militia_squads"]), 3);
    EXPECT_EQ(int64_t(d["militia_unit"]), h.militia_unit);
    EXPECT_EQ(int64_t(d["present_own"]), 0);  // the HQ stands 2 hexes off, outside radius 1
    EXPECT_DOUBLE_EQ(double(d["diesel_l"]), 1234.5);
    EXPECT_DOUBLE_EQ(double(d["cash_per_day"]), 2500.0);
    EXPECT_DOUBLE_EQ(double(d["food_per_day"]), 100.0);
    EXPECT_TRUE(bool(d["can_train"]));
    EXPECT_EQ(int64_t(d["train_days"]), 2);
    EXPECT_EQ(int64_t(d["squad_men"]), 10);
    EXPECT_FALSE(bool(d["can_levy"]));
    EXPECT_TRUE(bool(d["trains_here"]));  // within 3 hexes
    const PackedInt32Array r = d["routes"];
    ASSERT_EQ(r.size(), 2);
    EXPECT_EQ(r[0], 0);
    EXPECT_EQ(r[1], 2);
    const Array levies = d["levies"];
    ASSERT_EQ(levies.size(), 4);
    // Levies come in a fixed order of food, fuel, cash and men, so index 3 is the men levy. Its
    // amount equals the holding's manpower of 40.
    Dictionary men = levies[3];
    EXPECT_EQ(keys_of(men), (std::vector<std::string>{"kind", "name", "hours_until", "possible", "amount",
                                                      "loyalty_cost"}));
    EXPECT_EQ(String(men["name"]), String("Men"));
    EXPECT_TRUE(bool(men["possible"]));
    EXPECT_DOUBLE_EQ(double(men["amount"]), 40.0);
    EXPECT_EQ(int64_t(men["loyalty_cost"]), 15);
}

TEST_F(HoldingViews, the_levy_table_by_kind) {
    const int32_t depot = holding("Tanklager", quarn::HoldingKind::FuelDepot, 0, {20, 20}, 2000);
    const int32_t farm = holding("Kolchos", quarn::HoldingKind::FarmCollective, 0, {40, 20}, 2000);
    w->holdings[size_t(farm)].manpower = 4;
    // Puts a company unit halted on each holding, which levying demands.
    unit(quarn::Side::Company, quarn::UnitType::TankPlt, {20, 20});
    unit(quarn::Side::Company, quarn::UnitType::TankPlt, {40, 20});
    // The depot lists levy amounts even though it cannot be levied. A farm collective can give
    // food and men, and the men amount is its manpower of 4.
    const struct {
        int32_t hid;
        bool can_levy;
        bool possible[4];
        double amounts[4];
    } cases[] = {
        {depot, false, {false, false, false, false}, {200.0, 1000.0, 4000.0, 0.0}},
        // Men come from a farm collective as the levy allows.
        {farm, true, {true, false, false, true}, {1000.0, 1000.0, 4000.0, 4.0}},
    };
    const char* const names[4] = {"Food", "Fuel", "Cash", "Men"};
    const int64_t costs[4] = {10, 10, 15, 15};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hid);
        Dictionary d = view(c.hid);
        EXPECT_EQ(bool(d["can_levy"]), c.can_levy);
        const Array levies = d["levies"];
        ASSERT_EQ(levies.size(), 4);
        for (int k = 0; k < 4; ++k) {
            Dictionary e = levies[k];
            EXPECT_EQ(int64_t(e["kind"]), k);
            EXPECT_EQ(String(e["name"]), String(names[k]));
            EXPECT_EQ(bool(e["possible"]), c.possible[k]);
            EXPECT_DOUBLE_EQ(double(e["amount"]), c.amounts[k]);
            EXPECT_EQ(int64_t(e["loyalty_cost"]), costs[k]);
            // No next_levy has been set ahead of the world's minute, so every levy is due now.
            EXPECT_EQ(int64_t(e["hours_until"]), 0);
        }
    }
}

TEST_F(HoldingViews, hours_until_the_next_levy) {
    const int32_t hid = holding("Brenz", quarn::HoldingKind::Town, 0, {20, 20}, 10000);
    const struct {
        int64_t ahead;
        int64_t hours;
    } cases[] = {{59, 1}, {60, 1}, {61, 2}, {0, 0}, {-500, 0}, {1440, 24}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ahead);
        // Index 1 is the fuel levy.
        w->holdings[size_t(hid)].next_levy[1] = w->minute + c.ahead;
        const Array levies = view(hid)["levies"];
        EXPECT_EQ(int64_t(Dictionary(levies[1])["hours_until"]), c.hours);
    }
}

TEST_F(HoldingViews, every_holding_in_table_order_and_nothing_for_a_bad_id) {
    holding("A", quarn::HoldingKind::Town, 0, {10, 10}, 5000);
    holding("B", quarn::HoldingKind::AmmoDump, -1, {30, 10}, 1500);
    const Array all = call(o, "get_holdings");
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(String(Dictionary(all[1])["name"]), String("B"));
    EXPECT_EQ(String(Dictionary(all[1])["kind_name"]), String("Ammo dump"));
    // An id below 0 or past the table gives an empty dictionary rather than an error.
    EXPECT_EQ(view(-1).size(), 0);
    EXPECT_EQ(view(2).size(), 0);
}

TEST_F(HoldingViews, which_routes_are_listed) {
    const int32_t a = holding("A", quarn::HoldingKind::Town, 0, {10, 10}, 5000);
    const int32_t b = holding("B", quarn::HoldingKind::Town, 0, {30, 10}, 5000);
    // Minute 5000 puts day_old exactly 1440 minutes after its suspension and too_old one minute
    // beyond that.
    w->minute = 5000;
    quarn::SupplyRoute base;
    base.source = a;
    base.dest = -1;
    quarn::SupplyRoute no_column = base;
    no_column.active = true;
    quarn::SupplyRoute day_old = base;
    day_old.suspended_at = w->minute - 1440;
    quarn::SupplyRoute too_old = base;
    too_old.suspended_at = w->minute - 1441;
    quarn::SupplyRoute deleted = no_column;
    deleted.deleted = true;
    quarn::SupplyRoute bad_source = no_column;
    bad_source.source = 7;
    quarn::SupplyRoute to_b = no_column;
    to_b.dest = b;
    // Listed are no_column, day_old and to_b. too_old is past the day, deleted is flagged, and
    // bad_source points outside the two-holding table. Ids keep their table positions, so day_old
    // is 1 and to_b is 5.
    w->supply_routes = {no_column, day_old, too_old, deleted, bad_source, to_b};
    const Array list = routes();
    ASSERT_EQ(list.size(), 3);
    Dictionary first = list[0];
    EXPECT_EQ(keys_of(first),
              (std::vector<std::string>{"id", "active", "suspended", "source", "dest", "source_name", "dest_name",
                                        "source_pos", "dest_pos", "convoy", "trips", "delivered_l", "delivered_t",
                                        "delivered_kg", "round_trip_min", "distance_km", "state", "state_name",
                                        "tonnes_per_day"}));
    EXPECT_EQ(String(first["state_name"]), String("No column"));
    // A dest of -1 is the trains.
    EXPECT_EQ(String(first["dest_name"]), String("the trains"));
    EXPECT_EQ(int64_t(first["dest"]), -1);
    // No acting commander: the trains stand at the source.
    EXPECT_EQ(Vector2(first["dest_pos"]), Vector2(first["source_pos"]));
    EXPECT_DOUBLE_EQ(double(first["distance_km"]), 0.0);
    Dictionary suspended = list[1];
    EXPECT_EQ(int64_t(suspended["id"]), 1);
    EXPECT_TRUE(bool(suspended["suspended"]));
    // A suspended route reports state -1.
    EXPECT_EQ(int64_t(suspended["state"]), -1);
    EXPECT_EQ(String(suspended["state_name"]), String("Suspended"));
    Dictionary to_holding = list[2];
    EXPECT_EQ(int64_t(to_holding["id"]), 5);
    EXPECT_EQ(String(to_holding["dest_name"]), String("B"));
    // A and B lie 20 columns apart in one row: 20 × 500 m = 10 km.
    EXPECT_DOUBLE_EQ(double(to_holding["distance_km"]), 10.0);
}

TEST_F(HoldingViews, a_route_with_its_column_and_thinned_path) {
    const int32_t a = holding("A", quarn::HoldingKind::Town, 0, {10, 10}, 5000);
    const int32_t hq = unit(quarn::Side::Company, quarn::UnitType::HQ, {10, 30});
    const int32_t col = unit(quarn::Side::Company, quarn::UnitType::SupplyCol, {12, 30}, "Col 1");
    quarn::SupplyRoute r;
    r.source = a;
    r.dest = -1;
    r.convoy = col;
    r.round_trip_min = 360;
    w->supply_routes = {r};  // inactive, but a live column still works it
    quarn::Unit& c = w->units[size_t(col)];
    c.convoy_route = 0;
    c.convoy_state = quarn::ConvoyState::ReturningToTrains;
    c.cargo_l = 1190.0;
    c.cargo_kg = 500.0;
    // A hit 14 minutes ago counts as under fire.
    c.last_hit = w->minute - 14;
    Dictionary e = routes()[0];
    std::vector<std::string> keys = keys_of(e);
    // With a column, the keys from index 16 on give the column's details in place of the plain
    // state keys.
    EXPECT_EQ(std::vector<std::string>(keys.begin() + 16, keys.end()),
              (std::vector<std::string>{"convoy_name", "state", "state_name", "trucks", "cargo_tonnes", "capacity_t",
                                        "under_fire", "halted", "tonnes_per_day", "convoy_pos", "path"}));
    EXPECT_EQ(int64_t(e["convoy"]), col);
    EXPECT_EQ(String(e["state_name"]), String("Returning to the trains"));
    EXPECT_DOUBLE_EQ(double(e["cargo_tonnes"]), 1.5);
    EXPECT_DOUBLE_EQ(double(e["capacity_t"]), 27.0);
    // 108 matches the 27 t capacity carried four times a day on a 360-minute round trip.
    EXPECT_DOUBLE_EQ(double(e["tonnes_per_day"]), 108.0);
    EXPECT_TRUE(bool(e["under_fire"]));
    EXPECT_TRUE(bool(e["halted"]));
    // An empty path gives no points and, with that, halted.
    EXPECT_EQ(PackedVector2Array(e["path"]).size(), 0);
    // Once there is an HQ, the trains stand at its hex.
    EXPECT_EQ(Vector2(e["dest_pos"]), centre_of(w->units[size_t(hq)].hex));

    const struct {
        size_t cells;
        uint64_t position;
        int64_t points;
    } cases[] = {{10, 0, 12}, {1000, 0, 502}, {1010, 10, 502}, {799, 0, 801}, {1200, 0, 402}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.cells);
        c.path.assign(k.cells, 0);
        for (size_t i = 0; i < k.cells; ++i) c.path[i] = int32_t(i % 4096);
        c.path_index = k.position;
        e = routes()[0];
        const PackedVector2Array path = e["path"];
        ASSERT_EQ(path.size(), k.points);
        // The first point is the column's own hex, the second the cell at path_index, and the last
        // is always the path's final cell.
        EXPECT_EQ(path[0], centre_of(c.hex));
        EXPECT_EQ(path[1], centre_of(w->map.index_to_hex(c.path[k.position])));
        EXPECT_EQ(path[path.size() - 1], centre_of(w->map.index_to_hex(c.path.back())));
        EXPECT_FALSE(bool(e["halted"]));
    }
    c.last_hit = w->minute - 15;
    // The column dies, so nothing keeps the inactive route in the list.
    c.alive = false;
    r.round_trip_min = 0;
    EXPECT_EQ(routes().size(), 0);  // inactive, never suspended, its column gone
}

TEST_F(HoldingViews, the_methods_hand_the_world_answers_on) {
    const int32_t a = holding("Brenz", quarn::HoldingKind::Town, 0, {10, 10}, 5000);
    unit(quarn::Side::Company, quarn::UnitType::HQ, {10, 30});
    const int32_t col = unit(quarn::Side::Company, quarn::UnitType::SupplyCol, {12, 30});
    // {11, 10} lies one hex from the holding's centre, within its radius. A negative column gives
    // -1.
    EXPECT_EQ(int64_t(call(o, "holding_at", {Vector2i(11, 10)})), a);
    EXPECT_EQ(int64_t(call(o, "holding_at", {Vector2i(-5, 10)})), -1);
    // An unknown destination comes back as id -1 with an error text. Both keys are present either
    // way.
    Dictionary d = call(o, "set_supply_route", {a, 9});
    EXPECT_EQ(keys_of(d), (std::vector<std::string>{"id", "error"}));
    EXPECT_EQ(int64_t(d["id"]), -1);
    EXPECT_EQ(String(d["error"]), String("no such destination"));
    d = call(o, "set_supply_route", {a, -1});
    EXPECT_EQ(keys_of(d), (std::vector<std::string>{"id", "error"}));
    EXPECT_EQ(int64_t(d["id"]), 0);
    EXPECT_EQ(String(d["error"]), String(""));
    // Setting the route hands it to the one supply column at once.
    EXPECT_EQ(w->units[size_t(col)].convoy_route, 0);
    EXPECT_TRUE(bool(call(o, "cancel_supply_route", {0})));
    // A second cancel of the same route reports false.
    EXPECT_FALSE(bool(call(o, "cancel_supply_route", {0})));
    // Levying needs a company unit halted in the holding. The tank platoon put on its hex next
    // satisfies that.
    EXPECT_EQ(String(call(o, "levy", {a, 0})),
              String("a unit of the company must be halted in Brenz to requisition"));
    unit(quarn::Side::Company, quarn::UnitType::TankPlt, {10, 10});
    EXPECT_EQ(String(call(o, "levy", {a, 0})), String(""));
    EXPECT_EQ(String(call(o, "levy", {a, 7})), String("no such holding"));
    EXPECT_TRUE(bool(call(o, "set_training", {a, true})));
    EXPECT_TRUE(w->holdings[size_t(a)].training);
    // An unknown holding id gives false.
    EXPECT_FALSE(bool(call(o, "set_training", {99, true})));
}

}  // namespace
}  // namespace quarn_test
