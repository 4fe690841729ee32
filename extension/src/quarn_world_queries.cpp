// Terrain, route and civilian queries. Their world-side answers arrive with the query views;
// until then each method answers its refusal value.

#include "quarn_world.h"

#include <limits>

namespace godot {

Vector2 QuarnWorld::world_to_lonlat(const Vector2& /*pos*/) const {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    return Vector2(nan, nan);
}

Dictionary QuarnWorld::get_viewshed(const Vector2i& /*hex*/, float /*eye_m*/) const { return Dictionary(); }

Dictionary QuarnWorld::get_route_estimate(const Vector2i& /*from*/, const Vector2i& /*to*/, int32_t /*mobility*/,
                                          int32_t /*mode*/) {
    return Dictionary();
}

Dictionary QuarnWorld::get_profile(const PackedVector2Array& /*points*/, float /*eye_m*/) const { return Dictionary(); }

Dictionary QuarnWorld::get_hex_info(const Vector2i& /*hex*/) const { return Dictionary(); }

Dictionary QuarnWorld::plan_leg(int32_t /*id*/, const Vector2i& /*from*/, const Vector2i& /*to*/, int32_t /*mode*/) {
    Dictionary d;
    d["minutes"] = -1.0f;
    d["path"] = PackedVector2Array();
    return d;
}

Dictionary QuarnWorld::get_civilian_info(int32_t /*id*/) const { return Dictionary(); }

}  // namespace godot
