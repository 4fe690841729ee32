#pragma once
// The field world with holdings placed by hand, for the holding, trains and supply-route tests.

#include <gtest/gtest.h>

#include <string>

#include "world/check.h"
#include "world/field_fixture.h"

namespace quarn::test {

// A holding record as set-up would make it, without a settlement behind it.
inline Holding make_holding(const char* name, HoldingKind kind, int8_t owner, HexCoord centre, int32_t population,
                            int32_t radius = 1, float loyalty = 50.0f) {
    Holding h;
    h.name = name;
    h.kind = kind;
    h.owner = owner;
    h.owner_seen = owner;
    h.centre = centre;
    h.population = population;
    h.radius = radius;
    h.loyalty = loyalty;
    return h;
}

// With the rival force as well, formation 2.
struct LogisticsField : Field {
    LogisticsField() {
        w = World{};
        make_test_world(w, 1, 1, true);
    }

    int32_t holding(const char* name, HoldingKind kind, int8_t owner, HexCoord centre, int32_t population,
                    int32_t radius = 1, float loyalty = 50.0f) {
        w.holdings.push_back(make_holding(name, kind, owner, centre, population, radius, loyalty));
        return int32_t(w.holdings.size() - 1);
    }

    Holding& held(int32_t hid) { return w.holdings[size_t(hid)]; }

    // Runs the hourly holding rules at the given minute.
    void hour(int64_t at) {
        w.minute = at;
        w.update_holdings();
        EXPECT_EQ(check_world(w), "");
    }

    // Texts of the events posted since the last call.
    std::vector<std::string> texts() {
        std::vector<std::string> out;
        for (const Event& e : events()) out.push_back(e.text);
        return out;
    }
};

}  // namespace quarn::test
