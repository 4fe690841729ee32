// load_map_bytes through the binding, called by name as a script calls it: any bytes give either
// {ok: false} with the map as it was, or a loaded map whose statistics match it; the map flag
// follows the answer and the contours are always gone.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine.h"
#include "quarn_world.h"
#include "world/check.h"
#include "fuzz_check.h"
#include "fuzz_engine.h"

namespace {


// A version-1 file of 1 x 1 chunks with one settlement: the map every input starts from.
godot::PackedByteArray base_file() {
    std::vector<uint8_t> b = {'Q', 'U', 'A', 'R', 'N', 'M', 'A', 'P', 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    for (int i = 0; i < 4096; ++i) {
        const uint8_t cell[8] = {12, 0, 2, 0, uint8_t(i % 5 == 0), 0, 0xFF, 0xFF};
        b.insert(b.end(), cell, cell + 8);
    }
    // count 1; column 3, row 4, population 1, radius 1; name "X"
    const uint8_t settlement[] = {1, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 'X'};
    b.insert(b.end(), settlement, settlement + sizeof(settlement));
    godot::PackedByteArray out;
    out.resize(int64_t(b.size()));
    std::memcpy(out.ptrw(), b.data(), b.size());
    return out;
}

godot::Dictionary load(quarn_host::EngineObject* o, const godot::PackedByteArray& bytes) {
    godot::Variant result;
    std::string error;
    FUZZ_CHECK(fuzz_engine().call(o, "load_map_bytes", {godot::Variant(bytes)}, result, error));
    FUZZ_CHECK(result.get_type() == godot::Variant::DICTIONARY);
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const godot::PackedByteArray base = base_file();
    quarn_host::EngineObject* o = fuzz_engine().create("QuarnWorld");
    FUZZ_CHECK(o != nullptr);
    auto& w = *static_cast<godot::QuarnWorld*>(o->instance);
    FUZZ_CHECK(bool(load(o, base).get("ok", false)));
    w.contours.chunks_x = 1;
    w.contours.chunks_y = 1;
    w.contours.heights.assign(4, 1.0f);
    const std::vector<quarn::MapCell> cells_before = w.world.map.cells;

    godot::PackedByteArray bytes;
    bytes.resize(int64_t(size));
    if (size) std::memcpy(bytes.ptrw(), data, size);
    const godot::Dictionary d = load(o, bytes);
    const bool ok = bool(d.get("ok", false));
    // The base map was loaded, and a refused file leaves it loaded and usable.
    FUZZ_CHECK(w.map_loaded);
    FUZZ_CHECK(quarn::check_world(w.world).empty());
    FUZZ_CHECK(!w.contours.has_contours());
    if (!ok) {
        FUZZ_CHECK(d.size() == 1);
        FUZZ_CHECK(w.world.map.chunks_x == 1 && w.world.map.chunks_y == 1);
        FUZZ_CHECK(w.world.map.cells.size() == cells_before.size());
        FUZZ_CHECK(std::memcmp(w.world.map.cells.data(), cells_before.data(),
                               cells_before.size() * sizeof(quarn::MapCell)) == 0);
        FUZZ_CHECK(w.world.map.settlements.size() == 1);
    } else {
        FUZZ_CHECK(d.size() == 9);
        FUZZ_CHECK(int64_t(d.get("hexes", -1)) == int64_t(w.world.map.cells.size()));
        FUZZ_CHECK(int64_t(d.get("settlements", -1)) == int64_t(w.world.map.settlements.size()));
        const godot::Variant ms = d.get("ms_total", godot::Variant());
        FUZZ_CHECK(ms.get_type() == godot::Variant::INT && int64_t(ms) == 0);
    }
    fuzz_engine().release(o);
    // The engine notes every create and error for tests; left to grow, each input would leave memory
    // behind and send the leak checker over the whole heap after every run.
    fuzz_engine().trace.clear();
    fuzz_engine().errors.clear();
    return 0;
}
