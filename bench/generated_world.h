#pragma once
// One generated 4 x 4-chunk map (256 x 256 hexes, seed 1989) in a world that lives for the whole
// benchmark program, so benchmarks do not time its generation.

#include "world/world.h"

namespace quarn_bench {

inline quarn::World& generated_world() {
    static quarn::World* world = [] {
        auto* w = new quarn::World;
        w->generate(1989, 4, 4);
        return w;
    }();
    return *world;
}

}  // namespace quarn_bench
