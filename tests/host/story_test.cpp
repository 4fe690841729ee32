// quarn-story through the built host and library: the summary it prints of the demo's fighting game,
// checked against that game's own events, and its refusal to draw a game on another map's overview.
// The pictures themselves are for a person to look at; here only whether they are drawn.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <nlohmann/json.hpp>

namespace {

using json = nlohmann::ordered_json;
namespace fs = std::filesystem;

struct Result {
    int status = -1;
    std::string out, err;
};

std::string read_all(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs a shell command in dir, its standard output and error kept apart.
Result run_in(const fs::path& dir, const std::string& command) {
    const fs::path out = dir / "stdout.txt", err = dir / "stderr.txt";
    Result r;
    const int raw = std::system(("cd '" + dir.string() + "' && " + command + " >'" + out.string() + "' 2>'" + err.string() + "'").c_str());
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = read_all(out);
    r.err = read_all(err);
    return r;
}

struct Story {
    fs::path dir;
    std::vector<json> lines;  // what the host printed
    Result story;
};

// Plays a script through the host (writing under dir/out, as the demo does) and tells it.
Story tell(const std::string& tag, const std::string& script, void (*between)(const fs::path&) = nullptr) {
    Story s;
    s.dir = fs::temp_directory_path() / ("quarn_story_" + tag + "_" + std::to_string(getpid()));
    fs::remove_all(s.dir);
    fs::create_directories(s.dir / "out");
    std::ofstream(s.dir / "script.jsonl") << script;
    const Result host = run_in(s.dir, std::string(QUARN_HOST_PATH) + " --lib " + QUARN_LIBRARY_PATH + " --out out script.jsonl");
    std::istringstream in(host.out);
    std::string line;
    while (std::getline(in, line)) s.lines.push_back(json::parse(line));
    std::ofstream(s.dir / "run.jsonl") << host.out;
    if (between) between(s.dir);
    s.story = run_in(s.dir, std::string(QUARN_STORY_PATH) + " run.jsonl out");
    return s;
}

std::vector<fs::path> pictures(const fs::path& dir) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir / "out"))
        if (e.path().filename().string().rfind("story-", 0) == 0) out.push_back(e.path());
    return out;
}

// The game-time text as the host gives it, with its runs of spaces made single.
std::string single_spaced(const std::string& s) {
    std::string out;
    for (char c : s)
        if (c != ' ' || out.empty() || out.back() != ' ') out += c;
    return out;
}

TEST(Story, summary_of_the_demo_is_of_the_fighting_game_and_agrees_with_its_events) {
    std::ifstream in(std::string(QUARN_SOURCE_DIR) + "/examples/demo.jsonl");
    ASSERT_TRUE(in);
    std::stringstream script;
    script << in.rdbuf();
    const Story s = tell("demo", script.str());
    ASSERT_FALSE(s.lines.empty());

    // The games of the run, as the host printed them: each from a set-up or a good load to the next
    // one or a new instance; their events, company units and clock readings.
    struct Played {
        int line = 0;
        std::map<std::string, int> kinds;
        std::vector<json> destroyed;
        std::set<int> company;
        std::string last_time;
        int events = 0;
    };
    std::vector<Played> games;
    bool in_game = false;
    for (const json& l : s.lines) {
        ASSERT_FALSE(l.contains("error")) << l.dump();
        const std::string call = l["call"];
        if (call == "setup_scenario" || (call == "load_state" && l["result"] == "")) {
            games.push_back({});
            games.back().line = l["line"];
            in_game = true;
            continue;
        }
        if (call == "@new" || call == "generate") in_game = false;
        if (!in_game) continue;
        Played& g = games.back();
        if (call == "poll_events") {
            for (const json& e : l["result"]) {
                ++g.kinds[e["kind"].get<std::string>()];
                ++g.events;
                if (e["kind"] == "destroyed") g.destroyed.push_back(e);
            }
        } else if (call == "get_units_snapshot") {
            const json& f = l["result"];
            for (size_t i = 0; i + 39 <= f.size(); i += 39)
                if (f[i + 1].get<double>() == 0) g.company.insert(int(f[i].get<double>()));
        } else if (call == "get_time_string") {
            g.last_time = l["result"];
        }
    }
    ASSERT_GE(games.size(), 2u);
    size_t fight = 0;
    for (size_t i = 1; i < games.size(); ++i)
        if (games[i].destroyed.size() > games[fight].destroyed.size()) fight = i;
    const Played& g = games[fight];
    ASSERT_GT(g.destroyed.size(), 0u);
    for (size_t i = 0; i < games.size(); ++i) {
        if (i == fight) continue;
        ASSERT_LT(games[i].destroyed.size(), g.destroyed.size()) << "the fighting game is not unique";
    }

    const std::string& told = s.story.out;
    EXPECT_EQ(s.story.status, 0) << told << s.story.err;
    EXPECT_NE(told.find("== Game " + std::to_string(fight + 1) + " of " + std::to_string(games.size()) + ", set up on line " +
                        std::to_string(g.line) + ": the game with the fighting"),
              std::string::npos)
        << told;

    std::string events = "Events: " + std::to_string(g.events);
    const char* separator = " (";
    for (const auto& [kind, n] : g.kinds) {
        events += separator + kind + " " + std::to_string(n);
        separator = ", ";
    }
    EXPECT_NE(told.find(events + ")\n"), std::string::npos) << events << "\n" << told;

    int company = 0, rival = 0;
    for (const json& e : g.destroyed) {
        company += g.company.count(e["unit"].get<int>()) ? 1 : 0;
        rival += e["text"].get<std::string>().rfind("Rival ", 0) == 0 ? 1 : 0;
    }
    ASSERT_EQ(rival, 0);  // a two-sided game
    const std::string destroyed = "Units destroyed: " + std::to_string(g.destroyed.size()) + " (company " +
                                  std::to_string(company) + ", hostile " + std::to_string(int(g.destroyed.size()) - company) + ")\n";
    EXPECT_NE(told.find(destroyed), std::string::npos) << destroyed << "\n" << told;
    EXPECT_GT(company, 0);
    EXPECT_LT(company, int(g.destroyed.size()));  // both sides lose units

    // The game runs from 06:00 on the first day to its last clock reading.
    ASSERT_FALSE(g.last_time.empty());
    EXPECT_NE(told.find("Game time: 14 Apr 1989 06:00 to " + single_spaced(g.last_time) + " ("), std::string::npos) << told;
    // What happened tells every loss, in the game's own words.
    for (const json& e : g.destroyed) EXPECT_NE(told.find(e["text"].get<std::string>()), std::string::npos) << e.dump();
    // Nothing of the other games: their opening messages differ from this one's only by scenario, so
    // look for the three-way game's.
    EXPECT_EQ(told.find("Torvesk"), std::string::npos) << told;

    // Before contact, in the fight and at the end, each drawn.
    EXPECT_NE(told.find("Pictures of game " + std::to_string(fight + 1) + ":"), std::string::npos) << told;
    const std::vector<fs::path> drawn = pictures(s.dir);
    EXPECT_EQ(drawn.size(), 3u);
    for (const char* name : {"story-1-before-contact.png", "story-2-fight.png", "story-3-end.png"}) {
        EXPECT_TRUE(fs::exists(s.dir / "out" / name)) << name;
        EXPECT_NE(told.find(std::string("out/") + name), std::string::npos) << name;
    }
    fs::remove_all(s.dir);
}

// In the three-way game the rival's losses are told apart from the hostile side's, also for units the
// player never saw (the message names their side).
TEST(Story, units_destroyed_are_counted_by_side_in_a_three_way_game) {
    std::string script = "[\"generate\", 4242, 1, 1]\n[\"build_overview_image\"]\n[\"setup_scenario\", 3, 1]\n";
    // The clock stops at each contact report, so a few short runs with their events.
    for (int i = 0; i < 6; ++i) script += "[\"get_units_snapshot\"]\n[\"advance\", 10, 10000.0]\n[\"poll_events\"]\n";
    const Story s = tell("three_way", script);
    std::set<int> company;
    int own = 0, hostile = 0, rival = 0;
    for (const json& l : s.lines) {
        if (l["call"] == "get_units_snapshot") {
            const json& f = l["result"];
            for (size_t k = 0; k + 39 <= f.size(); k += 39)
                if (f[k + 1].get<double>() == 0) company.insert(int(f[k].get<double>()));
        }
        if (l["call"] != "poll_events") continue;
        for (const json& e : l["result"]) {
            if (e["kind"] != "destroyed") continue;
            const std::string text = e["text"];
            if (company.count(e["unit"].get<int>())) {
                ++own;
            } else {
                ++(text.rfind("Rival ", 0) == 0 ? rival : hostile);
                EXPECT_TRUE(text.rfind("Rival ", 0) == 0 || text.rfind("Hostile ", 0) == 0) << text;
            }
        }
    }
    ASSERT_GT(rival, 0);  // the fixture shows the fault only if the rival loses a unit
    ASSERT_GT(hostile, 0);
    const std::string expected = "Units destroyed: " + std::to_string(own + hostile + rival) + " (company " + std::to_string(own) +
                                 ", hostile " + std::to_string(hostile) + ", rival " + std::to_string(rival) + ")\n";
    EXPECT_NE(s.story.out.find(expected), std::string::npos) << expected << s.story.out;
    fs::remove_all(s.dir);
}

void overwrite_overview_with_another_maps(const fs::path& dir) {
    fs::copy_file(dir / "out/2-build_overview_image.png", dir / "out/5-build_overview_image.png", fs::copy_options::overwrite_existing);
}

TEST(Story, a_game_is_drawn_only_on_an_overview_of_its_own_map) {
    const std::string game = "[\"setup_scenario\", 1, 0]\n[\"get_units_snapshot\"]\n[\"advance\", 20, 10000.0]\n"
                             "[\"poll_events\"]\n[\"get_units_snapshot\"]\n";
    struct Case {
        const char* name;
        std::string script;
        void (*between)(const fs::path&);
        int status;
        std::string refusal;  // in the standard error; empty when the pictures are drawn
    } cases[] = {
        {"overview_of_an_earlier_map",
         "[\"generate\", 1989, 1, 1]\n[\"build_overview_image\"]\n[\"generate\", 4242, 1, 1]\n" + game, nullptr, 1,
         "quarn-story: game 1 is played on the map made on line 3, but the overview image of line 2 is of another map: "
         "no units are drawn on it"},
        {"overview_of_the_same_seed_before_a_new_instance",
         "[\"generate\", 1989, 1, 1]\n[\"build_overview_image\"]\n[\"@new\"]\n[\"generate\", 1989, 1, 1]\n" + game, nullptr, 1,
         "is of another map"},
        {"own_overview_built_after_the_game", "[\"generate\", 1989, 1, 1]\n[\"build_overview_image\"]\n[\"generate\", 4242, 1, 1]\n" +
                                                 game + "[\"build_overview_image\"]\n",
         nullptr, 0, ""},
        {"own_overview_file_replaced_by_another_maps",
         "[\"generate\", 4242, 1, 1]\n[\"build_overview_image\"]\n[\"@new\"]\n[\"generate\", 1989, 1, 1]\n[\"build_overview_image\"]\n" +
             game,
         overwrite_overview_with_another_maps, 1,
         "out/5-build_overview_image.png is not the overview image of line 5 (its pixels differ from the run's)"},
        {"own_overview_file_untouched",
         "[\"generate\", 4242, 1, 1]\n[\"build_overview_image\"]\n[\"@new\"]\n[\"generate\", 1989, 1, 1]\n[\"build_overview_image\"]\n" +
             game,
         nullptr, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Story s = tell(c.name, c.script, c.between);
        for (const json& l : s.lines) ASSERT_FALSE(l.contains("error")) << l.dump();
        EXPECT_EQ(s.story.status, c.status) << s.story.out << s.story.err;
        // The summary is told either way; only the pictures are refused.
        EXPECT_NE(s.story.out.find("== Game 1 of 1"), std::string::npos) << s.story.out;
        if (c.refusal.empty()) {
            EXPECT_EQ(s.story.err, "");
            EXPECT_FALSE(pictures(s.dir).empty());
        } else {
            EXPECT_NE(s.story.err.find(c.refusal), std::string::npos) << s.story.err;
            EXPECT_TRUE(pictures(s.dir).empty());
        }
        fs::remove_all(s.dir);
    }
}

}  // namespace
