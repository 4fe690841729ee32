// The conversions every family shares: the clip of script texts and the rounding of positions to hexes.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "map/hex.h"
#include "map/hex_round.h"
#include "quarn_world.h"

namespace {

using godot::QuarnWorld;
using godot::String;

String from_utf8(const std::string& s) { return String::utf8(s.data(), int64_t(s.size())); }

TEST(ClipScriptText, cuts_at_80_bytes_on_a_character_boundary_after_stripping) {
    const std::string letters80(80, 'a');
    const std::string two = "\xC3\xA9";          // 2-byte character
    const std::string three = "\xE2\x82\xAC";    // 3-byte
    const std::string four = "\xF0\x9F\x98\x80";  // 4-byte
    struct Case {
        std::string in;
        std::string expected;
    };
    const Case cases[] = {
        {letters80, letters80},
        {std::string(100, 'b'), std::string(80, 'b')},
        {letters80 + "x", letters80},
        // Bytes 80 and 81 (1-based) are one 2-byte character: it goes, 79 bytes stay.
        {std::string(79, 'a') + two + "zz", std::string(79, 'a')},
        // A 2-byte character ending exactly at byte 80 stays.
        {std::string(78, 'a') + two + "zz", std::string(78, 'a') + two},
        {std::string(78, 'a') + three + "z", std::string(78, 'a')},
        {std::string(77, 'a') + three + "z", std::string(77, 'a') + three},
        {std::string(79, 'a') + four, std::string(79, 'a')},
        {std::string(77, 'a') + four, std::string(77, 'a')},
        {std::string(76, 'a') + four + "z", std::string(76, 'a') + four},
        // White space at either end never counts.
        {"  \t" + letters80 + " \n", letters80},
        {"   Team name  ", "Team name"},
        {"\t \n", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        const std::string got = QuarnWorld::clip_script_text(from_utf8(c.in));
        EXPECT_EQ(got, c.expected) << "input of " << c.in.size() << " bytes";
        EXPECT_LE(got.size(), 80u);
    }
}

TEST(ClipScriptText, a_text_of_only_continuation_bytes_cannot_underflow) {
    // Invalid bytes decode to U+FFFD (3 bytes each); the cut still lands on a character boundary.
    const std::string junk(60, '\x80');
    const std::string got = QuarnWorld::clip_script_text(from_utf8(junk));
    EXPECT_EQ(got.size(), 78u);  // 26 whole replacement characters
}

struct HexCase {
    double x, y;
    int col, row;
};

TEST(WorldToHex, the_rounding_ties_and_corner) {
    const HexCase cases[] = {
        {250, 10, 0, 0}, {0, 300, 0, 0}, {250, 577, 0, 0}, {250, 578, 0, 1}, {0, 0, -1, -1},
        {250, 288.6751345948129, 0, 0}, {750, 288.6751345948129, 1, 0}, {500, 721.6878364870322, 0, 1},
    };
    for (const HexCase& c : cases) {
        const quarn::HexCoord h = quarn::world_to_hex(c.x, c.y);
        EXPECT_EQ(h.col, c.col) << c.x << "," << c.y;
        EXPECT_EQ(h.row, c.row) << c.x << "," << c.y;
    }
}

TEST(WorldToHex, round_trip_of_every_hex_centre_on_and_off_the_map) {
    for (int row = -70; row <= 200; ++row) {
        for (int col = -70; col <= 200; col += (row % 7 == 0 ? 1 : 13)) {
            const quarn::Point2 c = quarn::hex_center({col, row});
            const quarn::HexCoord h = quarn::world_to_hex(c.x, c.y);
            ASSERT_EQ(h.col, col) << col << "," << row;
            ASSERT_EQ(h.row, row) << col << "," << row;
            // The same through the binding's 32-bit float positions.
            const quarn::HexCoord f = quarn::world_to_hex(double(float(c.x)), double(float(c.y)));
            ASSERT_EQ(f.col, col);
            ASSERT_EQ(f.row, row);
        }
    }
    // Far hexes, still within 32-bit floats' reach of a centre.
    for (const quarn::HexCoord h : {quarn::HexCoord{4000, 4000}, quarn::HexCoord{-4001, 262143},
                                    quarn::HexCoord{262143, -1}}) {
        const quarn::Point2 c = quarn::hex_center(h);
        EXPECT_EQ(quarn::world_to_hex(c.x, c.y), h);
    }
}

TEST(WorldToHex, non_finite_and_huge_positions_are_off_every_map_without_overflow) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const auto& p : {std::pair{nan, 0.0}, std::pair{0.0, nan}, std::pair{inf, 0.0}, std::pair{0.0, -inf},
                          std::pair{1e30, 1e30}, std::pair{-3.4e38, 5.0}, std::pair{1.3e12, 0.0}}) {
        EXPECT_EQ(quarn::world_to_hex(p.first, p.second), quarn::kOffMapHex) << p.first << "," << p.second;
    }
    // Just inside the 32-bit range the answer is an ordinary hex.
    const quarn::Point2 c = quarn::hex_center({1000000000, 2});
    EXPECT_EQ(quarn::world_to_hex(c.x, c.y), (quarn::HexCoord{1000000000, 2}));
}

}  // namespace

namespace {

TEST(UnitChecks, ids_inside_the_tables_and_of_the_company_side_only) {
    godot::QuarnWorld w;  // not bound to an engine object: only its members are used
    w.world.units.resize(3);
    w.world.units[0].side = quarn::Side(0);
    w.world.units[1].side = quarn::Side(1);
    w.world.units[2].side = quarn::Side(2);
    for (int id : {0, 1, 2}) EXPECT_TRUE(w.unit_valid(id)) << id;
    for (int id : {-1, 3, INT32_MIN, INT32_MAX}) EXPECT_FALSE(w.unit_valid(id)) << id;
    EXPECT_TRUE(w.own_unit(0));
    for (int id : {1, 2, 3, -1}) EXPECT_FALSE(w.own_unit(id)) << id;

    w.world.groups.resize(2);
    w.world.groups[0].side = quarn::Side::Company;
    w.world.groups[1].side = quarn::Side::Hostile;
    EXPECT_TRUE(w.own_group(0));
    for (int gid : {1, 2, -1}) EXPECT_FALSE(w.own_group(gid)) << gid;
}

}  // namespace
