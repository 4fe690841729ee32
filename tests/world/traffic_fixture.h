#pragma once
// A field with towns and civilian vehicles placed by hand, for the traffic and reaction tests.

#include <string>
#include <vector>

#include "world/field_fixture.h"

namespace quarn::test {

// A field with towns and civilian vehicles placed by hand.
struct Traffic : Field {
    explicit Traffic(int32_t chunks_x = 1, int32_t chunks_y = 1) : Field(chunks_x, chunks_y) {}

    int32_t town(HexCoord hex, int32_t population, std::string name = "Town") {
        Settlement s;
        s.name = std::move(name);
        s.hex = hex;
        s.population = population;
        s.radius = 1;
        w.map.settlements.push_back(s);
        return int32_t(w.map.settlements.size() - 1);
    }

    Civilian& vehicle(CivilianType kind, HexCoord hex, int32_t home = -1) {
        return w.civilians[size_t(w.add_civilian(kind, home, hex))];
    }

    // Hexes (col0..col1, row) in a straight east-west line.
    static std::vector<HexCoord> row_line(int32_t col0, int32_t col1, int32_t row) {
        std::vector<HexCoord> hexes;
        for (int32_t c = col0; c <= col1; ++c) hexes.push_back(HexCoord{c, row});
        return hexes;
    }

    // Gives the vehicle a path along the hexes (first step first), as a search would.
    void drive(Civilian& c, const std::vector<HexCoord>& hexes, CivilianState state = CivilianState::Driving) {
        c.path.clear();
        for (HexCoord h : hexes) c.path.push_back(index(h));
        c.path_pos = 0;
        c.progress = 0.0f;
        c.state = state;
        c.step_cost = w.civ_edge_cost(c, index(c.hex), c.path[0]);
    }
};

}  // namespace quarn::test
