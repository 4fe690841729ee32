// A reload of the built library after play, as the editor makes one when the library changes: the
// library must really be unloaded, so that the new load finds a fresh image whose class set-up binds
// the methods again. Whatever keeps the image mapped past its closing (a thread-local object with a
// destructor, which the C library holds the image for) leaves the reloaded class without methods.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "../support/host_script.h"
#include "engine.h"

namespace {

using json = nlohmann::ordered_json;
namespace fs = std::filesystem;

using quarn_test::run_command;

struct HostRun {
    int status = -1;
    std::vector<json> lines;
    std::string err;
};

HostRun run_host(const std::string& script, const std::string& tag) {
    const fs::path dir = fs::temp_directory_path() / ("quarn_reload_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path path = dir / (tag + ".jsonl");
    const fs::path err = dir / (tag + ".err");
    std::ofstream(path) << script;
    HostRun run;
    const std::string out = run_command(std::string(QUARN_HOST_PATH) + " --lib " + QUARN_LIBRARY_PATH + " " +
                                            path.string() + " 2>" + err.string(),
                                        &run.status);
    std::ifstream in(err);
    run.err.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    run.lines = quarn_test::json_lines(out);
    fs::remove_all(dir);
    return run;
}

std::string hex_text(const json& hex) { return "[" + std::to_string(hex[0].get<int>()) + ", " + std::to_string(hex[1].get<int>()) + "]"; }

// A small game with every kind of sight test: a hostile tank placed beside the company's HQ, so
// that spotting and fire run while the clock goes on, a viewshed, a profile and the HQ's visible
// hexes; its lines are numbered from 1 as the host numbers them.
std::string sight_game(const json& hq_hex) {
    return "[\"generate\", 7, 1, 1]\n"
           "[\"setup_scenario\", 1, 0]\n"
           "[\"set_sandbox\", true]\n"
           "[\"sandbox_place\", 1, 0, " + hex_text(hq_hex) + "]\n"
           "[\"advance\", 10, 1000000.0]\n"
           "[\"get_stats\"]\n"
           "[\"get_viewshed\", " + hex_text(hq_hex) + ", 3.0]\n"
           "[\"get_profile\", [[100.0, 100.0], [9000.0, 7000.0]], 3.0]\n"
           "[\"get_visible_hexes\", 0]\n";
}

// Where the company's HQ (unit 0) stands in that game.
json hq_hex_of_the_game() {
    const HostRun run = run_host("[\"generate\", 7, 1, 1]\n[\"setup_scenario\", 1, 0]\n[\"get_unit_info\", 0]\n", "hq");
    if (run.status != 0 || run.lines.size() != 3u) return json();
    return run.lines[2]["result"]["hex"];
}

TEST(Reload, after_a_game_with_sight_tests_the_reloaded_class_answers_its_methods) {
    const json hq = hq_hex_of_the_game();
    ASSERT_TRUE(hq.is_array() && hq.size() == 2u) << hq.dump();
    const std::string script = sight_game(hq) +
                               "[\"@reload\"]\n"
                               "[\"@methods\"]\n"
                               "[\"generate\", 7, 1, 1]\n"
                               "[\"get_map_size\"]\n"
                               "[\"get_viewshed\", " + hex_text(hq) + ", 3.0]\n"
                               "[\"get_profile\", [[100.0, 100.0], [9000.0, 7000.0]], 3.0]\n";
    const HostRun run = run_host(script, "game");
    ASSERT_EQ(run.lines.size(), 15u) << run.err;
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find("stayed mapped"), std::string::npos) << run.err;
    for (const json& l : run.lines) ASSERT_FALSE(l.contains("error")) << l.dump();

    // Before the reload every path ran its sight tests: the ticks spotted and the views saw.
    EXPECT_GE(run.lines[3]["result"].get<int>(), 0);  // the hostile tank is placed
    EXPECT_GE(run.lines[4]["result"].get<int>(), 1);  // the contact pauses the game
    EXPECT_GT(run.lines[5]["result"]["warm"].get<int>() + run.lines[5]["result"]["hot"].get<int>(), 0);
    EXPECT_GT(run.lines[5]["result"]["los_checks"].get<int>(), 0);
    EXPECT_GT(run.lines[6]["result"]["seen"].get<int>(), 1);
    EXPECT_GE(run.lines[7]["result"]["block"].get<int>(), -2);
    EXPECT_GT(run.lines[8]["result"].size(), 1u);

    // After it the class has all its methods, and they answer as on the first load.
    EXPECT_EQ(run.lines[9]["call"], "@reload");
    EXPECT_EQ(run.lines[10]["result"].size(), 99u);
    EXPECT_EQ(run.lines[12]["result"], json::parse("[64, 64]"));
    EXPECT_EQ(run.lines[13]["result"], run.lines[6]["result"]);
    EXPECT_EQ(run.lines[14]["result"], run.lines[7]["result"]);
}

bool mapped(const char* path) {
    void* h = dlopen(path, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (h) dlclose(h);
    return h != nullptr;
}

// The library is unmapped when the engine closes it, after a game with sight tests as after none:
// the host's reload sees the image go, and once the engine is done no image is left.
TEST(Reload, closing_the_library_after_sight_tests_unmaps_it) {
    ASSERT_FALSE(mapped(QUARN_LIBRARY_PATH));
    quarn_host::Engine engine;
    std::string error;
    ASSERT_TRUE(engine.load_library(QUARN_LIBRARY_PATH, error)) << error;
    engine.initialize_levels();
    ASSERT_TRUE(mapped(QUARN_LIBRARY_PATH));
    quarn_host::EngineObject* o = engine.create("QuarnWorld");
    ASSERT_NE(o, nullptr);
    // Results are let go of at once: an image in one is an object of the library's, whose code goes
    // with the library.
    const auto call = [&](const std::string& method, const std::vector<godot::Variant>& args) {
        godot::Variant result;
        error.clear();
        EXPECT_TRUE(engine.call(o, method, args, result, error) && error.empty()) << method << ": " << error;
        return result;
    };
    const auto seen_from = [&](godot::Vector2i hex) {
        return int64_t(godot::Dictionary(call("get_viewshed", {hex, 3.0})).get("seen", 0));
    };
    call("generate", {7, 1, 1});
    call("setup_scenario", {1, 0});
    EXPECT_GT(seen_from(godot::Vector2i(30, 30)), 1);
    {
        godot::PackedVector2Array line;
        line.push_back(godot::Vector2(100.0f, 100.0f));
        line.push_back(godot::Vector2(9000.0f, 7000.0f));
        call("get_profile", {line, 3.0});
    }
    EXPECT_GT(godot::PackedVector2Array(call("get_visible_hexes", {0})).size(), 1);

    ASSERT_TRUE(engine.reload(error)) << error;
    const auto last_mapping = std::find_if(engine.trace.rbegin(), engine.trace.rend(), [](const std::string& t) {
        return t == "unmapped" || t == "still mapped";
    });
    ASSERT_NE(last_mapping, engine.trace.rend());
    EXPECT_EQ(*last_mapping, "unmapped");
    ASSERT_NE(engine.find_class("QuarnWorld"), nullptr);
    EXPECT_EQ(engine.find_class("QuarnWorld")->methods.size(), 99u);
    call("generate", {7, 1, 1});
    EXPECT_GT(seen_from(godot::Vector2i(30, 30)), 1);
    engine.release(o);
    engine.unload();
    EXPECT_FALSE(mapped(QUARN_LIBRARY_PATH));
}

// Nothing in the library asks the C library to run a thread-local destructor, whichever code path a
// game takes.
TEST(Reload, the_library_registers_no_thread_local_destructor) {
    const std::string out = run_command(std::string(QUARN_NM) + " -D --undefined-only " + QUARN_LIBRARY_PATH);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.find("__cxa_thread_atexit"), std::string::npos) << "the library imports __cxa_thread_atexit";
}

}  // namespace
