#pragma once
// QuarnWorld: the engine class through which scripts drive one game. Each instance owns a whole
// world (which owns the map), the contour store and two flags; instances share nothing.
//
// The methods are defined one topic to a file (quarn_world_<topic>.cpp), as the headings below
// say; _bind_methods in quarn_world.cpp binds them in the script-visible order. Each method
// converts its arguments, checks an id once, calls one core function and converts the answer.

#include <cstdint>
#include <string>
#include <vector>
#include <vector>

#include <godot_cpp/classes/array_mesh.hpp>
#include <godot_cpp/classes/image.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/classes/ref_counted.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/array.hpp>
#include <godot_cpp/variant/color.hpp>
#include <godot_cpp/variant/dictionary.hpp>
#include <godot_cpp/variant/packed_byte_array.hpp>
#include <godot_cpp/variant/packed_float32_array.hpp>
#include <godot_cpp/variant/packed_int32_array.hpp>
#include <godot_cpp/variant/packed_vector2_array.hpp>
#include <godot_cpp/variant/string.hpp>
#include <godot_cpp/variant/vector2.hpp>
#include <godot_cpp/variant/vector2i.hpp>

#include "map/contour_store.h"
#include "world/world.h"

namespace godot {

class QuarnWorld : public RefCounted {
    GDCLASS(QuarnWorld, RefCounted)

public:
    quarn::World world;
    bool reveal_hostiles = false;  // sandbox view of what the player has not seen; not saved
    quarn::ContourStore contours;  // belongs to this object, not to the world: saves do not hold it
    bool map_loaded = false;  // a map has been generated or read

    QuarnWorld() = default;

    // Strips white space from both ends, encodes as UTF-8 and cuts to at most 80 bytes on a
    // character boundary: the one conversion of a script text that the world stores.
    static std::string clip_script_text(const String& p_text);
    // A route as scripts pass it: one dictionary a waypoint, with the keys hex, mode, halt and
    // shape. Values are clamped into their ranges; the count and the hexes are the world's to check.
    static std::vector<quarn::Waypoint> parse_route(const Array& route);
    // The waypoints from index `first` (0 when negative) to the end, in the keys parse_route reads
    // (hex, mode, halt, shape) with each hex's centre as `pos`; empty when first is past the end.
    static Array waypoints_to_array(const std::vector<quarn::Waypoint>& waypoints, int32_t first);
    // A script's move mode held to 0..3, as orders, route waypoints and leg plans take it.
    static quarn::MoveMode clamp_mode(int64_t mode);

    // --- Map methods (quarn_world_map.cpp) ---
    Dictionary generate(int32_t seed, int32_t chunks_x, int32_t chunks_y);
    Dictionary load_map_bytes(const PackedByteArray& bytes);
    Dictionary get_map_info() const;
    Vector2i get_map_size() const;
    Vector2i get_chunk_count() const;
    Vector2 get_world_size() const;
    Vector2 get_chunk_origin(const Vector2i& chunk) const;
    Vector2 hex_to_world(const Vector2i& hex) const;
    Vector2i world_to_hex(const Vector2& pos) const;
    float get_hex_width() const;
    float get_row_spacing() const;
    Array get_settlements(int32_t min_population) const;

    // --- Images, meshes, plan overlays and grid references (quarn_world_images.cpp) ---
    Ref<ArrayMesh> build_chunk_mesh(const Vector2i& chunk) const;
    Ref<Image> build_overview_image() const;
    Ref<Image> build_hex_data_image() const;
    Ref<Image> build_plan_image(int32_t mode) const;
    Array get_plan_key(int32_t mode) const;
    String get_plan_mode_name(int32_t mode) const;
    String get_grid_ref(const Vector2& pos) const;
    float get_grid_bearing(const Vector2& a, const Vector2& b) const;
    // Conversions the map view's values share: an RGBA8 image copied from a map-side buffer (an
    // empty image for 0 x 0 pixels, which the engine does not make) and a colour_rgba colour as a
    // Color. Texts go through utf8_text (quarn_world_values.h) like every view's.
    static Ref<Image> rgba_image(int32_t width, int32_t height, const std::vector<uint8_t>& bytes);
    static Color engine_colour(uint32_t colour);

    // --- Contours (quarn_world_contours.cpp) ---
    bool load_contour_bytes(const PackedByteArray& bytes);
    bool has_contours() const;
    Ref<Image> get_height_image() const;
    float get_height_pixel_size() const;
    PackedFloat32Array get_chunk_contour_labels(const Vector2i& chunk, int32_t step) const;
    PackedFloat32Array get_chunk_spot_heights(const Vector2i& chunk) const;

    // --- Terrain and route queries (quarn_world_queries.cpp) ---
    Vector2 world_to_lonlat(const Vector2& pos) const;
    Dictionary get_viewshed(const Vector2i& hex, float eye_m) const;
    Dictionary get_route_estimate(const Vector2i& from, const Vector2i& to, int32_t mobility, int32_t mode);
    Dictionary get_profile(const PackedVector2Array& points, float eye_m) const;
    Dictionary get_hex_info(const Vector2i& hex) const;
    Dictionary plan_leg(int32_t id, const Vector2i& from, const Vector2i& to, int32_t mode);

    // --- Scenario, clock, options and events (quarn_world_scenario.cpp) ---
    void setup_scenario(int32_t hostile_groups, int32_t kind);
    int32_t get_scenario() const;
    int32_t advance(int32_t ticks, double budget_ms);
    int32_t get_time_minutes() const;
    String get_time_string() const;
    bool is_night() const;
    bool player_in_hot_zone() const;
    bool player_in_contact() const;
    int32_t get_unit_stride() const;
    void set_default_standoff(int32_t standoff);
    int32_t get_default_standoff() const;
    Array poll_events();
    void set_sandbox(bool on);
    bool is_sandbox() const;
    void set_hostile_ai(bool on);
    bool get_hostile_ai() const;
    bool is_clock_started() const;
    void set_reveal_hostiles(bool on);
    bool get_reveal_hostiles() const;

    // --- Holdings (quarn_world_holdings.cpp) ---
    int32_t holding_at(const Vector2i& hex) const;
    bool set_training(int32_t hid, bool on);
    String levy(int32_t hid, int32_t kind);

    // --- Supply routes (quarn_world_supply_routes.cpp) ---
    Dictionary set_supply_route(int32_t source, int32_t dest);
    bool cancel_supply_route(int32_t rid);

    // --- Sandbox (quarn_world_sandbox.cpp) ---
    int32_t sandbox_place(int32_t side, int32_t kind, const Vector2i& hex);
    bool sandbox_remove(int32_t id);
    bool set_start_time(int32_t day, int32_t hour);

    // --- Civilians (quarn_world_civilians.cpp) ---
    PackedFloat32Array get_civilians_snapshot() const;
    Dictionary get_civilian_info(int32_t id) const;
    int32_t sandbox_place_civilian(int32_t kind, const Vector2i& hex);
    bool sandbox_remove_civilian(int32_t id);

    // --- Markings (quarn_world_markings.cpp) ---
    Array get_markings() const;
    int32_t add_marking(int32_t kind, const String& name, const PackedVector2Array& points);
    bool rename_marking(int32_t index, const String& name);
    bool remove_marking(int32_t index);
    void clear_markings();

    // --- Orders and routes (quarn_world_orders.cpp) ---
    int32_t order_move(int32_t id, const Vector2i& hex, int32_t mode);
    int32_t order_route(int32_t id, const Array& route);
    Dictionary route_delay(int32_t id, const Array& route) const;
    int32_t order_fall_back(int32_t id);
    int32_t order_regroup(int32_t id, bool rest);
    int32_t order_dismount(int32_t id);
    int32_t order_mount(int32_t id);
    int32_t set_stance(int32_t id, int32_t roe, int32_t break_contact);
    int32_t order_hold(int32_t id);
    int32_t estimate_command_delay(int32_t id) const;
    int32_t set_standoff(int32_t id, int32_t standoff);
    int32_t order_rejoin(int32_t id);
    bool is_orderable(int32_t id) const;

    // --- Groups (quarn_world_groups.cpp) ---
    int32_t create_group(const PackedInt32Array& ids, int32_t leader);
    bool disband_group(int32_t gid);
    bool set_group_shape(int32_t gid, int32_t shape, int32_t spacing);
    int32_t order_group_move(int32_t gid, const Vector2i& hex, int32_t mode);
    int32_t order_group_hold(int32_t gid);
    int32_t order_group_route(int32_t gid, const Array& route);
    Array get_groups() const;

    // --- Spotting (quarn_world_spotting.cpp) ---
    PackedVector2Array get_visible_hexes(int32_t id) const;

    // --- Saves (quarn_world_saves.cpp) ---
    PackedByteArray save_state() const;
    String load_state(const PackedByteArray& bytes);

    // --- Unit snapshot (quarn_world_units.cpp) ---
    PackedFloat32Array get_units_snapshot() const;

    // --- Unit info (quarn_world_unit_info.cpp) ---
    Dictionary get_unit_info(int32_t id) const;

    // --- Order of battle, objectives and statistics (quarn_world_oob.cpp) ---
    Dictionary get_objectives() const;
    Array get_oob() const;
    Dictionary get_stats() const;

    // --- Holding and supply-route views (quarn_world_holding_views.cpp) ---
    Array get_holdings() const;
    Dictionary get_holding(int32_t hid) const;
    Array get_supply_routes() const;

    // --- Checks the binding makes before it asks the world (quarn_world.cpp) ---
    // 0 <= id < number of units.
    bool unit_valid(int32_t id) const;
    // A valid id of a unit of side 0, the player's company.
    bool own_unit(int32_t id) const;
    // 0 <= gid < number of groups and the group of side 0.
    bool own_group(int32_t gid) const;

protected:
    static void _bind_methods();
};

}  // namespace godot
