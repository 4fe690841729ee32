#pragma once
// The library's objects and the stand-in engine in one program: the engine runs the entry point
// linked into the test, and the tests reach QuarnWorld both by method name and directly.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine.h"
#include "fresh_image.hpp"
#include "map/hex.h"
#include "quarn_world.h"
#include "support/test_world.h"

extern "C" GDExtensionBool quarn_library_init(GDExtensionInterfaceGetProcAddress p_get_proc_address,
                                              GDExtensionClassLibraryPtr p_library,
                                              GDExtensionInitialization* r_initialization);

namespace quarn_test {

// The keys of a dictionary in their order.
inline std::vector<std::string> keys_of(const godot::Dictionary& d) {
    std::vector<std::string> out;
    for (const auto& e : d.ordered_entries()) out.push_back(godot::String(e.first).utf8().str());
    return out;
}

// The centre of a hex in map metres, as the views hand it out.
inline godot::Vector2 centre_of(quarn::HexCoord h) {
    const quarn::Point2 c = quarn::hex_center(h);
    return godot::Vector2(float(c.x), float(c.y));
}

// Runs the linked-in entry point as a fresh load of the library would run it, and lets a reload
// stand for one too. The kit binds methods once an image, and this program's image is loaded once
// for all its tests.
inline bool attach_fresh(quarn_host::Engine& engine, std::string& error) {
    godot::testing::forget_image();
    return engine.attach(&quarn_library_init, error, &godot::testing::forget_image);
}

class EngineTest : public ::testing::Test {
protected:
    quarn_host::Engine engine;

    void SetUp() override {
        std::string error;
        ASSERT_TRUE(attach_fresh(engine, error)) << error;
        engine.initialize_levels();
    }

    quarn_host::EngineObject* create() {
        quarn_host::EngineObject* o = engine.create("QuarnWorld");
        EXPECT_NE(o, nullptr);
        return o;
    }

    static godot::QuarnWorld& world_of(quarn_host::EngineObject* o) {
        return *static_cast<godot::QuarnWorld*>(o->instance);
    }

    // A call that the engine reports as failed fails the test, an argument refused by the engine's
    // check included: a test that passes a wrong kind of value on purpose uses call_reported.
    godot::Variant call(quarn_host::EngineObject* o, const std::string& method,
                        const std::vector<godot::Variant>& args = {}) {
        godot::Variant result;
        std::string error;
        EXPECT_TRUE(engine.call(o, method, args, result, error) && error.empty()) << method << ": " << error;
        return result;
    }

    // A call whose argument the engine's check reports: the method runs all the same, and its
    // result is returned.
    godot::Variant call_reported(quarn_host::EngineObject* o, const std::string& method,
                                 const std::vector<godot::Variant>& args) {
        godot::Variant result;
        std::string error;
        EXPECT_TRUE(engine.call(o, method, args, result, error)) << method << ": " << error;
        EXPECT_NE(error.find("Invalid type in function '" + method + "'"), std::string::npos)
            << method << ": not reported (" << error << ")";
        return result;
    }
};

// One QuarnWorld on the shared test world (support/test_world.h), its map counted as loaded.
class WorldMethods : public EngineTest {
protected:
    quarn_host::EngineObject* o = nullptr;
    quarn::World* w = nullptr;

    void SetUp() override {
        EngineTest::SetUp();
        o = create();
        godot::QuarnWorld& q = world_of(o);
        q.map_loaded = true;
        w = &q.world;
        quarn::test::make_test_world(*w);
    }
    void TearDown() override { engine.release(o); }

    // A unit of its side's force on the hex; buckets rebuilt.
    int32_t add(quarn::Side side, quarn::UnitType type, quarn::HexCoord hex, const char* name = "Unit",
                const char* equipment = "") {
        const int32_t id = quarn::test::add_test_unit(*w, side, type, hex, name, equipment);
        w->rebuild_buckets();
        return id;
    }
    quarn::Unit& unit(int32_t id) { return w->units[size_t(id)]; }
};

}  // namespace quarn_test
