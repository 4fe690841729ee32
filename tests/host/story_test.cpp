// quarn-story through the built host and library: the summary it prints of the demo's fighting game,
// checked against that game's own events, how it tells a game's outcome in the summary and in the end
// picture's title, its refusal to draw a game on another map's overview, the company list beside
// the map, and the reason and status it gives wherever it falls short. The pictures themselves are
// for a person to look at; here whether they are drawn, what it prints for them, the list's names
// drawn whole, and a picture that stays the same whenever the run polled its events.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "../../standin/story/font.h"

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

// Runs a shell command in dir, its standard output and error kept apart; a redirection of the
// command's own (">/dev/full") takes the place of the first.
Result run_in(const fs::path& dir, const std::string& command) {
    const fs::path out = dir / "stdout.txt", err = dir / "stderr.txt";
    Result r;
    const int raw = std::system(("cd '" + dir.string() + "' && { " + command + "; } >'" + out.string() + "' 2>'" + err.string() + "'").c_str());
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = read_all(out);
    r.err = read_all(err);
    return r;
}

// The same with its standard output on a pipe whose reading end was closed before it started, and
// SIGPIPE ignored, as a caller may choose: each of its writes there fails. Only its error is kept.
Result run_into_a_closed_pipe(const fs::path& dir, const std::string& command) {
    const fs::path err = dir / "stderr.txt";
    const std::string shell = "trap '' PIPE; cd '" + dir.string() + "' && { " + command + "; } 2>'" + err.string() + "'";
    Result r;
    int ends[2];
    if (pipe(ends) != 0) return r;
    close(ends[0]);
    const pid_t child = fork();
    if (child == 0) {
        dup2(ends[1], STDOUT_FILENO);
        close(ends[1]);
        execl("/bin/sh", "sh", "-c", shell.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(ends[1]);
    int raw = 0;
    if (child > 0 && waitpid(child, &raw, 0) == child && WIFEXITED(raw)) r.status = WEXITSTATUS(raw);
    r.err = read_all(err);
    return r;
}

std::vector<json> host_lines(const std::string& text) {
    std::vector<json> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) out.push_back(json::parse(line));
    return out;
}

struct Story {
    fs::path dir;
    std::vector<json> lines;  // what the host printed
    Result story;
};

// Plays a script through the host (writing under dir/out, as the demo does) and tells it; between
// runs on the host's files first, and args are quarn-story's own, given in dir/from; with
// closed_pipe, told into a pipe no one reads.
Story tell(const std::string& tag, const std::string& script, void (*between)(const fs::path&) = nullptr,
           const std::string& args = "run.jsonl out", const std::string& from = "", bool closed_pipe = false) {
    Story s;
    s.dir = fs::temp_directory_path() / ("quarn_story_" + tag + "_" + std::to_string(getpid()));
    fs::remove_all(s.dir);
    fs::create_directories(s.dir / "out");
    std::ofstream(s.dir / "script.jsonl") << script;
    const Result host = run_in(s.dir, std::string(QUARN_HOST_PATH) + " --lib " + QUARN_LIBRARY_PATH + " --out out script.jsonl");
    s.lines = host_lines(host.out);
    std::ofstream(s.dir / "run.jsonl") << host.out;
    if (between) between(s.dir);
    fs::create_directories(s.dir / from);
    const std::string story = std::string(QUARN_STORY_PATH) + " " + args;
    s.story = closed_pipe ? run_into_a_closed_pipe(s.dir / from, story) : run_in(s.dir / from, story);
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

std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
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
        json objectives;
        std::vector<json> infos;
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
                if (e["kind"] == "info") g.infos.push_back(e);
            }
        } else if (call == "get_objectives") {
            g.objectives = l["result"];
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

    // The game is lost: the objectives read at its end say so, and the outcome's event says when.
    ASSERT_TRUE(g.objectives.is_object());
    ASSERT_EQ(g.objectives["outcome_name"], "defeat");
    const std::string outcome = g.objectives["outcome_text"];
    const auto posted = std::find_if(g.infos.begin(), g.infos.end(), [&](const json& e) { return e["text"] == outcome; });
    ASSERT_TRUE(posted != g.infos.end()) << outcome;
    const std::string at = single_spaced((*posted)["time_string"]);
    const long minutes = (*posted)["time"].get<long>() - 360;
    char into[32];
    std::snprintf(into, sizeof into, "%ld h %02ld min", minutes / 60, minutes % 60);
    const std::string said = "\nOutcome: the company lost (defeat) at " + at + ", " + into + " into the game: " + outcome + "\n";
    EXPECT_NE(told.find(said), std::string::npos) << said << told;
    EXPECT_LT(told.find(said), told.find("What happened:"));
    const std::string title = "   " + upper(single_spaced(g.last_time)) + "   THE END: DEFEAT AT " + at.substr(at.size() - 5) + "\n    " +
                              upper(outcome) + "\n";
    EXPECT_NE(told.find(title), std::string::npos) << title << told;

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

// The lines quarn-story printed that start with a prefix.
std::vector<std::string> lines_starting(const std::string& text, const std::string& prefix) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(prefix, 0) == 0) out.push_back(line);
    return out;
}

// A game decided in its first minutes: the sandbox takes units off the map, and the outcome check
// at the next fifth minute judges what is left. The expected words are the outcome check's own;
// when and whether they came is read from the host's events, and from get_objectives where the
// script reads it.
TEST(Story, the_summary_and_the_end_title_say_how_the_game_ended) {
    struct Case {
        const char* name;
        int kind;                 // 0 two-sided, 1 three-way
        int remove_from, remove_to;
        bool read_objectives;
        bool reload;              // the decided game is saved and loaded into a fresh world
        std::string outcome;      // "" undecided
        std::string text;
    } cases[] = {
        // The company keeps its two recon sections (2 effective units); the HQ lives.
        {"defeat_read_by_the_objectives", 0, 1, 7, true, false, "defeat", "Company Quarn is no longer combat effective."},
        {"defeat_without_the_hq_told_by_its_event_alone", 0, 0, 7, false, false, "defeat",
         "Company Quarn is no longer combat effective, and its HQ is gone."},
        // Every unit after the company's twelve goes: both enemy forces (and the mechs' dismount teams,
        // whose carriers still count).
        {"two_sided_victory", 0, 12, 40, true, false, "victory", "7th Guards Remnant is broken. The contract is fulfilled."},
        {"three_way_victory_told_by_its_event_alone", 1, 12, 40, false, false, "victory",
         "The 7th Guards Remnant and Torvesk's Free Corps are both broken. Company Quarn holds the field."},
        // Three effective units left: not defeated.
        {"three_effective_units_left_no_outcome", 0, 1, 6, true, false, "", ""},
        // The loaded game holds the outcome, but its event went out in the game that was saved.
        {"decided_before_the_save_it_was_loaded_from", 0, 1, 7, true, true, "defeat", "Company Quarn is no longer combat effective."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> script = {"[\"generate\", 1989, 1, 1]", "[\"build_overview_image\"]",
                                           "[\"setup_scenario\", 0, " + std::to_string(c.kind) + "]", "[\"get_units_snapshot\"]",
                                           "[\"set_sandbox\", true]"};
        for (int id = c.remove_from; id <= c.remove_to; ++id) script.push_back("[\"sandbox_remove\", " + std::to_string(id) + "]");
        script.insert(script.end(), {"[\"set_sandbox\", false]", "[\"advance\", 20, 10000.0]", "[\"poll_events\"]"});
        if (c.reload) {
            script.push_back("[\"save_state\"]");
            const std::string saved = "out/" + std::to_string(script.size()) + "-save_state.bin";
            script.insert(script.end(), {"[\"@new\"]", "[\"generate\", 1989, 1, 1]", "[\"build_overview_image\"]",
                                         "[\"load_state\", {\"file\": \"" + saved + "\"}]", "[\"get_units_snapshot\"]"});
        }
        script.insert(script.end(), {"[\"advance\", 10, 10000.0]", "[\"poll_events\"]"});
        if (c.read_objectives) script.push_back("[\"get_objectives\"]");
        script.insert(script.end(), {"[\"get_time_string\"]", "[\"get_units_snapshot\"]"});
        std::string text;
        for (const std::string& line : script) text += line + "\n";
        const Story s = tell(c.name, text);

        // The told game's events, its objectives and its last clock reading, from the host's lines.
        std::vector<json> events;
        json objectives;
        std::string last_time;
        for (const json& l : s.lines) {
            ASSERT_FALSE(l.contains("error")) << l.dump();
            if (l["call"] == "load_state") {
                ASSERT_EQ(l["result"], "");
                events.clear();  // the story tells the loaded game
            }
            if (l["call"] == "poll_events")
                for (const json& e : l["result"]) events.push_back(e);
            if (l["call"] == "get_objectives") objectives = l["result"];
            if (l["call"] == "get_time_string") last_time = l["result"];
        }
        const json* posted = nullptr;
        for (const json& e : events)
            if (e["kind"] == "info" && e["unit"] == -1 && e["text"] == c.text) posted = posted ? posted : &e;
        if (c.read_objectives) {
            EXPECT_EQ(objectives["outcome_name"], c.outcome.empty() ? "ongoing" : c.outcome);
            EXPECT_EQ(objectives["outcome_text"], c.text);
        }
        // The fixture shows the fault only if the outcome came as an event in the game told, or did not.
        ASSERT_EQ(posted != nullptr, !c.outcome.empty() && !c.reload);

        const std::string& told = s.story.out;
        EXPECT_EQ(s.story.status, 0) << told << s.story.err;
        const std::vector<std::string> said = lines_starting(told, "Outcome: ");
        // The loaded game is the second of the run, and told: without fighting, the last with a snapshot.
        const std::string head = std::string(c.reload ? "    GAME 2 OF 2   " : "    GAME 1 OF 1   ") + upper(single_spaced(last_time)) + "   THE END";
        const std::vector<std::string> end = lines_starting(told, head);
        ASSERT_EQ(end.size(), 1u) << told;
        const std::string who = c.outcome == "victory" ? "the company won (victory)" : "the company lost (defeat)";
        if (c.outcome.empty()) {
            EXPECT_TRUE(said.empty()) << told;
            EXPECT_EQ(end[0], head);
        } else if (posted) {
            const std::string at = single_spaced((*posted)["time_string"]);
            const long minutes = (*posted)["time"].get<long>() - 360;  // the game starts at 06:00
            char into[32];
            std::snprintf(into, sizeof into, "%ld h %02ld min", minutes / 60, minutes % 60);
            ASSERT_EQ(said.size(), 1u) << told;
            EXPECT_EQ(said[0], "Outcome: " + who + " at " + at + ", " + into + " into the game: " + c.text);
            EXPECT_EQ(end[0], head + ": " + upper(c.outcome) + " AT " + at.substr(at.size() - 5));
        } else {
            // No event of it in this game: the time is the read's (the clock read after it), and said to be.
            ASSERT_EQ(said.size(), 1u) << told;
            EXPECT_EQ(said[0], "Outcome: " + who + " by " + single_spaced(last_time) + ", as the objectives read it: " + c.text);
            EXPECT_EQ(end[0], head + ": " + upper(c.outcome));
        }
        if (!c.outcome.empty()) {
            // Before the events, and the outcome's words on the title's next line.
            EXPECT_LT(told.find("Outcome: "), told.find("Events: "));
            EXPECT_NE(told.find(end[0] + "\n    " + upper(c.text) + "\n"), std::string::npos) << told;
        }
        EXPECT_TRUE(fs::exists(s.dir / "out/story-3-end.png"));
        fs::remove_all(s.dir);
    }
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

// The company list beside the map holds every company unit the picture is of: each one on the map,
// and each one destroyed by then struck through; a dismount team riding in its carrier is on the map
// only as its carrier. The order of battle read after each snapshot says which units those are; the
// story prints, under each picture's title, the units whose rows lie in the picture.
void drop_order_of_battle_reads(const fs::path& dir) {
    std::istringstream in(read_all(dir / "run.jsonl"));
    std::string kept, line;
    while (std::getline(in, line))
        if (line.find("\"call\":\"get_oob\"") == std::string::npos) kept += line + "\n";
    std::ofstream(dir / "run.jsonl") << kept;
}

// A picture read back, RGBA8.
struct Png {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
};

Png read_png(const fs::path& path) {
    Png out;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return out;
    image.format = PNG_FORMAT_RGBA;
    out.pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) return {};
    out.width = int(image.width);
    out.height = int(image.height);
    return out;
}

bool pixel_is(const Png& p, int x, int y, uint8_t r, uint8_t g, uint8_t b) {
    const uint8_t* c = &p.pixels[(size_t(y) * size_t(p.width) + size_t(x)) * 4];
    return c[0] == r && c[1] == g && c[2] == b;
}

// Where the text is drawn whole in the picture in dark ink at a size (the top-left corners, at most
// `most` of them): each of its font pixels dark, and the pixels between them not, all on one line.
std::vector<std::pair<int, int>> where_drawn(const Png& p, const std::string& text, int scale, size_t most = SIZE_MAX) {
    const int cell = story_font::kWidth + 1;
    const int w = int(text.size()) * cell * scale - scale, h = story_font::kHeight * scale;
    auto dark = [&](int x, int y) {
        const uint8_t* c = &p.pixels[(size_t(y) * size_t(p.width) + size_t(x)) * 4];
        return c[0] < 80 && c[1] < 80 && c[2] < 80;
    };
    // The glyph pixel under each pixel of the text's box.
    std::vector<char> ink(size_t(w) * size_t(h), 0);
    for (size_t i = 0; i < text.size(); ++i) {
        const auto rows = story_font::glyph(text[i]);
        for (int r = 0; r < story_font::kHeight; ++r)
            for (int k = 0; k < story_font::kWidth; ++k)
                if (rows[size_t(r)] & (1 << (story_font::kWidth - 1 - k)))
                    for (int dy = 0; dy < scale; ++dy)
                        for (int dx = 0; dx < scale; ++dx)
                            ink[size_t(r * scale + dy) * size_t(w) + size_t((int(i) * cell + k) * scale + dx)] = 1;
    }
    std::vector<std::pair<int, int>> out;
    for (int y = 0; y + h <= p.height; ++y) {
        for (int x = 0; x + w <= p.width; ++x) {
            bool all = true;
            for (int yy = 0; yy < h && all; ++yy)
                for (int xx = 0; xx < w && all; ++xx) all = dark(x + xx, y + yy) == (ink[size_t(yy) * size_t(w) + size_t(xx)] != 0);
            if (all) out.emplace_back(x, y);
            if (out.size() >= most) return out;
        }
    }
    return out;
}

bool drawn_whole(const Png& p, const std::string& text, int scale) { return !where_drawn(p, text, scale, 1).empty(); }

TEST(Story, every_company_unit_is_listed_however_long_the_list) {
    // After each snapshot the clock and the order of battle, for the test's own list.
    const std::string step = "[\"poll_events\"]\n[\"get_units_snapshot\"]\n[\"get_time_string\"]\n[\"get_oob\"]\n";
    // A day of the three-way game: a snapshot every five minutes, its events polled before it, after
    // it, or never.
    auto day_of = [](const std::string& step, int steps = 288) {
        std::string day = "[\"generate\", 1989, 2, 2]\n[\"get_map_size\"]\n[\"build_overview_image\"]\n[\"get_settlements\", 0]\n"
                          "[\"setup_scenario\", 8, 1]\n" + step;
        for (int i = 0; i < steps; ++i) day += "[\"advance\", 5, 10000.0]\n" + step;
        return day;
    };
    const std::string day = day_of(step);
    // It ends on a step in which a unit is destroyed: the last picture is of a snapshot taken before
    // its loss was polled.
    const std::string polled_after = day_of("[\"get_units_snapshot\"]\n[\"get_time_string\"]\n[\"get_oob\"]\n[\"poll_events\"]\n", 257);
    const std::string never_polled = day_of("[\"get_units_snapshot\"]\n[\"get_time_string\"]\n[\"get_oob\"]\n");
    // The same, ending on that step: only the read after the last snapshot tells its loss.
    const std::string never_polled_to_a_loss = day_of("[\"get_units_snapshot\"]\n[\"get_time_string\"]\n[\"get_oob\"]\n", 257);
    // The company's home town raises a squad of militia in two days; the town's name is long.
    std::string militia = "[\"generate\", 557, 1, 1]\n[\"build_overview_image\"]\n[\"setup_scenario\", 0, 0]\n"
                          "[\"set_hostile_ai\", false]\n" + step + "[\"set_training\", 0, true]\n";
    for (int i = 0; i < 3; ++i) militia += "[\"advance\", 1440, 10000.0]\n" + step;
    // Forty tanks more beside the company's home town: a list longer than any map is tall.
    std::string crowd = "[\"generate\", 1989, 1, 1]\n[\"build_overview_image\"]\n[\"setup_scenario\", 0, 0]\n"
                        "[\"set_sandbox\", true]\n";
    for (int i = 0; i < 40; ++i) crowd += "[\"sandbox_place\", 0, 0, [" + std::to_string(20 + i % 8) + ", " + std::to_string(20 + i / 8) + "]]\n";
    crowd += "[\"set_sandbox\", false]\n" + step + "[\"advance\", 5, 10000.0]\n" + step;
    struct Case {
        const char* name;
        std::string script;
        void (*between)(const fs::path&);
        size_t longest;  // rows of the longest list; the fixture shows the fault only with more than fit beside the map
        bool late;       // a picture is of a snapshot with losses that no event polled before it told
        bool names;      // the names of the order of battle reach the story, each to be drawn whole
        bool long_name;  // a name longer than the 18 letters the list has room for at its size
    } cases[] = {
        {"a_day_of_the_three_way_game", day, nullptr, 12, false, true, false},
        // Told by the clock of the events polled after the snapshot, without the order of battle.
        {"a_day_with_each_step_polled_after_its_snapshot", polled_after, drop_order_of_battle_reads, 12, true, false, false},
        // Told by the order of battle alone.
        {"a_day_never_polled", never_polled, nullptr, 12, true, true, false},
        {"a_day_never_polled_ending_on_a_loss", never_polled_to_a_loss, nullptr, 12, true, true, false},
        {"forty_tanks_placed_in_the_sandbox", crowd, nullptr, 52, false, true, false},
        {"forty_tanks_and_no_name_read", crowd, drop_order_of_battle_reads, 52, false, false, false},
        {"a_militia_with_a_long_name", militia, nullptr, 13, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Story s = tell(c.name, c.script, c.between);
        // The list each snapshot calls for, by the clock read after it.
        std::map<std::string, std::string> expected;
        std::map<std::string, size_t> rows;
        std::map<std::string, std::vector<std::string>> names;  // of the units alive on the map
        std::set<int> polled;  // units whose destroyed event was polled so far
        std::set<std::string> late;  // the times of snapshots with such losses
        size_t longest_name = 0;
        std::string time;
        for (const json& l : s.lines) {
            ASSERT_FALSE(l.contains("error")) << l.dump();
            if (l["call"] == "get_time_string") time = single_spaced(l["result"]);
            if (l["call"] == "poll_events")
                for (const json& e : l["result"])
                    if (e["kind"] == "destroyed") polled.insert(e["unit"].get<int>());
            if (l["call"] != "get_oob") continue;
            std::set<int> listed, gone;
            names[time].clear();
            for (const json& u : l["result"]) {
                if (u["alive"] == true && u["embarked"] == true) continue;
                (u["alive"] == true ? listed : gone).insert(u["id"].get<int>());
                if (u["alive"] == true) names[time].push_back(upper(u["name"].get<std::string>()));
                longest_name = std::max(longest_name, u["name"].get<std::string>().size());
            }
            if (std::any_of(gone.begin(), gone.end(), [&](int id) { return !polled.count(id); })) late.insert(time);
            std::string text = "    company listed:";
            for (int id : listed) text += " " + std::to_string(id);
            if (!gone.empty()) text += ", struck through:";
            for (int id : gone) text += " " + std::to_string(id);
            expected[time] = text;
            rows[time] = listed.size() + gone.size();
        }
        EXPECT_EQ(s.story.status, 0) << s.story.out << s.story.err;
        EXPECT_EQ(s.story.err, "");
        // Each picture: its line, its title, then its list.
        std::istringstream in(s.story.out);
        std::string line;
        std::vector<std::string> told;
        while (std::getline(in, line)) told.push_back(line);
        size_t pictures_told = 0, longest = 0, late_drawn = 0;
        for (size_t i = 0; i < told.size(); ++i) {
            if (told[i].rfind("  out/story-", 0) != 0) continue;
            ++pictures_told;
            const size_t from = told[i].find(".png  ") + 6;
            const std::string at = told[i].substr(from, told[i].rfind(", ") - from);
            ASSERT_TRUE(expected.count(at)) << told[i];
            size_t k = i + 1;
            while (k < told.size() && told[k].rfind("    company listed:", 0) != 0 && told[k].rfind("    ", 0) == 0) ++k;
            ASSERT_LT(k, told.size()) << s.story.out;
            EXPECT_EQ(told[k], expected[at]) << told[i];
            longest = std::max(longest, rows[at]);
            late_drawn += late.count(at);
            if (!c.names) continue;
            // Each name whole: at the list's size where it has room for it, else at least at half of it.
            const Png png = read_png(s.dir / told[i].substr(2, told[i].find(".png") + 2));
            ASSERT_GT(png.width, 0) << told[i];
            for (const std::string& name : names[at]) {
                EXPECT_TRUE(drawn_whole(png, name, 2) || (name.size() > 18 && drawn_whole(png, name, 1))) << name << " in " << told[i];
            }
        }
        EXPECT_GE(pictures_told, 2u) << s.story.out;
        EXPECT_EQ(pictures_told, pictures(s.dir).size());
        EXPECT_EQ(longest, c.longest);
        EXPECT_EQ(late_drawn > 0, c.late);
        EXPECT_EQ(longest_name > 18, c.long_name) << longest_name;
        fs::remove_all(s.dir);
    }
}

// Whether a script polls a step's events before its snapshot or after it changes nothing in the
// picture of that snapshot: its list, its crosses. The day ends on a step in which a unit is destroyed.
TEST(Story, a_picture_is_the_same_whether_its_events_were_polled_before_or_after_it) {
    auto day_of = [](const std::string& step) {
        std::string day = "[\"generate\", 1989, 2, 2]\n[\"build_overview_image\"]\n[\"setup_scenario\", 8, 1]\n" + step;
        for (int i = 0; i < 257; ++i) day += "[\"advance\", 5, 10000.0]\n" + step;
        return day;
    };
    const Story before = tell("polled_before", day_of("[\"poll_events\"]\n[\"get_units_snapshot\"]\n"));
    const Story after = tell("polled_after", day_of("[\"get_units_snapshot\"]\n[\"poll_events\"]\n"));
    for (const Story* s : {&before, &after}) {
        EXPECT_EQ(s->story.status, 0) << s->story.err;
        for (const json& l : s->lines) ASSERT_FALSE(l.contains("error")) << l.dump();
    }
    // The last step's loss was polled after the last snapshot in one run, before it in the other.
    const json& last_before = before.lines[before.lines.size() - 2];
    ASSERT_EQ(last_before["call"], "poll_events");
    EXPECT_TRUE(std::any_of(last_before["result"].begin(), last_before["result"].end(),
                            [](const json& e) { return e["kind"] == "destroyed"; }));
    const std::string end_before = read_all(before.dir / "out/story-3-end.png");
    ASSERT_FALSE(end_before.empty());
    EXPECT_TRUE(end_before == read_all(after.dir / "out/story-3-end.png"));
    fs::remove_all(before.dir);
    fs::remove_all(after.dir);
}

// The pictures a game calls for, worked out from its own events and the minutes of its snapshots:
// the last snapshot before its first contact or fire (the first snapshot, as the start, where none
// comes before it), the first once more than half its fighting events (in the order of their minutes)
// had happened, and the last; each as the story names its file and moment.
struct Expected {
    size_t snapshot;
    std::string file, name;
};

std::vector<Expected> moments_of(const std::vector<json>& events, const std::vector<long>& minutes) {
    std::vector<long> contact, fighting;
    for (const json& e : events) {
        const std::string kind = e["kind"];
        const bool fight = kind == "under_fire" || kind == "destroyed" || kind == "retreat";
        if (fight || kind == "contact") contact.push_back(e["time"].get<long>());
        if (fight) fighting.push_back(e["time"].get<long>());
    }
    std::vector<Expected> out;
    if (minutes.empty() || contact.empty() || fighting.empty()) return out;  // the callers' games all fight
    const long first = *std::min_element(contact.begin(), contact.end());
    std::stable_sort(fighting.begin(), fighting.end());
    const long half = fighting[fighting.size() / 2];
    size_t before = 0, mid = minutes.size() - 1;
    for (size_t i = 0; i < minutes.size(); ++i)
        if (minutes[i] < first) before = i;
    for (size_t i = 0; i < minutes.size(); ++i) {
        if (minutes[i] >= half) {
            mid = i;
            break;
        }
    }
    if (minutes[0] < first) {
        out.push_back({before, "story-1-before-contact.png", "before contact"});
    } else {
        out.push_back({0, "story-1-start.png", "the start"});
    }
    if (mid != before && mid != minutes.size() - 1) out.push_back({mid, "story-2-fight.png", "in the fight"});
    if (out.back().snapshot != minutes.size() - 1) out.push_back({minutes.size() - 1, "story-3-end.png", "the end"});
    return out;
}

// A clock minute as the story prints it, for a game that stays in April.
std::string clock_text(long minute) {
    char text[64];
    std::snprintf(text, sizeof text, "%ld Apr 1989 %02ld:%02ld", 14 + minute / 1440, minute % 1440 / 60, minute % 60);
    return text;
}

// What the story printed for each picture: its file, time and moment, and its title's first line.
std::vector<std::string> pictures_told(const std::string& told) {
    std::vector<std::string> out;
    std::istringstream in(told);
    std::string line, previous;
    while (std::getline(in, line)) {
        if (previous.rfind("  out/story-", 0) == 0) out.push_back(previous + "\n" + line);
        previous = line;
    }
    return out;
}

std::vector<std::string> pictures_expected(const std::vector<Expected>& moments, const std::vector<std::string>& times,
                                           const std::string& game) {
    std::vector<std::string> out;
    for (const Expected& m : moments) {
        const std::string at = times[m.snapshot];
        out.push_back("  out/" + m.file + "  " + at + ", " + m.name + "\n    " + game + "   " + upper(at) + "   " + upper(m.name));
    }
    return out;
}

// The demo's fight on its own, a day short of an hour: the company's platoons sent towards the
// enemy, then steps of five minutes (fewer where a pause cuts one short), each followed by a snapshot,
// with or without its events, and the clock read after it; the events still pending polled at the
// end.
std::string fight_polled(const std::vector<bool>& polled, const std::string& look) {
    std::string script = "[\"generate\", 1989, 2, 2]\n[\"build_overview_image\"]\n[\"setup_scenario\", 8, 0]\n" + look;
    for (int id : {1, 2, 3, 4, 8}) script += "[\"order_move\", " + std::to_string(id) + ", [80, 97], 0]\n";
    for (bool poll : polled) script += std::string("[\"advance\", 5, 10000.0]\n") + (poll ? "[\"poll_events\"]\n" : "") + look;
    return script + "[\"poll_events\"]\n";
}

// The moments are picked by the game minute: the same game polled after every step, every half hour
// of its clock, or only once at its end is told with the same pictures, to the byte.
TEST(Story, the_moments_are_the_same_however_often_the_run_polled_its_events) {
    const std::string look = "[\"get_units_snapshot\"]\n[\"get_time_minutes\"]\n[\"get_time_string\"]\n";
    const size_t steps = 50;
    const Story every = tell("polled_every_step", fight_polled(std::vector<bool>(steps, true), look));
    // The snapshots' minutes and times, by the clock read after each; the game's events.
    std::vector<long> minutes;
    std::vector<std::string> times;
    std::vector<json> events;
    for (const json& l : every.lines) {
        ASSERT_FALSE(l.contains("error")) << l.dump();
        if (l["call"] == "get_time_minutes") minutes.push_back(l["result"].get<long>());
        if (l["call"] == "get_time_string") times.push_back(single_spaced(l["result"]));
        if (l["call"] == "poll_events")
            for (const json& e : l["result"]) events.push_back(e);
    }
    ASSERT_EQ(minutes.size(), steps + 1);
    // Polled where a step's clock passes a half hour, and once at the end.
    std::vector<bool> half_hourly;
    for (size_t i = 1; i <= steps; ++i) half_hourly.push_back(minutes[i] / 30 != minutes[i - 1] / 30);
    const Story half_hour = tell("polled_every_half_hour", fight_polled(half_hourly, look));
    const Story once = tell("polled_once", fight_polled(std::vector<bool>(steps, false), look));

    const std::vector<Expected> moments = moments_of(events, minutes);
    // The fixture shows the fault only if all three moments are drawn, and the first contact comes
    // well before the end, where the once-polled run first hears of it.
    ASSERT_EQ(moments.size(), 3u);
    ASSERT_LT(moments[0].snapshot + 10, steps);
    const std::vector<std::string> expected = pictures_expected(moments, times, "GAME 1 OF 1");
    for (const Story* s : {&every, &half_hour, &once}) {
        SCOPED_TRACE(s->dir.filename().string());
        for (const json& l : s->lines) ASSERT_FALSE(l.contains("error")) << l.dump();
        EXPECT_EQ(s->story.status, 0) << s->story.err;
        EXPECT_EQ(s->story.err, "");
        const std::vector<std::string> told = pictures_told(s->story.out);
        ASSERT_EQ(told.size(), expected.size()) << s->story.out;
        for (size_t i = 0; i < told.size(); ++i) EXPECT_EQ(told[i].substr(0, expected[i].size()), expected[i]);
        EXPECT_EQ(pictures(s->dir).size(), moments.size());
        for (const Expected& m : moments) {
            const std::string drawn = read_all(s->dir / "out" / m.file);
            ASSERT_FALSE(drawn.empty()) << m.file;
            EXPECT_TRUE(drawn == read_all(every.dir / "out" / m.file)) << m.file << " differs from the run polled every step";
        }
    }
    for (const Story* s : {&every, &half_hour, &once}) fs::remove_all(s->dir);
}

// A game begun by a load knows its clock only once the run reads it; from then on, and back to the
// load by the minutes each advance ran, its pictures carry their times. Without a read the summary
// gives the span of its events' minutes.
TEST(Story, a_loaded_game_is_timed_by_a_later_clock_read_or_by_its_events) {
    const int steps = 48;
    struct Case {
        const char* name;
        int read_after;  // the step after which the clock is read; -1 never
    } cases[] = {
        {"never_read", -1},
        {"read_once_late", 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Ten minutes of the demo's fight are played and saved, and go on in a fresh world from the save.
        std::vector<std::string> script = {"[\"generate\", 1989, 2, 2]", "[\"setup_scenario\", 8, 0]"};
        for (int id : {1, 2, 3, 4, 8}) script.push_back("[\"order_move\", " + std::to_string(id) + ", [80, 97], 0]");
        script.insert(script.end(), {"[\"advance\", 5, 10000.0]", "[\"advance\", 5, 10000.0]", "[\"get_time_minutes\"]", "[\"save_state\"]"});
        const std::string saved = "out/" + std::to_string(script.size()) + "-save_state.bin";
        script.insert(script.end(), {"[\"@new\"]", "[\"generate\", 1989, 2, 2]", "[\"build_overview_image\"]",
                                     "[\"load_state\", {\"file\": \"" + saved + "\"}]", "[\"get_units_snapshot\"]"});
        for (int i = 0; i < steps; ++i) {
            script.insert(script.end(), {"[\"advance\", 5, 10000.0]", "[\"poll_events\"]", "[\"get_units_snapshot\"]"});
            if (i == c.read_after) script.push_back("[\"get_time_minutes\"]");
        }
        std::string text;
        for (const std::string& line : script) text += line + "\n";
        const Story s = tell(c.name, text);

        // The loaded game's clock: the saved game's, then each advance's minutes on it.
        long saved_at = -1, clock = -1, read = -1;
        int load_line = 0;
        bool loaded = false;
        std::vector<long> minutes;
        std::vector<json> events;
        for (const json& l : s.lines) {
            ASSERT_FALSE(l.contains("error")) << l.dump();
            const std::string call = l["call"];
            if (call == "load_state") {
                ASSERT_EQ(l["result"], "");
                loaded = true;
                load_line = l["line"];
                clock = saved_at;
            } else if (call == "get_time_minutes") {
                (loaded ? read : saved_at) = l["result"].get<long>();
                if (loaded) {
                    ASSERT_EQ(read, clock) << "the read is not where the advances put the clock";
                }
            } else if (call == "advance" && loaded) {
                clock += l["result"].get<long>();
            } else if (call == "get_units_snapshot") {
                minutes.push_back(clock);
            } else if (call == "poll_events") {
                for (const json& e : l["result"]) events.push_back(e);
            }
        }
        ASSERT_GT(saved_at, 0);
        EXPECT_EQ(s.story.status, 0) << s.story.out << s.story.err;
        EXPECT_NE(s.story.out.find("== Game 2 of 2, set up on line " + std::to_string(load_line) + ":"), std::string::npos) << s.story.out;
        const std::vector<std::string> game_time = lines_starting(s.story.out, "Game time: ");
        ASSERT_EQ(game_time.size(), 1u) << s.story.out;
        const std::vector<std::string> told = pictures_told(s.story.out);
        if (c.read_after < 0) {
            // Its events' minutes, first and last, as the host wrote them; no picture is timed.
            ASSERT_FALSE(events.empty());
            auto by_minute = [](const json& a, const json& b) { return a["time"].get<long>() < b["time"].get<long>(); };
            const json& first = *std::min_element(events.begin(), events.end(), by_minute);
            const json& last = *std::max_element(events.begin(), events.end(), by_minute);
            EXPECT_EQ(game_time[0], "Game time: not read by the run; its events run from " + single_spaced(first["time_string"]) +
                                        " to " + single_spaced(last["time_string"]));
            EXPECT_GE(told.size(), 2u) << s.story.out;
            for (const std::string& picture : told) {
                EXPECT_NE(picture.find(".png  an unknown time, "), std::string::npos) << picture;
                EXPECT_NE(picture.find("\n    GAME 2 OF 2   AN UNKNOWN TIME   "), std::string::npos) << picture;
            }
        } else {
            EXPECT_EQ(game_time[0].rfind("Game time: " + clock_text(saved_at) + " to " + clock_text(clock) + " (", 0), 0u) << game_time[0];
            std::vector<std::string> times;
            for (long m : minutes) times.push_back(clock_text(m));
            const std::vector<Expected> moments = moments_of(events, minutes);
            // The fixture shows the fault only if a picture is of a snapshot taken before the read.
            ASSERT_FALSE(moments.empty());
            ASSERT_LT(moments[0].snapshot, size_t(c.read_after) + 1);
            const std::vector<std::string> expected = pictures_expected(moments, times, "GAME 2 OF 2");
            ASSERT_EQ(told.size(), expected.size()) << s.story.out;
            for (size_t i = 0; i < told.size(); ++i) EXPECT_EQ(told[i].substr(0, expected[i].size()), expected[i]);
        }
        fs::remove_all(s.dir);
    }
}

// A sandbox game moved to 02:00 before its clock started: a snapshot taken before the move shows the
// game at its new start, so it is of 02:00 too, never of 06:00 in a game that runs from 02:00; and
// where the run never reads the clock again, it is of an unknown time like the rest.
std::string moved_to_two(bool read_clock) {
    const std::string look = std::string("[\"get_units_snapshot\"]\n") + (read_clock ? "[\"get_time_minutes\"]\n" : "");
    std::string script = "[\"generate\", 1989, 2, 2]\n[\"build_overview_image\"]\n[\"setup_scenario\", 8, 0]\n"
                         "[\"set_sandbox\", true]\n[\"get_units_snapshot\"]\n[\"set_start_time\", 14, 2]\n";
    for (int id : {1, 2, 3, 4, 8}) script += "[\"order_move\", " + std::to_string(id) + ", [80, 97], 0]\n";
    for (int i = 0; i < 50; ++i) script += "[\"advance\", 5, 10000.0]\n[\"poll_events\"]\n" + look;
    return script;
}

TEST(Story, a_snapshot_before_a_new_start_time_is_of_the_new_start) {
    const Story s = tell("new_start", moved_to_two(true));
    const long start = 2 * 60;  // day 14, 02:00
    std::vector<long> minutes = {start};
    std::vector<json> events;
    bool moved = false;
    for (const json& l : s.lines) {
        ASSERT_FALSE(l.contains("error")) << l.dump();
        if (l["call"] == "set_start_time") moved = l["result"] == true;
        if (l["call"] == "get_time_minutes") minutes.push_back(l["result"].get<long>());
        if (l["call"] == "poll_events")
            for (const json& e : l["result"]) events.push_back(e);
    }
    ASSERT_TRUE(moved);
    EXPECT_EQ(s.story.status, 0) << s.story.err;
    std::vector<std::string> times;
    for (long m : minutes) times.push_back(clock_text(m));
    const std::vector<Expected> moments = moments_of(events, minutes);
    // The fixture shows the fault only if the game's fighting is half done before 06:00, where the
    // snapshot of the start would otherwise fall.
    ASSERT_EQ(moments.size(), 3u);
    ASSERT_LT(minutes[moments[1].snapshot], 360);
    const std::vector<std::string> expected = pictures_expected(moments, times, "GAME 1 OF 1");
    const std::vector<std::string> told = pictures_told(s.story.out);
    ASSERT_EQ(told.size(), expected.size()) << s.story.out;
    for (size_t i = 0; i < told.size(); ++i) EXPECT_EQ(told[i].substr(0, expected[i].size()), expected[i]);
    EXPECT_NE(s.story.out.find("Game time: " + clock_text(start) + " to " + clock_text(minutes.back()) + " ("), std::string::npos)
        << s.story.out;

    // The same game without a clock read: the same moments, found by the order of the lines (each
    // step's events are polled before its snapshot), and none of them timed.
    const Story unread = tell("new_start_unread", moved_to_two(false));
    EXPECT_EQ(unread.story.status, 0) << unread.story.err;
    const std::vector<std::string> untimed = pictures_expected(moments, std::vector<std::string>(times.size(), "an unknown time"), "GAME 1 OF 1");
    const std::vector<std::string> told_unread = pictures_told(unread.story.out);
    ASSERT_EQ(told_unread.size(), untimed.size()) << unread.story.out;
    for (size_t i = 0; i < told_unread.size(); ++i) EXPECT_EQ(told_unread[i].substr(0, untimed[i].size()), untimed[i]);
    fs::remove_all(s.dir);
    fs::remove_all(unread.dir);
}

// Two forces placed side by side meet in the first minute, before the first snapshot: no picture is
// before contact, and the first is told as the start.
TEST(Story, a_game_in_contact_by_its_first_snapshot_starts_there) {
    std::string script = "[\"generate\", 1989, 2, 2]\n[\"build_overview_image\"]\n[\"setup_scenario\", 2, 0]\n"
                         "[\"set_sandbox\", true]\n";
    for (int i = 0; i < 12; ++i) {
        const std::string type = std::to_string(i % 3);
        script += "[\"sandbox_place\", 0, " + type + ", [" + std::to_string(78 + i % 6) + ", " + std::to_string(38 + i / 6) + "]]\n";
        script += "[\"sandbox_place\", 1, " + type + ", [" + std::to_string(86 + i % 6) + ", " + std::to_string(40 + i / 6) + "]]\n";
    }
    for (int i = 0; i < 24; ++i) script += "[\"advance\", 5, 10000.0]\n[\"poll_events\"]\n[\"get_units_snapshot\"]\n[\"get_time_minutes\"]\n";
    const Story s = tell("contact_at_once", script);
    std::vector<long> minutes;
    std::vector<json> events;
    for (const json& l : s.lines) {
        ASSERT_FALSE(l.contains("error")) << l.dump();
        if (l["call"] == "get_time_minutes") minutes.push_back(l["result"].get<long>());
        if (l["call"] == "poll_events")
            for (const json& e : l["result"]) events.push_back(e);
    }
    EXPECT_EQ(s.story.status, 0) << s.story.err;
    std::vector<std::string> times;
    for (long m : minutes) times.push_back(clock_text(m));
    const std::vector<Expected> moments = moments_of(events, minutes);
    ASSERT_FALSE(moments.empty());
    ASSERT_EQ(moments[0].name, "the start");  // the fixture: contact by the first snapshot
    const std::vector<std::string> expected = pictures_expected(moments, times, "GAME 1 OF 1");
    const std::vector<std::string> told = pictures_told(s.story.out);
    ASSERT_EQ(told.size(), expected.size()) << s.story.out;
    for (size_t i = 0; i < told.size(); ++i) EXPECT_EQ(told[i].substr(0, expected[i].size()), expected[i]);
    EXPECT_FALSE(fs::exists(s.dir / "out/story-1-before-contact.png"));
    fs::remove_all(s.dir);
}

// The supply column given a name of 77 letters in every order of battle read.
void give_the_column_a_long_name(const fs::path& dir) {
    std::istringstream in(read_all(dir / "run.jsonl"));
    std::string kept, line;
    while (std::getline(in, line)) {
        json l = json::parse(line);
        if (l["call"] == "get_oob")
            for (json& u : l["result"])
                if (u["id"] == 11) u["name"] = "Stary Wlodowice Volunteer Militia of the Upper Vistula Valley Defence League";
        kept += l.dump() + "\n";
    }
    std::ofstream(dir / "run.jsonl") << kept;
}

// A name too long for one line at half the size is broken at its spaces: 36 letters fit the list's
// 216 pixels at half size.
TEST(Story, a_name_too_long_for_a_line_is_broken_at_its_spaces) {
    const std::string step = "[\"poll_events\"]\n[\"get_units_snapshot\"]\n[\"get_oob\"]\n";
    const Story s = tell("long_name", "[\"generate\", 1989, 1, 1]\n[\"build_overview_image\"]\n[\"setup_scenario\", 0, 0]\n" + step +
                                          "[\"advance\", 5, 10000.0]\n" + step,
                         give_the_column_a_long_name);
    EXPECT_EQ(s.story.status, 0) << s.story.err;
    const Png png = read_png(s.dir / "out/story-3-end.png");
    ASSERT_GT(png.width, 0) << s.story.out;
    for (const char* part : {"STARY WLODOWICE VOLUNTEER MILITIA OF", "THE UPPER VISTULA VALLEY DEFENCE", "LEAGUE"})
        EXPECT_TRUE(drawn_whole(png, part, 1)) << part;
    EXPECT_TRUE(drawn_whole(png, "QUARN HQ", 2));
    fs::remove_all(s.dir);
}

// A place on the map, in metres east and south of its north-west corner.
struct Place {
    double x = 0, y = 0;
};

// The centre of a hex: 500 m wide, rows 433.0127 m apart, odd rows shifted half a hex east.
Place hex_centre(int col, int row) {
    return {((row & 1) * 0.5 + col) * 500.0 + 250.0, row * 433.01270189221935 + 288.6751345948129};
}

// The three-way game's first hour on a small map, in which four units are destroyed.
std::string four_losses() {
    std::string script = "[\"generate\", 1989, 1, 1]\n[\"build_overview_image\"]\n[\"get_settlements\", 0]\n"
                         "[\"setup_scenario\", 3, 1]\n[\"get_units_snapshot\"]\n";
    for (int i = 0; i < 10; ++i) script += "[\"advance\", 10, 10000.0]\n[\"poll_events\"]\n[\"get_units_snapshot\"]\n";
    return script;
}

// Where the fixture's losses are moved, in the order of their events: the first onto the map's
// largest town, the third onto its second; the second and the fourth onto open hexes north-west
// and south-east of the fight, 6.75 km apart east-west and 6.5 km north-south.
std::vector<Place> loss_places(const std::vector<json>& lines) {
    std::vector<Place> towns;
    for (const json& l : lines)
        if (l["call"] == "get_settlements")
            for (const json& t : l["result"]) towns.push_back({t["pos"][0].get<double>(), t["pos"][1].get<double>()});
    if (towns.size() < 2) return {};
    return {towns[0], hex_centre(21, 40), towns[1], hex_centre(34, 55)};
}

// The host's lines with the losses, in the order of their events, moved to places.
std::string with_losses_at(std::vector<json> lines, const std::vector<Place>& places) {
    size_t moved = 0;
    std::string kept;
    for (json& l : lines) {
        if (l["call"] == "poll_events")
            for (json& e : l["result"])
                if (e["kind"] == "destroyed" && moved < places.size()) e["pos"] = {places[moved].x, places[moved].y}, ++moved;
        kept += l.dump() + "\n";
    }
    return kept;
}

void move_the_losses(const fs::path& dir) {
    const std::vector<json> lines = host_lines(read_all(dir / "run.jsonl"));
    std::ofstream(dir / "run.jsonl") << with_losses_at(lines, loss_places(lines));
}

size_t destroyed_events(const std::vector<json>& lines) {
    size_t n = 0;
    for (const json& l : lines)
        if (l["call"] == "poll_events")
            for (const json& e : l["result"]) n += e["kind"] == "destroyed" ? 1 : 0;
    return n;
}

// A mark of pure black (8-connected): only a cross is drawn in it, and the town discs and every text
// are in ink (25, 25, 25). Its pixels from the corner of its bounding box.
struct Mark {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // the bounding box, x1 and y1 in it
    std::vector<std::pair<int, int>> pixels;
    double cx() const { return (x0 + x1) / 2.0; }
    double cy() const { return (y0 + y1) / 2.0; }
};

// The picture's black marks, left to right; the legend's cross, beside the map, is the last.
std::vector<Mark> black_marks(const Png& p) {
    auto black = [&](int x, int y) { return pixel_is(p, x, y, 0, 0, 0); };
    std::vector<char> seen(size_t(p.width) * size_t(p.height), 0);
    std::vector<Mark> out;
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            if (seen[size_t(y) * size_t(p.width) + size_t(x)] || !black(x, y)) continue;
            std::vector<std::pair<int, int>> todo{{x, y}}, found;
            seen[size_t(y) * size_t(p.width) + size_t(x)] = 1;
            while (!todo.empty()) {
                const auto [px, py] = todo.back();
                todo.pop_back();
                found.emplace_back(px, py);
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = px + dx, ny = py + dy;
                        if (nx < 0 || ny < 0 || nx >= p.width || ny >= p.height) continue;
                        char& s = seen[size_t(ny) * size_t(p.width) + size_t(nx)];
                        if (!s && black(nx, ny)) s = 1, todo.emplace_back(nx, ny);
                    }
            }
            Mark m{found[0].first, found[0].second, found[0].first, found[0].second, {}};
            for (const auto& [fx, fy] : found) {
                m.x0 = std::min(m.x0, fx), m.y0 = std::min(m.y0, fy), m.x1 = std::max(m.x1, fx), m.y1 = std::max(m.y1, fy);
            }
            for (const auto& [fx, fy] : found) m.pixels.emplace_back(fx - m.x0, fy - m.y0);
            std::sort(m.pixels.begin(), m.pixels.end());
            out.push_back(m);
        }
    }
    std::stable_sort(out.begin(), out.end(), [](const Mark& a, const Mark& b) { return a.x0 < b.x0; });
    return out;
}

// The picture's crosses on the map, west to east, and the legend's beside it.
void crosses_in(const Png& p, std::vector<Mark>& on_map, Mark& legend) {
    on_map = black_marks(p);
    ASSERT_FALSE(on_map.empty()) << "no legend's cross";
    legend = on_map.back();
    on_map.pop_back();
}

// The four losses told where move_the_losses puts them, the end picture they are drawn in and its
// crosses.
struct MovedLosses {
    Story s;
    std::vector<Place> places;
    Png png;
    std::vector<Mark> marks;  // on the map, west to east
    Mark legend;
};

void tell_moved_losses(const std::string& tag, MovedLosses& out) {
    out.s = tell(tag, four_losses(), move_the_losses);
    out.places = loss_places(out.s.lines);
    ASSERT_EQ(out.places.size(), 4u);
    ASSERT_EQ(destroyed_events(out.s.lines), out.places.size());  // the fixture shows the fault only with every loss moved
    EXPECT_EQ(out.s.story.status, 0) << out.s.story.out << out.s.story.err;
    out.png = read_png(out.s.dir / "out/story-3-end.png");
    ASSERT_GT(out.png.width, 0) << out.s.story.out << out.s.story.err;
    crosses_in(out.png, out.marks, out.legend);
}

// A unit destroyed in a town is marked by a whole cross, drawn above the town's disc and its name:
// every loss on the map is a cross of the legend's shape, each where its place puts it. The places
// on open ground give the map's scale along each axis, which places the towns' crosses.
TEST(Story, a_cross_on_a_town_is_drawn_whole_above_the_town_and_its_name) {
    MovedLosses moved;
    ASSERT_NO_FATAL_FAILURE(tell_moved_losses("cross_on_a_town", moved));
    const Story& s = moved.s;
    const std::vector<Place>& places = moved.places;
    std::vector<Mark>& marks = moved.marks;
    const Mark& legend = moved.legend;
    EXPECT_EQ(marks.size(), places.size());
    const size_t whole = size_t(std::count_if(marks.begin(), marks.end(), [&](const Mark& m) { return m.pixels == legend.pixels; }));
    EXPECT_EQ(whole, places.size()) << "black pixels of the legend's cross: " << legend.pixels.size();
    ASSERT_EQ(marks.size(), places.size());
    // Left to right, as the places lie east of one another.
    std::vector<size_t> order = {0, 1, 2, 3};
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return places[a].x < places[b].x; });
    std::vector<const Mark*> at(places.size());
    for (size_t i = 0; i < order.size(); ++i) at[order[i]] = &marks[i];
    const Place &a = places[1], &b = places[3];
    const double per_x = (at[3]->cx() - at[1]->cx()) / (b.x - a.x), per_y = (at[3]->cy() - at[1]->cy()) / (b.y - a.y);
    for (size_t town : {size_t(0), size_t(2)}) {
        SCOPED_TRACE("town " + std::to_string(town));
        EXPECT_EQ(at[town]->pixels, legend.pixels);
        EXPECT_NEAR(at[town]->cx(), at[1]->cx() + (places[town].x - a.x) * per_x, 1.5);
        EXPECT_NEAR(at[town]->cy(), at[1]->cy() + (places[town].y - a.y) * per_y, 1.5);
    }
    fs::remove_all(s.dir);
}

// The map is drawn at one scale both ways: two crosses apart east-west and north-south are as many
// pixels a metre apart along each axis, within the rounding of a cross to whole pixels, and the km
// bar beside the map is that long: it holds north-south as it does east-west.
TEST(Story, the_map_keeps_one_scale_both_ways_and_its_km_bar_holds_for_both) {
    MovedLosses moved;
    ASSERT_NO_FATAL_FAILURE(tell_moved_losses("one_scale", moved));
    const Story& s = moved.s;
    const std::vector<Place>& places = moved.places;
    const Png& png = moved.png;
    const std::vector<Mark>& marks = moved.marks;
    ASSERT_GE(marks.size(), 2u);
    // The westmost and the eastmost cross on the map: those of the two open hexes.
    const Mark &west = marks.front(), &east = marks.back();
    const Place &a = places[1], &b = places[3];
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double per_x = (east.cx() - west.cx()) / dx, per_y = (east.cy() - west.cy()) / dy;
    EXPECT_GT(per_x, 0);
    // Each centre is on whole pixels: their offsets are good to a pixel.
    EXPECT_NEAR(per_x, per_y, 1 / std::abs(dx) + 1 / std::abs(dy)) << "pixels a km: " << per_x * 1000 << " east, " << per_y * 1000 << " south";

    // The bar: its top edge runs in ink up to a gap before its "KM", and the number over its east end says how many km.
    const auto km_text = where_drawn(png, "KM", 1);
    ASSERT_EQ(km_text.size(), 1u);
    const int kx = km_text[0].first, ky = km_text[0].second;
    auto ink = [&](int x) { return pixel_is(png, x, ky, 25, 25, 25); };
    int end = kx - 1;
    while (end > 0 && !ink(end)) --end;
    int start = end;
    while (start > 0 && ink(start - 1)) --start;
    const int length = end - start + 1;
    int km = 0;
    for (int n : {2, 5})
        for (const auto& [x, y] : where_drawn(png, std::to_string(n), 1))
            if (x >= end - 5 && x <= end + 1 && y >= ky - 14 && y <= ky - 10) km = n;
    ASSERT_NE(km, 0) << "no number over the bar's east end";
    EXPECT_NEAR(length, km * 1000 * per_x, 1 + km * 1000 / std::abs(dx)) << km << " km";
    EXPECT_NEAR(length, km * 1000 * per_y, 1 + km * 1000 / std::abs(dy)) << km << " km";
    fs::remove_all(s.dir);
}

// Where the map's metres fall in a picture: a hex is a whole number of pixels wide and a row
// 433.0127 / 500 of that tall, one scale both ways.
struct View {
    int scale = 0;          // pixels a hex's width
    double x0 = 0, y0 = 0;  // where the map's north-west corner, (0 m, 0 m), falls
    double per_metre() const { return scale / 500.0; }
    double px(double x) const { return x0 + x * per_metre(); }
    double py(double y) const { return y0 + y * per_metre(); }
    Place place_of(double x, double y) const { return {(x - x0) / per_metre(), (y - y0) / per_metre()}; }
};

// The view from the crosses of two places apart east-west. A cross is drawn about a pixel corner and
// reaches 7 pixels west and north of it, 6 east and south: its box's centre is half a pixel short.
View view_of(const Mark& a, const Place& pa, const Mark& b, const Place& pb) {
    View v;
    v.scale = int(std::lround((b.cx() - a.cx()) / (pb.x - pa.x) * 500));
    v.x0 = (a.cx() + b.cx() + 1 - (pa.x + pb.x) * v.per_metre()) / 2;
    v.y0 = (a.cy() + b.cy() + 1 - (pa.y + pb.y) * v.per_metre()) / 2;
    return v;
}

// The map's window in a picture, its east and south edges past its end: below the title band (ink
// down the picture's east edge), west of the panel's rule (ink from there to the bottom) and above
// the paper under a map shorter than the panel.
struct Window {
    int top = 0, east = 0, south = 0;
    bool holds(const Mark& m) const { return m.x0 >= 0 && m.y0 >= top && m.x1 < east && m.y1 < south; }
};

Window map_window(const Png& p) {
    auto ink = [&](int x, int y) { return pixel_is(p, x, y, 25, 25, 25); };
    Window w;
    while (w.top < p.height && ink(p.width - 1, w.top)) ++w.top;
    for (; w.east < p.width; ++w.east) {
        bool rule = true;
        for (int y = w.top; y < p.height && rule; ++y) rule = ink(w.east, y);
        if (rule) break;
    }
    auto paper = [&](int y) {
        for (int x = 0; x < w.east; ++x)
            if (!pixel_is(p, x, y, 248, 246, 238)) return false;
        return true;
    };
    for (w.south = p.height; w.south > w.top && paper(w.south - 1);) --w.south;
    return w;
}

// The top-left corner of the first company unit's box on the map: a frame of ink 19 by 13 pixels
// filled with the company's blue; (-1, -1) for none.
std::pair<int, int> first_company_box(const Png& p, const Window& w) {
    for (int y = w.top; y + 12 < w.south; ++y)
        for (int x = 0; x + 18 < w.east; ++x) {
            bool box = true;
            for (const auto& [dx, dy] : {std::pair{0, 0}, {18, 0}, {0, 12}, {18, 12}}) box = box && pixel_is(p, x + dx, y + dy, 25, 25, 25);
            for (const auto& [dx, dy] : {std::pair{1, 1}, {17, 1}, {1, 11}, {17, 11}}) box = box && pixel_is(p, x + dx, y + dy, 35, 85, 220);
            if (box) return {x, y};
        }
    return {-1, -1};
}

// Crosses are drawn above everything else on the map, and whole: a loss under a town's name, on the
// scale's box, on a unit's box or in a corner of the window is a cross of the legend's shape. Where
// the names and the boxes lie does not depend on the crosses, so a first telling with the losses on
// open hexes finds them and the view; the losses moved there are told again. A loss by each corner
// keeps the window the whole map in every telling.
TEST(Story, a_cross_is_drawn_whole_on_a_name_the_scale_a_unit_and_in_the_corners) {
    const Story s = tell("crosses_above_all", four_losses());
    ASSERT_EQ(destroyed_events(s.lines), 4u);
    int cols = 0, rows = 0;
    std::vector<std::string> towns;
    for (const json& l : s.lines) {
        if (l["call"] == "build_overview_image") cols = l["result"]["width"], rows = l["result"]["height"];
        if (l["call"] == "get_settlements")
            for (const json& t : l["result"]) towns.push_back(upper(t["name"]));
    }
    ASSERT_GT(cols, 0);
    // 10 m inside the map's north-west corner and its south-east one, where the odd rows reach half a
    // hex further east.
    const double north = 288.6751345948129 - 433.01270189221935 / 2;
    const Place nw{10, north + 10}, se{(cols + 0.5) * 500 - 10, north + rows * 433.01270189221935 - 10};
    auto told_with = [&](const std::vector<Place>& places) {
        std::ofstream(s.dir / "run.jsonl") << with_losses_at(s.lines, places);
        const Result r = run_in(s.dir, std::string(QUARN_STORY_PATH) + " run.jsonl out");
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        return read_png(s.dir / "out/story-3-end.png");
    };
    // Every cross on the map has the legend's pixels and lies inside the window; those not in a
    // corner at their places.
    auto all_whole = [&](const Png& png, const std::vector<Place>& places, const View& v, const Window& w) {
        std::vector<Mark> marks;
        Mark legend;
        ASSERT_NO_FATAL_FAILURE(crosses_in(png, marks, legend));
        ASSERT_EQ(marks.size(), places.size());
        for (const Mark& m : marks) {
            EXPECT_EQ(m.pixels, legend.pixels) << "a cross at " << m.cx() << ", " << m.cy();
            EXPECT_TRUE(w.holds(m)) << "a cross at " << m.cx() << ", " << m.cy();
        }
        for (const size_t i : {1, 3}) {  // 0 and 2 are the corners'
            const double x = v.px(places[i].x), y = v.py(places[i].y);
            EXPECT_TRUE(std::any_of(marks.begin(), marks.end(), [&](const Mark& m) {
                return std::abs(m.cx() + 0.5 - x) <= 1 && std::abs(m.cy() + 0.5 - y) <= 1;
            })) << "no cross at " << x << ", " << y;
        }
    };

    const std::vector<Place> open = {nw, hex_centre(21, 40), se, hex_centre(34, 55)};
    const Png first = told_with(open);
    ASSERT_GT(first.width, 0);
    std::vector<Mark> marks = black_marks(first);
    ASSERT_EQ(marks.size(), 5u);  // west to east: the corner's, the two open hexes', the corner's, the legend's
    const View v = view_of(marks[1], open[1], marks[2], open[3]);
    const Window w = map_window(first);
    // The fixture shows the fault only with the whole map in the window: (cols + 1/2) hexes wide.
    ASSERT_NEAR(w.east, (cols + 0.5) * v.scale, 1);
    ASSERT_NEAR(w.south - w.top, rows * 433.01270189221935 * v.per_metre(), 1);
    all_whole(first, open, v, w);

    std::vector<Place> names;
    for (const std::string& name : towns) {
        const auto at = where_drawn(first, name, 2, 1);
        if (at.empty()) continue;
        const int width = int(name.size()) * (story_font::kWidth + 1) * 2 - 2;
        names.push_back(v.place_of(at[0].first + width / 2, at[0].second + story_font::kHeight));  // its middle
    }
    ASSERT_GE(names.size(), 2u) << "town names drawn whole: " << names.size();
    const auto km = where_drawn(first, "KM", 1);
    ASSERT_EQ(km.size(), 1u);
    const auto box = first_company_box(first, w);
    ASSERT_GE(box.first, 0) << "no company unit's box";
    // The middles of the scale's "KM" and of the box.
    const Place on_scale = v.place_of(km[0].first + 5, km[0].second + 3);
    const Place on_box = v.place_of(box.first + 9, box.second + 6);

    for (const auto& [what, places] : {std::pair{"town names", std::vector<Place>{nw, names[0], se, names[1]}},
                                       std::pair{"the scale and a unit", std::vector<Place>{nw, on_scale, se, on_box}}}) {
        SCOPED_TRACE(what);
        const Png png = told_with(places);
        ASSERT_EQ(png.width, first.width);
        ASSERT_EQ(png.height, first.height);
        all_whole(png, places, v, w);
    }
    fs::remove_all(s.dir);
}

// The map is drawn from the overview, one hex a pixel there, at one scale both ways: the picture's
// pixel at each hex's centre in the window, and a quarter hex east and west of it, is the hex's own,
// but where a mark covers it. The crosses of the two open hexes give the view.
TEST(Story, each_hex_in_the_window_is_drawn_at_its_centre_in_its_colour) {
    MovedLosses moved;
    ASSERT_NO_FATAL_FAILURE(tell_moved_losses("map_pixels", moved));
    const Story& s = moved.s;
    const std::vector<Place>& places = moved.places;
    const Png& png = moved.png;
    const Png hexes = read_png(s.dir / "out/2-build_overview_image.png");
    ASSERT_GT(hexes.width, 0);
    const std::vector<Mark>& marks = moved.marks;
    ASSERT_GE(marks.size(), 2u);
    const View v = view_of(marks.front(), places[1], marks.back(), places[3]);
    const Window w = map_window(png);
    int in = 0, centre = 0, quarters = 0;
    for (int r = 0; r < hexes.height; ++r) {
        for (int c = 0; c < hexes.width; ++c) {
            const Place at = hex_centre(c, r);
            const double x = v.px(at.x), y = v.py(at.y);
            // Centres a quarter hex inside the window: one on its west edge is of a shifted row's hex that
            // the window cuts in half.
            if (x - v.scale / 4.0 < 0 || x + v.scale / 4.0 >= w.east || y < w.top || y >= w.south) continue;
            ++in;
            const uint8_t* h = &hexes.pixels[(size_t(r) * size_t(hexes.width) + size_t(c)) * 4];
            auto shows = [&](double px) {
                return pixel_is(png, int(std::floor(px)), int(std::floor(y)), h[0], h[1], h[2]);
            };
            centre += shows(x) ? 1 : 0;
            // A hex shifted half a hex the wrong way has its edge at the centre, where rounding may still
            // show the hex; a quarter hex to one side shows its neighbour.
            quarters += shows(x - v.scale / 4.0) && shows(x + v.scale / 4.0) ? 1 : 0;
        }
    }
    ASSERT_GT(in, 1000);
    // The marks cover about one hex in twenty here; a row height or a shift of the wrong rows leaves a
    // fifth or more of the hexes wrong.
    EXPECT_GE(centre, 0.9 * in) << centre << " of " << in << " centres show their hex";
    EXPECT_GE(quarters, 0.9 * in) << quarters << " of " << in << " hexes show at a quarter hex east and west of their centres";
    fs::remove_all(s.dir);
}

void remove_overview_file(const fs::path& dir) { fs::remove(dir / "out/2-build_overview_image.png"); }
void block_first_picture(const fs::path& dir) { fs::create_directories(dir / "out/story-1-start.png"); }
void append_garbage_line(const fs::path& dir) { std::ofstream(dir / "run.jsonl", std::ios::app) << "quarn-host: lost\n"; }
void append_ill_typed_line(const fs::path& dir) {
    std::ofstream(dir / "run.jsonl", std::ios::app) << "{\"line\": 99, \"call\": \"get_map_size\", \"result\": [\"a\", \"b\"]}\n";
}

// Wherever quarn-story does not tell and draw what it was given, it says why on standard error and
// exits 1; what it could still tell it tells.
TEST(Story, every_way_of_falling_short_gives_its_reason_and_status_one) {
    const std::string map = "[\"generate\", 1989, 1, 1]\n[\"build_overview_image\"]\n";
    const std::string game = "[\"setup_scenario\", 0, 0]\n[\"get_units_snapshot\"]\n[\"advance\", 10, 10000.0]\n"
                             "[\"poll_events\"]\n[\"get_units_snapshot\"]\n";
    struct Case {
        const char* name;
        std::string script;
        void (*between)(const fs::path&);
        std::string args, from;  // quarn-story's arguments, and the folder it is run in
        int status;
        std::string reason;  // on standard error; empty for none; without a line's end, how it starts
        bool summary, drawn;
        bool closed_pipe = false;  // told into a pipe no one reads, SIGPIPE ignored
    } cases[] = {
        {"a_whole_game", map + game, nullptr, "run.jsonl out", "", 0, "", true, true},
        {"a_run_with_no_game", map, nullptr, "run.jsonl out", "", 1,
         "quarn-story: the run (2 calls) set up no game: nothing to tell, no pictures\n", false, false},
        {"an_empty_run", "", nullptr, "run.jsonl out", "", 1,
         "quarn-story: the run (0 calls) set up no game: nothing to tell, no pictures\n", false, false},
        {"a_game_with_no_snapshot", map + "[\"setup_scenario\", 0, 0]\n[\"advance\", 10, 10000.0]\n[\"poll_events\"]\n", nullptr,
         "run.jsonl out", "", 1, "quarn-story: game 1 has no unit snapshot: no pictures\n", true, false},
        {"no_overview", "[\"generate\", 1989, 1, 1]\n" + game, nullptr, "run.jsonl out", "", 1,
         "quarn-story: no overview image of the map made on line 1 in the run (build_overview_image writes one with --out)\n",
         true, false},
        {"an_overview_of_another_map", map + "[\"generate\", 4242, 1, 1]\n" + game, nullptr, "run.jsonl out", "", 1,
         "quarn-story: game 1 is played on the map made on line 3, but the overview image of line 2 is of another map",
         true, false},
        {"the_overview_file_gone", map + game, remove_overview_file, "run.jsonl out", "", 1,
         "quarn-story: cannot read the overview image out/2-build_overview_image.png\n", true, false},
        // The overview is looked for under DIR, wherever the story runs from.
        {"told_from_another_directory", map + game, nullptr, "../run.jsonl ../out", "elsewhere", 0, "", true, true},
        {"a_run_file_missing", map + game, nullptr, "missing.jsonl out", "", 1, "quarn-story: cannot read missing.jsonl\n", false,
         false},
        {"a_run_file_that_is_a_directory", map + game, nullptr, "out out", "", 1, "quarn-story: cannot read out\n", false, false},
        {"a_picture_that_cannot_be_written", map + game, block_first_picture, "run.jsonl out", "", 1,
         "quarn-story: cannot write out/story-1-start.png\n", true, false},
        {"a_failed_call", map + "[\"no_such_method\"]\n" + game, nullptr, "run.jsonl out", "", 1,
         "quarn-story: 1 of the run's 8 calls failed (the first: line 3 of the script)\n", true, true},
        // The host keeps the result of a call whose argument the engine's check refused, and counts it failed.
        {"a_call_refused_by_the_argument_check", map + "[\"hex_to_world\", \"a\"]\n" + game, nullptr, "run.jsonl out", "", 1,
         "quarn-story: 1 of the run's 8 calls failed (the first: line 3 of the script)\n", true, true},
        {"a_refused_call_after_a_failed_one", map + "[\"no_such_method\"]\n" + game + "[\"set_sandbox\", \"yes\"]\n", nullptr,
         "run.jsonl out", "", 1, "quarn-story: 2 of the run's 9 calls failed (the first: line 3 of the script)\n", true, true},
        {"a_line_that_is_not_the_hosts", map + game, append_garbage_line, "run.jsonl out", "", 1,
         "quarn-story: 1 line is not the host's (the first: line 8)\n", true, true},
        {"a_host_line_with_a_value_of_another_type", map + game, append_ill_typed_line, "run.jsonl out", "", 1,
         "quarn-story: 1 line is not the host's (the first: line 8)\n", true, true},
        {"read_from_standard_input", map + game, nullptr, "- out <run.jsonl", "", 0, "", true, true},
        {"no_game_on_standard_input", map, nullptr, "- out <run.jsonl", "", 1,
         "quarn-story: the run (2 calls) set up no game: nothing to tell, no pictures\n", false, false},
        // The story's text is its main output: where it goes nowhere the run is not told, though the
        // pictures are drawn; told after another reason, both are given.
        {"told_into_a_full_disk", map + game, nullptr, "run.jsonl out >/dev/full", "", 1, "quarn-story: cannot write the output\n",
         false, true},
        {"told_into_a_closed_pipe", map + game, nullptr, "run.jsonl out", "", 1, "quarn-story: cannot write the output\n", false,
         true, true},
        {"a_failed_call_told_into_a_full_disk", map + "[\"no_such_method\"]\n" + game, nullptr, "run.jsonl out >/dev/full", "", 1,
         "quarn-story: 1 of the run's 8 calls failed (the first: line 3 of the script)\nquarn-story: cannot write the output\n",
         false, true},
        {"no_overview_told_into_a_closed_pipe", "[\"generate\", 1989, 1, 1]\n" + game, nullptr, "run.jsonl out", "", 1,
         "quarn-story: no overview image of the map made on line 1 in the run (build_overview_image writes one with --out)\n"
         "quarn-story: cannot write the output\n",
         false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Story s = tell(c.name, c.script, c.between, c.args, c.from, c.closed_pipe);
        EXPECT_EQ(s.story.status, c.status) << s.story.out << s.story.err;
        if (c.reason.empty()) {
            EXPECT_EQ(s.story.err, "");
        } else if (c.reason.back() == '\n') {
            EXPECT_EQ(s.story.err, c.reason);
        } else {
            EXPECT_EQ(s.story.err.rfind(c.reason, 0), 0u) << s.story.err;
        }
        EXPECT_EQ(s.story.out.find("== Game 1 of 1") != std::string::npos, c.summary) << s.story.out;
        size_t drawn = 0;
        for (const fs::path& p : pictures(s.dir)) drawn += fs::is_regular_file(p) ? 1 : 0;
        EXPECT_EQ(drawn, c.drawn ? 2u : 0u);
        fs::remove_all(s.dir);
    }
}

// Only --help asks for the usage: on standard output, status 0. Any other command line than OUTPUT DIR
// is a mistake: the usage on standard error, status 2, and nothing told.
TEST(Story, a_command_line_other_than_output_and_dir_gives_the_usage_and_status_two) {
    const fs::path dir = fs::temp_directory_path() / ("quarn_story_usage_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    struct Case {
        const char* name;
        std::string args;
        int status;
        bool usage_on_standard_output;
    } cases[] = {
        {"help", "--help", 0, true},
        {"nothing", "", 2, false},
        {"the_run_without_its_dir", "run.jsonl", 2, false},
        {"three_arguments", "run.jsonl out out", 2, false},
        {"help_and_more", "--help out", 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = run_in(dir, std::string(QUARN_STORY_PATH) + " " + c.args);
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        const std::string& usage = c.usage_on_standard_output ? r.out : r.err;
        EXPECT_EQ(usage.rfind("usage: quarn-story OUTPUT DIR\n", 0), 0u) << usage;
        EXPECT_EQ(c.usage_on_standard_output ? r.err : r.out, "");
    }
    fs::remove_all(dir);
}

}  // namespace
