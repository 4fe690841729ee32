#pragma once
// The library's objects and the stand-in engine in one program: the engine runs the entry point
// linked into the test, and the tests reach QuarnWorld both by method name and directly.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine.h"
#include "quarn_world.h"
#include "world/check.h"

extern "C" GDExtensionBool quarn_library_init(GDExtensionInterfaceGetProcAddress p_get_proc_address,
                                              GDExtensionClassLibraryPtr p_library,
                                              GDExtensionInitialization* r_initialization);

namespace quarn_test {

class EngineTest : public ::testing::Test {
protected:
    quarn_host::Engine engine;

    void SetUp() override {
        std::string error;
        ASSERT_TRUE(engine.attach(&quarn_library_init, error)) << error;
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

    godot::Variant call(quarn_host::EngineObject* o, const std::string& method,
                        const std::vector<godot::Variant>& args = {}) {
        godot::Variant result;
        std::string error;
        EXPECT_TRUE(engine.call(o, method, args, result, error)) << method << ": " << error;
        return result;
    }
};

// One QuarnWorld for the whole test, its world at `w`; the world must be sound when the test ends.
class OneWorldTest : public EngineTest {
protected:
    quarn_host::EngineObject* o = nullptr;
    quarn::World* w = nullptr;

    void SetUp() override {
        EngineTest::SetUp();
        o = create();
        w = &world_of(o).world;
    }
    void TearDown() override {
        EXPECT_EQ(quarn::check_world(*w), "");
        engine.release(o);
    }
};

}  // namespace quarn_test
