// Terrain, route and civilian queries. The route estimate and leg planning hand out what the
// world's movement costs compute; the other queries answer their refusal value until the
// query views are in.

#include "quarn_world.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "map/projection.h"

namespace godot {

Vector2 QuarnWorld::world_to_lonlat(const Vector2& pos) const {
    const quarn::Map& map = world.map;
    if (map.epsg != 3035) {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        return Vector2(nan, nan);
    }
    // Map y runs south, grid northings north.
    double lon = 0.0, lat = 0.0;
    quarn::laea_to_lonlat(map.grid_e0 + double(pos.x), map.grid_n0 - double(pos.y), lon, lat);
    return Vector2(float(lon), float(lat));
}

Dictionary QuarnWorld::get_viewshed(const Vector2i& /*hex*/, float /*eye_m*/) const { return Dictionary(); }

namespace {

Vector2 centre_of(quarn::HexCoord h) {
    const quarn::Point2 p = quarn::hex_center(h);
    return Vector2(float(p.x), float(p.y));
}

// The centre of the start followed by the centre of every path cell.
PackedVector2Array path_points(const quarn::Map& map, quarn::HexCoord start, const std::vector<int32_t>& path) {
    PackedVector2Array points;
    points.resize(int64_t(path.size()) + 1);
    Vector2* out = points.ptrw();
    out[0] = centre_of(start);
    for (size_t i = 0; i < path.size(); ++i) out[i + 1] = centre_of(map.index_to_hex(path[i]));
    return points;
}

}  // namespace

Dictionary QuarnWorld::get_route_estimate(const Vector2i& from, const Vector2i& to, int32_t mobility, int32_t mode) {
    if (!map_loaded || mode < 0 || mode > 3) return Dictionary();
    const quarn::HexCoord start{from.x, from.y};
    const quarn::RouteEstimate r =
        world.route_estimate(start, quarn::HexCoord{to.x, to.y}, mobility, quarn::MoveMode(mode));
    Dictionary d;
    d["found"] = r.found;
    d["minutes"] = r.minutes;
    d["km"] = r.km;
    d["road_km"] = r.road_km;
    d["path"] = r.found && world.map.in_bounds(start) ? path_points(world.map, start, r.path) : PackedVector2Array();
    return d;
}

Dictionary QuarnWorld::get_profile(const PackedVector2Array& /*points*/, float /*eye_m*/) const { return Dictionary(); }

Dictionary QuarnWorld::get_hex_info(const Vector2i& /*hex*/) const { return Dictionary(); }

Dictionary QuarnWorld::plan_leg(int32_t id, const Vector2i& from, const Vector2i& to, int32_t mode) {
    float minutes = -1.0f;
    std::vector<int32_t> path;
    const quarn::HexCoord start{from.x, from.y};
    if (own_unit(id)) {
        minutes = world.plan_leg(id, start, quarn::HexCoord{to.x, to.y}, quarn::MoveMode(std::clamp(mode, 0, 3)), path);
    }
    Dictionary d;
    d["minutes"] = minutes;
    d["path"] = minutes >= 0.0f ? path_points(world.map, start, path) : PackedVector2Array();
    return d;
}

}  // namespace godot
