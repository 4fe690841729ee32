// Every bound method of QuarnWorld, called by name in any order and interleaved with advance, on one
// object with hostile arguments: extreme and wrapped integers, non-finite and huge reals, long and
// broken texts, empty, huge and wrongly typed arrays, real map, save and contour files with bytes
// flipped. The methods and their argument types come from the registration, so a new method is
// fuzzed without an edit here (a new argument type stops the target at start-up).
//
// After every call: the call returned, its result has the declared type, the engine reported no
// error, a const method left the saved state as it was, and check_world holds. The binding's own
// refusals (bad or foreign unit ids, no map) answer what the wrapper rules say and change nothing,
// and the object's own save of a sound game loads back to the same state. The save reader accepts
// some damaged games that break the world's invariants (a live unit on water); after such a load
// the calls must still run without fault, and check_world is required again once a later call
// has made the world sound.
//
// Each input starts from a new object, so a crash file replays alone. Work per input is bounded:
// at most kMaxCalls calls, kMaxMinutes game minutes, and at most one generated map, of 1 x 1 chunks.
//
// Input layout, read from the front (a byte past the end reads 0): one start byte (0 no map, 1 the
// small map read from a file, 2 and 3 a two-sided or three-way game set up on it, with a byte for the
// number of hostile bands), then one record a call: a selector byte (s % (methods + 25): below the
// method count the method in binding order, else advance), then each argument's bytes, most of
// them led by a byte choosing the kind of value. The seeds in fuzz/seeds/methods/ were written by
// hand in this layout: a two-sided game given orders, advanced, saved and loaded back; a three-way
// game whose own save is loaded with bytes flipped, then marked and routed; a sandbox game with
// units and a civilian placed and removed and holdings trained, levied and joined by a supply
// route; and the calls that need a map made before there is one. FUZZ_METHODS_TRACE=1 shows the calls a file makes.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine.h"
#include "fuzz_check.h"
#include "fuzz_engine.h"
#include "map/hex.h"
#include "map/map.h"
#include "quarn_world.h"
#include "support/contour_file.h"
#include "world/check.h"
#include "world/world.h"

namespace {

using godot::Variant;
using quarn_host::ArgumentInfo;
using quarn_host::MethodRecord;

constexpr int kMaxCalls = 32;
constexpr int32_t kMaxMinutes = 20;
constexpr uint32_t kMapSeed = 1989;

bool tracing() {
    static const bool on = std::getenv("FUZZ_METHODS_TRACE") != nullptr;
    return on;
}


godot::PackedByteArray packed(const std::vector<uint8_t>& b) {
    godot::PackedByteArray out;
    out.resize(int64_t(b.size()));
    if (!b.empty()) std::memcpy(out.ptrw(), b.data(), b.size());
    return out;
}

// A map file of the 1 x 1-chunk map generated from kMapSeed, as the map writer makes it.
godot::PackedByteArray make_map_file() {
    quarn::World w;
    w.generate(kMapSeed, 1, 1);
    char path[] = "/tmp/fuzz_methods_map_XXXXXX";
    const int fd = mkstemp(path);
    FUZZ_CHECK(fd >= 0);
    close(fd);
    FUZZ_CHECK(w.map.save_file(path));
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(path);
    FUZZ_CHECK(!bytes.empty());
    FUZZ_CHECK(w.map.settlements.size() >= 3);  // enough towns for either kind of game
    return packed(bytes);
}

// A contour file for a 1 x 1-chunk map with a few labels and spot heights.
godot::PackedByteArray make_contour_file() {
    quarn::test::ContourFileLayout f;
    f.grid_w = 4;
    f.grid_h = 4;
    f.chunks = {quarn::test::RawChunk{{{10, 20, 50, 0}, {-3, 7, 100, 90}}, {{5, 5, 120}, {30000, -30000, -5}}}};
    f.deltas = {0, 1, 2, 3, 65535, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
    return packed(quarn::test::contour_file(f));
}

struct Target {
    std::vector<const MethodRecord*> methods;  // binding order
    godot::PackedByteArray map_file;
    godot::PackedByteArray contour_file;
};

bool type_known(int32_t t) {
    switch (Variant::Type(t)) {
        case Variant::BOOL: case Variant::INT: case Variant::FLOAT: case Variant::STRING: case Variant::VECTOR2:
        case Variant::VECTOR2I: case Variant::COLOR: case Variant::DICTIONARY: case Variant::ARRAY:
        case Variant::PACKED_BYTE_ARRAY: case Variant::PACKED_INT32_ARRAY: case Variant::PACKED_FLOAT32_ARRAY:
        case Variant::PACKED_VECTOR2_ARRAY: case Variant::PACKED_COLOR_ARRAY:
            return true;
        default:
            return false;
    }
}

// Methods whose unit (or group) id the binding itself checks, and what each answers when it refuses.
enum class Refusal { MinusOne, DelayMinusOne, EmptyArray, False };
struct BindingCheck {
    const char* method;
    bool own_side;  // also needs side 0
    bool group;     // the id is a group id
    Refusal answer;
};
const BindingCheck kBindingChecks[] = {
        {"order_move", true, false, Refusal::MinusOne},     {"order_route", true, false, Refusal::MinusOne},
        {"order_fall_back", true, false, Refusal::MinusOne}, {"order_regroup", true, false, Refusal::MinusOne},
        {"order_dismount", true, false, Refusal::MinusOne}, {"order_mount", true, false, Refusal::MinusOne},
        {"set_stance", true, false, Refusal::MinusOne},     {"order_hold", true, false, Refusal::MinusOne},
        {"set_standoff", true, false, Refusal::MinusOne},   {"order_rejoin", true, false, Refusal::MinusOne},
        {"route_delay", true, false, Refusal::DelayMinusOne}, {"get_visible_hexes", true, false, Refusal::EmptyArray},
        {"estimate_command_delay", false, false, Refusal::MinusOne},
        {"order_group_route", true, true, Refusal::MinusOne},
};

const Target& target() {
    static const Target* t = [] {
        auto* made = new Target();
        const quarn_host::ClassRecord* cls = fuzz_engine().find_class("QuarnWorld");
        FUZZ_CHECK(cls != nullptr && !cls->methods.empty());
        for (const MethodRecord& m : cls->methods) {
            for (const ArgumentInfo& a : m.arguments) {
                if (!type_known(a.type)) {
                    std::fprintf(stderr, "%s: argument %s has a type this target cannot make\n", m.name.c_str(),
                                 a.name.c_str());
                    std::abort();
                }
            }
            made->methods.push_back(&m);
        }
        // The checks below name methods by their bound names: each must still be bound, its id first.
        for (const BindingCheck& c : kBindingChecks) {
            const auto it = cls->method_index.find(c.method);
            FUZZ_CHECK(it != cls->method_index.end());
            const MethodRecord& m = cls->methods[it->second];
            FUZZ_CHECK(!m.arguments.empty() && m.arguments[0].type == Variant::INT);
        }
        for (const char* name : {"advance", "generate", "save_state", "load_state", "create_group", "is_orderable"}) {
            FUZZ_CHECK(cls->method_index.count(name) == 1);
        }
        made->map_file = make_map_file();
        made->contour_file = make_contour_file();
        return made;
    }();
    return *t;
}

// The input, read from the front; past its end every read is 0.
class Input {
    const uint8_t* data;
    size_t size;
    size_t at = 0;

public:
    Input(const uint8_t* d, size_t n) : data(d), size(n) {}
    bool done() const { return at >= size; }
    uint8_t byte() { return at < size ? data[at++] : 0; }
    uint32_t pick(uint32_t n) {  // 0 .. n - 1
        if (n <= 1) return 0;
        const uint32_t v = n <= 256 ? byte() : uint32_t(byte()) | uint32_t(byte()) << 8;
        return v % n;
    }
    int64_t range(int64_t lo, int64_t hi) { return lo + int64_t(pick(uint32_t(hi - lo + 1))); }
    uint32_t u32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= uint32_t(byte()) << (8 * i);
        return v;
    }
    uint64_t u64() { return uint64_t(u32()) | uint64_t(u32()) << 32; }
    std::string bytes(size_t n) {
        std::string out;
        while (n-- > 0 && !done()) out.push_back(char(byte()));
        return out;
    }
};

const int64_t kInts[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, -1, -2, 15, 16, 17, 20, 21, 59, 60, 61, 100, 254, 255, 256,
                         1000, 65535, 65536, INT32_MAX, INT32_MIN, int64_t(INT32_MAX) + 1, int64_t(INT32_MIN) - 1,
                         int64_t(1) << 32, (int64_t(1) << 32) - 1, INT64_MAX, INT64_MIN};
const double kReals[] = {0.0, -0.0, 1.0, -1.0, 0.5, 25.0, 250.0, 1000.0, 1e5, 1e7, 1e15, 1e30, -1e30,
                         double(std::numeric_limits<float>::max()), -double(std::numeric_limits<float>::max()),
                         3.5e38, -3.5e38, double(std::numeric_limits<float>::min()),
                         double(std::numeric_limits<float>::denorm_min()), std::numeric_limits<double>::max(),
                         -std::numeric_limits<double>::max(), std::numeric_limits<double>::infinity(),
                         -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(),
                         2147483648.0, -2147483649.0, 9.3e18};

// Hostile argument values, some of them aimed at the current world (ids in range, hexes on the map).
class Maker {
    Input& in;
    const godot::QuarnWorld& q;
    const Target& t;

public:
    bool pristine_save = false;  // the last byte array made is this object's own save, unchanged

    Maker(Input& i, const godot::QuarnWorld& world, const Target& tg) : in(i), q(world), t(tg) {}

    // The size of the table an argument of this name indexes, or -1 when it is no id.
    int64_t table_size(const std::string& arg, const std::string& method) const {
        const quarn::World& w = q.world;
        if (arg == "id" || arg == "leader") {
            if (method.find("civilian") != std::string::npos) return w.next_civilian_id + 1;
            return int64_t(w.units.size());
        }
        if (arg == "gid") return int64_t(w.groups.size());
        if (arg == "hid" || arg == "source" || arg == "dest") return int64_t(w.holdings.size());
        if (arg == "rid") return int64_t(w.supply_routes.size());
        if (arg == "index") return int64_t(w.markings.size());
        return -1;
    }

    Variant integer(const std::string& arg = "", const std::string& method = "") {
        switch (in.pick(8)) {
            case 0:
            case 1: {
                const int64_t n = table_size(arg, method);
                return Variant(n < 0 ? in.range(-1, 8) : in.range(-2, n + 1));
            }
            case 2: return Variant(kInts[in.pick(std::size(kInts))]);
            case 3: return Variant(int64_t(int32_t(in.u32())));
            case 4: return Variant(int64_t(in.u64()));
            case 5: return other(1);
            default: return Variant(in.range(0, 10));
        }
    }

    double real_value() {
        switch (in.pick(4)) {
            case 0: {
                const uint32_t bits = in.u32();
                float f;
                std::memcpy(&f, &bits, 4);
                return double(f);
            }
            case 1: {
                const uint64_t bits = in.u64();
                double d;
                std::memcpy(&d, &bits, 8);
                return d;
            }
            case 2: return double(in.range(-200, 5000)) * 0.5;
            default: return kReals[in.pick(std::size(kReals))];
        }
    }
    Variant real() { return in.pick(8) == 0 ? other(1) : Variant(real_value()); }

    Variant boolean() { return in.pick(8) == 0 ? other(1) : Variant(bool(in.byte() & 1)); }

    godot::Vector2i hex_value(bool chunk) {
        const quarn::Map& m = q.world.map;
        const int32_t cols = chunk ? int32_t(m.chunks_x) : m.cols();
        const int32_t rows = chunk ? int32_t(m.chunks_y) : m.rows();
        switch (in.pick(6)) {
            case 0: return godot::Vector2i(int32_t(in.range(-1, 1) * cols), int32_t(in.range(-1, 1) * rows));
            case 1: return godot::Vector2i(int32_t(kInts[in.pick(std::size(kInts))]), int32_t(kInts[in.pick(std::size(kInts))]));
            case 2: return godot::Vector2i(int32_t(in.u32()), int32_t(in.u32()));
            default: return godot::Vector2i(int32_t(in.range(-1, std::max(cols, 1))), int32_t(in.range(-1, std::max(rows, 1))));
        }
    }
    Variant hex(bool chunk) { return in.pick(10) == 0 ? other(1) : Variant(hex_value(chunk)); }

    godot::Vector2 position_value() {
        if (in.pick(3) == 0) return godot::Vector2(float(real_value()), float(real_value()));
        const godot::Vector2i h = hex_value(false);
        const quarn::Point2 c = quarn::hex_center(quarn::HexCoord{h.x, h.y});
        return godot::Vector2(float(c.x + double(in.range(-300, 300))), float(c.y + double(in.range(-300, 300))));
    }
    Variant position() { return in.pick(10) == 0 ? other(1) : Variant(position_value()); }

    godot::String text_value() {
        std::string s;
        switch (in.pick(6)) {
            case 0: break;
            case 1: {  // long: a piece repeated, white space around
                const std::string piece = in.bytes(in.range(1, 8));
                const int64_t n = in.range(1, 255) * 16;
                s = "  \t";
                for (int64_t i = 0; i < n; ++i) s += piece.empty() ? std::string("x") : piece;
                s += " \n";
                break;
            }
            case 2: {  // a character of 2 to 4 bytes across the 80-byte cut, or broken
                static const char* const chars[] = {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\x80", "\xF0\x9F",
                                                    "\xC3", "\xFF\xFE", "\xED\xA0\x80"};
                s.assign(size_t(in.range(74, 82)), 'a');
                s += chars[in.pick(std::size(chars))];
                s += "zz";
                break;
            }
            case 3: s.assign(size_t(in.range(0, 40)), " \t\n\r\x01\x1F"[in.pick(6)]); break;
            default: s = in.bytes(in.range(0, 120)); break;
        }
        return godot::String::utf8(s.data(), int64_t(s.size()));
    }
    Variant text() { return in.pick(10) == 0 ? other(1) : Variant(text_value()); }

    // A route as scripts pass it: waypoint dictionaries with hostile values, missing and unknown keys,
    // elements of other types, counts around the waypoint limit and far beyond it.
    Variant route() {
        if (in.pick(12) == 0) return other(1);
        int64_t n = 0;
        switch (in.pick(5)) {
            case 0: n = 0; break;
            case 1: n = in.range(quarn::kMaxWaypoints - 1, quarn::kMaxWaypoints + 2); break;
            case 2: n = in.range(200, 2000); break;
            default: n = in.range(1, 5); break;
        }
        godot::Array out;
        godot::Dictionary last;
        for (int64_t i = 0; i < n; ++i) {
            // After the input runs out, the rest repeats the last waypoint.
            if (in.done() && i > 0) {
                out.push_back(last);
                continue;
            }
            if (in.pick(10) == 0) {
                out.push_back(other(1));
                continue;
            }
            godot::Dictionary d;
            const uint8_t keys = in.byte();
            if (keys & 1) d["hex"] = hex(false);
            if (keys & 2) d["mode"] = integer();
            if (keys & 4) d["halt"] = integer();
            if (keys & 8) d["shape"] = integer();
            if (keys & 16) d[Variant(int64_t(7))] = integer();
            if (keys & 32) d["hex "] = hex(false);
            if (!(keys & 0xC0)) d["hex"] = Variant(hex_value(false));  // most waypoints name a hex
            last = d;
            out.push_back(d);
        }
        return out;
    }

    Variant byte_array() {
        pristine_save = false;
        godot::PackedByteArray b;
        switch (in.pick(6)) {
            case 0: break;
            case 1: b = t.map_file; break;
            case 2:
            case 3: b = q.save_state(); pristine_save = !b.is_empty(); break;
            case 4: b = t.contour_file; break;
            default: {
                const std::string raw = in.bytes(in.range(0, 255));
                b = packed(std::vector<uint8_t>(raw.begin(), raw.end()));
                break;
            }
        }
        const uint8_t damage = in.byte();
        if (!b.is_empty() && (damage & 1)) {  // bytes flipped
            pristine_save = false;
            for (int64_t i = in.range(1, 8); i > 0; --i) {
                const int64_t at = int64_t(in.u32() % uint32_t(b.size()));
                b.set(at, uint8_t(b.get(at) ^ (in.byte() | 1)));
            }
        }
        if (!b.is_empty() && (damage & 2)) {  // cut short
            pristine_save = false;
            b.resize(int64_t(in.u32() % uint32_t(b.size())));
        }
        if (damage & 4) {  // trailing bytes
            pristine_save = false;
            for (int64_t i = in.range(1, 16); i > 0; --i) b.push_back(in.byte());
        }
        return b;
    }

    Variant id_array(const std::string& method) {
        if (in.pick(12) == 0) return other(1);
        int64_t n = 0;
        switch (in.pick(4)) {
            case 0: n = 0; break;
            case 1: n = in.range(100, 3000); break;
            default: n = in.range(1, 6); break;
        }
        godot::PackedInt32Array out;
        for (int64_t i = 0; i < n; ++i) out.push_back(int32_t(int64_t(integer("id", method))));
        return out;
    }

    Variant point_array() {
        if (in.pick(12) == 0) return other(1);
        int64_t n = 0;
        switch (in.pick(5)) {
            case 0: n = 0; break;
            case 1: n = in.range(int64_t(quarn::kMaxMarkingPoints) - 1, int64_t(quarn::kMaxMarkingPoints) + 2); break;
            case 2: n = in.range(300, 1500); break;
            default: n = in.range(1, 8); break;
        }
        godot::PackedVector2Array out;
        for (int64_t i = 0; i < n; ++i) out.push_back(in.done() ? godot::Vector2(1.0f, 1.0f) : position_value());
        return out;
    }

    // A value of any type, for arguments passed with the wrong type and for wrong elements.
    Variant other(int depth) {
        switch (in.pick(depth > 0 ? 14 : 9)) {
            case 0: return Variant();
            case 1: return Variant(bool(in.byte() & 1));
            case 2: return Variant(kInts[in.pick(std::size(kInts))]);
            case 3: return Variant(kReals[in.pick(std::size(kReals))]);
            case 4: return Variant(text_value());
            case 5: return Variant(godot::Vector2(float(real_value()), float(real_value())));
            case 6: return Variant(hex_value(false));
            case 7: return Variant(godot::Color(float(real_value()), 0.0f, 1.0f, 1.0f));
            case 8: return Variant(godot::String("12abc"));
            case 9: {
                godot::Dictionary d;
                for (int64_t i = in.range(0, 3); i > 0; --i) d[other(depth - 1)] = other(depth - 1);
                return d;
            }
            case 10: {
                godot::Array a;
                for (int64_t i = in.range(0, 3); i > 0; --i) a.push_back(other(depth - 1));
                return a;
            }
            case 11: return byte_array();
            case 12: return godot::PackedFloat32Array();
            default: return godot::PackedInt32Array();
        }
    }

    Variant argument(const ArgumentInfo& a, const std::string& method) {
        switch (Variant::Type(a.type)) {
            case Variant::INT: return integer(a.name, method);
            case Variant::FLOAT: return real();
            case Variant::BOOL: return boolean();
            case Variant::STRING: return text();
            case Variant::VECTOR2: return position();
            case Variant::VECTOR2I: return hex(a.name == "chunk");
            case Variant::ARRAY: return route();
            case Variant::PACKED_BYTE_ARRAY: return byte_array();
            case Variant::PACKED_INT32_ARRAY: return id_array(method);
            case Variant::PACKED_VECTOR2_ARRAY: return point_array();
            default: return other(2);
        }
    }
};

// generate's chunk counts as the method clamps them. A map generates in milliseconds here, many
// times the cost of any other call, so only an input that starts without a map generates, at most
// once and 1 x 1 chunks; larger sizes below the refusal limit, and every other generate, take sizes
// the method refuses. (A new map after a game goes through load_map_bytes just the same.) The seed is one of a few: the generator's
// own branches would otherwise fill the corpus with slow inputs that say nothing of the methods.
void bound_generate(std::vector<Variant>& args, bool& generated) {
    static const int64_t seeds[] = {kMapSeed, 0, -1, INT32_MIN, INT32_MAX};
    args[0] = Variant(seeds[uint32_t(int32_t(args[0])) % std::size(seeds)]);
    const int64_t cx = std::clamp(int32_t(args[1]), 1, quarn::kMaxChunksPerSide);
    const int64_t cy = std::clamp(int32_t(args[2]), 1, quarn::kMaxChunksPerSide);
    if (cx * cy > quarn::kMaxGeneratedChunks) return;
    if (generated) {
        args[1] = Variant(int64_t(quarn::kMaxChunksPerSide));
        args[2] = Variant(int64_t(quarn::kMaxChunksPerSide));
        return;
    }
    generated = true;
    if (cx * cy > 1) {
        args[1] = Variant(int64_t(1));
        args[2] = Variant(int64_t(1));
    }
}

std::string describe(const Variant& v) {
    char buf[96];
    switch (v.get_type()) {
        case Variant::INT: std::snprintf(buf, sizeof(buf), "%lld", (long long)int64_t(v)); return buf;
        case Variant::FLOAT: std::snprintf(buf, sizeof(buf), "%.9g", double(v)); return buf;
        case Variant::BOOL: return bool(v) ? "true" : "false";
        case Variant::STRING: {
            std::snprintf(buf, sizeof(buf), "\"%lld chars\"", (long long)godot::String(v).length());
            return buf;
        }
        case Variant::VECTOR2I: {
            const godot::Vector2i h = v;
            std::snprintf(buf, sizeof(buf), "(%d, %d)", h.x, h.y);
            return buf;
        }
        case Variant::VECTOR2: {
            const godot::Vector2 p = v;
            std::snprintf(buf, sizeof(buf), "(%.9g, %.9g)", double(p.x), double(p.y));
            return buf;
        }
        case Variant::ARRAY: return "[" + std::to_string(godot::Array(v).size()) + " items]";
        case Variant::PACKED_BYTE_ARRAY: return "<" + std::to_string(godot::PackedByteArray(v).size()) + " bytes>";
        case Variant::PACKED_INT32_ARRAY: return "<" + std::to_string(godot::PackedInt32Array(v).size()) + " ints>";
        case Variant::PACKED_VECTOR2_ARRAY:
            return "<" + std::to_string(godot::PackedVector2Array(v).size()) + " points>";
        default: return Variant::get_type_name(v.get_type());
    }
}

bool result_type_ok(const MethodRecord& m, const Variant& r) {
    if (!m.has_return) return r.get_type() == Variant::NIL;
    if (m.return_type == Variant::OBJECT) return r.get_type() == Variant::OBJECT || r.get_type() == Variant::NIL;
    return r.get_type() == m.return_type;
}

bool own_unit(const quarn::World& w, int32_t id) {
    return id >= 0 && size_t(id) < w.units.size() && w.units[size_t(id)].side == quarn::Side(0);
}

bool own_group(const quarn::World& w, int32_t gid) {
    return gid >= 0 && size_t(gid) < w.groups.size() && w.groups[size_t(gid)].side == quarn::Side(0);
}

// Whether the binding refuses this call on its own for a bad or foreign id, read before the call.
bool binding_refuses(const std::string& name, const std::vector<Variant>& args, const quarn::World& w,
                     Refusal& answer) {
    for (const BindingCheck& c : kBindingChecks) {
        if (name != c.method) continue;
        const int32_t id = int32_t(args[0]);
        answer = c.answer;
        if (c.group) return !own_group(w, id);
        return c.own_side ? !own_unit(w, id) : !(id >= 0 && size_t(id) < w.units.size());
    }
    if (name == "create_group") {
        answer = Refusal::MinusOne;
        const godot::PackedInt32Array ids = args[0];
        for (int64_t i = 0; i < ids.size(); ++i) {
            if (!own_unit(w, ids.get(i))) return true;
        }
        return false;
    }
    if (name == "is_orderable") {
        answer = Refusal::False;
        const int32_t id = int32_t(args[0]);
        return !(id >= 0 && size_t(id) < w.units.size() && w.units[size_t(id)].alive);
    }
    return false;
}

void check_refusal(Refusal answer, const Variant& r) {
    switch (answer) {
        case Refusal::MinusOne: FUZZ_CHECK(r.get_type() == Variant::INT && int64_t(r) == -1); break;
        case Refusal::False: FUZZ_CHECK(r.get_type() == Variant::BOOL && !bool(r)); break;
        case Refusal::EmptyArray: FUZZ_CHECK(godot::PackedVector2Array(r).is_empty()); break;
        case Refusal::DelayMinusOne: {
            const godot::Dictionary d = r;
            const Variant adjust = d.get("adjust", Variant());
            FUZZ_CHECK(int64_t(d.get("delay", 0)) == -1);
            FUZZ_CHECK(adjust.get_type() == Variant::BOOL && !bool(adjust));
            break;
        }
    }
}

// What the methods that need a map answer without one.
void check_without_map(const std::string& name, const Variant& r, const godot::QuarnWorld& q, uint64_t hash_before) {
    if (name == "advance") FUZZ_CHECK(int64_t(r) == 0);
    if (name == "save_state") FUZZ_CHECK(godot::PackedByteArray(r).is_empty());
    if (name == "load_state") FUZZ_CHECK(godot::String(r) == godot::String("no map loaded"));
    if (name == "load_contour_bytes") FUZZ_CHECK(!bool(r) && !q.contours.has_contours());
    if (name == "get_grid_ref") FUZZ_CHECK(godot::String(r).is_empty());
    if (name == "setup_scenario" || name == "advance" || name == "load_state") {
        FUZZ_CHECK(quarn::hash_world(q.world) == hash_before);
    }
}

struct Call {
    const MethodRecord* method;
    std::vector<Variant> args;
    bool pristine_save = false;
};

Call next_call(Input& in, Maker& make, const Target& t, int32_t& minutes_left, bool& generated) {
    const size_t n = t.methods.size();
    const size_t s = in.byte() % (n + 25);
    static const MethodRecord* advance = [&t] {
        for (const MethodRecord* m : t.methods) {
            if (m->name == "advance") return m;
        }
        return static_cast<const MethodRecord*>(nullptr);
    }();
    Call c{s < n ? t.methods[s] : advance, {}, false};
    for (const ArgumentInfo& a : c.method->arguments) {
        c.args.push_back(make.argument(a, c.method->name));
        if (a.type == Variant::PACKED_BYTE_ARRAY) c.pristine_save = make.pristine_save;
    }
    // Trailing arguments with defaults are sometimes left to them.
    if (!c.args.empty() && c.method->arguments.back().has_default && (in.byte() & 1)) c.args.pop_back();
    if (c.method->name == "advance") {
        int64_t ticks = int64_t(c.args[0]);
        if (in.pick(4) != 0) ticks = in.range(-2, 40);
        // Past the per-input budget of minutes, the count is cut; negative counts pass as they are.
        if (int32_t(ticks) > minutes_left) ticks = minutes_left;
        c.args[0] = Variant(ticks);
        if (int32_t(ticks) > 0) minutes_left -= int32_t(ticks);
    }
    if (c.method->name == "generate") bound_generate(c.args, generated);
    return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Target& t = target();
    quarn_host::Engine& e = fuzz_engine();
    e.errors.clear();
    quarn_host::EngineObject* o = e.create("QuarnWorld");
    FUZZ_CHECK(o != nullptr);
    godot::QuarnWorld& q = *static_cast<godot::QuarnWorld*>(o->instance);
    Input in(data, size);

    const auto call = [&](const std::string& method, const std::vector<Variant>& args) {
        Variant result;
        std::string error;
        FUZZ_CHECK(e.call(o, method, args, result, error));
        return result;
    };
    const uint8_t start = in.byte() % 4;
    if (start >= 1) FUZZ_CHECK(bool(godot::Dictionary(call("load_map_bytes", {t.map_file})).get("ok", false)));
    if (start >= 2) call("setup_scenario", {Variant(in.range(0, 4)), Variant(int64_t(start - 2))});
    if (tracing()) std::fprintf(stderr, "start %d\n", int(start));
    FUZZ_CHECK(quarn::check_world(q.world).empty());

    Maker make(in, q, t);
    int32_t minutes_left = kMaxMinutes;
    bool generated = start != 0;  // see bound_generate
    bool unsound = false;  // a damaged save was accepted and left the world unsound
    for (int i = 0; i < kMaxCalls && !in.done(); ++i) {
        const Call c = next_call(in, make, t, minutes_left, generated);
        const MethodRecord& m = *c.method;
        if (tracing()) {
            std::string line = m.name + "(";
            for (size_t a = 0; a < c.args.size(); ++a) line += (a ? ", " : "") + describe(c.args[a]);
            std::fprintf(stderr, "%s)\n", line.c_str());
        }
        const bool map_before = q.map_loaded;
        const uint64_t hash_before = quarn::hash_world(q.world);
        Refusal answer = Refusal::MinusOne;
        const bool refused = binding_refuses(m.name, c.args, q.world, answer);

        const Variant r = call(m.name, c.args);
        if (tracing()) std::fprintf(stderr, "  -> %s\n", describe(r).c_str());
        FUZZ_CHECK(result_type_ok(m, r));
        if (!e.errors.empty()) {
            std::fprintf(stderr, "%s reported an engine error: %s\n", m.name.c_str(), e.errors.front().c_str());
            std::abort();
        }
        if (m.is_const) FUZZ_CHECK(quarn::hash_world(q.world) == hash_before);
        if (refused) {
            check_refusal(answer, r);
            FUZZ_CHECK(quarn::hash_world(q.world) == hash_before);
        }
        if (!map_before) check_without_map(m.name, r, q, hash_before);
        if (m.name == "load_state" && c.pristine_save && !unsound) {
            FUZZ_CHECK(godot::String(r).is_empty());
            FUZZ_CHECK(quarn::hash_world(q.world) == hash_before);
        }

        const std::string broken = quarn::check_world(q.world);
        if (broken.empty()) {
            unsound = false;
        } else if (unsound || (m.name == "load_state" && godot::String(r).is_empty() && !c.pristine_save)) {
            unsound = true;
        } else {
            std::fprintf(stderr, "after %s: %s\n", m.name.c_str(), broken.c_str());
            std::abort();
        }
    }
    e.release(o);
    // Images and meshes handed out were freed with their last reference, and so was the object.
    if (e.live_objects() != 0) {
        std::fprintf(stderr, "%zu engine objects outlive the input\n", e.live_objects());
        std::abort();
    }
    // The engine's record of what it did would otherwise grow with every input.
    e.trace.clear();
    return 0;
}
