// Seeded games left to the hostile side through the built library and quarn-host: with the AI on
// they end, one way or the other, within a few days; with it off nothing comes at the company.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/host_script.h"

namespace {

using json = nlohmann::ordered_json;

constexpr int64_t kStart = 360;  // 06:00 on the first day
constexpr int64_t kDay = 1440;

struct GameRun {
    std::vector<json> events;
    int64_t minute = 0;
};

// The 4 x 4-chunk map of the seed, a game with 8 bands, then `hours` one-hour advances (each may
// stop early at an event that asks for a pause) with the events drained after each.
GameRun play(int seed, int kind, bool hostile_ai, int hours) {
    std::string script = "[\"generate\", " + std::to_string(seed) + ", 4, 4]\n[\"setup_scenario\", 8, " +
                         std::to_string(kind) + "]\n";
    if (!hostile_ai) script += "[\"set_hostile_ai\", false]\n";
    for (int i = 0; i < hours; ++i) script += "[\"advance\", 60, 1000000.0]\n[\"poll_events\"]\n";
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

bool ends_with(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

bool is_outcome_text(const std::string& text, bool three_way) {
    if (text == "Company Quarn is no longer combat effective." ||
        text == "Company Quarn is no longer combat effective, and its HQ is gone.") {
        return true;
    }
    if (three_way) {
        return text == "The 7th Guards Remnant and Torvesk's Free Corps are both broken. Company Quarn holds the field.";
    }
    return text == "7th Guards Remnant is broken. The contract is fulfilled.";
}

bool is_break_announcement(const std::string& text) { return ends_with(text, " is still in the field."); }

TEST(HostileGame, seeded_games_with_the_ai_on_reach_an_outcome_within_a_few_days) {
    struct Case {
        int seed;
        int kind;
    };
    for (const Case c : {Case{1989, 0}, Case{42, 0}, Case{7, 1}, Case{42, 1}}) {
        SCOPED_TRACE("seed " + std::to_string(c.seed) + " kind " + std::to_string(c.kind));
        const GameRun run = play(c.seed, c.kind, true, 5 * 24);
        const bool three_way = c.kind == 1;
        std::vector<json> outcomes;
        int announced_before = 0;
        for (const json& e : run.events) {
            const std::string text = e["text"].get<std::string>();
            if (is_outcome_text(text, three_way)) outcomes.push_back(e);
            if (is_break_announcement(text)) {
                EXPECT_TRUE(three_way) << text;
                EXPECT_TRUE(outcomes.empty()) << "announced after the outcome: " << text;
                ++announced_before;
            }
        }
        // Decided once and then kept, whatever the game goes on to do.
        ASSERT_EQ(outcomes.size(), 1u);
        const json& o = outcomes.front();
        EXPECT_EQ(o["kind"], "info");
        EXPECT_EQ(o["unit"], -1);
        EXPECT_EQ(o["pause"], true);
        const int64_t at = o["time"].get<int64_t>();
        EXPECT_EQ(at % 5, 0);
        EXPECT_LE(at, kStart + 4 * kDay);
        // One force of the three-way game may break before the end; the last break is told by the outcome.
        EXPECT_LE(announced_before, 1);
        EXPECT_GT(run.minute, at);
    }
}

TEST(HostileGame, with_the_ai_off_nothing_comes_at_the_company) {
    const GameRun run = play(1989, 0, false, 4 * 24);
    EXPECT_EQ(run.minute, kStart + 4 * kDay);
    for (const json& e : run.events) {
        EXPECT_NE(e["kind"], "contact") << e.dump();
        EXPECT_FALSE(is_outcome_text(e["text"].get<std::string>(), false)) << e.dump();
    }
}

}  // namespace
