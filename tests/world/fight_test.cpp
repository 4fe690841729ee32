// A whole fight in the core: company units ordered at the armed bands of the 1989 map fight it out
// minute by minute; every minute leaves a sound world, and the same game twice ends alike.

#include <gtest/gtest.h>

#include <cstdint>

#include "world/check.h"
#include "world/world.h"

namespace quarn {
namespace {

// Runs the fight for `minutes` ticks, checking the world after each; answers its state hash.
uint64_t fight(World& w, int minutes) {
    w.generate(1989, 2, 2);
    w.setup_scenario(8, 0);
    for (int32_t id : {1, 2, 3, 4, 8}) EXPECT_GE(w.order_move(id, {80, 97}, MoveMode::Hasty), 0);
    for (int i = 0; i < minutes; ++i) {
        w.tick();
        const std::string problem = check_world(w);
        if (!problem.empty()) {
            ADD_FAILURE() << "minute " << w.minute << ": " << problem;
            break;
        }
    }
    return hash_world(w);
}

TEST(Fight, every_minute_of_a_fight_leaves_a_sound_world_and_the_same_game_ends_alike) {
    World a;
    const uint64_t first = fight(a, 240);
    EXPECT_GT(a.kills, 0);
    EXPECT_GT(a.losses, 0);
    // Scenes of the fighting wait up to 6 hours for the services.
    EXPECT_FALSE(a.emergency_scenes.empty());
    World b;
    EXPECT_EQ(fight(b, 240), first);
    EXPECT_EQ(b.rng, a.rng);
}

}  // namespace
}  // namespace quarn
