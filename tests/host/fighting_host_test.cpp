// A fight through the built library and quarn-host: a script orders company units at the armed
// bands south of the home town and advances until they have fought it out; the events, the unit
// snapshot and the visible hexes show contact, fire, losses and kills.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "../support/host_script.h"

namespace {

using json = nlohmann::ordered_json;

constexpr size_t kStride = 39;

TEST(Fighting, company_units_ordered_at_the_bands_exchange_fire_and_the_events_and_snapshot_show_it) {
    // On the 1989 map the bands stand around (80, 103); the company's tanks, mechs and a recon
    // section (ids 1, 2, 3, 4, 8) start some 60 hexes north of them.
    std::string script = "[\"generate\", 1989, 2, 2]\n[\"setup_scenario\", 8, 0]\n[\"poll_events\"]\n";
    const std::set<int> ordered = {1, 2, 3, 4, 8};
    for (int id : ordered) script += "[\"order_move\", " + std::to_string(id) + ", [80, 97], 0]\n";
    const int rounds = 30;
    for (int i = 0; i < rounds; ++i) script += "[\"advance\", 30, 100000.0]\n[\"poll_events\"]\n[\"get_units_snapshot\"]\n";
    script += "[\"get_visible_hexes\", 9]\n[\"get_visible_hexes\", 20]\n";
    const std::vector<json> lines = quarn_test::run_host_script(script, "fighting");
    ASSERT_EQ(lines.size(), 3u + ordered.size() + 3u * rounds + 2u);
    for (const json& l : lines) ASSERT_FALSE(l.contains("error")) << l.dump();

    int contacts = 0, kills = 0, company_destroyed = 0, losses_aboard_or_retreats = 0;
    std::set<int> destroyed_ids;
    bool company_fired = false;
    for (size_t i = 3 + ordered.size(); i + 2 < lines.size(); i += 3) {
        for (const json& e : lines[i + 1]["result"]) {
            const std::string text = e["text"].get<std::string>();
            const std::string kind = e["kind"].get<std::string>();
            if (kind == "contact" && text.rfind("Contact: hostile ", 0) == 0) ++contacts;
            if (kind == "destroyed" && text.find(" destroyed by ") != std::string::npos) ++kills;
            if (kind == "destroyed" && text.find(" has been destroyed ") != std::string::npos) {
                ++company_destroyed;
                destroyed_ids.insert(e["unit"].get<int>());
            }
            if (text.find("squad") != std::string::npos || kind == "retreat") ++losses_aboard_or_retreats;
        }
        const json& snapshot = lines[i + 2]["result"];
        for (size_t r = 0; r + kStride <= snapshot.size(); r += kStride) {
            const int id = int(snapshot[r].get<double>());
            // Slot 14 is the minute the unit last fired, -1000 when never.
            if (ordered.count(id) && snapshot[r + 14].get<double>() >= 0) company_fired = true;
        }
    }
    EXPECT_GT(contacts, 0);
    EXPECT_TRUE(company_fired);
    EXPECT_GT(kills, 0);
    EXPECT_GT(company_destroyed, 0);
    EXPECT_GT(losses_aboard_or_retreats, 0);

    // Destroyed units are gone from the last snapshot.
    const json& last = lines[lines.size() - 3]["result"];
    for (size_t r = 0; r + kStride <= last.size(); r += kStride) {
        EXPECT_EQ(destroyed_ids.count(int(last[r].get<double>())), 0u);
    }
    // The 2nd Recon at home sees around it; a hostile unit's id is refused.
    EXPECT_GT(lines[lines.size() - 2]["result"].size(), 100u);
    EXPECT_TRUE(lines.back()["result"].empty());
}

}  // namespace
