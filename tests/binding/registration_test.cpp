// Loading, registration, the instance lifecycle and the method table, as the engine sees them.

#include <algorithm>
#include <set>

#include "binding_fixture.h"
#include "fresh_image.hpp"
#include "register_types.h"

namespace quarn_test {
namespace {

using godot::Variant;

// Expected binding of one method as a script sees it. Each field is compared to a string built
// from the engine's MethodRecord, so a row changes only when the bound method changes.
struct TableRow {
    const char* name;
    const char* args;  // "name:type" joined by commas, "=value" for a default
    // Type name as quarn_host::type_name gives it, or "void" when the method has no return value.
    const char* result;
    // Must match MethodRecord::is_const, which scripts see as the const qualifier.
    bool is_const;
};

// The method table in binding order, as scripts see it.
const TableRow kTable[] = {
        {"generate", "seed:int,chunks_x:int,chunks_y:int", "Dictionary", false},
        {"load_map_bytes", "bytes:PackedByteArray", "Dictionary", false},
        {"get_map_info", "", "Dictionary", true},
        {"world_to_lonlat", "pos:Vector2", "Vector2", true},
        {"setup_scenario", "hostile_groups:int,kind:int=0", "void", false},
        {"get_scenario", "", "int", true},
        {"get_map_size", "", "Vector2i", true},
        {"get_chunk_count", "", "Vector2i", true},
        {"get_world_size", "", "Vector2", true},
        {"get_chunk_origin", "chunk:Vector2i", "Vector2", true},
        {"hex_to_world", "hex:Vector2i", "Vector2", true},
        {"world_to_hex", "pos:Vector2", "Vector2i", true},
        {"get_hex_width", "", "float", true},
        {"get_row_spacing", "", "float", true},
        {"build_chunk_mesh", "chunk:Vector2i", "ArrayMesh", true},
        {"load_contour_bytes", "bytes:PackedByteArray", "bool", false},
        {"has_contours", "", "bool", true},
        {"get_height_image", "", "Image", true},
        {"get_height_pixel_size", "", "float", true},
        {"get_chunk_contour_labels", "chunk:Vector2i,step:int", "PackedFloat32Array", true},
        {"get_chunk_spot_heights", "chunk:Vector2i", "PackedFloat32Array", true},
        {"build_overview_image", "", "Image", true},
        {"build_hex_data_image", "", "Image", true},
        {"build_plan_image", "mode:int", "Image", true},
        {"get_plan_key", "mode:int", "Array", true},
        {"get_plan_mode_name", "mode:int", "String", true},
        {"get_viewshed", "hex:Vector2i,eye_m:float", "Dictionary", true},
        {"get_route_estimate", "from:Vector2i,to:Vector2i,mobility:int,mode:int", "Dictionary", false},
        {"get_profile", "points:PackedVector2Array,eye_m:float", "Dictionary", true},
        {"get_grid_ref", "pos:Vector2", "String", true},
        {"get_grid_bearing", "a:Vector2,b:Vector2", "float", true},
        {"get_markings", "", "Array", true},
        {"add_marking", "kind:int,name:String,points:PackedVector2Array", "int", false},
        {"rename_marking", "index:int,name:String", "bool", false},
        {"remove_marking", "index:int", "bool", false},
        {"clear_markings", "", "void", false},
        {"get_hex_info", "hex:Vector2i", "Dictionary", true},
        {"get_settlements", "min_population:int", "Array", true},
        {"advance", "ticks:int,budget_ms:float", "int", false},
        {"get_time_minutes", "", "int", true},
        {"get_time_string", "", "String", true},
        {"is_night", "", "bool", true},
        {"player_in_hot_zone", "", "bool", true},
        {"player_in_contact", "", "bool", true},
        {"get_objectives", "", "Dictionary", true},
        {"save_state", "", "PackedByteArray", true},
        {"load_state", "bytes:PackedByteArray", "String", false},
        {"get_units_snapshot", "", "PackedFloat32Array", true},
        {"get_unit_stride", "", "int", true},
        {"get_unit_info", "id:int", "Dictionary", true},
        {"order_move", "id:int,hex:Vector2i,mode:int=0", "int", false},
        {"order_route", "id:int,route:Array", "int", false},
        {"route_delay", "id:int,route:Array", "Dictionary", true},
        {"order_group_route", "gid:int,route:Array", "int", false},
        {"plan_leg", "id:int,from:Vector2i,to:Vector2i,mode:int", "Dictionary", false},
        {"order_fall_back", "id:int", "int", false},
        {"order_regroup", "id:int,rest:bool", "int", false},
        {"order_dismount", "id:int", "int", false},
        {"order_mount", "id:int", "int", false},
        {"set_stance", "id:int,roe:int,break_contact:int", "int", false},
        {"order_hold", "id:int", "int", false},
        {"estimate_command_delay", "id:int", "int", true},
        {"create_group", "ids:PackedInt32Array,leader:int", "int", false},
        {"disband_group", "gid:int", "bool", false},
        {"set_group_shape", "gid:int,shape:int,spacing:int", "bool", false},
        {"order_group_move", "gid:int,hex:Vector2i,mode:int=0", "int", false},
        {"order_group_hold", "gid:int", "int", false},
        {"get_groups", "", "Array", true},
        {"get_oob", "", "Array", true},
        {"set_standoff", "id:int,standoff:int", "int", false},
        {"set_default_standoff", "standoff:int", "void", false},
        {"get_default_standoff", "", "int", true},
        {"get_visible_hexes", "id:int", "PackedVector2Array", true},
        {"poll_events", "", "Array", false},
        {"get_stats", "", "Dictionary", true},
        {"order_rejoin", "id:int", "int", false},
        {"get_holdings", "", "Array", true},
        {"get_holding", "hid:int", "Dictionary", true},
        {"holding_at", "hex:Vector2i", "int", true},
        {"set_training", "hid:int,on:bool", "bool", false},
        {"levy", "hid:int,kind:int", "String", false},
        {"set_supply_route", "source:int,dest:int", "Dictionary", false},
        {"cancel_supply_route", "rid:int", "bool", false},
        {"get_supply_routes", "", "Array", true},
        {"is_orderable", "id:int", "bool", true},
        {"set_sandbox", "on:bool", "void", false},
        {"is_sandbox", "", "bool", true},
        {"set_hostile_ai", "on:bool", "void", false},
        {"get_hostile_ai", "", "bool", true},
        {"sandbox_place", "side:int,kind:int,hex:Vector2i", "int", false},
        {"sandbox_remove", "id:int", "bool", false},
        {"set_start_time", "day:int,hour:int", "bool", false},
        {"is_clock_started", "", "bool", true},
        {"set_reveal_hostiles", "on:bool", "void", false},
        {"get_civilians_snapshot", "", "PackedFloat32Array", true},
        {"get_civilian_info", "id:int", "Dictionary", true},
        {"sandbox_place_civilian", "kind:int,hex:Vector2i", "int", false},
        {"sandbox_remove_civilian", "id:int", "bool", false},
        {"get_reveal_hostiles", "", "bool", true},
};

// Renders a bound method's arguments in the same shape as TableRow::args, so one string comparison
// checks names, types, order and defaults together. For order_move it gives
// "id:int,hex:Vector2i,mode:int=0", and a method with no arguments gives "", matching rows with an
// empty args.
std::string describe_args(const quarn_host::MethodRecord& m) {
    std::string out;
    for (const auto& a : m.arguments) {
        // The comma goes only between arguments, never before the first or after the last.
        if (!out.empty()) out += ",";
        out += a.name + ":" + quarn_host::type_name(a.type, a.class_name);
        // The default is printed through an int64_t conversion. Every default in kTable is an
        // integer ("=0"), so a default of another type would not read back as written in the
        // table.
        if (a.has_default) out += "=" + std::to_string(int64_t(a.default_value));
    }
    return out;
}

// Compares position by position, so moving a bind call shifts every later row and fails here even
// when all names and types are still right.
TEST_F(EngineTest, method_table_binds_all_99_methods_in_order_with_names_defaults_and_const_flags) {
    const quarn_host::ClassRecord* cls = engine.find_class("QuarnWorld");
    ASSERT_NE(cls, nullptr);
    // The class must sit on RefCounted; the lifecycle tests below rely on the engine object being
    // a RefCounted.
    EXPECT_EQ(cls->parent, "RefCounted");
    // Must hold before the loop, which indexes cls->methods with kTable's indices.
    ASSERT_EQ(cls->methods.size(), std::size(kTable));
    for (size_t i = 0; i < std::size(kTable); ++i) {
        const quarn_host::MethodRecord& m = cls->methods[i];
        // The trace gives the 1-based binding position with the expected name, so a failure points
        // straight at the row in kTable.
        SCOPED_TRACE(std::to_string(i + 1) + " " + kTable[i].name);
        EXPECT_EQ(m.name, kTable[i].name);
        EXPECT_EQ(describe_args(m), kTable[i].args);
        // Same rule as TableRow::result: a method without a return counts as "void".
        EXPECT_EQ(m.has_return ? quarn_host::type_name(m.return_type, m.return_class) : "void", kTable[i].result);
        EXPECT_EQ(m.is_const, kTable[i].is_const);
    }
}

// Checks the width each number is bound with. Every int argument is a 32-bit int. Every float
// argument is a single-precision float, except advance's budget_ms, which is a double. Every float
// return is single-precision. Changing a parameter's C++ type in the binding changes its metadata
// and fails here.
TEST_F(EngineTest, width_of_numbers_crossing_the_table) {
    const quarn_host::ClassRecord* cls = engine.find_class("QuarnWorld");
    ASSERT_NE(cls, nullptr);
    for (const auto& m : cls->methods) {
        for (const auto& a : m.arguments) {
            if (a.type == Variant::INT) {
                EXPECT_EQ(a.metadata, GDEXTENSION_METHOD_ARGUMENT_METADATA_INT_IS_INT32) << m.name;
            }
            if (a.type == Variant::FLOAT) {
                // The one double-width argument, picked by both method and argument name, so a
                // second budget_ms elsewhere would still have to be float.
                const bool budget = m.name == "advance" && a.name == "budget_ms";
                EXPECT_EQ(a.metadata, budget ? GDEXTENSION_METHOD_ARGUMENT_METADATA_REAL_IS_DOUBLE
                                             : GDEXTENSION_METHOD_ARGUMENT_METADATA_REAL_IS_FLOAT)
                    << m.name;
            }
        }
        // Returns are checked only for FLOAT; int returns are not held to a width here.
        if (m.has_return && m.return_type == Variant::FLOAT) {
            EXPECT_EQ(m.return_metadata, GDEXTENSION_METHOD_ARGUMENT_METADATA_REAL_IS_FLOAT) << m.name;
        }
    }
}

// The fixture has already attached and initialised. The trace must begin with the entry point,
// levels 0 to 3 in rising order, and the registration between level 2 and level 3. Teardown must
// run the levels in falling order, with the withdrawal between level 2 and level 1.
TEST_F(EngineTest, levels_run_up_in_order_and_down_in_reverse_and_the_class_goes_with_scene) {
    const std::vector<std::string> up = {"entry", "init 0", "init 1", "init 2", "register QuarnWorld", "init 3"};
    // ASSERT_GE followed by std::equal checks only a prefix, so trace entries after "init 3" are
    // allowed.
    ASSERT_GE(engine.trace.size(), up.size());
    EXPECT_TRUE(std::equal(up.begin(), up.end(), engine.trace.begin()));
    // Cleared so the comparison after de-initialisation holds exactly the teardown entries.
    engine.trace.clear();
    engine.deinitialize_levels();
    const std::vector<std::string> down = {"deinit 3", "deinit 2", "unregister QuarnWorld", "deinit 1", "deinit 0"};
    EXPECT_EQ(engine.trace, down);
    // After teardown the engine must no longer know the class.
    EXPECT_EQ(engine.find_class("QuarnWorld"), nullptr);
}

// Runs without the fixture so each level can be driven by hand, one at a time.
TEST(Registration, only_the_scene_level_registers) {
    quarn_host::Engine engine;
    std::string error;
    ASSERT_TRUE(attach_fresh(engine, error)) << error;
    // Entry point run, no level initialised yet: drive the initializer by hand.
    for (auto level : {godot::MODULE_INITIALIZATION_LEVEL_CORE, godot::MODULE_INITIALIZATION_LEVEL_SERVERS,
                       godot::MODULE_INITIALIZATION_LEVEL_EDITOR}) {
        // CORE, SERVERS and EDITOR are each passed to the initializer, and none of them may
        // register a class.
        quarn_initialize_module(level);
        EXPECT_TRUE(engine.class_names().empty()) << "level " << int(level);
    }
    // SCENE alone registers the class, with all 99 methods bound.
    quarn_initialize_module(godot::MODULE_INITIALIZATION_LEVEL_SCENE);
    ASSERT_NE(engine.find_class("QuarnWorld"), nullptr);
    EXPECT_EQ(engine.find_class("QuarnWorld")->methods.size(), 99u);
    // The terminator does nothing of its own at any level.
    for (int level = 0; level < 4; ++level) quarn_uninitialize_module(godot::ModuleInitializationLevel(level));
    // The class is still registered after the terminator has run for every level, so the
    // terminator withdraws nothing itself.
    EXPECT_NE(engine.find_class("QuarnWorld"), nullptr);
}

// What the library relies on: one registration per initialisation, withdrawn once, and nothing refused.
TEST(Registration, the_library_registers_once_per_initialisation_and_is_withdrawn_once) {
    // One engine for both rounds; each round attaches a fresh image and runs a full up-and-down
    // cycle.
    quarn_host::Engine engine;
    std::string error;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_TRUE(attach_fresh(engine, error)) << error;
        // Cleared each round, so both counts below cover only the current round.
        engine.trace.clear();
        engine.initialize_levels();
        EXPECT_EQ(std::count(engine.trace.begin(), engine.trace.end(), "register QuarnWorld"), 1);
        // registration_order lists the kit's own registrations. It holds exactly one entry while
        // registered and none after withdrawal.
        EXPECT_EQ(godot::testing::registration_order(), std::vector<std::string>{"QuarnWorld"});
        engine.deinitialize_levels();
        EXPECT_EQ(std::count(engine.trace.begin(), engine.trace.end(), "unregister QuarnWorld"), 1);
        EXPECT_TRUE(godot::testing::registration_order().empty());
        // gtest builds the streamed message only when the expectation fails, that is, when errors
        // is not empty, so front() then has an element to read.
        EXPECT_TRUE(engine.errors.empty()) << engine.errors.front();
    }
}

// A library whose initializer registers the class twice at SCENE.
void register_twice(godot::ModuleInitializationLevel p_level) {
    // Every other level is ignored, as with the library's own initializer; only the SCENE call
    // registers.
    if (p_level != godot::MODULE_INITIALIZATION_LEVEL_SCENE) return;
    // The first registration binds the methods. The engine accepts it.
    godot::ClassDB::register_class<godot::QuarnWorld>();
    // The second registration rebuilds the kit's record without methods and is refused by the
    // engine.
    godot::ClassDB::register_class<godot::QuarnWorld>();
}

// Entry point made like the library's, except that register_twice is the initializer. The
// terminator and the SCENE minimum level are the library's own.
GDExtensionBool register_twice_init(GDExtensionInterfaceGetProcAddress p_lookup, GDExtensionClassLibraryPtr p_library,
                                    GDExtensionInitialization* r_initialization) {
    godot::GDExtensionBinding::InitObject init(p_lookup, p_library, r_initialization);
    init.register_initializer(register_twice);
    init.register_terminator(quarn_uninitialize_module);
    init.set_minimum_library_initialization_level(godot::MODULE_INITIALIZATION_LEVEL_SCENE);
    return init.init();
}

// A second registration makes the kit's record afresh, without methods, and asks the engine again;
// the engine refuses and keeps the first class, whose methods still work. De-initialisation then
// withdraws the class once for each registration, and the engine refuses the second.
TEST(Registration, a_class_registered_twice_keeps_the_first_and_is_withdrawn_twice) {
    quarn_host::Engine engine;
    std::string error;
    // forget_image is run before attaching and is also handed to attach, so this image counts as
    // freshly loaded and the first registration binds all 99 methods.
    godot::testing::forget_image();
    ASSERT_TRUE(engine.attach(&register_twice_init, error, &godot::testing::forget_image)) << error;
    engine.initialize_levels();

    // The engine logs only the accepted registration. The refused one appears as the single error,
    // checked next.
    EXPECT_EQ(std::count(engine.trace.begin(), engine.trace.end(), "register QuarnWorld"), 1);
    ASSERT_EQ(engine.errors.size(), 1u);
    EXPECT_NE(engine.errors[0].find("Attempt to register extension class 'QuarnWorld', which appears to be "
                                    "already registered."),
              std::string::npos)
        << engine.errors[0];
    ASSERT_NE(engine.find_class("QuarnWorld"), nullptr);
    EXPECT_EQ(engine.find_class("QuarnWorld")->methods.size(), 99u);
    // The kit's record is the second one, made afresh, so it has no methods while the engine's
    // class still has 99.
    const godot::ClassDB::ClassInfo* record = godot::ClassDB::find_class(godot::StringName("QuarnWorld"));
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->methods.empty());
    // The kit counts both registrations, so teardown will try to withdraw twice.
    EXPECT_EQ(godot::testing::registration_order(), (std::vector<std::string>{"QuarnWorld", "QuarnWorld"}));

    // The methods the engine kept are those of the first registration, still alive.
    quarn_host::EngineObject* o = engine.create("QuarnWorld");
    ASSERT_NE(o, nullptr);
    Variant result;
    // Seed 5, one chunk across and one chunk down; the map comes out at 64 by 64 hexes, the same
    // size seen elsewhere for one chunk each way.
    ASSERT_TRUE(engine.call(o, "generate", {5, 1, 1}, result, error)) << error;
    ASSERT_TRUE(engine.call(o, "get_map_size", {}, result, error)) << error;
    EXPECT_EQ(godot::Vector2i(result), godot::Vector2i(64, 64));
    engine.release(o);

    // Cleared and stderr captured, because the refused withdrawal is expected both in
    // engine.errors and on stderr.
    engine.trace.clear();
    ::testing::internal::CaptureStderr();
    engine.deinitialize_levels();
    const std::string printed = ::testing::internal::GetCapturedStderr();
    // Only one withdrawal succeeds. The second is refused and becomes errors[1], after the
    // registration error at errors[0].
    EXPECT_EQ(std::count(engine.trace.begin(), engine.trace.end(), "unregister QuarnWorld"), 1);
    ASSERT_EQ(engine.errors.size(), 2u);
    const std::string refused = "Attempt to unregister extension class 'QuarnWorld', which is not registered.";
    EXPECT_NE(engine.errors[1].find(refused), std::string::npos) << engine.errors[1];
    EXPECT_NE(printed.find(refused), std::string::npos) << printed;
    EXPECT_EQ(engine.find_class("QuarnWorld"), nullptr);
    // The kit's record is gone as well, and its registration list is empty.
    EXPECT_EQ(godot::ClassDB::find_class(godot::StringName("QuarnWorld")), nullptr);
    EXPECT_TRUE(godot::testing::registration_order().empty());
}

// The methods are bound once a loaded image: a withdrawn class has them again only when the library
// was loaded anew, not when the entry point merely runs again in the same image.
TEST(Registration, a_withdrawn_class_has_its_methods_again_only_after_a_fresh_load) {
    // One attach scenario: whether the entry point runs on a freshly loaded image, and how many
    // methods the class must then have.
    struct Round {
        const char* name;
        bool fresh_load;
        size_t methods;
    };
    // The middle round reuses the image left by the first, so its registration binds nothing. The
    // third loads anew and gets all 99 back.
    const Round rounds[] = {{"first load", true, 99}, {"same image again", false, 0}, {"loaded anew", true, 99}};
    for (const Round& r : rounds) {
        SCOPED_TRACE(r.name);
        quarn_host::Engine engine;  // de-initialises and withdraws the class when it goes
        std::string error;
        // attach_fresh stands for a new load of the library; calling attach with
        // quarn_library_init alone only runs the entry point again in the current image.
        ASSERT_TRUE(r.fresh_load ? attach_fresh(engine, error) : engine.attach(&quarn_library_init, error)) << error;
        engine.initialize_levels();
        ASSERT_NE(engine.find_class("QuarnWorld"), nullptr);
        EXPECT_EQ(engine.find_class("QuarnWorld")->methods.size(), r.methods);
    }
}

// A class withdrawn with the SCENE level and registered again without the entry point running
// anew has no methods.
TEST(Registration, a_class_registered_again_after_scene_was_deinitialised_has_no_methods) {
    // Withdraws the class with the levels, then raises the levels again on the same attach,
    // without the entry point running anew.
    quarn_host::Engine engine;
    std::string error;
    ASSERT_TRUE(attach_fresh(engine, error)) << error;
    engine.initialize_levels();
    ASSERT_EQ(engine.find_class("QuarnWorld")->methods.size(), 99u);
    engine.deinitialize_levels();
    engine.initialize_levels();
    ASSERT_NE(engine.find_class("QuarnWorld"), nullptr);
    // The class is registered again, but with an empty method table.
    EXPECT_TRUE(engine.find_class("QuarnWorld")->methods.empty());
}

// The library must refuse any engine below 4.5, and the patch number plays no part. For example,
// 4.4.9 is refused despite its high patch, while 4.5.0 loads.
TEST(Registration, engine_older_than_4_5_is_refused_patch_ignored) {
    struct Case {
        uint32_t major, minor, patch;
        bool loads;
    };
    const Case cases[] = {{4, 4, 9, false}, {3, 9, 0, false}, {4, 5, 0, true}, {4, 5, 3, true}, {4, 6, 0, true}};
    for (const Case& c : cases) {
        quarn_host::Engine::Options options;
        options.major = c.major;
        options.minor = c.minor;
        options.patch = c.patch;
        quarn_host::Engine engine(options);
        std::string error;
        EXPECT_EQ(engine.attach(&quarn_library_init, error), c.loads) << c.major << "." << c.minor << "." << c.patch;
        if (!c.loads) {
            // A refused attach leaves nothing to initialise, so raising the levels registers no
            // class.
            engine.initialize_levels();  // nothing to initialise
            EXPECT_TRUE(engine.class_names().empty());
        }
    }
}

// Each case removes one interface function the library looks up, in a new engine each time, and
// the attach must fail for every one of them.
TEST(Registration, interface_lacking_a_needed_function_is_refused) {
    for (const char* missing : {"get_godot_version", "mem_alloc", "classdb_register_extension_class_method",
                                "object_set_instance", "object_notify_postinitialize"}) {
        quarn_host::Engine::Options options;
        options.missing_functions = {missing};
        quarn_host::Engine engine(options);
        std::string error;
        EXPECT_FALSE(engine.attach(&quarn_library_init, error)) << missing;
    }
}

// After the normal attach, the entry point is called a second time directly, to read the minimum
// level it writes into the initialization struct.
TEST(Registration, minimum_level_is_scene_and_engine_classes_are_announced_once) {
    quarn_host::Engine engine;
    std::string error;
    ASSERT_TRUE(engine.attach(&quarn_library_init, error));
    GDExtensionInitialization init{};
    // A lambda without captures converts to the plain function pointer the entry point takes, so
    // it reaches the engine through Engine::current.
    GDExtensionInterfaceGetProcAddress lookup = [](const char* name) { return quarn_host::Engine::current->lookup(name); };
    ASSERT_TRUE(quarn_library_init(lookup, nullptr, &init));
    EXPECT_EQ(init.minimum_initialization_level, GDEXTENSION_INITIALIZATION_SCENE);
    const auto& announced = godot::internal::announced_engine_classes();
    // A multiset is used so that a class announced twice would fail the comparison, although the
    // entry point has run twice here.
    const std::multiset<std::string> got(announced.begin(), announced.end());
    const std::multiset<std::string> expected = {"Object", "ClassDB", "RefCounted", "Resource",
                                                 "Mesh",   "ArrayMesh", "Image"};
    EXPECT_EQ(got, expected);
}

// Each allocation made by create must be returned by release, and no engine object may be left
// alive.
TEST_F(EngineTest, create_sends_postinitialize_and_free_returns_every_allocation) {
    const int64_t before = engine.live_allocations();
    quarn_host::EngineObject* o = create();
    ASSERT_NE(o, nullptr);
    // The engine object is a RefCounted carrying the QuarnWorld extension instance.
    EXPECT_EQ(o->engine_class, "RefCounted");
    EXPECT_EQ(o->extension_class, "QuarnWorld");
    EXPECT_TRUE(o->postinitialized);
    // Creating must allocate something, so that the baseline check after release is meaningful.
    EXPECT_GT(engine.live_allocations(), before);
    engine.release(o);
    EXPECT_EQ(engine.live_allocations(), before);
    EXPECT_EQ(engine.live_objects(), 0u);
}

// Answers of a new instance before any map exists: a 0 by 0 map, no contours, a height pixel size
// of 180, hostiles not revealed, and no ticks run.
TEST_F(EngineTest, fresh_instance_answers_as_no_map_exists) {
    quarn_host::EngineObject* o = create();
    EXPECT_EQ(godot::Vector2i(call(o, "get_map_size")), godot::Vector2i(0, 0));
    EXPECT_FALSE(bool(call(o, "has_contours")));
    EXPECT_EQ(float(call(o, "get_height_pixel_size")), 180.0f);
    EXPECT_FALSE(bool(call(o, "get_reveal_hostiles")));
    // 100 ticks with a 16 ms budget; the answer is 0, since without a map nothing advances.
    EXPECT_EQ(int64_t(call(o, "advance", {100, 16.0})), 0);
    const Variant saved = call(o, "save_state");
    EXPECT_EQ(saved.get_type(), Variant::PACKED_BYTE_ARRAY);
    // save_state still answers a PackedByteArray, but an empty one.
    EXPECT_EQ(godot::PackedByteArray(saved).size(), 0);
    EXPECT_EQ(godot::String(call(o, "load_state", {godot::PackedByteArray()})), godot::String("no map loaded"));
    EXPECT_FALSE(world_of(o).map_loaded);
    // The world's map is named "Procedural" before anything has been generated or loaded.
    EXPECT_EQ(world_of(o).world.map.name, "Procedural");
}

// Generating a map and setting reveal on one instance must leave the other's map and flag
// untouched.
TEST_F(EngineTest, two_instances_share_nothing) {
    quarn_host::EngineObject* a = create();
    quarn_host::EngineObject* b = create();
    call(a, "generate", {7, 1, 1});
    call(a, "set_reveal_hostiles", {true});
    EXPECT_EQ(godot::Vector2i(call(a, "get_map_size")), godot::Vector2i(64, 64));
    EXPECT_EQ(godot::Vector2i(call(b, "get_map_size")), godot::Vector2i(0, 0));
    EXPECT_FALSE(bool(call(b, "get_reveal_hostiles")));
    EXPECT_FALSE(world_of(b).map_loaded);
}

// A reload keeps the same engine object but re-creates its QuarnWorld instance empty. The
// generated map and the reveal flag are lost, and the trace shows exactly one re-creation.
TEST_F(EngineTest, reload_recreates_instances_empty_on_the_same_engine_object) {
    quarn_host::EngineObject* o = create();
    call(o, "generate", {3, 1, 1});
    call(o, "set_reveal_hostiles", {true});
    ASSERT_TRUE(world_of(o).map_loaded);
    std::string error;
    ASSERT_TRUE(engine.reload(error)) << error;
    // The pointer o stays valid across the reload; only o->instance is replaced.
    ASSERT_NE(o->instance, nullptr);
    EXPECT_EQ(o->extension_class, "QuarnWorld");
    EXPECT_FALSE(world_of(o).map_loaded);
    EXPECT_EQ(godot::Vector2i(call(o, "get_map_size")), godot::Vector2i(0, 0));
    EXPECT_FALSE(bool(call(o, "get_reveal_hostiles")));
    EXPECT_EQ(int64_t(call(o, "advance", {10, 16.0})), 0);
    EXPECT_EQ(std::count(engine.trace.begin(), engine.trace.end(), "recreate QuarnWorld"), 1);
}

// A reload that could not unload the library (the image stayed, as a linked-in one always does)
// re-creates the instance on a class registered without methods: every call is refused, as the
// engine's would be.
TEST(Registration, a_reload_that_keeps_the_image_leaves_the_class_without_methods) {
    // First a full load with methods, then the entry point run again in the same image, so the
    // class is registered anew without methods.
    quarn_host::Engine engine;
    std::string error;
    ASSERT_TRUE(attach_fresh(engine, error)) << error;
    engine.initialize_levels();
    quarn_host::EngineObject* o = engine.create("QuarnWorld");
    ASSERT_NE(o, nullptr);
    // The same entry point again, now without anything to stand for a new load.
    ASSERT_TRUE(engine.attach(&quarn_library_init, error)) << error;
    engine.initialize_levels();
    // The new object belongs to the methodless registration; the reload below re-creates this one.
    o = engine.create("QuarnWorld");
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(engine.find_class("QuarnWorld")->methods.size(), 0u);
    ASSERT_TRUE(engine.reload(error)) << error;
    // The host records that the image could not be unmapped during the reload.
    EXPECT_NE(std::find(engine.trace.begin(), engine.trace.end(), "still mapped"), engine.trace.end());
    ASSERT_NE(engine.find_class("QuarnWorld"), nullptr);
    EXPECT_TRUE(engine.find_class("QuarnWorld")->methods.empty());
    EXPECT_NE(o->instance, nullptr);  // re-created all the same
    Variant result;
    // With no bound methods, even a method that takes no arguments is refused by name.
    EXPECT_FALSE(engine.call(o, "get_map_size", {}, result, error));
    EXPECT_EQ(error, "no bound method \"get_map_size\"");
    engine.release(o);
}

// The debug build's argument check: the call is reported as failed, with the argument and the type it
// should have had, and the method has run with the converted value all the same.
TEST_F(EngineTest, an_argument_failing_the_strict_check_is_reported_and_the_method_runs) {
    // A String "7" for an int argument: the call still counts as made, the type error comes back
    // in error, and the method runs with the converted value 7.
    quarn_host::EngineObject* o = create();
    Variant result;
    std::string error;
    ASSERT_TRUE(engine.call(o, "set_default_standoff", {godot::String("7")}, result, error));
    EXPECT_EQ(error, "Invalid type in function 'set_default_standoff' in base 'QuarnWorld'. "
                     "Cannot convert argument 1 from String to int.");
    EXPECT_EQ(int64_t(call(o, "get_default_standoff")), 7);
    // With several wrong arguments one of them is reported: each is checked where it is read, so which
    // one depends on the order in which the compiler reads them. A right argument is never named.
    struct Several {
        const char* name;
        std::vector<Variant> args;
        std::set<std::string> reports;
    };
    // Shared start of both reports. Only the argument number and the two type names differ.
    const std::string head = "Invalid type in function 'order_move' in base 'QuarnWorld'. Cannot convert argument ";
    // In each case, two wrong arguments surround one right one. Either wrong one may be reported,
    // but never the right one.
    const Several several[] = {
        {"hex and mode", {0, true, godot::String("1")},
         {head + "2 from bool to Vector2i.", head + "3 from String to int."}},
        {"id and mode around a right hex", {godot::String("0"), godot::Vector2i(1, 1), godot::Dictionary()},
         {head + "1 from String to int.", head + "3 from Dictionary to int."}},
    };
    for (const Several& c : several) {
        SCOPED_TRACE(c.name);
        error.clear();
        ASSERT_TRUE(engine.call(o, "order_move", c.args, result, error));
        EXPECT_EQ(c.reports.count(error), 1u) << error;
        // Whatever is reported, order_move still runs, and on a world without units it answers -1.
        EXPECT_EQ(int64_t(result), -1);
    }
    // Conversions the check accepts: a float for an int, a Vector2i for a Vector2, an Array for points.
    error.clear();
    // 3.9 is accepted for an int and truncated; the standoff reads back as 3 below.
    ASSERT_TRUE(engine.call(o, "set_default_standoff", {3.9}, result, error));
    // The Vector2i is accepted where a Vector2 is bound.
    ASSERT_TRUE(engine.call(o, "world_to_hex", {godot::Vector2i(250, 578)}, result, error));
    EXPECT_EQ(godot::Vector2i(result), godot::Vector2i(0, 1));
    // A plain Array of Vector2i is accepted where a PackedVector2Array is bound.
    godot::Array points;
    points.append(godot::Vector2i(10, 20));
    ASSERT_TRUE(engine.call(o, "add_marking", {1, godot::String("Line"), points}, result, error));
    EXPECT_TRUE(error.empty()) << error;
    EXPECT_EQ(int64_t(call(o, "get_default_standoff")), 3);
    // Three failed checks in all: one for "7" and one for each order_move case. The accepted
    // conversions add none.
    EXPECT_EQ(engine.invalid_arguments.size(), 3u);
}

// Only a trailing argument with a bound default may be left out. Leaving out one without a
// default, passing one too many, or naming an unknown method is refused.
TEST_F(EngineTest, missing_trailing_arguments_take_the_bound_defaults_only) {
    quarn_host::EngineObject* o = create();
    Variant result;
    std::string error;
    // mode of order_move defaults to 0; id and hex have none.
    EXPECT_TRUE(engine.call(o, "order_move", {0, godot::Vector2i(1, 1)}, result, error)) << error;
    EXPECT_EQ(int64_t(result), -1);  // no unit 0
    // Leaving out hex is refused, because the default on mode cannot fill an earlier argument.
    EXPECT_FALSE(engine.call(o, "order_move", {0}, result, error));
    EXPECT_FALSE(engine.call(o, "get_map_size", {1}, result, error));
    EXPECT_FALSE(engine.call(o, "no_such_method", {}, result, error));
}

// The kit's own count check, reached when the engine hands a call fewer or more values than the
// method takes: both reports name the method's whole parameter count, defaulted ones included, and
// the method does not run.
TEST_F(EngineTest, a_wrong_argument_count_reports_the_parameter_count) {
    // One direct call: the method, how many values it is handed, the error kind expected and the
    // parameter count the error must report.
    struct Case {
        const char* method;
        size_t given;
        GDExtensionCallErrorType error;
        int32_t expected;
    };
    const Case cases[] = {
        {"order_move", 1, GDEXTENSION_CALL_ERROR_TOO_FEW_ARGUMENTS, 3},   // mode has a default
        {"order_move", 0, GDEXTENSION_CALL_ERROR_TOO_FEW_ARGUMENTS, 3},
        {"setup_scenario", 0, GDEXTENSION_CALL_ERROR_TOO_FEW_ARGUMENTS, 2},  // kind has a default
        {"get_route_estimate", 2, GDEXTENSION_CALL_ERROR_TOO_FEW_ARGUMENTS, 4},
        {"order_move", 4, GDEXTENSION_CALL_ERROR_TOO_MANY_ARGUMENTS, 3},
        {"get_map_size", 1, GDEXTENSION_CALL_ERROR_TOO_MANY_ARGUMENTS, 0},
        {"order_move", 2, GDEXTENSION_CALL_OK, 0},  // the default fills the third
    };
    // These calls go through the method record's call pointer directly, not engine.call, so the
    // kit's count check is the only one applied.
    quarn_host::EngineObject* o = create();
    const quarn_host::ClassRecord* cls = engine.find_class("QuarnWorld");
    ASSERT_NE(cls, nullptr);
    // Values of order_move's types in order (id, hex, mode) plus one spare, so each case can take
    // the first given values, up to four.
    const std::vector<Variant> values = {Variant(int64_t(0)), Variant(godot::Vector2i(1, 1)), Variant(int64_t(0)),
                                         Variant(int64_t(0))};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " with " + std::to_string(c.given));
        // The method is found through method_index, so the cases do not depend on binding
        // positions.
        const quarn_host::MethodRecord& m = cls->methods[cls->method_index.at(c.method)];
        std::vector<GDExtensionConstVariantPtr> args;
        for (size_t i = 0; i < c.given; ++i) args.push_back(&values[i]);
        Variant result;
        // Starts as OK with 0 expected; the OK case then expects expected to read 0.
        GDExtensionCallError error{GDEXTENSION_CALL_OK, 0, 0};
        // The argument count comes from the vector's size, so given is exactly what the method
        // sees.
        m.call(m.userdata, o->instance, args.data(), GDExtensionInt(args.size()), &result, &error);
        EXPECT_EQ(error.error, c.error);
        EXPECT_EQ(error.expected, c.expected);
        // Refused calls leave the result unset; order_move on a world without units answers -1.
        EXPECT_EQ(result.get_type(), c.error == GDEXTENSION_CALL_OK ? Variant::INT : Variant::NIL);
    }
}

}  // namespace
}  // namespace quarn_test
