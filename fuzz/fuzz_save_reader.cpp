// The save reader on any bytes: an input is either refused with one of the six texts, the world left
// exactly as it was, or installed; an installed game is sound (check_game: the zone counts are the
// next zone phase's), stays sound through 200 ticks, and its own save loads back.
//
// Seeds (fuzz/seeds/save_reader/) are saves of games in play on the map generated from seed 1989 at
// 2 x 2 chunks, the map every input is read against.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "world/check.h"
#include "world/save.h"
#include "world/world.h"

namespace {

quarn::World& world() {
    static quarn::World* w = [] {
        auto* made = new quarn::World();
        made->generate(1989, 2, 2);
        return made;
    }();
    return *w;
}

// A game just set up: each input starts from it, so inputs do not depend on one another.
const std::vector<uint8_t>& baseline() {
    static const std::vector<uint8_t> bytes = [] {
        world().setup_scenario(2, 0);
        return quarn::save_world(world());
    }();
    return bytes;
}

bool one_of_the_six(const std::string& m) {
    for (const char* text : {quarn::kSaveNotQuarn, quarn::kSaveOlderVersion, quarn::kSaveTruncated, quarn::kSaveOtherMap,
                             quarn::kSaveTruncatedOrCorrupt, quarn::kSaveCorrupt}) {
        if (m == text) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quarn::World& w = world();
    const std::vector<uint8_t>& base = baseline();
    FUZZ_CHECK(quarn::load_world(w, base.data(), base.size(), nullptr));
    const uint64_t base_hash = quarn::hash_world(w);

    std::string message;
    if (!quarn::load_world(w, data, size, &message)) {
        FUZZ_CHECK(one_of_the_six(message));
        FUZZ_CHECK(quarn::hash_world(w) == base_hash);
        FUZZ_CHECK(quarn::save_world(w) == base);
        return 0;
    }
    FUZZ_CHECK(quarn::check_game(w).empty());
    // The zone counts are the baseline's until the next zone phase; no save holds them.
    w.stats.hot = w.stats.warm = w.stats.cold = w.stats.alive = 0;
    for (int i = 0; i < 200; ++i) {
        w.tick();
        if (!quarn::check_world(w).empty()) {
            std::fprintf(stderr, "minute %lld: %s\n", (long long)w.minute, quarn::check_world(w).c_str());
            std::abort();
        }
    }
    const std::vector<uint8_t> again = quarn::save_world(w);
    message.clear();
    FUZZ_CHECK(quarn::load_world(w, again.data(), again.size(), &message));
    return 0;
}
