// The built library as the engine meets it: its exports, loading through the entry point, and
// scripts run end to end by quarn-host.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "../support/host_script.h"
#include "engine.h"

namespace {

using json = nlohmann::ordered_json;

using quarn_test::run_command;

TEST(Library, exports_quarn_library_init_alone) {
    const std::string out = run_command(std::string(QUARN_NM) + " -D --defined-only " + QUARN_LIBRARY_PATH);
    std::set<std::string> symbols;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string address, kind, name;
        fields >> address >> kind >> name;
        if (!name.empty()) symbols.insert(name);
    }
    EXPECT_EQ(symbols, std::set<std::string>{"quarn_library_init"}) << out;
}

TEST(Library, loads_through_its_entry_point_and_registers_quarn_world) {
    quarn_host::Engine engine;
    std::string error;
    ASSERT_TRUE(engine.load_library(QUARN_LIBRARY_PATH, error)) << error;
    engine.initialize_levels();
    const quarn_host::ClassRecord* cls = engine.find_class("QuarnWorld");
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cls->methods.size(), 99u);
    EXPECT_TRUE(cls->creation.is_exposed);
    EXPECT_FALSE(cls->creation.is_virtual);
    EXPECT_FALSE(cls->creation.is_abstract);
    EXPECT_FALSE(cls->creation.is_runtime);
    quarn_host::EngineObject* o = engine.create("QuarnWorld");
    ASSERT_NE(o, nullptr);
    godot::Variant result;
    ASSERT_TRUE(engine.call(o, "generate", {1, 1, 1}, result, error)) << error;
    ASSERT_TRUE(engine.call(o, "get_map_size", {}, result, error)) << error;
    EXPECT_EQ(godot::Vector2i(result), godot::Vector2i(64, 64));
    ASSERT_TRUE(engine.reload(error)) << error;
    ASSERT_TRUE(engine.call(o, "get_map_size", {}, result, error)) << error;
    EXPECT_EQ(godot::Vector2i(result), godot::Vector2i(0, 0));
    engine.release(o);
    EXPECT_EQ(engine.live_allocations(), 0);
}

TEST(Library, refuses_an_old_engine_and_an_incomplete_interface) {
    quarn_host::Engine::Options old;
    old.minor = 4;
    old.patch = 7;
    {
        quarn_host::Engine engine(old);
        std::string error;
        EXPECT_FALSE(engine.load_library(QUARN_LIBRARY_PATH, error));
        EXPECT_FALSE(engine.loaded());
    }
    quarn_host::Engine::Options lacking;
    lacking.missing_functions = {"classdb_construct_object"};
    quarn_host::Engine engine(lacking);
    std::string error;
    EXPECT_FALSE(engine.load_library(QUARN_LIBRARY_PATH, error));
}

struct HostRun {
    int status = -1;
    std::vector<json> lines;
    std::string err;  // standard error
};

// With `cwd`, the host runs in that directory, as the demo runs from the checkout.
HostRun run_host(const std::string& script, const std::string& out_dir = "", const std::string& cwd = "") {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("quarn_host_test_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::filesystem::path path = dir / "script.jsonl";
    std::ofstream(path) << script;
    std::string command = cwd.empty() ? std::string() : "cd " + cwd + " && ";
    command += std::string(QUARN_HOST_PATH) + " --lib " + QUARN_LIBRARY_PATH;
    if (!out_dir.empty()) command += " --out " + out_dir;
    const std::filesystem::path err = dir / "stderr.txt";
    command += " " + path.string() + " 2>" + err.string();
    HostRun run;
    const std::string out = run_command(command, &run.status);
    {
        std::ifstream in(err);
        std::stringstream text;
        text << in.rdbuf();
        run.err = text.str();
    }
    run.lines = quarn_test::json_lines(out);
    return run;
}

TEST(HostScript, runs_calls_and_host_commands_line_by_line) {
    const HostRun run = run_host(
        "# comment\n"
        "\n"
        "[\"get_hex_width\"]\n"
        "[\"get_map_info\"]\n"
        "[\"world_to_hex\", [250, 578]]\n"
        "[\"hex_to_world\", [2, 1]]\n"
        "[\"generate\", 1989, 1, 1]\n"
        "[\"get_map_size\"]\n"
        "[\"@reload\"]\n"
        "[\"get_map_size\"]\n"
        "[\"generate\", 4, 1, 1]\n"
        "[\"@new\"]\n"
        "[\"get_chunk_count\"]\n"
        "[\"get_row_spacing\"]\n");
    EXPECT_EQ(run.status, 0);
    ASSERT_EQ(run.lines.size(), 12u);
    EXPECT_EQ(run.lines[0].dump(), R"({"line":3,"call":"get_hex_width","result":500.0})");
    // Floats are compared as the 32-bit values the library hands out, whichever way they are printed.
    const json& info = run.lines[1]["result"];
    std::vector<std::string> keys;
    for (auto it = info.begin(); it != info.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"name", "epsg", "cols", "rows", "width_km", "height_km", "settlements",
                                              "grid_e0", "grid_n0"}));
    EXPECT_EQ(info["name"], "Procedural");
    EXPECT_EQ(info["cols"], 0);
    EXPECT_EQ(info["settlements"], 0);
    // An empty map's height in metres: (rows - 1) x 433.0127 + 577.3503 with 0 rows.
    const double height_m = -433.01270189221935 + 577.3502691896258;
    EXPECT_EQ(float(info["width_km"].get<double>()), 0.25f);
    EXPECT_EQ(float(info["height_km"].get<double>()), float(height_m / 1000));
    EXPECT_EQ(float(info["grid_n0"].get<double>()), float(height_m));
    // Whole numbers given for a Vector2 are a Vector2i, which the engine reads as its coordinates.
    EXPECT_EQ(run.lines[2]["result"].dump(), "[0,1]");
    ASSERT_EQ(run.lines[3]["result"].size(), 2u);
    EXPECT_EQ(float(run.lines[3]["result"][0].get<double>()), 1500.0f);
    EXPECT_EQ(float(run.lines[3]["result"][1].get<double>()), float(433.01270189221935 + 288.6751345948129));
    EXPECT_EQ(run.lines[4]["result"]["hexes"], 4096);
    EXPECT_EQ(run.lines[5]["result"].dump(), "[64,64]");
    EXPECT_EQ(run.lines[6].dump(), R"({"line":9,"call":"@reload","result":null})");
    EXPECT_EQ(run.lines[7]["result"].dump(), "[0,0]");
    EXPECT_EQ(run.lines[9]["call"], "@new");
    EXPECT_EQ(run.lines[10]["result"].dump(), "[0,0]");
    EXPECT_EQ(float(run.lines[11]["result"].get<double>()), float(433.01270189221935));
}

TEST(HostScript, bad_lines_report_errors_and_the_script_goes_on_with_status_1) {
    const HostRun run = run_host(
        "not json\n"
        "[\"no_such_method\"]\n"
        "[\"hex_to_world\", \"x\"]\n"
        "[\"get_map_size\", 1]\n"
        "[\"order_move\", 0]\n"
        "{\"call\": 1}\n"
        "[\"get_hex_width\"]\n");
    EXPECT_EQ(run.status, 1);
    ASSERT_EQ(run.lines.size(), 7u);
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(run.lines[i]["line"], int(i) + 1);
        // A text for a hex is handed to the method, which reports the call as failed but runs.
        EXPECT_TRUE(run.lines[i].contains(i == 2 ? "call_error" : "error")) << run.lines[i].dump();
    }
    EXPECT_EQ(run.lines[6]["result"], 500.0);
}

TEST(HostScript, methods_lists_the_table_with_defaults) {
    const HostRun run = run_host("[\"@methods\"]\n");
    ASSERT_EQ(run.lines.size(), 1u);
    const json& list = run.lines[0]["result"];
    ASSERT_EQ(list.size(), 99u);
    EXPECT_EQ(list[0].dump(),
              R"({"name":"generate","args":[{"name":"seed","type":"int","type_id":2},{"name":"chunks_x","type":"int","type_id":2},{"name":"chunks_y","type":"int","type_id":2}],"result":"Dictionary","result_type_id":27,"const":false})");
    EXPECT_EQ(list[4]["args"][1].dump(), R"({"name":"kind","type":"int","type_id":2,"default":0})");
    EXPECT_EQ(list[14]["result"], "ArrayMesh");
    // The engine's Variant::Type numbers of 4.x, by method number of the table.
    struct Case {
        size_t method;
        std::vector<int> args;
        int result;
    };
    const Case numbers[] = {
        {1, {29}, 27},        // load_map_bytes: PackedByteArray -> Dictionary
        {3, {5}, 5},          // world_to_lonlat: Vector2 -> Vector2
        {4, {2, 2}, 0},       // setup_scenario -> void (Nil)
        {11, {5}, 6},         // world_to_hex: Vector2 -> Vector2i
        {12, {}, 3},          // get_hex_width -> float
        {14, {6}, 24},        // build_chunk_mesh -> Object (ArrayMesh)
        {19, {6, 2}, 32},     // get_chunk_contour_labels -> PackedFloat32Array
        {32, {2, 4, 35}, 2},  // add_marking: int, String, PackedVector2Array -> int
        {38, {2, 3}, 2},      // advance: int, float -> int
        {40, {}, 4},          // get_time_string -> String
        {41, {}, 1},          // is_night -> bool
        {51, {2, 28}, 2},     // order_route: int, Array -> int
        {62, {30, 2}, 2},     // create_group: PackedInt32Array, int -> int
        {72, {2}, 35},        // get_visible_hexes -> PackedVector2Array
        {73, {}, 28},         // poll_events -> Array
    };
    for (const Case& c : numbers) {
        SCOPED_TRACE(list[c.method]["name"].get<std::string>());
        std::vector<int> args;
        for (const json& a : list[c.method]["args"]) args.push_back(a["type_id"].get<int>());
        EXPECT_EQ(args, c.args);
        EXPECT_EQ(list[c.method]["result_type_id"], c.result);
    }
    EXPECT_EQ(list[98]["name"], "get_reveal_hostiles");
    EXPECT_EQ(list[98]["const"], true);
}

TEST(HostScript, byte_arrays_from_files_and_base64_and_files_written_under_out) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("quarn_host_out_" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    const HostRun run = run_host(
        "[\"load_map_bytes\", {\"base64\": \"UVVBUk5NQVA=\"}]\n"
        "[\"load_map_bytes\", {\"file\": \"/nonexistent/map.bin\"}]\n"
        "[\"generate\", 2, 1, 1]\n"
        "[\"save_state\"]\n"
        "[\"build_chunk_mesh\", [1, 0]]\n",  // off a 1 x 1 map: no surface
        dir.string());
    ASSERT_EQ(run.lines.size(), 5u);
    EXPECT_EQ(run.lines[0]["result"].dump(), R"({"ok":false})");  // "QUARNMAP" alone is no map
    EXPECT_TRUE(run.lines[1].contains("error"));
    // The save of a fresh game on the generated map, digest worked out from the format's item table.
    EXPECT_EQ(run.lines[3]["result"]["bytes"], 197);
    EXPECT_EQ(run.lines[3]["result"]["sha256"], "3b32736d278a729abf983a6e458c5c4fd02e4e90350d9f159042f036392058fc");
    EXPECT_TRUE(std::filesystem::exists(dir / "4-save_state.bin"));
    EXPECT_EQ(run.lines[4]["result"].dump(), R"({"surfaces":0,"vertices":0,"indices":0})");
    std::filesystem::remove_all(dir);
}

// Lines that once crashed or aborted the host: each is one error line, and the script goes on.
TEST(HostScript, deep_nesting_directories_and_bad_bytes_are_distinct_error_lines) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("quarn_host_dir_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string deep = "[\"load_map_bytes\", " + std::string(30000, '[') + std::string(30000, ']') + "]\n";
    std::string at_limit = "[\"order_route\", 0, " + std::string(63, '[') + std::string(63, ']') + "]\n";
    const HostRun run = run_host(deep + at_limit +
                                 "[\"load_map_bytes\", {\"file\": \"" + dir.string() + "\"}]\n"
                                 "[\"load_map_bytes\", {\"file\": \"" + (dir / "missing.bin").string() + "\"}]\n"
                                 "[\"load_map_bytes\", {\"base64\": \"QUJD*\"}]\n"
                                 "[\"load_map_bytes\", {\"base64\": \"QQ==QQ\"}]\n"
                                 "[\"order_route\", 0, [{\"hex\": {\"file\": \"" + dir.string() + "\"}}]]\n"
                                 "[\"load_map_bytes\", {\"base64\": \"\"}]\n");
    std::filesystem::remove_all(dir);
    EXPECT_EQ(run.status, 1);
    ASSERT_EQ(run.lines.size(), 8u);
    const std::string errors[] = {
        "nested deeper than 64 arrays or objects",
        "",  // 64 levels (the call's own array and 63 more) are still read
        "argument \"bytes\": cannot read file \"" + dir.string() + "\": it is a directory",
        "argument \"bytes\": cannot read file \"" + (dir / "missing.bin").string() + "\": no such file",
        "argument \"bytes\": bad base64: character 5 is not a base64 digit",
        "argument \"bytes\": bad base64: character 5 follows the '=' padding",
        "argument \"route\": cannot read file \"" + dir.string() + "\": it is a directory",
        "",
    };
    for (size_t i = 0; i < run.lines.size(); ++i) {
        SCOPED_TRACE(run.lines[i].dump());
        EXPECT_EQ(run.lines[i]["line"], int(i) + 1);
        if (errors[i].empty()) {
            EXPECT_TRUE(run.lines[i].contains("result"));
        } else {
            EXPECT_EQ(run.lines[i].value("error", ""), errors[i]);
        }
    }
}

// Script values reach the methods as the script holds them, and the engine's conversions apply: an
// untyped list of points for a packed array, whole numbers for a Vector2, two ids for a packed array.
TEST(HostScript, untyped_arrays_and_integer_vectors_convert_as_the_engine_converts_them) {
    const HostRun run = run_host(
        "[\"generate\", 7, 1, 1]\n"
        "[\"add_marking\", 1, \"Phase Red\", [[1000, 2000], [3000.4, 2500]]]\n"
        "[\"get_markings\"]\n"
        "[\"get_grid_bearing\", [1000, 2000], [1000, 1000]]\n"
        "[\"get_grid_bearing\", [1000.0, 2000.0], [1000.0, 1000.0]]\n"
        "[\"world_to_hex\", [5000000000, 0]]\n"
        "[\"world_to_hex\", [5000000000.0, 0.0]]\n"
        "[\"world_to_hex\", [705032704, 0]]\n");
    EXPECT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.lines.size(), 8u);
    // Whole numbers beyond 32 bits stay the position they name, never their low 32 bits (705032704).
    EXPECT_EQ(run.lines[5]["result"], run.lines[6]["result"]);
    EXPECT_NE(run.lines[5]["result"], run.lines[7]["result"]);
    EXPECT_EQ(run.lines[1]["result"], 0);
    EXPECT_EQ(run.lines[2]["result"].dump(),
              R"([{"kind":1,"name":"Phase Red","points":[[1000.0,2000.0],[3000.0,2500.0]]}])");
    // Integer and float positions name the same points, so the bearings are equal.
    EXPECT_EQ(run.lines[3]["result"], run.lines[4]["result"]);
    EXPECT_TRUE(run.err.empty()) << run.err;
}

// Bytes given as a list of numbers are an Array, which the engine converts to a PackedByteArray.
TEST(HostScript, a_save_given_as_a_list_of_numbers_loads) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("quarn_host_list_" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    const HostRun first = run_host("[\"generate\", 2, 1, 1]\n[\"save_state\"]\n", dir.string());
    ASSERT_EQ(first.lines.size(), 2u);
    std::ifstream in(dir / "2-save_state.bin", std::ios::binary);
    ASSERT_TRUE(in);
    std::string list;
    for (int c = in.get(); c != EOF; c = in.get()) list += (list.empty() ? "" : ",") + std::to_string(c);
    ASSERT_FALSE(list.empty());
    std::filesystem::remove_all(dir);
    const HostRun run = run_host("[\"generate\", 2, 1, 1]\n[\"load_state\", [" + list + "]]\n[\"load_state\", []]\n");
    EXPECT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.lines.size(), 3u);
    EXPECT_EQ(run.lines[1]["result"], "");
    // An empty list is no save at all.
    EXPECT_NE(run.lines[2]["result"], "");
}

TEST(HostScript, an_argument_of_the_wrong_kind_is_reported_as_the_engine_does_and_the_method_still_runs) {
    const HostRun run = run_host(
        "[\"set_default_standoff\", \"12\"]\n"
        "[\"get_default_standoff\"]\n"
        "[\"world_to_hex\", \"x\"]\n"
        "[\"set_sandbox\", 1]\n"
        "[\"is_sandbox\"]\n");
    EXPECT_EQ(run.status, 1);
    ASSERT_EQ(run.lines.size(), 5u);
    const std::string standoff =
        "Invalid type in function 'set_default_standoff' in base 'QuarnWorld'. Cannot convert argument 1 from String to int.";
    EXPECT_EQ(run.lines[0].dump(),
              R"({"line":1,"call":"set_default_standoff","result":null,"call_error":")" + standoff + "\"}");
    // The text was read as its number and stored.
    EXPECT_EQ(run.lines[1]["result"], 12);
    // A text read as a Vector2 is (0, 0), which lies in hex (-1, -1).
    EXPECT_EQ(run.lines[2]["result"].dump(), "[-1,-1]");
    EXPECT_EQ(run.lines[2]["call_error"],
              "Invalid type in function 'world_to_hex' in base 'QuarnWorld'. Cannot convert argument 1 from String to Vector2.");
    // A number for a bool converts without a report.
    EXPECT_FALSE(run.lines[3].contains("call_error"));
    EXPECT_EQ(run.lines[4]["result"], true);
    EXPECT_NE(run.err.find("SCRIPT ERROR: " + standoff + "\n   at: line 1\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("at: line 3\n"), std::string::npos) << run.err;
}

TEST(HostCommandLine, help_prints_the_usage_and_exits_0) {
    int status = -1;
    const std::string help = run_command(std::string(QUARN_HOST_PATH) + " --help", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(help.rfind("usage: quarn-host [--lib PATH] [--out DIR] [SCRIPT]\n", 0), 0u) << help;
    EXPECT_NE(help.find("Exit status"), std::string::npos);
}

// Every command line that cannot be run says what is wrong and fails: 2 with the usage for a bad
// command line, 1 for a script, folder, library or output that cannot be used; nothing is run then.
TEST(HostCommandLine, a_command_line_that_cannot_run_names_the_fault_and_fails) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("quarn_host_cli_" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "folder");
    const std::string script = (dir / "script.jsonl").string();
    std::ofstream(script) << "[\"get_hex_width\"]\n";
    const std::string plain = (dir / "plain.txt").string();
    std::ofstream(plain) << "keep me";
    const std::string lib = std::string("--lib ") + QUARN_LIBRARY_PATH + " ";
    const std::string folder = (dir / "folder").string();
    const std::string missing = (dir / "missing.jsonl").string();
    const std::string made = (dir / "made" / "here").string();
    struct Case {
        std::string args;
        int status;
        std::string message;  // the first line on standard error; "" for none
    };
    const Case cases[] = {
        {"--bogus", 2, "quarn-host: unknown option '--bogus'"},
        {"-x " + script, 2, "quarn-host: unknown option '-x'"},
        {lib + script + " --out", 2, "quarn-host: option '--out' needs a value"},
        {"--lib", 2, "quarn-host: option '--lib' needs a value"},
        {lib + "--out '' " + script, 2, "quarn-host: option '--out' needs a value"},
        {lib + script + " " + script, 2, "quarn-host: one SCRIPT at most: '" + script + "', then '" + script + "'"},
        {lib + folder, 1, "quarn-host: cannot read the script '" + folder + "': it is a folder"},
        {lib + missing, 1, "quarn-host: cannot read the script '" + missing + "': no such file"},
        {lib + "--out " + plain + " " + script, 1, "quarn-host: --out '" + plain + "' is not a folder"},
        {lib + "--out " + plain + "/sub " + script, 1, "quarn-host: cannot make the folder '" + plain + "/sub': "},
        {"--lib " + (dir / "missing.so").string() + " " + script, 1, "quarn-host: cannot open library: "},
        {lib + "< " + folder, 1, "quarn-host: cannot read the script from standard input: it is a folder"},
        {lib + script + " > /dev/full", 1, "quarn-host: cannot write the output"},
        {lib + "--out " + made + " " + script, 0, ""},
        {lib + "- < " + script, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const quarn_test::HostOutput run = quarn_test::run_host_args(c.args);
        EXPECT_EQ(run.status, c.status);
        const std::string first = run.err.substr(0, run.err.find('\n'));
        if (c.message.empty()) {
            EXPECT_EQ(run.err, "");
            EXPECT_EQ(run.out, "{\"line\":1,\"call\":\"get_hex_width\",\"result\":500.0}\n");
        } else {
            EXPECT_EQ(first.substr(0, c.message.size()), c.message) << run.err;
            EXPECT_EQ(run.out, "");
        }
        // Only a bad command line shows the usage, right after the message.
        EXPECT_EQ(run.err.find("\nusage: quarn-host [--lib PATH]") == first.size(), c.status == 2) << run.err;
    }
    EXPECT_TRUE(std::filesystem::is_directory(made));
    std::ifstream kept(plain);
    std::string text;
    std::getline(kept, text);
    EXPECT_EQ(text, "keep me");
    std::filesystem::remove_all(dir);
}

// --lib names a file: a bare name is the file in the current folder, never a search of the system's
// library path, so a folder's own libquarn.so loads and a system library's name finds nothing.
TEST(HostCommandLine, a_library_named_without_a_folder_is_the_file_in_the_current_folder) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("quarn_host_bare_" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::filesystem::copy_file(QUARN_LIBRARY_PATH, dir / "libquarn.so");
    // A reload opens the same file again.
    std::ofstream(dir / "s.jsonl") << "[\"get_hex_width\"]\n[\"@reload\"]\n[\"get_hex_width\"]\n";
    const std::string played = "{\"line\":1,\"call\":\"get_hex_width\",\"result\":500.0}\n"
                               "{\"line\":2,\"call\":\"@reload\",\"result\":null}\n"
                               "{\"line\":3,\"call\":\"get_hex_width\",\"result\":500.0}\n";
    struct Case {
        std::string lib;
        int status;
        std::string out, message;  // the first line on standard error, or how it starts
    } cases[] = {
        {"libquarn.so", 0, played, ""},
        {"./libquarn.so", 0, played, ""},
        // The C library is on every system's library path, and not in this folder.
        {"libc.so.6", 1, "", "quarn-host: cannot open library: ./libc.so.6: cannot open shared object file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lib);
        int status = -1;
        const std::string out = quarn_test::run_command("cd '" + dir.string() + "' && " + QUARN_HOST_PATH + " --lib " + c.lib +
                                                            " s.jsonl 2>err.txt",
                                                        &status);
        std::ifstream in(dir / "err.txt");
        std::string first;
        std::getline(in, first);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(first.substr(0, c.message.size()), c.message);
        if (c.message.empty()) {
            EXPECT_EQ(first, "");
        }
    }
    std::filesystem::remove_all(dir);
}

// A NUL byte would end the line for the JSON reader, and a host command would ignore what follows it:
// both are error lines, and the command does not run.
TEST(HostScript, nul_bytes_and_host_commands_with_arguments_are_error_lines) {
    using namespace std::string_literals;
    const HostRun run = run_host(
        "[\"generate\", 1989, 1, 1]\n"
        "[\"get_hex_width\"]\0 junk\n"s
        "[\"get_hex_width\"] junk\n"
        "\0[\"get_hex_width\"]\n"s
        "[\"@new\", 1]\n"
        "[\"@reload\", true]\n"
        "[\"@methods\", []]\n"
        "[\"get_map_size\"]\n"
        "[\"@new\"]\n"
        "[\"get_map_size\"]\n");
    EXPECT_EQ(run.status, 1);
    ASSERT_EQ(run.lines.size(), 10u);
    const std::string errors[] = {
        "",
        "not valid JSON: a NUL byte at column 18",
        "not valid JSON",
        "not valid JSON: a NUL byte at column 1",
        "host command \"@new\" takes no arguments",
        "host command \"@reload\" takes no arguments",
        "host command \"@methods\" takes no arguments",
        "",
        "",
        "",
    };
    for (size_t i = 0; i < run.lines.size(); ++i) {
        SCOPED_TRACE(run.lines[i].dump());
        EXPECT_EQ(run.lines[i]["line"], int(i) + 1);
        EXPECT_EQ(run.lines[i].value("error", ""), errors[i]);
    }
    // Neither @new nor @reload ran: the generated map is still there, until a plain @new.
    EXPECT_EQ(run.lines[7]["result"].dump(), "[64,64]");
    EXPECT_EQ(run.lines[8].dump(), R"({"line":9,"call":"@new","result":null})");
    EXPECT_EQ(run.lines[9]["result"].dump(), "[0,0]");
}

// A result file that cannot be written under --out fails its line, and the run.
TEST(HostScript, a_file_that_cannot_be_written_under_out_fails_its_line) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("quarn_host_unwritten_" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    // A folder where the host would write line 2's save.
    std::filesystem::create_directories(dir / "2-save_state.bin");
    const HostRun run = run_host("[\"generate\", 2, 1, 1]\n[\"save_state\"]\n[\"save_state\"]\n", dir.string());
    EXPECT_EQ(run.status, 1);
    ASSERT_EQ(run.lines.size(), 3u);
    EXPECT_EQ(run.lines[1]["result"]["bytes"], 197);
    EXPECT_FALSE(run.lines[1]["result"].contains("file")) << run.lines[1].dump();
    EXPECT_EQ(run.lines[2]["result"]["file"], (dir / "3-save_state.bin").string());
    EXPECT_EQ(std::filesystem::file_size(dir / "3-save_state.bin"), 197u);
    EXPECT_EQ(run.err, "line 2: cannot write the file '" + (dir / "2-save_state.bin").string() + "'\n");
    std::filesystem::remove_all(dir);
}

TEST(HostScript, the_demo_script_runs_without_errors) {
    // As scripts/demo.sh runs it: from a directory of its own, writing under out/ there.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("quarn_demo_out_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::ifstream in(std::string(QUARN_SOURCE_DIR) + "/examples/demo.jsonl");
    ASSERT_TRUE(in);
    std::stringstream script;
    script << in.rdbuf();
    const HostRun run = run_host(script.str(), "out", dir.string());
    EXPECT_EQ(run.status, 0);
    EXPECT_FALSE(run.lines.empty());
    for (const json& line : run.lines) EXPECT_FALSE(line.contains("error")) << line.dump();

    // The saved game loads into a fresh world and goes on as the original did: the save made an hour
    // after loading equals the one the original made an hour after saving.
    std::vector<size_t> saves;
    size_t load = 0;
    for (size_t i = 0; i < run.lines.size(); ++i) {
        if (run.lines[i].value("call", "") == "save_state") saves.push_back(i);
        if (run.lines[i].value("call", "") == "load_state") load = i;
    }
    ASSERT_GT(load, 0u);
    EXPECT_EQ(run.lines[load]["result"], "");
    const auto before = std::find_if(saves.rbegin(), saves.rend(), [&](size_t i) { return i < load; });
    const auto after = std::find_if(saves.begin(), saves.end(), [&](size_t i) { return i > load; });
    ASSERT_TRUE(before != saves.rend() && after != saves.end());
    EXPECT_EQ(run.lines[*before]["result"]["sha256"], run.lines[*after]["result"]["sha256"]);
    EXPECT_GT(run.lines[*after]["result"]["bytes"].get<int64_t>(), 197);
    std::filesystem::remove_all(dir);
}

}  // namespace
