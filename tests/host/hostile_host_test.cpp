// A seeded game left to the hostile side through the built library and quarn-host: with the AI on
// the enemy marches on the company and makes contact; with it off nothing comes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/host_script.h"

namespace {

using json = nlohmann::ordered_json;

struct GameRun {
    std::vector<json> events;
    int64_t minute = 0;
};

// The 4 x 4-chunk map of the demo, a two-sided game with 8 bands, then `hours` one-hour advances
// (each may stop early at an event that asks for a pause) with the events drained after each.
GameRun play(bool hostile_ai, int hours) {
    std::string script = "[\"generate\", 1989, 4, 4]\n[\"setup_scenario\", 8, 0]\n";
    if (!hostile_ai) script += "[\"set_hostile_ai\", false]\n";
    for (int i = 0; i < hours; ++i) script += "[\"advance\", 60, 100000.0]\n[\"poll_events\"]\n";
    script += "[\"get_time_minutes\"]\n";
    const std::vector<json> lines = quarn_test::run_host_script(script, "hostile");
    GameRun run;
    for (const json& l : lines) {
        EXPECT_FALSE(l.contains("error")) << l.dump();
        if (l.value("call", "") == "poll_events") {
            for (const json& e : l["result"]) run.events.push_back(e);
        }
    }
    if (!lines.empty()) run.minute = lines.back()["result"].get<int64_t>();
    return run;
}

int contacts_with_hostiles(const GameRun& run) {
    int n = 0;
    for (const json& e : run.events) {
        n += e["kind"] == "contact" && e["text"].get<std::string>().find("hostile") != std::string::npos;
    }
    return n;
}

TEST(HostileGame, the_enemy_marches_on_the_company_within_the_first_day) {
    const GameRun on = play(true, 24);
    EXPECT_GT(on.minute, 360 + 12 * 60);  // a pause costs at most the rest of its hour
    EXPECT_GE(contacts_with_hostiles(on), 1);

    const GameRun off = play(false, 24);
    EXPECT_EQ(off.minute, 360 + 24 * 60);
    EXPECT_EQ(contacts_with_hostiles(off), 0);
}

}  // namespace
