// get_visible_hexes called by name as scripts call it: the hexes a company unit sees, as centres.

#include <vector>

#include "binding_fixture.h"

namespace quarn_test {
namespace {

using godot::PackedVector2Array;
using godot::Variant;
using quarn::HexCoord;
using quarn::Side;
using quarn::UnitType;

// The binding's answer is checked against the world's own visible_hexes for the same unit, so the
// two must agree in count and order.
TEST_F(EngineTest, visible_hexes_are_the_centres_of_what_a_company_unit_sees) {
    quarn_host::EngineObject* o = create();
    godot::QuarnWorld& q = world_of(o);
    q.map_loaded = true;
    quarn::World& w = q.world;
    w.map.reset(1, 1);
    w.on_map_changed();
    w.minute = 360;
    // Formation 1 is made hostile so the band can be added under it as a hostile unit.
    w.formations.resize(2);
    w.formations[1].side = Side::Hostile;
    std::vector<int32_t> taken;
    const int32_t rifles = w.add_unit(0, Side::Company, UnitType::RiflePlt, "2nd Rifles", "", {20, 20}, taken);
    const int32_t band = w.add_unit(1, Side::Hostile, UnitType::RiflePlt, "Band", "", {40, 40}, taken);
    w.map.cell(21, 20).cover = 20;

    std::vector<HexCoord> hexes;
    w.visible_hexes(rifles, hexes);
    const PackedVector2Array out = call(o, "get_visible_hexes", {Variant(int64_t(rifles))});
    ASSERT_EQ(out.size(), int64_t(hexes.size()));
    // Within 6 hexes of open ground, less what the wood east of it hides.
    EXPECT_LT(hexes.size(), 127u);
    EXPECT_GT(hexes.size(), 100u);
    for (size_t i = 0; i < hexes.size(); ++i) {
        const quarn::Point2 c = quarn::hex_center(hexes[i]);
        // Positions are compared as 32-bit floats, the precision a PackedVector2Array holds.
        EXPECT_EQ(out[int64_t(i)].x, float(c.x));
        EXPECT_EQ(out[int64_t(i)].y, float(c.y));
    }

    // A hostile unit's id and ids outside the unit table each give an empty array.
    for (const int64_t refused : {int64_t(band), int64_t(-1), int64_t(2), int64_t(1000)}) {
        SCOPED_TRACE(refused);
        const PackedVector2Array none = call(o, "get_visible_hexes", {Variant(refused)});
        EXPECT_EQ(none.size(), 0);
    }
    // A company unit that is no longer alive sees nothing.
    w.units[size_t(rifles)].alive = false;
    const PackedVector2Array dead = call(o, "get_visible_hexes", {Variant(int64_t(rifles))});
    EXPECT_EQ(dead.size(), 0);
    engine.release(o);
}

}  // namespace
}  // namespace quarn_test
