// Contact zones: how near each live unit stands to the nearest enemy, by true positions.

#include <algorithm>

#include "world/world.h"

namespace quarn {

void World::update_zones() {
    stats.hot = stats.warm = stats.cold = stats.alive = 0;
    for (Unit& u : units) {
        if (!u.alive) continue;
        const int32_t w = u.weapon_range();
        const int32_t contact = w > 20 ? w : 20;
        // Long-range guns look farther than the 80 hexes of the Warm zone.
        const int64_t k = w <= 20 ? 3 : (int64_t(std::max(w, 80)) + 31) / 32;
        int64_t d = int64_t(1) << 30;
        visit_buckets(u.hex, k, [&](const Unit& e) {
            if (e.alive && e.side != u.side) d = std::min<int64_t>(d, hex_distance(u.hex, e.hex));
            return d <= contact;  // nearer enemies cannot change the zone
        });
        if (d <= contact) u.hot_until = minute + 30;
        if (minute < u.hot_until) {
            u.zone = Zone::Hot;
            ++stats.hot;
        } else if (d > 80) {
            u.zone = Zone::Cold;
            ++stats.cold;
        } else {
            u.zone = Zone::Warm;
            ++stats.warm;
        }
        ++stats.alive;
    }
}

}  // namespace quarn
