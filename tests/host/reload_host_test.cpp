// A reload of the built library after play, as the editor makes one when the library changes: the
// library must really be unloaded, so that the new load finds a fresh image whose class set-up binds
// the methods again. Whatever keeps the image mapped past its closing (a thread-local object with a
// destructor, which the C library holds the image for) leaves the reloaded class without methods.

#include <dlfcn.h>
#include <link.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "../support/host_script.h"
#include "engine.h"

// AddressSanitizer's runtime takes over operator new itself and refuses a library opened with
// RTLD_DEEPBIND, so there the host opens without it and nothing below replaces operator new: the
// replacement and the test that needs it are built only where the host opens with RTLD_DEEPBIND.
#include "../support/sanitizer.h"
#if !defined(QUARN_TEST_ASAN) && !defined(QUARN_HOST_OPEN_WITHOUT_DEEPBIND)
#define QUARN_TEST_DEEPBIND 1
#endif

#ifdef QUARN_TEST_DEEPBIND
// This program's own operator new, counting the calls made from the code of one watched image: a
// library that binds the program's symbols ahead of its own dependencies allocates through it. The
// C++ library's own operator new(nothrow) calls it too, from the C++ library's code, which is not
// counted. It is the whole test program's, and allocates as the C++ library's does, from malloc.
namespace {
std::atomic<uintptr_t> watched_begin{0}, watched_end{0};
std::atomic<int64_t> watched_news{0};
}
[[gnu::noinline]] void* operator new(std::size_t size) {
    const auto caller = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
    if (caller >= watched_begin.load(std::memory_order_relaxed) && caller < watched_end.load(std::memory_order_relaxed)) {
        watched_news.fetch_add(1, std::memory_order_relaxed);
    }
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// Kept out of line: inlined where the compiler also sees the matching new, free looks mismatched to it.
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#endif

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

// The levels a library meets: all four, from CORE, when the engine starts with it; after a reload,
// only those from the minimum level it asks for (SCENE) up to the engine's (EDITOR), for the engine
// is past CORE and SERVERS by then. Each image is de-initialised at the levels it was initialised at,
// and each open of the library uses the engine's flags.
TEST(Reload, a_reload_initialises_the_new_image_from_its_minimum_level_up_to_the_engines) {
#ifdef QUARN_HOST_OPEN_WITHOUT_DEEPBIND
    const std::string open = "open RTLD_NOW";
#else
    const std::string open = "open RTLD_NOW|RTLD_DEEPBIND";
#endif
    const auto levels = [](const std::vector<std::string>& trace) {
        std::vector<std::string> out;
        for (const std::string& t : trace) {
            if (t.rfind("init ", 0) == 0 || t.rfind("deinit ", 0) == 0 || t.rfind("open ", 0) == 0 ||
                t == "unmapped" || t == "still mapped" || t == "entry") {
                out.push_back(t);
            }
        }
        return out;
    };
    quarn_host::Engine engine;
    std::string error;
    ASSERT_TRUE(engine.load_library(QUARN_LIBRARY_PATH, error)) << error;
    engine.initialize_levels();
    EXPECT_EQ(levels(engine.trace), (std::vector<std::string>{open, "entry", "init 0", "init 1", "init 2", "init 3"}));
    quarn_host::EngineObject* o = engine.create("QuarnWorld");
    ASSERT_NE(o, nullptr);
    engine.trace.clear();
    ASSERT_TRUE(engine.reload(error)) << error;
    EXPECT_EQ(levels(engine.trace), (std::vector<std::string>{"deinit 3", "deinit 2", "deinit 1", "deinit 0",
                                                              "unmapped", open, "entry", "init 2", "init 3"}));
    // The class comes back with the SCENE level, whole, and the instance is re-created on it.
    ASSERT_NE(engine.find_class("QuarnWorld"), nullptr);
    EXPECT_EQ(engine.find_class("QuarnWorld")->methods.size(), 99u);
    godot::Variant result;
    ASSERT_TRUE(engine.call(o, "get_map_size", {}, result, error)) << error;
    EXPECT_EQ(godot::Vector2i(result), godot::Vector2i(0, 0));
    // A second reload takes down only what the first brought up, and starts from SCENE again.
    engine.trace.clear();
    ASSERT_TRUE(engine.reload(error)) << error;
    EXPECT_EQ(levels(engine.trace),
              (std::vector<std::string>{"deinit 3", "deinit 2", "unmapped", open, "entry", "init 2", "init 3"}));
    engine.release(o);
    engine.trace.clear();
    engine.unload();
    EXPECT_EQ(levels(engine.trace), (std::vector<std::string>{"deinit 3", "deinit 2"}));
}

// The kit attaches to the engine classes the library announced when the library is first
// initialised; a reloaded image, which starts at SCENE, attaches too.
TEST(Reload, a_reloaded_library_attaches_to_the_engine_classes_it_announced) {
    const auto sorted = [](std::vector<std::string> names) {
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> announced =
        sorted({"Object", "ClassDB", "RefCounted", "Resource", "Mesh", "ArrayMesh", "Image"});
    quarn_host::Engine engine;
    std::string error;
    ASSERT_TRUE(engine.load_library(QUARN_LIBRARY_PATH, error)) << error;
    engine.initialize_levels();
    EXPECT_EQ(sorted(engine.class_tags_asked), announced);
    for (int reload = 1; reload <= 2; ++reload) {
        SCOPED_TRACE(reload);
        engine.class_tags_asked.clear();
        engine.trace.clear();
        ASSERT_TRUE(engine.reload(error)) << error;
        EXPECT_NE(std::find(engine.trace.begin(), engine.trace.end(), "unmapped"), engine.trace.end());
        EXPECT_EQ(sorted(engine.class_tags_asked), announced);
    }
    EXPECT_TRUE(engine.errors.empty());
}

#ifdef QUARN_TEST_DEEPBIND
// The addresses of the loaded image that holds `symbol`: from the lowest to the highest end of its
// loaded segments.
std::pair<uintptr_t, uintptr_t> image_of(const void* symbol) {
    struct Search {
        uintptr_t address, begin = 0, end = 0;
    } search{reinterpret_cast<uintptr_t>(symbol)};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* s = static_cast<Search*>(data);
            uintptr_t begin = UINTPTR_MAX, end = 0;
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                if (info->dlpi_phdr[i].p_type != PT_LOAD) continue;
                begin = std::min<uintptr_t>(begin, info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
                end = std::max<uintptr_t>(end, info->dlpi_addr + info->dlpi_phdr[i].p_vaddr + info->dlpi_phdr[i].p_memsz);
            }
            if (s->address < begin || s->address >= end) return 0;
            s->begin = begin;
            s->end = end;
            return 1;
        },
        &search);
    return {search.begin, search.end};
}

// How many times the code of the library that `entry` belongs to calls this program's operator new
// while it generates a map. The method is called as the engine calls it.
int64_t program_news_in_generate(quarn_host::Engine& engine, const void* entry) {
    quarn_host::EngineObject* o = engine.create("QuarnWorld");
    const quarn_host::ClassRecord* cls = engine.find_class("QuarnWorld");
    const auto [begin, end] = image_of(entry);
    if (!o || !cls || !cls->method_index.count("generate") || begin == end) {
        ADD_FAILURE() << "no QuarnWorld to call, or no image";
        return -1;
    }
    const quarn_host::MethodRecord& generate = cls->methods[cls->method_index.at("generate")];
    const godot::Variant seed(int64_t(7)), chunks(int64_t(1));
    const GDExtensionConstVariantPtr args[] = {&seed, &chunks, &chunks};
    godot::Variant result;
    GDExtensionCallError call_error{GDEXTENSION_CALL_OK, 0, 0};
    watched_news = 0;
    watched_begin = begin;
    watched_end = end;
    generate.call(generate.userdata, o->instance, args, 3, &result, &call_error);
    watched_begin = 0;
    watched_end = 0;
    EXPECT_EQ(call_error.error, GDEXTENSION_CALL_OK);
    EXPECT_EQ(int64_t(godot::Dictionary(result).get("hexes", 0)), 4096);
    result = godot::Variant();
    engine.release(o);
    return watched_news.load();
}

// The entry point of the library loaded from `path`, which stays loaded.
const void* loaded_entry(const char* path) {
    void* h = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    const void* entry = h ? dlsym(h, "quarn_library_init") : nullptr;
    if (h) dlclose(h);
    return entry;
}

// Opened as the engine opens it, the library binds its own dependencies first: however much it
// allocates, none of it goes through the operator new of the program that loaded it, before a
// reload or after one. A copy opened with RTLD_LOCAL alone allocates through the program's.
TEST(Reload, the_library_binds_its_own_dependencies_ahead_of_the_programs) {
    {
        quarn_host::Engine engine;
        std::string error;
        ASSERT_TRUE(engine.load_library(QUARN_LIBRARY_PATH, error)) << error;
        engine.initialize_levels();
        EXPECT_EQ(program_news_in_generate(engine, loaded_entry(QUARN_LIBRARY_PATH)), 0);
        ASSERT_TRUE(engine.reload(error)) << error;
        EXPECT_EQ(program_news_in_generate(engine, loaded_entry(QUARN_LIBRARY_PATH)), 0);
    }
    const fs::path copy = fs::temp_directory_path() / ("quarn_local_" + std::to_string(::getpid()) + ".so");
    fs::copy_file(QUARN_LIBRARY_PATH, copy, fs::copy_options::overwrite_existing);
    void* local = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(local, nullptr) << dlerror();
    {
        quarn_host::Engine engine;
        std::string error;
        auto entry = reinterpret_cast<GDExtensionInitializationFunction>(dlsym(local, "quarn_library_init"));
        ASSERT_NE(entry, nullptr);
        ASSERT_TRUE(engine.attach(entry, error)) << error;
        engine.initialize_levels();
        EXPECT_GT(program_news_in_generate(engine, reinterpret_cast<const void*>(entry)), 100);
    }
    dlclose(local);
    fs::remove(copy);
}
#endif

// Nothing in the library asks the C library to run a thread-local destructor, whichever code path a
// game takes.
TEST(Reload, the_library_registers_no_thread_local_destructor) {
    const std::string out = run_command(std::string(QUARN_NM) + " -D --undefined-only " + QUARN_LIBRARY_PATH);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.find("__cxa_thread_atexit"), std::string::npos) << "the library imports __cxa_thread_atexit";
}

}  // namespace
