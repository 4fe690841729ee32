// The road of an order through the built library and quarn-host: a script sets up a scenario,
// orders a company tank several kilometres, advances the clock and reads the snapshot and the
// events along the way.

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "../support/host_script.h"

namespace {

using json = nlohmann::ordered_json;

// The 39 floats of one unit in a snapshot result, empty when it is not listed.
std::vector<double> record_of(const json& snapshot, int id) {
    for (size_t i = 0; i + 39 <= snapshot.size(); i += 39) {
        if (snapshot[i].get<double>() == id) {
            return std::vector<double>(snapshot.begin() + long(i), snapshot.begin() + long(i) + 39);
        }
    }
    return {};
}

TEST(OrderRoad, a_company_tank_ordered_several_kilometres_arrives_with_an_event_and_the_snapshot_follows) {
    // Unit 1 is the company's 1st Tank; (60, 30) lies some 11 km from its start on the 1989 map.
    std::string script =
        "[\"generate\", 1989, 2, 2]\n"
        "[\"setup_scenario\", 2, 0]\n"
        "[\"poll_events\"]\n"
        "[\"order_move\", 1, [60, 30], 0]\n"
        "[\"get_time_minutes\"]\n"
        "[\"get_units_snapshot\"]\n";
    for (int i = 0; i < 30; ++i) script += "[\"advance\", 5, 100000.0]\n[\"get_units_snapshot\"]\n[\"poll_events\"]\n";
    const std::vector<json> lines = quarn_test::run_host_script(script, "orders");
    ASSERT_EQ(lines.size(), 6u + 90u);
    for (const json& l : lines) ASSERT_FALSE(l.contains("error")) << l.dump();

    const int delay = lines[3]["result"].get<int>();
    const int ordered = lines[4]["result"].get<int>();
    ASSERT_GT(delay, 0);
    // Pending: the minutes to the due minute in slot 9 and bit 3 of the flags.
    const std::vector<double> pending = record_of(lines[5]["result"], 1);
    ASSERT_EQ(pending.size(), 39u);
    EXPECT_EQ(pending[9], delay);
    EXPECT_EQ(int(pending[7]) & 8, 8);
    EXPECT_EQ(pending[11], -1);

    const double goal_x = 60 * 500.0 + 250.0;
    const double goal_y = 30 * 433.01270189221935 + 288.6751345948129;
    int announced = -1;
    int arrived_at = -1;
    bool seen_moving = false;
    double last_x = pending[3];
    int steps_seen = 0;
    for (size_t i = 6; i < lines.size(); i += 3) {
        const std::vector<double> r = record_of(lines[i + 1]["result"], 1);
        ASSERT_EQ(r.size(), 39u);
        if (int(r[7]) & 4) {
            seen_moving = true;
            EXPECT_EQ(r[11], 0);  // Hasty while moving
            EXPECT_EQ(r[13], 1);  // the Move order
            EXPECT_EQ(r[9], -1);  // nothing pending any more
        }
        if (r[3] != last_x) ++steps_seen;
        last_x = r[3];
        for (const json& e : lines[i + 2]["result"]) {
            if (e["unit"] != 1) continue;
            const std::string text = e["text"].get<std::string>();
            std::smatch m;
            if (e["kind"] == "order" && std::regex_search(text, m, std::regex("moving: \\d+ km, about (\\d+)h(\\d\\d)"))) {
                announced = std::stoi(m[1]) * 60 + std::stoi(m[2]);
                EXPECT_EQ(e["time"].get<int>(), ordered + delay);
            }
            if (e["kind"] == "arrived") {
                arrived_at = e["time"].get<int>();
                EXPECT_EQ(text.rfind("1st Tank has arrived ", 0), 0u) << text;
                EXPECT_FLOAT_EQ(e["pos"][0].get<float>(), float(goal_x));
                EXPECT_FLOAT_EQ(e["pos"][1].get<float>(), float(goal_y));
            }
        }
        if (arrived_at >= 0 && !(int(r[7]) & 4)) {
            EXPECT_FLOAT_EQ(float(r[3]), float(goal_x));
            EXPECT_FLOAT_EQ(float(r[4]), float(goal_y));
            EXPECT_EQ(r[11], -1);
            EXPECT_EQ(r[13], 0);  // holding again
        }
    }
    EXPECT_TRUE(seen_moving);
    EXPECT_GT(steps_seen, 3);
    ASSERT_GT(announced, 20);
    ASSERT_GE(arrived_at, 0);
    // The march takes about what was announced; readiness wears a little as it goes.
    const int marched = arrived_at - (ordered + delay);
    EXPECT_GE(marched, announced);
    EXPECT_LE(marched, announced * 11 / 10 + 2);
}

}  // namespace
