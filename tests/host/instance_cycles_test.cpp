// A thousand create/free/re-create cycles of the engine object through quarn-host and the built
// library, each re-created object playing a small game, saving it and loading a save made by
// another object, with a reload of the library now and then. Every object must behave as the first
// did; built with the asan preset, the host runs under LeakSanitizer and must report no leak.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "../support/host_script.h"

namespace {

using json = nlohmann::ordered_json;
namespace fs = std::filesystem;

struct HostRun {
    int status = -1;
    std::vector<json> lines;
    std::string errors;
};

HostRun run_host(const std::string& script, const fs::path& work, const std::string& tag) {
    const fs::path script_path = work / (tag + ".jsonl");
    const fs::path err_path = work / (tag + ".err");
    std::ofstream(script_path) << script;
    const fs::path out = work / (tag + "-out");
    fs::create_directories(out);
    // LeakSanitizer runs at the host's exit; it is on by default where it exists, and asked for here.
    const std::string command = "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=1 " + std::string(QUARN_HOST_PATH) + " --lib " +
                                QUARN_LIBRARY_PATH + " --out " + out.string() + " " + script_path.string() +
                                " 2>" + err_path.string();
    HostRun run;
    run.lines = quarn_test::json_lines(quarn_test::run_command(command, &run.status));
    std::ifstream err(err_path);
    run.errors.assign(std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>());
    return run;
}

constexpr int kCycles = 1000;
constexpr int kReloadEvery = 100;

// One object's life: a small three-way game, its save, a save of another object's game loaded over
// it, and the views a game reads.
std::string object_life(const std::string& other_save) {
    return "[\"generate\", 7, 1, 1]\n"
           "[\"setup_scenario\", 2, 1]\n"
           "[\"advance\", 5, 1000000.0]\n"
           "[\"get_units_snapshot\"]\n"
           "[\"save_state\"]\n"
           "[\"load_state\", {\"file\": \"" + other_save + "\"}]\n"
           "[\"get_time_minutes\"]\n"
           "[\"poll_events\"]\n";
}

TEST(InstanceCycles, a_thousand_recreated_objects_behave_alike_and_leak_nothing) {
    const fs::path work = fs::temp_directory_path() / ("quarn_cycles_" + std::to_string(::getpid()));
    fs::create_directories(work);

    // The save of another game, on the same map, for every object to load.
    const HostRun first = run_host(
        "[\"generate\", 7, 1, 1]\n[\"setup_scenario\", 1, 0]\n[\"advance\", 40, 1000000.0]\n[\"save_state\"]\n"
        "[\"get_time_minutes\"]\n",
        work, "source");
    ASSERT_EQ(first.status, 0) << first.errors;
    ASSERT_EQ(first.lines.size(), 5u);
    const std::string other_save = first.lines[3]["result"]["file"].get<std::string>();
    const json other_sha = first.lines[3]["result"]["sha256"];
    const json other_minute = first.lines[4]["result"];
    ASSERT_GT(other_minute.get<int>(), 360);

    std::string script;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        if (cycle > 0) script += cycle % kReloadEvery == 0 ? "[\"@reload\"]\n" : "[\"@new\"]\n";
        script += object_life(other_save);
    }
    script += "[\"@new\"]\n[\"save_state\"]\n";  // a last object, freed with the engine at exit
    const HostRun run = run_host(script, work, "cycles");
    EXPECT_EQ(run.status, 0) << run.errors.substr(0, 4000);
    EXPECT_EQ(run.errors.find("LeakSanitizer"), std::string::npos) << run.errors.substr(0, 4000);
    EXPECT_EQ(run.errors.find("AddressSanitizer"), std::string::npos) << run.errors.substr(0, 4000);

    const size_t per_life = 8;
    ASSERT_EQ(run.lines.size(), size_t(kCycles) * per_life + size_t(kCycles - 1) + 2);
    json first_save;
    size_t at = 0;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        if (cycle > 0) {
            EXPECT_EQ(run.lines[at]["call"], cycle % kReloadEvery == 0 ? "@reload" : "@new");
            ++at;
        }
        for (size_t k = 0; k < per_life; ++k) ASSERT_FALSE(run.lines[at + k].contains("error")) << run.lines[at + k];
        EXPECT_EQ(run.lines[at + 2]["result"], 5);
        const json& save = run.lines[at + 4]["result"];
        if (cycle == 0) first_save = save;
        EXPECT_EQ(save["sha256"], first_save["sha256"]) << "a re-created object played another game";
        EXPECT_EQ(run.lines[at + 5]["result"], "");
        EXPECT_EQ(run.lines[at + 6]["result"], other_minute);
        at += per_life;
        if (::testing::Test::HasFailure()) break;
    }
    EXPECT_NE(first_save["sha256"], other_sha);
    // A fresh object saves an empty world: nothing of the last game survived into it.
    ASSERT_GE(run.lines.size(), 1u);
    EXPECT_EQ(run.lines.back()["result"]["bytes"], 0);

    fs::remove_all(work);
}

}  // namespace
