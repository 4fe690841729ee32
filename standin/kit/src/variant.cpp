#include "godot_cpp/variant/variant.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <type_traits>

#include "godot_cpp/classes/object.hpp"
#include "godot_cpp/classes/ref_counted.hpp"

namespace godot {

// ---- String ----

String::String(const char* p_latin1) {
    if (!p_latin1) return;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(p_latin1); *p; ++p) chars.push_back(*p);
}

String String::utf8(const char* p_utf8, int64_t p_len) {
    String out;
    if (!p_utf8) return out;
    size_t n = 0;
    if (p_len < 0) {
        while (p_utf8[n]) ++n;
    } else {
        n = size_t(p_len);
    }
    const unsigned char* s = reinterpret_cast<const unsigned char*>(p_utf8);
    constexpr char32_t kReplacement = 0xFFFD;
    size_t i = 0;
    while (i < n) {
        const unsigned char b = s[i];
        if (b < 0x80) {
            out.chars.push_back(b);
            ++i;
            continue;
        }
        int extra;
        char32_t cp;
        char32_t min;
        if ((b & 0xE0) == 0xC0) {
            extra = 1, cp = b & 0x1F, min = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2, cp = b & 0x0F, min = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3, cp = b & 0x07, min = 0x10000;
        } else {
            // A stray continuation byte or a byte that never starts a sequence.
            out.chars.push_back(kReplacement);
            ++i;
            continue;
        }
        int got = 0;
        while (got < extra && i + 1 + size_t(got) < n && (s[i + 1 + size_t(got)] & 0xC0) == 0x80) {
            cp = (cp << 6) | (s[i + 1 + size_t(got)] & 0x3F);
            ++got;
        }
        if (got < extra) {
            // Cut off or interrupted: the bytes read so far stand for one replacement character.
            out.chars.push_back(kReplacement);
            i += 1 + size_t(got);
            continue;
        }
        i += 1 + size_t(extra);
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.chars.push_back(kReplacement);  // overlong, beyond Unicode or a surrogate
        } else {
            out.chars.push_back(cp);
        }
    }
    return out;
}

CharString String::utf8() const {
    std::string out;
    out.reserve(chars.size());
    for (char32_t c : chars) {
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
        if (c < 0x80) {
            out.push_back(char(c));
        } else if (c < 0x800) {
            out.push_back(char(0xC0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(char(0xE0 | (c >> 12)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (c >> 18)));
            out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    return CharString(std::move(out));
}

CharString String::ascii() const {
    std::string out;
    for (char32_t c : chars) out.push_back(c < 0x80 ? char(c) : '?');
    return CharString(std::move(out));
}

String String::strip_edges(bool p_left, bool p_right) const {
    size_t begin = 0;
    size_t end = chars.size();
    if (p_left) {
        while (begin < end && chars[begin] <= 0x20) ++begin;
    }
    if (p_right) {
        while (end > begin && chars[end - 1] <= 0x20) --end;
    }
    return String(chars.substr(begin, end - begin));
}

int64_t String::to_int() const {
    const std::u32string& s = chars;
    const size_t dot = s.find(U'.');
    const size_t end = dot == std::u32string::npos ? s.size() : dot;
    uint64_t magnitude = 0;
    bool negative = false;
    for (size_t i = 0; i < end; ++i) {
        const char32_t c = s[i];
        if (c >= U'0' && c <= U'9') {
            const uint64_t limit = negative ? uint64_t(1) << 63 : (uint64_t(1) << 63) - 1;
            const uint64_t digit = uint64_t(c - U'0');
            if (magnitude > (limit - digit) / 10) {
                return negative ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
            }
            magnitude = magnitude * 10 + digit;
        } else if (c == U'-' && magnitude == 0) {
            negative = !negative;
        }
    }
    return negative ? int64_t(0 - magnitude) : int64_t(magnitude);
}

// The number a decimal text begins with, read as the engine reads it: after any spaces, tabs and
// newlines, one sign, the mantissa's digits with at most one '.', then 'e' or 'E', a sign and the
// exponent's digits. Only the mantissa's first 18 digits are read, leading zeros counted, the place
// of the rest kept. The mantissa's digits form a whole number that is then scaled by ten to the power
// of the exponent less the digits read after the point; when the marker has no digit after it the
// number ends there unscaled ("1.5e" is 15). A text with no mantissa digit is a zero of its sign.
// A scale below 10^-308 is a power of ten beyond a double and gives 0, not a subnormal.
double String::to_float() const {
    constexpr int64_t kept_digits = 18;
    constexpr int64_t exponent_cap = 100000;  // far beyond any double; keeps the sum in range
    const std::u32string& s = chars;
    const auto is_digit = [&](size_t k) { return k < s.size() && s[k] >= U'0' && s[k] <= U'9'; };
    size_t i = 0;
    while (i < s.size() && (s[i] == U' ' || s[i] == U'\t' || s[i] == U'\n')) ++i;
    bool negative = false;
    if (i < s.size() && s[i] == U'-') {
        negative = true;
        ++i;
    } else if (i < s.size() && s[i] == U'+') {
        ++i;
    }
    const auto signed_value = [&](double v) { return negative ? -v : v; };
    std::string mantissa;
    int64_t digits = 0;
    int64_t before_point = 0;
    bool point = false;
    for (; i < s.size(); ++i) {
        if (is_digit(i)) {
            if (digits < kept_digits) mantissa.push_back(char(s[i]));
            ++digits;
            if (!point) ++before_point;
        } else if (s[i] == U'.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (digits == 0) return signed_value(0.0);
    int64_t scale = before_point - int64_t(mantissa.size());
    if (i < s.size() && (s[i] == U'e' || s[i] == U'E')) {
        size_t k = i + 1;
        bool exponent_negative = false;
        if (k < s.size() && (s[k] == U'-' || s[k] == U'+')) exponent_negative = s[k++] == U'-';
        if (!is_digit(k)) return signed_value(std::strtod(mantissa.c_str(), nullptr));
        int64_t exponent = 0;
        for (; is_digit(k); ++k) exponent = std::min(exponent * 10 + int64_t(s[k] - U'0'), exponent_cap);
        scale += exponent_negative ? -exponent : exponent;
    }
    if (scale < -308) return signed_value(0.0);
    return signed_value(std::strtod((mantissa + "e" + std::to_string(scale)).c_str(), nullptr));
}

// ---- Array ----

int64_t Array::size() const { return int64_t(items.size()); }
bool Array::is_empty() const { return items.empty(); }
void Array::append(const Variant& v) { items.push_back(v); }
void Array::push_back(const Variant& v) { items.push_back(v); }
int64_t Array::resize(int64_t p_size) {
    if (p_size < 0) return kErrInvalidParameter;
    items.resize(size_t(p_size));
    return kOk;
}
void Array::clear() { items.clear(); }
const Variant& Array::operator[](int64_t i) const { return items[size_t(i)]; }
Variant& Array::operator[](int64_t i) { return items[size_t(i)]; }
bool Array::operator==(const Array& o) const { return items == o.items; }

// ---- Dictionary ----

// As in the engine, a String and a StringName with the same text are one key; any other two keys
// are one only when they are equal values of the same type (1 and 1.0 are two keys).
static bool same_key(const Variant& a, const Variant& b) {
    const auto text_like = [](Variant::Type t) { return t == Variant::STRING || t == Variant::STRING_NAME; };
    if (a.get_type() != b.get_type() && text_like(a.get_type()) && text_like(b.get_type())) {
        return String(a) == String(b);
    }
    return a == b;
}

// The entry whose key is the same key as `key`, or the end.
template <class E>
static auto find_key(E& entries, const Variant& key) {
    auto it = entries.begin();
    while (it != entries.end() && !same_key(it->first, key)) ++it;
    return it;
}

int64_t Dictionary::size() const { return int64_t(entries.size()); }
bool Dictionary::is_empty() const { return entries.empty(); }
bool Dictionary::has(const Variant& key) const { return find_key(entries, key) != entries.end(); }
Variant Dictionary::get(const Variant& key, const Variant& p_default) const {
    const auto it = find_key(entries, key);
    return it != entries.end() ? it->second : p_default;
}
// A key already there keeps its place and the kind it was first inserted with.
Variant& Dictionary::operator[](const Variant& key) {
    const auto it = find_key(entries, key);
    if (it != entries.end()) return it->second;
    entries.emplace_back(key, Variant());
    return entries.back().second;
}
bool Dictionary::erase(const Variant& key) {
    const auto it = find_key(entries, key);
    if (it == entries.end()) return false;
    entries.erase(it);
    return true;
}
void Dictionary::clear() { entries.clear(); }
Array Dictionary::keys() const {
    Array out;
    for (const auto& e : entries) out.append(e.first);
    return out;
}
Array Dictionary::values() const {
    Array out;
    for (const auto& e : entries) out.append(e.second);
    return out;
}
const std::vector<std::pair<Variant, Variant>>& Dictionary::ordered_entries() const { return entries; }
// Order does not count: each key of one is in the other with an equal value.
bool Dictionary::operator==(const Dictionary& o) const {
    if (entries.size() != o.entries.size()) return false;
    for (const auto& e : entries) {
        const auto it = find_key(o.entries, e.first);
        if (it == o.entries.end() || !(it->second == e.second)) return false;
    }
    return true;
}

// ---- ObjectSlot ----

static void hold(Object* p) {
    if (p && p->_is_ref_counted()) static_cast<RefCounted*>(p)->reference();
}
static void release(Object* p) {
    if (p && p->_is_ref_counted() && static_cast<RefCounted*>(p)->unreference()) memdelete(p);
}

ObjectSlot::ObjectSlot(Object* p) : object(p) { hold(object); }
ObjectSlot::ObjectSlot(const ObjectSlot& o) : object(o.object) { hold(object); }
ObjectSlot& ObjectSlot::operator=(const ObjectSlot& o) {
    if (this != &o) {
        Object* keep = o.object;
        hold(keep);
        release(object);
        object = keep;
    }
    return *this;
}
ObjectSlot::~ObjectSlot() { release(object); }

// ---- Variant ----

Variant::Variant(Object* v) {
    if (v) value = ObjectSlot(v);
}

namespace {
// The Type of each Storage alternative, in Storage order.
constexpr Variant::Type kStorageTypes[] = {
    Variant::NIL,         Variant::BOOL,
    Variant::INT,         Variant::FLOAT,
    Variant::STRING,      Variant::VECTOR2,
    Variant::VECTOR2I,    Variant::VECTOR3,
    Variant::VECTOR3I,    Variant::VECTOR4,
    Variant::VECTOR4I,    Variant::COLOR,
    Variant::STRING_NAME, Variant::OBJECT,
    Variant::DICTIONARY,  Variant::ARRAY,
    Variant::PACKED_BYTE_ARRAY,    Variant::PACKED_INT32_ARRAY,
    Variant::PACKED_FLOAT32_ARRAY, Variant::PACKED_VECTOR2_ARRAY,
    Variant::PACKED_COLOR_ARRAY,
};
}  // namespace

Variant::Type Variant::get_type() const {
    static_assert(std::size(kStorageTypes) == std::variant_size_v<Storage>);
    return kStorageTypes[value.index()];
}

const char* Variant::get_type_name(Type t) {
    static const char* const names[VARIANT_MAX] = {
        "Nil",         "bool",        "int",          "float",          "String",
        "Vector2",     "Vector2i",    "Rect2",        "Rect2i",         "Vector3",
        "Vector3i",    "Transform2D", "Vector4",      "Vector4i",       "Plane",
        "Quaternion",  "AABB",        "Basis",        "Transform3D",    "Projection",
        "Color",       "StringName",  "NodePath",     "RID",            "Object",
        "Callable",    "Signal",      "Dictionary",   "Array",          "PackedByteArray",
        "PackedInt32Array",   "PackedInt64Array",   "PackedFloat32Array", "PackedFloat64Array",
        "PackedStringArray",  "PackedVector2Array", "PackedVector3Array", "PackedColorArray",
        "PackedVector4Array",
    };
    return (t >= 0 && t < VARIANT_MAX) ? names[t] : "";
}

static bool is_packed_array(Variant::Type t) { return t >= Variant::PACKED_BYTE_ARRAY && t < Variant::VARIANT_MAX; }

bool Variant::can_convert_strict(Type p_from, Type p_to) {
    if (p_from == p_to) return true;
    switch (p_to) {
        case NIL: return true;  // a parameter of any type takes any value
        case BOOL: return p_from == INT || p_from == FLOAT;
        case INT: return p_from == BOOL || p_from == FLOAT;
        case FLOAT: return p_from == BOOL || p_from == INT;
        case STRING: return p_from == STRING_NAME || p_from == NODE_PATH;
        case STRING_NAME: return p_from == STRING;
        case NODE_PATH: return p_from == STRING;
        case VECTOR2: return p_from == VECTOR2I;
        case VECTOR2I: return p_from == VECTOR2;
        case VECTOR3: return p_from == VECTOR3I;
        case VECTOR3I: return p_from == VECTOR3;
        case VECTOR4: return p_from == VECTOR4I;
        case VECTOR4I: return p_from == VECTOR4;
        case OBJECT: return p_from == NIL;  // a null object
        case ARRAY: return is_packed_array(p_from);
        default: return is_packed_array(p_to) && p_from == ARRAY;
    }
}

// A float read as an integer truncates towards zero. Beyond the 64-bit range, and for NaN, the
// engine's conversion answers the processor's "integer indefinite" value, INT64_MIN.
static int64_t truncate_to_int64(double d) {
    constexpr double two_pow_63 = 9223372036854775808.0;
    if (!(d >= -two_pow_63 && d < two_pow_63)) return std::numeric_limits<int64_t>::min();
    return int64_t(d);
}

// The same for a 32-bit float component read as a 32-bit integer (a Vector2 read as Vector2i).
static int32_t truncate_to_int32(float f) {
    constexpr float two_pow_31 = 2147483648.0f;
    if (!(f >= -two_pow_31 && f < two_pow_31)) return std::numeric_limits<int32_t>::min();
    return int32_t(f);
}

// As a bool every value is true unless it is its type's empty or zero value: a non-empty text or
// container, a non-zero vector, an object. A Color is false only as opaque black, its default.
Variant::operator bool() const {
    return std::visit(
        [](const auto& v) -> bool {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::monostate>) {
                return false;
            } else if constexpr (std::is_same_v<V, bool>) {
                return v;
            } else if constexpr (std::is_same_v<V, int64_t> || std::is_same_v<V, double>) {
                return v != 0;
            } else if constexpr (std::is_same_v<V, StringName>) {
                return !v.string().is_empty();
            } else if constexpr (std::is_same_v<V, ObjectSlot>) {
                return v.object != nullptr;
            } else if constexpr (std::is_same_v<V, Color>) {
                return !(v == Color(0, 0, 0, 1));
            } else if constexpr (std::is_same_v<V, Vector2> || std::is_same_v<V, Vector2i> ||
                                 std::is_same_v<V, Vector3> || std::is_same_v<V, Vector3i> ||
                                 std::is_same_v<V, Vector4> || std::is_same_v<V, Vector4i>) {
                return !(v == V());
            } else {
                return !v.is_empty();  // String, Dictionary, Array, the packed arrays
            }
        },
        value);
}

Variant::operator int64_t() const {
    if (auto p = std::get_if<int64_t>(&value)) return *p;
    if (auto p = std::get_if<bool>(&value)) return *p ? 1 : 0;
    if (auto p = std::get_if<double>(&value)) return truncate_to_int64(*p);
    if (auto p = std::get_if<String>(&value)) return p->to_int();
    return 0;
}

// The 64-bit read cut to its low 32 bits, as the kit's 32-bit read does.
Variant::operator int32_t() const { return int32_t(uint32_t(uint64_t(int64_t(*this)))); }

Variant::operator uint32_t() const { return uint32_t(int32_t(*this)); }

Variant::operator double() const {
    if (auto p = std::get_if<double>(&value)) return *p;
    if (auto p = std::get_if<int64_t>(&value)) return double(*p);
    if (auto p = std::get_if<bool>(&value)) return *p ? 1.0 : 0.0;
    if (auto p = std::get_if<String>(&value)) return p->to_float();
    return 0.0;
}

Variant::operator float() const { return float(double(*this)); }

// The decimal text of a float: the shortest that reads back, a whole number with ".0".
static String float_text(double d) {
    if (std::isnan(d)) return String("nan");
    if (std::isinf(d)) return String(d < 0 ? "-inf" : "inf");
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof(buffer), d).ptr;
    std::string text(buffer, end);
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    return String(text.c_str());
}

// As a String, texts and numbers give their text; other values are not written out here (empty).
Variant::operator String() const {
    if (auto p = std::get_if<String>(&value)) return *p;
    if (auto p = std::get_if<StringName>(&value)) return p->string();
    if (auto p = std::get_if<bool>(&value)) return String(*p ? "true" : "false");
    if (auto p = std::get_if<int64_t>(&value)) return String(std::to_string(*p).c_str());
    if (auto p = std::get_if<double>(&value)) return float_text(*p);
    return String();
}

// Only the two texts give a name; a number is not written out as it is for a String.
Variant::operator StringName() const {
    if (auto p = std::get_if<StringName>(&value)) return *p;
    if (auto p = std::get_if<String>(&value)) return StringName(*p);
    return StringName();
}

template <class T, class S>
static T read_or_empty(const S& storage) {
    if (auto p = std::get_if<T>(&storage)) return *p;
    return T();
}

// The first two components of any 2-, 3- or 4-component vector, converted by `component`.
template <class R, class S, class F>
static R first_two(const S& storage, F component) {
    return std::visit(
        [&](const auto& v) -> R {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, Vector2> || std::is_same_v<V, Vector2i> || std::is_same_v<V, Vector3> ||
                          std::is_same_v<V, Vector3i> || std::is_same_v<V, Vector4> || std::is_same_v<V, Vector4i>) {
                return R(component(v.x), component(v.y));
            } else {
                return R();
            }
        },
        storage);
}

Variant::operator Vector2() const {
    return first_two<Vector2>(value, [](auto c) { return float(c); });
}
Variant::operator Vector2i() const {
    return first_two<Vector2i>(value, [](auto c) {
        if constexpr (std::is_same_v<decltype(c), float>) {
            return truncate_to_int32(c);
        } else {
            return int32_t(c);
        }
    });
}
Variant::operator Color() const { return read_or_empty<Color>(value); }
Variant::operator Dictionary() const { return read_or_empty<Dictionary>(value); }

// The elements of an Array or any packed array, each as a Variant; nothing for other types.
template <class S>
static bool elements_of(const S& storage, std::vector<Variant>& r_out) {
    return std::visit(
        [&](const auto& v) -> bool {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, Array>) {
                for (int64_t i = 0; i < v.size(); ++i) r_out.push_back(v[i]);
                return true;
            } else if constexpr (std::is_same_v<V, PackedByteArray> || std::is_same_v<V, PackedInt32Array> ||
                                 std::is_same_v<V, PackedFloat32Array> || std::is_same_v<V, PackedVector2Array> ||
                                 std::is_same_v<V, PackedColorArray>) {
                for (const auto& e : v.elements()) r_out.push_back(Variant(e));
                return true;
            } else {
                return false;
            }
        },
        storage);
}

Variant::operator Array() const {
    if (auto p = std::get_if<Array>(&value)) return *p;
    std::vector<Variant> items;
    Array out;
    if (elements_of(value, items)) {
        for (const Variant& e : items) out.append(e);
    }
    return out;
}

// A packed array read from another array type: element by element, each by the reads above.
template <class T, class S>
static PackedArray<T> packed_from(const S& storage) {
    if (auto p = std::get_if<PackedArray<T>>(&storage)) return *p;
    std::vector<Variant> items;
    PackedArray<T> out;
    if (elements_of(storage, items)) {
        for (const Variant& e : items) {
            if constexpr (std::is_same_v<T, uint8_t>) {
                out.push_back(uint8_t(int64_t(e)));
            } else {
                out.push_back(e.operator T());
            }
        }
    }
    return out;
}

Variant::operator PackedByteArray() const { return packed_from<uint8_t>(value); }
Variant::operator PackedInt32Array() const { return packed_from<int32_t>(value); }
Variant::operator PackedFloat32Array() const { return packed_from<float>(value); }
Variant::operator PackedVector2Array() const { return packed_from<Vector2>(value); }
Variant::operator PackedColorArray() const { return packed_from<Color>(value); }

Variant::operator Object*() const {
    if (auto p = std::get_if<ObjectSlot>(&value)) return p->object;
    return nullptr;
}

bool Variant::operator==(const Variant& o) const { return value == o.value; }

}  // namespace godot
