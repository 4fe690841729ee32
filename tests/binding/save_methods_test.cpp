// save_state and load_state through the method table, as scripts call them.
#include <cstring>

#include "binding_fixture.h"
#include "world/save.h"

namespace quarn_test {
namespace {

using godot::PackedByteArray;
using godot::String;
using godot::Variant;

TEST_F(EngineTest, save_state_of_a_game_loads_back_on_the_same_instance) {
    quarn_host::EngineObject* o = create();
    godot::QuarnWorld& w = world_of(o);
    call(o, "generate", {1989, 2, 2});
    call(o, "setup_scenario", {2, 0});
    call(o, "advance", {20, 10000.0});
    // The script-side save is a byte array.
    const PackedByteArray saved = call(o, "save_state");
    ASSERT_GT(saved.size(), 197);
    const std::vector<uint8_t> expected = quarn::save_world(w.world);
    // The method's bytes must match quarn::save_world on the same world, byte for byte.
    ASSERT_EQ(size_t(saved.size()), expected.size());
    EXPECT_EQ(std::memcmp(saved.ptr(), expected.data(), expected.size()), 0);

    call(o, "advance", {30, 10000.0});
    // An empty String is the answer for a load that succeeded.
    EXPECT_EQ(String(call(o, "load_state", {saved})), String());
    // The load undoes the 30 later minutes: 360 + 20 = 380.
    EXPECT_EQ(w.world.minute, 380);
    const PackedByteArray again = call(o, "save_state");
    ASSERT_EQ(again.size(), saved.size());
    // Saving straight after a load gives the same bytes, so a save and load round trip loses
    // nothing.
    EXPECT_EQ(std::memcmp(again.ptr(), saved.ptr(), size_t(saved.size())), 0);
}

TEST_F(EngineTest, load_state_keeps_the_objects_own_flags_and_answers_refusals_in_words) {
    quarn_host::EngineObject* o = create();
    godot::QuarnWorld& w = world_of(o);
    call(o, "generate", {1989, 1, 1});
    const PackedByteArray saved = call(o, "save_state");
    call(o, "set_reveal_hostiles", {true});
    // Contour data is set by hand after the save; the load must leave it, and the reveal flag, as
    // they were.
    w.contours.chunks_x = 1;
    w.contours.chunks_y = 1;
    w.contours.heights.assign(4, 1.0f);
    EXPECT_EQ(String(call(o, "load_state", {saved})), String());
    EXPECT_TRUE(bool(call(o, "get_reveal_hostiles")));
    EXPECT_TRUE(w.contours.has_contours());

    PackedByteArray other = saved;
    // One changed byte in the save turns the load into a version refusal, reported as text.
    other.ptrw()[7] = 'B';
    EXPECT_EQ(String(call(o, "load_state", {other})), String("save is from an older version of the game"));
    EXPECT_EQ(String(call(o, "load_state", {PackedByteArray()})), String("not a Quarn save"));

    // The load below refuses because the save's map no longer matches the generated one.
    call(o, "generate", {1989, 2, 1});  // another size: the save belongs to the old map
    EXPECT_EQ(String(call(o, "load_state", {saved})), String("save was made on a different map"));
}

}  // namespace
}  // namespace quarn_test
