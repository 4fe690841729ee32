// How the civilian world answers the fighting: danger spots that traffic avoids and the emergency
// scenes the services are sent to.

#include "world/world.h"

namespace quarn {

void World::register_combat(HexCoord hex, bool may_open_scene) {
    bool refreshed = false;
    for (DangerSpot& spot : danger_spots) {
        if (spot.hex == hex) {
            spot.expires = minute + kDangerMinutes;
            refreshed = true;
            break;
        }
    }
    if (!refreshed) danger_spots.push_back(DangerSpot{hex, minute + kDangerMinutes});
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
