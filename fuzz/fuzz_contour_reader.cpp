// Feeds arbitrary bytes to the contour reader and, when a file is accepted, asks every query of
// every chunk (plus a ring of chunks just outside), checking the store's own invariants.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "map/contour_store.h"

namespace {

void require(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quarn::ContourStore store;
    store.pixel_size = 3.0f;
    const bool loaded = store.load(data, size);
    if (!loaded) {
        require(!store.has_contours() && store.raw.empty() && store.chunks_x == 0 && store.chunks_y == 0 &&
                store.grid_w == 0 && store.grid_h == 0 && store.pixel_size == 3.0f);
        return 0;
    }
    require(store.heights.size() == size_t(store.grid_w) * store.grid_h);
    require(store.raw.size() <= size);

    std::vector<quarn::ContourLabel> labels;
    std::vector<quarn::SpotHeight> spots;
    const int32_t cx = int32_t(store.chunks_x);
    const int32_t cy = int32_t(store.chunks_y);
    const int32_t steps[] = {1, 5, 10, -3, 0, 20};
    size_t s = 0;
    for (int32_t y = -1; y <= cy; ++y) {
        for (int32_t x = -1; x <= cx; ++x) {
            quarn::ChunkIndexEntry e;
            const bool valid = store.chunk_entry(x, y, e);
            store.chunk_labels(x, y, steps[s++ % 6], labels);
            store.chunk_spot_heights(x, y, spots);
            if (!valid) require(labels.empty() && spots.empty());
            if (valid) require(spots.size() == e.spot_count && labels.size() <= e.label_count);
        }
    }
    std::vector<uint16_t> half;
    store.heights_as_half(half);
    require(half.size() == store.heights.size());
    return 0;
}
