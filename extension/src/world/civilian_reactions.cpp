// Civilian reactions and emergency services: register_combat (danger spots and scenes opened by
// fighting), vehicles pulling over or fleeing, emergency vehicles sent to scenes and back home, and
// which vehicles the company sees.

#include "world/world.h"

namespace quarn {

namespace {

// Minutes a danger spot stays active after the last fighting at its hex.
constexpr int64_t kDangerSpotMinutes = 15;

}  // namespace

void World::register_combat(HexCoord hex, bool may_open_scene) {
    bool refreshed = false;
    for (DangerSpot& spot : danger_spots) {
        if (spot.hex == hex) {
            spot.expires = minute + kDangerSpotMinutes;
            refreshed = true;
            break;
        }
    }
    if (!refreshed) danger_spots.push_back(DangerSpot{hex, minute + kDangerSpotMinutes});
    // Fighting nearby puts off the services of a scene still waiting for them.
    for (EmergencyScene& scene : emergency_scenes) {
        if (!scene.dispatched && hex_distance(scene.hex, hex) <= 4) scene.minute = minute;
    }
    if (!may_open_scene) return;
    if (emergency_scenes.size() >= kMaxEmergencyScenes) return;
    for (const EmergencyScene& scene : emergency_scenes) {
        if (!scene.dispatched && hex_distance(scene.hex, hex) <= 2) return;
    }
    emergency_scenes.push_back(EmergencyScene{hex, minute, false});
}

}  // namespace quarn
