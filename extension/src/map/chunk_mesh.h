#pragma once
// Triangle meshes of a chunk's line work: rivers, bridges, roads and railways.

#include <cstdint>
#include <vector>

#include "map/hex.h"
#include "map/map.h"

namespace quarn {

// The links of one network from one hex, in ascending direction.
struct HexLinks {
    Point2 centre;           // map metres
    int32_t count = 0;       // 0..6
    int32_t direction[6] = {};
    bool major[6] = {};      // both cells carry the network's major flag
    Point2 midpoint[6];      // middle of the shared edge, map metres
};

// One pass of line work over a chunk.
struct LineStyle {
    LinkKind network = kLinkRoad;
    uint16_t major_mask = 0;
    double half_width = 0.0;        // metres
    double major_half_width = 0.0;
    uint32_t colour = 0;
    uint32_t major_colour = 0;
};

struct BridgeSpan {
    Point2 point;            // middle of the deck, map metres
    Point2 axis;             // unit vector along the crossing
    double half_width = 0.0;
};

// The buffers of one chunk's mesh; reused from chunk to chunk by its caller.
struct ChunkMesh {
    double origin_x = 0.0;   // map metres of the chunk's north-west corner
    double origin_y = 0.0;
    std::vector<float> vertices;    // x, y pairs relative to the origin
    std::vector<uint32_t> colours;  // one per vertex, bytes R, G, B, A
    std::vector<int32_t> indices;   // three vertex numbers per triangle
    std::vector<float> outline;     // x0, y0, x1, y1 segments relative to the origin

    // Empties the four buffers, keeping their capacity.
    void clear();
    int32_t vertex_count() const { return int32_t(vertices.size() / 2); }

    // A strip of constant half width along map-metre points (count of at least 2), mitred at inner points.
    void add_ribbon(const Point2* points, int32_t count, uint32_t colour, double half_width);
    // A rectangle centred at (cx, cy) relative to the origin, turned by angle radians.
    void add_quad(uint32_t colour, double cx, double cy, double half_length, double half_width, double angle);
    // A rectangle along the segment from (x0, y0) to (x1, y1), relative to the origin.
    void add_segment(uint32_t colour, double x0, double y0, double x1, double y1, double half_width);
    // The piece of one network inside one hex: a curve for two links, spokes and a hub otherwise.
    void add_hex_feature(const HexLinks& links, uint32_t colour, uint32_t major_colour, double half_width,
                         double major_half_width);

    // Appends one vertex already relative to the origin, stored as the nearest 32-bit reals.
    void push_vertex(double x, double y, uint32_t colour);
};

}  // namespace quarn
