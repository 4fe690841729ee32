// QuarnWorld: the method table, the text clip and the checks every family shares.

#include "quarn_world.h"

namespace godot {

// Trims the text, converts it to UTF-8 and keeps at most 80 bytes without splitting a character.
// For example, if byte 80 continues a two-byte character that starts at byte 79, the cut moves
// back to 79 and the result is 79 bytes. If byte 80 starts a character, exactly 80 bytes are kept.
std::string QuarnWorld::clip_script_text(const String& p_text) {
    // Whitespace is trimmed at both ends before measuring, so leading spaces do not use up the 80
    // bytes.
    const CharString bytes = p_text.strip_edges(true, true).utf8();
    std::string text(bytes.get_data(), size_t(bytes.length()));
    constexpr size_t kMaxBytes = 80;
    if (text.size() > kMaxBytes) {
        size_t cut = kMaxBytes;
        // Step back over continuation bytes so the kept text ends on a whole character.
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
        text.resize(cut);
    }
    return text;
}

// True for any unit the world finds, on either side.
bool QuarnWorld::unit_valid(int32_t id) const { return world.find_unit(id) != nullptr; }

// An unknown id gives false, as does a unit of any other side.
bool QuarnWorld::own_unit(int32_t id) const {
    const quarn::Unit* u = world.find_unit(id);
    return u != nullptr && u->side == quarn::kPlayerSide;
}

// Same test as own_unit, applied to groups.
bool QuarnWorld::own_group(int32_t gid) const {
    const quarn::Group* g = world.find_group(gid);
    return g != nullptr && g->side == quarn::kPlayerSide;
}

// Registers each method with Godot's ClassDB under the name scripts call it by. The strings after
// the method name are the argument names scripts see, so renaming a string breaks the scripts that
// use it.
void QuarnWorld::_bind_methods() {
    // Binding order is the order scripts list the methods in; keep it.
    ClassDB::bind_method(D_METHOD("generate", "seed", "chunks_x", "chunks_y"), &QuarnWorld::generate);
    ClassDB::bind_method(D_METHOD("load_map_bytes", "bytes"), &QuarnWorld::load_map_bytes);
    ClassDB::bind_method(D_METHOD("get_map_info"), &QuarnWorld::get_map_info);
    ClassDB::bind_method(D_METHOD("world_to_lonlat", "pos"), &QuarnWorld::world_to_lonlat);
    // When a script omits kind, DEFVAL makes it 0.
    ClassDB::bind_method(D_METHOD("setup_scenario", "hostile_groups", "kind"), &QuarnWorld::setup_scenario, DEFVAL(0));
    ClassDB::bind_method(D_METHOD("get_scenario"), &QuarnWorld::get_scenario);
    // Map geometry: sizes, chunk origins and conversion between hexes and world positions.
    ClassDB::bind_method(D_METHOD("get_map_size"), &QuarnWorld::get_map_size);
    ClassDB::bind_method(D_METHOD("get_chunk_count"), &QuarnWorld::get_chunk_count);
    ClassDB::bind_method(D_METHOD("get_world_size"), &QuarnWorld::get_world_size);
    ClassDB::bind_method(D_METHOD("get_chunk_origin", "chunk"), &QuarnWorld::get_chunk_origin);
    ClassDB::bind_method(D_METHOD("hex_to_world", "hex"), &QuarnWorld::hex_to_world);
    ClassDB::bind_method(D_METHOD("world_to_hex", "pos"), &QuarnWorld::world_to_hex);
    ClassDB::bind_method(D_METHOD("get_hex_width"), &QuarnWorld::get_hex_width);
    ClassDB::bind_method(D_METHOD("get_row_spacing"), &QuarnWorld::get_row_spacing);
    // Chunk meshes, contours, the height image and labels for each chunk.
    ClassDB::bind_method(D_METHOD("build_chunk_mesh", "chunk"), &QuarnWorld::build_chunk_mesh);
    ClassDB::bind_method(D_METHOD("load_contour_bytes", "bytes"), &QuarnWorld::load_contour_bytes);
    ClassDB::bind_method(D_METHOD("has_contours"), &QuarnWorld::has_contours);
    ClassDB::bind_method(D_METHOD("get_height_image"), &QuarnWorld::get_height_image);
    ClassDB::bind_method(D_METHOD("get_height_pixel_size"), &QuarnWorld::get_height_pixel_size);
    ClassDB::bind_method(D_METHOD("get_chunk_contour_labels", "chunk", "step"), &QuarnWorld::get_chunk_contour_labels);
    ClassDB::bind_method(D_METHOD("get_chunk_spot_heights", "chunk"), &QuarnWorld::get_chunk_spot_heights);
    // Whole-map images and the plan modes with their keys and names.
    ClassDB::bind_method(D_METHOD("build_overview_image"), &QuarnWorld::build_overview_image);
    ClassDB::bind_method(D_METHOD("build_hex_data_image"), &QuarnWorld::build_hex_data_image);
    ClassDB::bind_method(D_METHOD("build_plan_image", "mode"), &QuarnWorld::build_plan_image);
    ClassDB::bind_method(D_METHOD("get_plan_key", "mode"), &QuarnWorld::get_plan_key);
    ClassDB::bind_method(D_METHOD("get_plan_mode_name", "mode"), &QuarnWorld::get_plan_mode_name);
    // Only the eye height is passed; the radius and the target height are fixed in viewshed.h at
    // 24 hexes and 2.5 m.
    ClassDB::bind_method(D_METHOD("get_viewshed", "hex", "eye_m"), &QuarnWorld::get_viewshed);
    ClassDB::bind_method(D_METHOD("get_route_estimate", "from", "to", "mobility", "mode"), &QuarnWorld::get_route_estimate);
    ClassDB::bind_method(D_METHOD("get_profile", "points", "eye_m"), &QuarnWorld::get_profile);
    ClassDB::bind_method(D_METHOD("get_grid_ref", "pos"), &QuarnWorld::get_grid_ref);
    ClassDB::bind_method(D_METHOD("get_grid_bearing", "a", "b"), &QuarnWorld::get_grid_bearing);
    // Markings are addressed by index.
    ClassDB::bind_method(D_METHOD("get_markings"), &QuarnWorld::get_markings);
    ClassDB::bind_method(D_METHOD("add_marking", "kind", "name", "points"), &QuarnWorld::add_marking);
    ClassDB::bind_method(D_METHOD("rename_marking", "index", "name"), &QuarnWorld::rename_marking);
    ClassDB::bind_method(D_METHOD("remove_marking", "index"), &QuarnWorld::remove_marking);
    ClassDB::bind_method(D_METHOD("clear_markings"), &QuarnWorld::clear_markings);
    ClassDB::bind_method(D_METHOD("get_hex_info", "hex"), &QuarnWorld::get_hex_info);
    ClassDB::bind_method(D_METHOD("get_settlements", "min_population"), &QuarnWorld::get_settlements);
    // The clock and the player's situation.
    ClassDB::bind_method(D_METHOD("advance", "ticks", "budget_ms"), &QuarnWorld::advance);
    ClassDB::bind_method(D_METHOD("get_time_minutes"), &QuarnWorld::get_time_minutes);
    ClassDB::bind_method(D_METHOD("get_time_string"), &QuarnWorld::get_time_string);
    ClassDB::bind_method(D_METHOD("is_night"), &QuarnWorld::is_night);
    ClassDB::bind_method(D_METHOD("player_in_hot_zone"), &QuarnWorld::player_in_hot_zone);
    ClassDB::bind_method(D_METHOD("player_in_contact"), &QuarnWorld::player_in_contact);
    ClassDB::bind_method(D_METHOD("get_objectives"), &QuarnWorld::get_objectives);
    // Saving and restoring the world state as bytes.
    ClassDB::bind_method(D_METHOD("save_state"), &QuarnWorld::save_state);
    ClassDB::bind_method(D_METHOD("load_state", "bytes"), &QuarnWorld::load_state);
    ClassDB::bind_method(D_METHOD("get_units_snapshot"), &QuarnWorld::get_units_snapshot);
    ClassDB::bind_method(D_METHOD("get_unit_stride"), &QuarnWorld::get_unit_stride);
    ClassDB::bind_method(D_METHOD("get_unit_info", "id"), &QuarnWorld::get_unit_info);
    // When a script omits mode, it is 0; the same holds for order_group_move.
    ClassDB::bind_method(D_METHOD("order_move", "id", "hex", "mode"), &QuarnWorld::order_move, DEFVAL(0));
    ClassDB::bind_method(D_METHOD("order_route", "id", "route"), &QuarnWorld::order_route);
    ClassDB::bind_method(D_METHOD("route_delay", "id", "route"), &QuarnWorld::route_delay);
    ClassDB::bind_method(D_METHOD("order_group_route", "gid", "route"), &QuarnWorld::order_group_route);
    ClassDB::bind_method(D_METHOD("plan_leg", "id", "from", "to", "mode"), &QuarnWorld::plan_leg);
    ClassDB::bind_method(D_METHOD("order_fall_back", "id"), &QuarnWorld::order_fall_back);
    ClassDB::bind_method(D_METHOD("order_regroup", "id", "rest"), &QuarnWorld::order_regroup);
    ClassDB::bind_method(D_METHOD("order_dismount", "id"), &QuarnWorld::order_dismount);
    ClassDB::bind_method(D_METHOD("order_mount", "id"), &QuarnWorld::order_mount);
    ClassDB::bind_method(D_METHOD("set_stance", "id", "roe", "break_contact"), &QuarnWorld::set_stance);
    ClassDB::bind_method(D_METHOD("order_hold", "id"), &QuarnWorld::order_hold);
    ClassDB::bind_method(D_METHOD("estimate_command_delay", "id"), &QuarnWorld::estimate_command_delay);
    // Groups, their shape and their orders, and the order of battle.
    ClassDB::bind_method(D_METHOD("create_group", "ids", "leader"), &QuarnWorld::create_group);
    ClassDB::bind_method(D_METHOD("disband_group", "gid"), &QuarnWorld::disband_group);
    ClassDB::bind_method(D_METHOD("set_group_shape", "gid", "shape", "spacing"), &QuarnWorld::set_group_shape);
    ClassDB::bind_method(D_METHOD("order_group_move", "gid", "hex", "mode"), &QuarnWorld::order_group_move, DEFVAL(0));
    ClassDB::bind_method(D_METHOD("order_group_hold", "gid"), &QuarnWorld::order_group_hold);
    ClassDB::bind_method(D_METHOD("get_groups"), &QuarnWorld::get_groups);
    ClassDB::bind_method(D_METHOD("get_oob"), &QuarnWorld::get_oob);
    ClassDB::bind_method(D_METHOD("set_standoff", "id", "standoff"), &QuarnWorld::set_standoff);
    ClassDB::bind_method(D_METHOD("set_default_standoff", "standoff"), &QuarnWorld::set_default_standoff);
    ClassDB::bind_method(D_METHOD("get_default_standoff"), &QuarnWorld::get_default_standoff);
    ClassDB::bind_method(D_METHOD("get_visible_hexes", "id"), &QuarnWorld::get_visible_hexes);
    ClassDB::bind_method(D_METHOD("poll_events"), &QuarnWorld::poll_events);
    ClassDB::bind_method(D_METHOD("get_stats"), &QuarnWorld::get_stats);
    ClassDB::bind_method(D_METHOD("order_rejoin", "id"), &QuarnWorld::order_rejoin);
    // Holdings, training, levies and supply routes.
    ClassDB::bind_method(D_METHOD("get_holdings"), &QuarnWorld::get_holdings);
    ClassDB::bind_method(D_METHOD("get_holding", "hid"), &QuarnWorld::get_holding);
    ClassDB::bind_method(D_METHOD("holding_at", "hex"), &QuarnWorld::holding_at);
    ClassDB::bind_method(D_METHOD("set_training", "hid", "on"), &QuarnWorld::set_training);
    ClassDB::bind_method(D_METHOD("levy", "hid", "kind"), &QuarnWorld::levy);
    ClassDB::bind_method(D_METHOD("set_supply_route", "source", "dest"), &QuarnWorld::set_supply_route);
    ClassDB::bind_method(D_METHOD("cancel_supply_route", "rid"), &QuarnWorld::cancel_supply_route);
    ClassDB::bind_method(D_METHOD("get_supply_routes"), &QuarnWorld::get_supply_routes);
    ClassDB::bind_method(D_METHOD("is_orderable", "id"), &QuarnWorld::is_orderable);
    // Sandbox mode, the hostile AI switch, placement and start time.
    ClassDB::bind_method(D_METHOD("set_sandbox", "on"), &QuarnWorld::set_sandbox);
    ClassDB::bind_method(D_METHOD("is_sandbox"), &QuarnWorld::is_sandbox);
    ClassDB::bind_method(D_METHOD("set_hostile_ai", "on"), &QuarnWorld::set_hostile_ai);
    ClassDB::bind_method(D_METHOD("get_hostile_ai"), &QuarnWorld::get_hostile_ai);
    ClassDB::bind_method(D_METHOD("sandbox_place", "side", "kind", "hex"), &QuarnWorld::sandbox_place);
    ClassDB::bind_method(D_METHOD("sandbox_remove", "id"), &QuarnWorld::sandbox_remove);
    ClassDB::bind_method(D_METHOD("set_start_time", "day", "hour"), &QuarnWorld::set_start_time);
    ClassDB::bind_method(D_METHOD("is_clock_started"), &QuarnWorld::is_clock_started);
    ClassDB::bind_method(D_METHOD("set_reveal_hostiles", "on"), &QuarnWorld::set_reveal_hostiles);
    // Civilians and their sandbox placement.
    ClassDB::bind_method(D_METHOD("get_civilians_snapshot"), &QuarnWorld::get_civilians_snapshot);
    ClassDB::bind_method(D_METHOD("get_civilian_info", "id"), &QuarnWorld::get_civilian_info);
    ClassDB::bind_method(D_METHOD("sandbox_place_civilian", "kind", "hex"), &QuarnWorld::sandbox_place_civilian);
    ClassDB::bind_method(D_METHOD("sandbox_remove_civilian", "id"), &QuarnWorld::sandbox_remove_civilian);
    // Bound last, apart from its setter; moving it changes the order scripts list the methods in.
    ClassDB::bind_method(D_METHOD("get_reveal_hostiles"), &QuarnWorld::get_reveal_hostiles);
}

}  // namespace godot
