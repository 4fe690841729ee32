// Terrain, route and civilian queries: what is on a hex, what can be seen from it, the ground along
// a line, and route estimates and leg plans from the world's movement costs.

#include "quarn_world.h"
#include "quarn_world_values.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <limits>
#include <vector>

#include "map/hex_round.h"
#include "map/map_images.h"
#include "map/projection.h"
#include "map/terrain_rules.h"
#include "map/viewshed.h"

namespace godot {

// Only a map on the EPSG 3035 grid (a Lambert azimuthal equal-area projection) can be converted.
// Any other map gives a NaN pair, which a script can test for.
Vector2 QuarnWorld::world_to_lonlat(const Vector2& pos) const {
    const quarn::Map& map = world.map;
    if (map.epsg != 3035) {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        return Vector2(nan, nan);
    }
    // Map y runs south, grid northings north.
    double lon = 0.0, lat = 0.0;
    // grid_e0 and grid_n0 are the map origin in grid metres; pos is an offset from that origin.
    quarn::laea_to_lonlat(map.grid_e0 + double(pos.x), map.grid_n0 - double(pos.y), lon, lat);
    return Vector2(float(lon), float(lat));
}

namespace {


// The centre of the start followed by the centre of every path cell.
PackedVector2Array path_points(const quarn::Map& map, quarn::HexCoord start, const std::vector<int32_t>& path) {
    // There is one more point than there are path cells, so an empty path still gives the start
    // centre alone.
    PackedVector2Array points;
    points.resize(int64_t(path.size()) + 1);
    Vector2* out = points.ptrw();
    out[0] = centre_of(start);
    // The path holds cell indexes, which are turned back into hexes before their centres are
    // taken.
    for (size_t i = 0; i < path.size(); ++i) out[i + 1] = centre_of(map.index_to_hex(path[i]));
    return points;
}

// The one rounding of a script position to a hex; non-finite and far positions land off the map.
quarn::HexCoord hex_of(const Vector2& point) { return quarn::world_to_hex(double(point.x), double(point.y)); }

// Indexed by the downhill direction from slope_at: 0 is east, and the directions go round
// counter-clockwise.
constexpr const char* kDirectionWords[6] = {"east", "north-east", "north-west", "west", "south-west", "south-east"};

}  // namespace

// The result is an empty dictionary without a map or when the centre hex is off the map. Otherwise
// the viewshed's RGBA pixels are both returned as an image and reduced to a one-byte mask.
Dictionary QuarnWorld::get_viewshed(const Vector2i& hex, float eye_m) const {
    const quarn::HexCoord centre{hex.x, hex.y};
    if (!map_loaded || !world.map.in_bounds(centre)) return Dictionary();
    quarn::Viewshed view;
    world.compute_viewshed(centre, quarn::kViewshedRadius, view, eye_m, quarn::kViewshedTargetHeight);
    const uint32_t seen = quarn::viewshed_colour(quarn::kViewSeen);
    const uint32_t hidden = quarn::viewshed_colour(quarn::kViewHidden);
    PackedByteArray mask;
    // width times height is computed in 64 bits, so a large view cannot overflow int.
    mask.resize(int64_t(view.width) * view.height);
    for (int64_t p = 0; p < mask.size(); ++p) {
        uint32_t colour;
        // The four bytes are copied rather than cast, so no alignment of the pixel buffer is
        // assumed.
        std::memcpy(&colour, &view.pixels[size_t(p) * 4], 4);
        // The mask is 2 for a pixel in the seen colour, 1 for hidden, and 0 for any other colour,
        // such as the area beyond range.
        mask[p] = colour == seen ? 2 : colour == hidden ? 1 : 0;
    }
    Dictionary d;
    d["origin"] = Vector2i(view.origin_col, view.origin_row);
    d["size"] = Vector2i(view.width, view.height);
    d["image"] = rgba_image(view.width, view.height, view.pixels);
    d["mask"] = mask;
    d["seen"] = view.seen;
    d["total"] = view.in_range;
    // The beyond-range colour is handed over so the script can fill the area around the image to
    // match.
    d["outside"] = engine_colour(quarn::viewshed_colour(quarn::kViewBeyond));
    return d;
}

Dictionary QuarnWorld::get_route_estimate(const Vector2i& from, const Vector2i& to, int32_t mobility, int32_t mode) {
    // Unlike the order methods, an out-of-range mode is refused with an empty dictionary instead
    // of being clamped.
    if (!map_loaded || mode < 0 || mode >= quarn::kMoveModes) return Dictionary();
    const quarn::HexCoord start{from.x, from.y};
    const quarn::RouteEstimate r =
        world.route_estimate(start, quarn::HexCoord{to.x, to.y}, mobility, quarn::MoveMode(mode));
    Dictionary d;
    d["found"] = r.found;
    d["minutes"] = r.minutes;
    d["km"] = r.km;
    d["road_km"] = r.road_km;
    // A path is built only when a route was found and the start is on the map, because path_points
    // begins at the start hex's centre.
    d["path"] = r.found && world.map.in_bounds(start) ? path_points(world.map, start, r.path) : PackedVector2Array();
    return d;
}

Dictionary QuarnWorld::get_profile(const PackedVector2Array& points, float eye_m) const {
    // Fewer than two points, or no map, gives an empty dictionary.
    if (!map_loaded || points.size() < 2) return Dictionary();
    const quarn::Map& map = world.map;
    quarn::TerrainProfile profile;
    if (points.size() == 2) {
        // A line between two points, with its sight test.
        const quarn::HexCoord from = hex_of(points[0]), to = hex_of(points[1]);
        if (!map.in_bounds(from) || !map.in_bounds(to)) return Dictionary();
        // Only this two-point branch takes the eye height and target height, so only it tests
        // sight along the line.
        world.profile_between(from, to, profile, eye_m, quarn::kViewshedTargetHeight);
    } else {
        // A drawn polyline, up to its first point off the map, each hex once in a row.
        std::vector<quarn::HexCoord> hexes;
        for (int64_t i = 0; i < points.size(); ++i) {
            const quarn::HexCoord h = hex_of(points[i]);
            if (!map.in_bounds(h)) break;
            // Only repeats in a row are dropped: hexes A, A, B, A become A, B, A.
            if (hexes.empty() || hexes.back() != h) hexes.push_back(h);
        }
        // hexes is empty when the first point already lies off the map.
        world.profile_polyline(hexes, profile);
    }
    // The five arrays run in parallel: index i in each describes the same profile point.
    const int64_t n = int64_t(profile.points.size());
    PackedFloat32Array km, ground, cover;
    PackedInt32Array terrain;
    PackedVector2Array centres;
    km.resize(n);
    ground.resize(n);
    cover.resize(n);
    terrain.resize(n);
    centres.resize(n);
    for (int64_t i = 0; i < n; ++i) {
        const quarn::ProfilePoint& p = profile.points[size_t(i)];
        km[i] = p.km;
        ground[i] = float(p.ground);
        cover[i] = float(p.cover);
        terrain[i] = p.terrain;
        centres[i] = centre_of(p.hex);
    }
    Dictionary d;
    d["km"] = km;
    d["ground"] = ground;
    d["cover"] = cover;
    d["terrain"] = terrain;
    d["centres"] = centres;
    d["block"] = profile.sight;
    d["eye"] = profile.eye;
    d["target"] = profile.target;
    d["climb"] = profile.climb;
    d["descent"] = profile.descent;
    d["steepest"] = profile.steepest;
    return d;
}

Dictionary QuarnWorld::get_hex_info(const Vector2i& hex) const {
    const quarn::Map& map = world.map;
    const quarn::HexCoord h{hex.x, hex.y};
    // An empty dictionary without a map or for an off-map hex; only after this check is the cell
    // index used.
    if (!map_loaded || !map.in_bounds(h)) return Dictionary();
    const int32_t index = map.cell_index(h);
    const quarn::MapCell& cell = map.cells[size_t(index)];
    int32_t down = -1;
    const float slope = float(map.slope_at(h.col, h.row, down));  // percent, as the script reads it
    Dictionary d;
    d["col"] = h.col;
    d["row"] = h.row;
    d["terrain"] = String(quarn::terrain_name(cell.terrain));
    d["elevation"] = int32_t(cell.elevation);
    d["cover"] = int32_t(cell.cover);
    d["slope_percent"] = slope;
    // The percent slope is turned into degrees through atan: 100 percent gives atan(1), which is
    // 45 degrees.
    d["slope_degrees"] = float(std::atan(double(slope) / 100.0) * 180.0 / std::numbers::pi);
    d["slope_class"] = quarn::slope_class(double(slope));
    // down stays -1 unless slope_at sets it. Any value outside 0..5 gives an empty direction word
    // instead of reading past the table.
    d["slope_down"] = down >= 0 && down < 6 ? String(kDirectionWords[down]) : String();
    // Going costs are read by cell index, once for each mobility class.
    d["going_tracked"] = world.going_cost(index, quarn::kTracked);
    d["going_wheeled"] = world.going_cost(index, quarn::kWheeled);
    d["going_foot"] = world.going_cost(index, quarn::kOnFoot);
    // A class no table knows reads as open ground.
    d["cover_vehicles"] = quarn::cover_hit_factor(cell.terrain, false);
    d["cover_infantry"] = quarn::cover_hit_factor(cell.terrain, true);
    d["conceals"] = quarn::concealing_cell(world, h);
    d["road"] = cell.has(quarn::kFlagRoad);
    d["major_road"] = cell.has(quarn::kFlagMajorRoad);
    d["rail"] = cell.has(quarn::kFlagRail);
    d["river"] = cell.has(quarn::kFlagRiver);
    d["bridge"] = cell.has(quarn::kFlagBridge);
    d["place"] = utf8_text(world.describe_place(h));
    // A map file may name a settlement beyond its table: that reads as none.
    if (cell.settlement != quarn::kNoSettlement && cell.settlement < map.settlements.size()) {
        const quarn::Settlement& s = map.settlements[cell.settlement];
        d["settlement"] = utf8_text(s.name);
        d["population"] = s.population;
    }
    return d;
}

Dictionary QuarnWorld::plan_leg(int32_t id, const Vector2i& from, const Vector2i& to, int32_t mode) {
    float minutes = -1.0f;
    std::vector<int32_t> path;
    const quarn::HexCoord start{from.x, from.y};
    // When own_unit refuses the id, minutes stays -1 and the path stays empty.
    if (own_unit(id)) {
        minutes = world.plan_leg(id, start, quarn::HexCoord{to.x, to.y}, clamp_mode(mode), path);
    }
    Dictionary d;
    d["minutes"] = minutes;
    // Any negative result from the world also gives an empty path, so a path is returned only with
    // a usable time.
    d["path"] = minutes >= 0.0f ? path_points(world.map, start, path) : PackedVector2Array();
    return d;
}

}  // namespace godot
