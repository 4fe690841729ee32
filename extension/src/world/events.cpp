#include <cmath>
#include <cstdio>
#include <utility>

#include "world/world.h"

namespace quarn {

const char* event_kind_name(uint8_t kind) {
    static const char* const names[9] = {"info",    "contact", "order",      "arrived", "destroyed",
                                         "retreat", "supply",  "under_fire", "holding"};
    return kind < 9 ? names[kind] : "info";
}

int compass_sector(double degrees) {
    const int sector = int(std::floor((degrees + 360.0 + 22.5) / 45.0)) % 8;
    return sector < 0 ? sector + 8 : sector;
}

void World::post_event(EventKind kind, int32_t unit, bool pause, std::string text) {
    events.push_back(Event{minute, kind, unit, pause, std::move(text)});
    if (pause) scratch.stop_requested = true;
    // Dropping a block at a time keeps the shift of the queue rare when nobody polls.
    if (events.size() > kMaxEvents) {
        events.erase(events.begin(), events.begin() + kEventDropBlock);
    }
}

bool World::event_hex(const Event& event, HexCoord& hex) const {
    const Unit* u = find_unit(event.unit);
    if (u == nullptr) return false;
    // Out of the player's sight, a unit of another side is shown where it was last seen; a
    // destroyed one where it died.
    const bool unseen = u->side != kPlayerSide && !(minute < u->visible_until[kPlayerIndex]) &&
                        event.kind != EventKind::Destroyed;
    hex = unseen ? u->last_known[kPlayerIndex] : u->hex;
    return true;
}

std::vector<Event> World::take_events() {
    std::vector<Event> out;
    out.swap(events);
    return out;
}

std::string World::describe_place(HexCoord hex) const {
    const int32_t s = map.nearest_settlement(hex, 60);
    if (s < 0) return "in open country";
    const Settlement& town = map.settlements[size_t(s)];
    const int64_t d = hex_distance(hex, town.hex);
    if (d <= int64_t(town.radius) + 1) return "in " + town.name;
    const Point2 p = hex_center(hex);
    const Point2 t = hex_center(town.hex);
    const double dx = p.x - t.x;
    const double dn = -(p.y - t.y);  // north positive
    constexpr double kPi = 3.14159265358979323846;
    const double degrees = std::atan2(dn, dx) * 180.0 / kPi;
    return format("%d km %s of %s", int((d + 1) / 2), compass_words[compass_sector(degrees)], town.name.c_str());
}

}  // namespace quarn
