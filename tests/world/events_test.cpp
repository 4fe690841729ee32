/*
 * Tests the world's event queue (how posting caps it, stamps events and requests a stop, and how
 * taking events drains it), along with the text helpers it uses: event kind names, bounded
 * formatting, compass sectors and naming a hex by its nearest settlement. Each test builds its own
 * World, so no state carries over between them.
 */
#include <gtest/gtest.h>

#include <string>

#include "world/world.h"

namespace quarn {
namespace {

// The queue holds 500 events untouched. The 501st post trims the oldest 100 at once, leaving 401
// events, texts 101 through 501, still in post order.
TEST(EventQueue, over_500_events_the_oldest_100_are_dropped) {
    World w;
    for (int i = 1; i <= 500; ++i) w.post_event(EventKind::Info, -1, false, std::to_string(i));
    ASSERT_EQ(w.events.size(), 500u);
    EXPECT_EQ(w.events.front().text, "1");
    w.post_event(EventKind::Info, -1, false, "501");
    ASSERT_EQ(w.events.size(), 401u);
    EXPECT_EQ(w.events.front().text, "101");
    EXPECT_EQ(w.events.back().text, "501");
    for (size_t i = 0; i < w.events.size(); ++i) ASSERT_EQ(w.events[i].text, std::to_string(101 + i));
}

// Each event takes the world's current minute. Only a post with the pause flag set raises
// scratch.stop_requested; a post without it leaves the flag false.
TEST(EventQueue, event_is_stamped_and_pause_flag_requests_a_stop) {
    World w;
    w.minute = 1234;
    w.post_event(EventKind::Arrived, 7, false, "Arrived.");
    EXPECT_FALSE(w.scratch.stop_requested);
    w.post_event(EventKind::UnderFire, 3, true, "Under fire.");
    EXPECT_TRUE(w.scratch.stop_requested);
    ASSERT_EQ(w.events.size(), 2u);
    EXPECT_EQ(w.events[1].minute, 1234);
    EXPECT_EQ(w.events[1].kind, EventKind::UnderFire);
    EXPECT_EQ(w.events[1].unit, 3);
    EXPECT_TRUE(w.events[1].pause);
    EXPECT_EQ(w.events[0].kind, EventKind::Arrived);
}

// take_events returns events in post order and empties the queue, so a second call right after
// returns nothing.
TEST(EventQueue, take_events_hands_over_everything_once) {
    World w;
    w.post_event(EventKind::Info, -1, false, "a");
    w.post_event(EventKind::Order, 1, false, "b");
    const std::vector<Event> first = w.take_events();
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].text, "a");
    EXPECT_EQ(first[1].text, "b");
    EXPECT_TRUE(w.events.empty());
    EXPECT_TRUE(w.take_events().empty());
}

// Kinds 0 to 8 map in order to these names; 9 and 255 both fall back to "info".
TEST(EventKinds, names_with_out_of_range_values_reading_as_info) {
    const char* expected[] = {"info", "contact", "order", "arrived", "destroyed",
                              "retreat", "supply", "under_fire", "holding"};
    for (int k = 0; k < 9; ++k) EXPECT_STREQ(event_kind_name(uint8_t(k)), expected[k]);
    EXPECT_STREQ(event_kind_name(9), "info");
    EXPECT_STREQ(event_kind_name(255), "info");
}

// A 600-byte argument comes back as its first 511 bytes, while exactly 511 bytes passes whole.
TEST(Format, long_text_is_cut_at_511_bytes) {
    const std::string long_text(600, 'x');
    EXPECT_EQ(format("%s", long_text.c_str()), std::string(511, 'x'));
    const std::string fits(511, 'y');
    EXPECT_EQ(format("%s", fits.c_str()), fits);
    EXPECT_EQ(format("%d km %s of %s", 4, "E", "Alt"), "4 km E of Alt");
}

// %c with 0 writes a NUL byte, and the result stops there, so "cd" is lost.
TEST(Format, text_ends_at_its_first_nul) {
    EXPECT_EQ(format("ab%ccd", 0), "ab");
}

// Eight 45-degree sectors: sector 0 runs from -22.5 up to just under 22.5, so -22.6 falls in 7,
// and both 180 and -180 land in 4.
TEST(Compass, sector_boundaries_belong_to_the_next_word_counter_clockwise) {
    struct Case {
        double degrees;
        int sector;
    };
    const Case cases[] = {{0.0, 0},    {22.4, 0},    {22.5, 1}, {90.0, 2},  {179.9, 4},
                          {180.0, 4},  {-180.0, 4},  {-22.5, 0}, {-22.6, 7}, {-90.0, 6}};
    for (const Case& c : cases) EXPECT_EQ(compass_sector(c.degrees), c.sector) << c.degrees;
}

struct PlaceMap : ::testing::Test {
    World w;
    void SetUp() override {
        w.map.reset(2, 2);
        w.map.settlements.push_back(Settlement{"Altdorf", {20, 20}, 800, 0});
        w.map.settlements.push_back(Settlement{"Brzeg", {40, 100}, 3000, 2});
    }
};

// Within the settlement's last field plus one hex the place reads "in"; farther out, hexes are
// halved and rounded up to km, so 7 hexes gives 4 km.
TEST_F(PlaceMap, hexes_are_named_by_the_nearest_town) {
    struct Case {
        HexCoord hex;
        const char* text;
    };
    const Case cases[] = {
        {{20, 20}, "in Altdorf"},
        {{21, 20}, "in Altdorf"},           // within radius 0 plus one
        {{22, 20}, "1 km E of Altdorf"},    // 2 hexes: 1 km
        {{27, 20}, "4 km E of Altdorf"},    // 7 hexes due east: rounded up to 4 km
        {{13, 20}, "4 km W of Altdorf"},
        {{20, 10}, "5 km N of Altdorf"},    // straight up the map
        {{20, 30}, "5 km S of Altdorf"},
        {{43, 100}, "in Brzeg"},            // radius 2 plus one
        {{44, 100}, "2 km E of Brzeg"},
        {{80, 20}, "30 km E of Altdorf"},   // 60 hexes is still near enough
    };
    for (const Case& c : cases) EXPECT_EQ(w.describe_place(c.hex), c.text) << c.hex.col << "," << c.hex.row;
}

// (81,20) is 61 hexes from Altdorf; a world with no settlements also reads as open country.
TEST_F(PlaceMap, hex_beyond_60_hexes_of_every_town_is_open_country) {
    EXPECT_EQ(w.describe_place({81, 20}), "in open country");
    World empty;
    EXPECT_EQ(empty.describe_place({0, 0}), "in open country");
}

}  // namespace
}  // namespace quarn
