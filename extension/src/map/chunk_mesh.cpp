/*
 * Builds the triangle buffers for one chunk of the map. build_chunk_full can first lay a coloured
 * hexagon, and optionally the eastern outline edges, for every hex of the chunk that is on the
 * map; both it and build_chunk_mesh then call build_chunk_linework. That pass finds the chunk's
 * hexes that carry any network once, asks Map::hex_links for each network's links in each hex, and
 * hands them to ChunkMesh's add_* methods, which append vertices and index triples. The passes are
 * appended back to front: river bank, river water, bridge decks, road casing, road fill, rail with
 * sleepers, then parapets. The origin must be set before any add, because every vertex is stored
 * relative to it.
 */
#include "map/chunk_mesh.h"

#include <algorithm>
#include <cmath>

#include "map/map.h"
#include "map/map_images.h"

namespace quarn {

namespace {

constexpr double kPi = 3.141592653589793;
// Lengths below kTiny count as zero: such chords and axes fall back to due east, and such segments
// are passed over when placing sleepers.
constexpr double kTiny = 1e-9;

// Each bank is wider than the water drawn over it, so a 13-metre rim of bank colour shows on each
// side (46 - 33); the road casing and fill below leave a rim of the same width (36 - 23).
constexpr LineStyle kRiverBank{kLinkRiver, kFlagMajorRiver, 46.0, 84.0, colour_rgba(70, 110, 148),
                               colour_rgba(64, 104, 144)};
constexpr LineStyle kRiverWater{kLinkRiver, kFlagMajorRiver, 33.0, 70.0, colour_rgba(110, 156, 196),
                                colour_rgba(98, 146, 190)};
constexpr LineStyle kRoadCasing{kLinkRoad, kFlagMajorRoad, 36.0, 58.0, colour_rgba(104, 82, 58),
                                colour_rgba(112, 46, 30)};
constexpr LineStyle kRoadFill{kLinkRoad, kFlagMajorRoad, 23.0, 41.0, colour_rgba(242, 230, 192),
                              colour_rgba(230, 112, 58)};

constexpr uint32_t kRailColour = colour_rgba(44, 42, 46);
constexpr double kRailHalfWidth = 10.0;
constexpr double kSleeperHalfLength = 28.0;  // each side of the track
constexpr double kSleeperHalfWidth = 6.0;
constexpr double kSleeperSpacing = 60.0;

constexpr uint32_t kDeckColour = colour_rgba(232, 226, 210);
// A deck is 260 metres long; its half width comes from the one kDeck* value that matches what
// crosses it.
constexpr double kDeckHalfLength = 130.0;
constexpr double kDeckMajorRoad = 74.0;
constexpr double kDeckRoad = 52.0;
constexpr double kDeckRail = 46.0;
constexpr uint32_t kParapetColour = colour_rgba(34, 30, 28);
constexpr double kParapetHalfWidth = 8.0;
// Each parapet wing runs 24 metres on along the deck's axis and 30 metres outward from it.
constexpr double kWingAlong = 24.0;
constexpr double kWingOut = 30.0;


Point2 bezier(Point2 m0, Point2 c, Point2 m1, double t) {
    const double s = 1.0 - t;
    return Point2{s * s * m0.x + 2.0 * s * t * c.x + t * t * m1.x, s * s * m0.y + 2.0 * s * t * c.y + t * t * m1.y};
}

double length(double x, double y) { return std::sqrt(x * x + y * y); }

// Evenly spaced sleepers along one polyline of track, half a spacing in from each end.
void add_sleepers(ChunkMesh& mesh, const Point2* pts, int32_t count) {
    // Two walks: the first sums the polyline's length, the second finds the segment that holds
    // each sleeper's arc length.
    double total_length = 0.0;
    for (int32_t i = 0; i + 1 < count; ++i) total_length += length(pts[i + 1].x - pts[i].x, pts[i + 1].y - pts[i].y);
    // For example, a 200-metre track gives llround(3.33) = 3 sleepers, at arc lengths 33.3, 100
    // and 166.7; a very short track still gets one.
    const int64_t n = std::max<int64_t>(1, int64_t(std::llround(total_length / kSleeperSpacing)));
    for (int64_t k = 0; k < n; ++k) {
        const double s = (double(k) + 0.5) * total_length / double(n);
        double before = 0.0;
        for (int32_t i = 0; i + 1 < count; ++i) {
            const Point2 a = pts[i];
            const Point2 b = pts[i + 1];
            const double g = length(b.x - a.x, b.y - a.y);
            // A segment of near-zero length is skipped, so the divide by g below never meets zero.
            if (before + g >= s && g > kTiny) {
                const double t = (s - before) / g;
                const double px = a.x + t * (b.x - a.x) - mesh.origin_x;
                const double py = a.y + t * (b.y - a.y) - mesh.origin_y;
                const double ux = (b.x - a.x) / g;
                const double uy = (b.y - a.y) / g;
                // The sleeper runs across the track along the normal (-uy, ux), centred on the
                // track point; px and py are already relative to the origin, as add_segment
                // expects.
                mesh.add_segment(kRailColour, px - kSleeperHalfLength * uy, py + kSleeperHalfLength * ux,
                                 px + kSleeperHalfLength * uy, py - kSleeperHalfLength * ux, kSleeperHalfWidth);
                // Each sleeper is placed once, in the first segment that reaches its arc length.
                break;
            }
            before += g;
        }
    }
}

}  // namespace

// The origin is left as it was; both builders set it again right after the clear.
void ChunkMesh::clear() {
    vertices.clear();
    colours.clear();
    indices.clear();
    outline.clear();
}

// One colour is pushed for every two floats, which keeps vertex_count equal to the number of
// colours.
void ChunkMesh::push_vertex(double x, double y, uint32_t colour) {
    vertices.push_back(float(x));
    vertices.push_back(float(y));
    colours.push_back(colour);
}

void ChunkMesh::add_ribbon(const Point2* points, int32_t count, uint32_t colour, double half_width) {
    // A single point, or none, has no direction, so it gives no strip.
    if (count < 2) return;
    const int32_t base = vertex_count();
    for (int32_t i = 0; i < count; ++i) {
        // The direction at a point is the chord between its neighbours, or the one-sided chord at
        // either end.
        const Point2 a = points[std::max(i - 1, 0)];
        const Point2 b = points[std::min(i + 1, count - 1)];
        double ux = 1.0, uy = 0.0;
        const double chord = length(b.x - a.x, b.y - a.y);
        // When both neighbours coincide, the direction stays due east.
        if (chord >= kTiny) {
            ux = (b.x - a.x) / chord;
            uy = (b.y - a.y) / chord;
        }
        double w = half_width;
        if (i > 0 && i < count - 1) {
            // Mitre: widen by the inverse cosine of the turn, at most doubling.
            const double sx = points[i].x - points[i - 1].x;
            const double sy = points[i].y - points[i - 1].y;
            const double s = length(sx, sy);
            // For a 90-degree turn, the chord lies at 45 degrees to the incoming segment, so the
            // cosine is about 0.707 and the width grows about 1.41 times; a turn back on itself is
            // clamped at 0.5.
            if (s > kTiny) w = half_width / std::max((sx * ux + sy * uy) / s, 0.5);
        }
        // Each point gives two vertices, the left one at an even offset from base and the right
        // one just after it.
        const double nx = -uy, ny = ux;
        const Point2 p = points[i];
        push_vertex(p.x + w * nx - origin_x, p.y + w * ny - origin_y, colour);
        push_vertex(p.x - w * nx - origin_x, p.y - w * ny - origin_y, colour);
    }
    // Each pair of adjacent points gives two triangles; 9 points give 18 vertices, 8 quads and 48
    // indices.
    for (int32_t k = 0; k + 1 < count; ++k) {
        const int32_t b = base + 2 * k;
        indices.insert(indices.end(), {b, b + 1, b + 2, b + 1, b + 3, b + 2});
    }
}

// The centre is already relative to the origin, so no origin is taken off here, unlike in
// add_ribbon.
void ChunkMesh::add_quad(uint32_t colour, double cx, double cy, double half_length, double half_width, double angle) {
    const int32_t base = vertex_count();
    const double c = std::cos(angle), s = std::sin(angle);
    const double corners[4][2] = {
        {-half_length, -half_width}, {half_length, -half_width}, {half_length, half_width}, {-half_length, half_width}};
    for (const auto& k : corners) push_vertex(cx + k[0] * c - k[1] * s, cy + k[0] * s + k[1] * c, colour);
    // Two triangles fanned from corner 0 cover the rectangle.
    indices.insert(indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

void ChunkMesh::add_segment(uint32_t colour, double x0, double y0, double x1, double y1, double half_width) {
    // A zero-length segment gives an angle of 0 and a half length of 0, so its quad has no area.
    add_quad(colour, (x0 + x1) / 2.0, (y0 + y1) / 2.0, length(x1 - x0, y1 - y0) / 2.0, half_width,
             std::atan2(y1 - y0, x1 - x0));
}

void ChunkMesh::add_hex_feature(const HexLinks& links, uint32_t colour, uint32_t major_colour, double half_width,
                                double major_half_width) {
    // hex_links never returns true with no links, so a count of zero only comes from a HexLinks
    // that no one filled.
    if (links.count < 1 || links.count > 6) return;
    auto colour_of = [&](int i) { return links.major[i] ? major_colour : colour; };
    auto width_of = [&](int i) { return links.major[i] ? major_half_width : half_width; };
    // Two links form one smooth curve from one edge midpoint to the other, bent towards the centre
    // and sampled at 9 points.
    if (links.count == 2) {
        Point2 pts[9];
        for (int i = 0; i <= 8; ++i) pts[i] = bezier(links.midpoint[0], links.centre, links.midpoint[1], i / 8.0);
        // Links of the same class give one ribbon; a mixed pair is split at pts[4], the middle of
        // the curve, into two 5-point halves that share it.
        if (links.major[0] == links.major[1]) {
            add_ribbon(pts, 9, colour_of(0), width_of(0));
        } else {
            add_ribbon(pts, 5, colour_of(0), width_of(0));
            add_ribbon(pts + 4, 5, colour_of(1), width_of(1));
        }
        return;
    }
    // One link, or three to six, are drawn as straight spokes from the centre; a single link makes
    // a stub that ends at the centre.
    bool any_major = false;
    for (int i = 0; i < links.count; ++i) {
        const Point2 spoke[2] = {links.centre, links.midpoint[i]};
        add_ribbon(spoke, 2, colour_of(i), width_of(i));
        any_major = any_major || links.major[i];
    }
    // Hub: a 12-gon over the spokes' ends at the centre.
    const uint32_t hub_colour = any_major ? major_colour : colour;
    // The hub's radius equals the widest spoke's half width, so it covers every spoke's end.
    const double w = any_major ? major_half_width : half_width;
    const int32_t base = vertex_count();
    for (int k = 0; k < 12; ++k) {
        const double a = 2.0 * kPi * k / 12.0;
        push_vertex(links.centre.x + w * std::cos(a) - origin_x, links.centre.y + w * std::sin(a) - origin_y, hub_colour);
    }
    // A fan from vertex base: k = 2 to 11 gives the 10 triangles of the 12-gon.
    for (int32_t k = 2; k <= 11; ++k) indices.insert(indices.end(), {base, base + k - 1, base + k});
}

bool Map::hex_links(int32_t col, int32_t row, LinkKind network, uint16_t major_mask, HexLinks& out) const {
    const MapCell& c = cell(col, row);
    // On false, out is left as it was, so callers read links only after a true return.
    if (!c.has(kNetworkFlag[network])) return false;
    const HexCoord h{col, row};
    out.count = 0;
    out.centre = hex_center(h);
    for (int d = 0; d < 6; ++d) {
        const HexCoord nh = hex_neighbour(h, d);
        // Neighbours off the map are skipped, so hexes at the map's edge report fewer links.
        if (!in_bounds(nh)) continue;
        const MapCell& n = cell(nh);
        // Each link is stored on one cell only: directions 0 to 2 are read from this cell's bits,
        // and directions 3 to 5 from the neighbour's bit d - 3.
        const bool linked = d <= 2 ? c.has(link_bit(network, d)) : n.has(link_bit(network, d - 3));
        if (!linked) continue;
        if (network == kLinkRiver && !c.is_land() && !n.is_land()) continue;  // open water draws no river
        const Point2 nc = hex_center(nh);
        const int32_t k = out.count++;
        out.direction[k] = d;
        // A link is major only when both cells carry the flag; a mask of 0, as rail passes, never
        // is.
        out.major[k] = major_mask != 0 && c.has(major_mask) && n.has(major_mask);
        // Halfway between the two centres lies the middle of the edge they share.
        out.midpoint[k] = Point2{(out.centre.x + nc.x) / 2.0, (out.centre.y + nc.y) / 2.0};
    }
    return out.count > 0;
}

namespace {

// The deck of a bridge hex, on the road (or else the rail) through it: across the middle of a hex
// with two links, else from the centre along the first; false when the hex carries neither.
bool bridge_span(const Map& map, HexCoord h, HexLinks& links, BridgeSpan& span) {
    const MapCell& c = map.cell(h);
    if (!c.has(kFlagBridge)) return false;
    // A hex with both road and rail takes its deck from the road.
    const bool road = c.has(kFlagRoad);
    if (!map.hex_links(h.col, h.row, road ? kLinkRoad : kLinkRail, road ? kFlagMajorRoad : 0, links)) {
        return false;
    }
    Point2 axis;
    // Two links: the deck sits at the curve's midpoint and lies along the line from one edge
    // midpoint to the other; otherwise it sits at the centre, along the first link.
    if (links.count == 2) {
        const Point2 m0 = links.midpoint[0], m1 = links.midpoint[1];
        span.point = Point2{links.centre.x / 2.0 + m0.x / 4.0 + m1.x / 4.0,
                            links.centre.y / 2.0 + m0.y / 4.0 + m1.y / 4.0};
        axis = Point2{m1.x - m0.x, m1.y - m0.y};
    } else {
        span.point = links.centre;
        axis = Point2{links.midpoint[0].x - links.centre.x, links.midpoint[0].y - links.centre.y};
    }
    const double len = length(axis.x, axis.y);
    span.axis = len < kTiny ? Point2{1.0, 0.0} : Point2{axis.x / len, axis.y / len};
    bool any_major = false;
    for (int i = 0; i < links.count; ++i) any_major = any_major || links.major[i];
    // The half width is 74 metres over a major road, 52 over a road and 46 over rail.
    span.half_width = road ? (any_major ? kDeckMajorRoad : kDeckRoad) : kDeckRail;
    return true;
}

// A rail hex: the track, and sleepers along a curve through a hex with two links or along each spoke.
void add_rail(ChunkMesh& mesh, const HexLinks& links) {
    // The sleepers are appended after the track, so they lie over it; the 17-point curve samples
    // twice as finely as the 9-point ribbon.
    mesh.add_hex_feature(links, kRailColour, kRailColour, kRailHalfWidth, kRailHalfWidth);
    if (links.count == 2) {
        Point2 pts[17];
        for (int i = 0; i <= 16; ++i) pts[i] = bezier(links.midpoint[0], links.centre, links.midpoint[1], i / 16.0);
        add_sleepers(mesh, pts, 17);
        return;
    }
    for (int i = 0; i < links.count; ++i) {
        const Point2 spoke[2] = {links.centre, links.midpoint[i]};
        add_sleepers(mesh, spoke, 2);
    }
}

// The parapets along both edges of a deck, each with its wings splayed out at the ends.
void add_parapets(ChunkMesh& mesh, const BridgeSpan& b) {
    const Point2 u = b.axis;
    const Point2 n{-u.y, u.x};
    // h = -1 and +1 pick the two edges of the deck, each set off from the axis by the deck's half
    // width.
    for (double h : {-1.0, 1.0}) {
        const double ax = b.point.x - kDeckHalfLength * u.x + h * b.half_width * n.x - mesh.origin_x;
        const double ay = b.point.y - kDeckHalfLength * u.y + h * b.half_width * n.y - mesh.origin_y;
        const double bx = b.point.x + kDeckHalfLength * u.x + h * b.half_width * n.x - mesh.origin_x;
        const double by = b.point.y + kDeckHalfLength * u.y + h * b.half_width * n.y - mesh.origin_y;
        mesh.add_segment(kParapetColour, ax, ay, bx, by, kParapetHalfWidth);
        // The wings leave each end of the edge, running onward along the axis and outward on the
        // edge's own side.
        mesh.add_segment(kParapetColour, ax, ay, ax - kWingAlong * u.x + kWingOut * h * n.x,
                         ay - kWingAlong * u.y + kWingOut * h * n.y, kParapetHalfWidth);
        mesh.add_segment(kParapetColour, bx, by, bx + kWingAlong * u.x + kWingOut * h * n.x,
                         by + kWingAlong * u.y + kWingOut * h * n.y, kParapetHalfWidth);
    }
}

}  // namespace

void Map::build_chunk_linework(int32_t first_col, int32_t first_row, ChunkMesh& mesh) const {
    // Cut to the map on every side, so a chunk at the edge (or off it) reads no cell outside.
    const int32_t c0 = std::max(first_col, 0);
    const int32_t r0 = std::max(first_row, 0);
    // The sum is taken in 64 bits so that a chunk near the int32 limit cannot overflow; a chunk
    // that is wholly off the map leaves c1 <= c0 or r1 <= r0, so it has no rows or columns to
    // visit.
    const int32_t c1 = int32_t(std::min<int64_t>(int64_t(first_col) + kChunkSize, cols()));
    const int32_t r1 = int32_t(std::min<int64_t>(int64_t(first_row) + kChunkSize, rows()));
    HexLinks links;

    // Most hexes carry no line work: find the ones that do once, in pass order, for all seven passes.
    std::vector<HexCoord> lined;
    for (int32_t row = r0; row < r1; ++row)
        for (int32_t col = c0; col < c1; ++col)
            if (cell(col, row).has(kAnyNetwork)) lined.push_back(HexCoord{col, row});

    // links is shared by every pass and overwritten by each successful hex_links call.
    auto style_pass = [&](const LineStyle& st) {
        for (const HexCoord h : lined)
            if (hex_links(h.col, h.row, st.network, st.major_mask, links))
                mesh.add_hex_feature(links, st.colour, st.major_colour, st.half_width, st.major_half_width);
    };

    style_pass(kRiverBank);
    style_pass(kRiverWater);

    // Bridge spans are found once and used twice: decks go under the roads, parapets over
    // everything.
    std::vector<BridgeSpan> bridges;
    for (const HexCoord h : lined) {
        BridgeSpan span;
        if (bridge_span(*this, h, links, span)) bridges.push_back(span);
    }
    // Decks come after the river water and before the road casing, so a road is drawn across its
    // deck.
    for (const BridgeSpan& b : bridges)
        mesh.add_quad(kDeckColour, b.point.x - mesh.origin_x, b.point.y - mesh.origin_y, kDeckHalfLength, b.half_width,
                      std::atan2(b.axis.y, b.axis.x));

    style_pass(kRoadCasing);
    style_pass(kRoadFill);

    // Rail is drawn over the road fill, so a level crossing shows the track.
    for (const HexCoord h : lined) {
        if (hex_links(h.col, h.row, kLinkRail, 0, links)) add_rail(mesh, links);
    }

    for (const BridgeSpan& b : bridges) add_parapets(mesh, b);
}

void Map::build_chunk_mesh(int32_t chunk_x, int32_t chunk_y, ChunkMesh& mesh) const {
    mesh.clear();
    const Point2 o = chunk_origin(chunk_x, chunk_y);
    mesh.origin_x = o.x;
    mesh.origin_y = o.y;
    // The first hex is the chunk number times kChunkSize, taken in 64 bits before the narrowing.
    build_chunk_linework(int32_t(int64_t(chunk_x) * kChunkSize), int32_t(int64_t(chunk_y) * kChunkSize), mesh);
}

void Map::build_chunk_full(int32_t chunk_x, int32_t chunk_y, bool outline, ChunkMesh& mesh) const {
    mesh.clear();
    const Point2 o = chunk_origin(chunk_x, chunk_y);
    mesh.origin_x = o.x;
    mesh.origin_y = o.y;
    // vertices holds two floats for every colour, so it is reserved at twice the size of colours.
    mesh.vertices.reserve(53248);
    mesh.colours.reserve(26624);
    mesh.indices.reserve(53248);
    // Corner k lies at 60k - 30 degrees from east towards south.
    Point2 corner[6];
    for (int k = 0; k < 6; ++k) {
        const double a = (60.0 * k - 30.0) * kPi / 180.0;
        // Corner 0 is at the north-east, corner 2 due south and corner 5 due north, at a radius of
        // kHexTopToCentre.
        corner[k] = Point2{kHexTopToCentre * std::cos(a), kHexTopToCentre * std::sin(a)};
    }
    const int64_t first_col = int64_t(chunk_x) * kChunkSize;
    const int64_t first_row = int64_t(chunk_y) * kChunkSize;
    for (int64_t row = first_row; row < first_row + kChunkSize; ++row) {
        for (int64_t col = first_col; col < first_col + kChunkSize; ++col) {
            const HexCoord h{int32_t(col), int32_t(row)};
            if (!in_bounds(h)) continue;  // a chunk off the map has no cells to read
            const Point2 c = hex_center(h);
            const uint32_t colour = hex_colour(h.col, h.row);
            const int32_t base = mesh.vertex_count();
            for (const Point2& k : corner)
                mesh.push_vertex(c.x + 1.004 * k.x - o.x, c.y + 1.004 * k.y - o.y, colour);
            // Four triangles fanned from corner 0 cover the hexagon.
            for (int32_t t = 1; t <= 4; ++t) mesh.indices.insert(mesh.indices.end(), {base, base + t, base + t + 1});
            if (outline) {
                // Only the three eastern edges are outlined: from the north corner through the
                // north-east and south-east corners to the south corner.
                for (int e : {5, 0, 1}) {
                    const Point2 a = corner[e], b = corner[(e + 1) % 6];
                    mesh.outline.insert(mesh.outline.end(), {float(c.x + a.x - o.x), float(c.y + a.y - o.y),
                                                             float(c.x + b.x - o.x), float(c.y + b.y - o.y)});
                }
            }
        }
    }
    // The line work is appended after the fill, so it lies over it in the buffers.
    build_chunk_linework(int32_t(first_col), int32_t(first_row), mesh);
}

}  // namespace quarn
