#pragma once
// The engine's value types as the stand-in kit offers them: texts, vectors, colours, dictionaries,
// arrays, packed arrays and Variant, the value that every bound method takes and returns.
//
// Rules the kit defines once, for every user. A read is the same in every build of the engine;
// its debug build (the one the editor runs) only adds the argument check below.
// - A Variant read as another type than it holds never fails:
//   - as an integer: a bool is 0 or 1, a float truncates towards zero (beyond the 64-bit range or
//     NaN: INT64_MIN), a String parses (String::to_int below), everything else is 0 (a StringName
//     too); a 32-bit read keeps the low 32 bits of that 64-bit value.
//   - as a float: a bool is 0.0 or 1.0, an integer converts, a String parses (String::to_float),
//     everything else is 0.0.
//   - as a bool: false for null and for each type's zero or empty value (0, 0.0, an empty text or
//     container, a zero vector, opaque black), true for everything else.
//   - as a String: the two texts, and a bool, integer or float as its text ("true", "12", "2.5");
//     the engine writes every other value out too, the kit gives an empty text for those.
//   - as a StringName: a String or a StringName gives its text, everything else the empty name.
//   - as a Vector2 or Vector2i: any of Vector2, Vector2i, Vector3, Vector3i, Vector4 and Vector4i
//     gives its (x, y); a float component read as an integer truncates (beyond the 32-bit range or
//     NaN: INT32_MIN). Everything else is (0, 0).
//   - as a Color: a Color is itself, everything else opaque black (the default Color). The engine
//     also reads a String as a colour code or name and an int as an RGBA hex code; no parameter is
//     a Color, so the kit does neither.
//   - as an Array: a packed array gives its elements; as a packed array: an Array or another
//     packed array converts element by element, each element read as the element type by these
//     rules. Everything else, and every mismatched read as a Dictionary, is empty.
// - A bound call checks its arguments as the debug build does (Variant::can_convert_strict): a
//   value that cannot convert strictly to the declared type makes the call report an
//   invalid-argument error, and the method still runs with the value read as above.
// - UTF-8 decoding never fails: every byte that does not begin a well-formed sequence, and every
//   cut-off sequence, decodes as U+FFFD; encoding writes U+FFFD for a surrogate.
// - A Dictionary keeps its keys in insertion order; setting a key that is already there keeps its
//   place and the key first inserted. A String and a StringName with the same text are one key;
//   keys of any other two types are always two (1 and 1.0, 1 and "1"). Two dictionaries are equal
//   when they hold the same keys with equal values, in any order.
// - A 32-bit float put into a Variant becomes the 64-bit double it widens to, as in the engine; the
//   Variant remembers that it came from 32 bits only so that the host can print it short.

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace godot {

namespace internal {
// Reports through the engine when it is there, on standard error before.
void report_error(const char* p_message, const char* p_function);
}  // namespace internal

class Object;
class Variant;

struct Vector2 {
    float x = 0.0f;
    float y = 0.0f;
    Vector2() = default;
    Vector2(float p_x, float p_y) : x(p_x), y(p_y) {}
    bool operator==(const Vector2& o) const { return x == o.x && y == o.y; }
    bool operator!=(const Vector2& o) const { return !(*this == o); }
};

struct Vector2i {
    int32_t x = 0;
    int32_t y = 0;
    Vector2i() = default;
    Vector2i(int32_t p_x, int32_t p_y) : x(p_x), y(p_y) {}
    bool operator==(const Vector2i& o) const { return x == o.x && y == o.y; }
    bool operator!=(const Vector2i& o) const { return !(*this == o); }
};

// The 3- and 4-component vectors, only as values a script may pass.
struct Vector3 {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    Vector3() = default;
    Vector3(float p_x, float p_y, float p_z) : x(p_x), y(p_y), z(p_z) {}
    bool operator==(const Vector3& o) const { return x == o.x && y == o.y && z == o.z; }
};
struct Vector3i {
    int32_t x = 0, y = 0, z = 0;
    Vector3i() = default;
    Vector3i(int32_t p_x, int32_t p_y, int32_t p_z) : x(p_x), y(p_y), z(p_z) {}
    bool operator==(const Vector3i& o) const { return x == o.x && y == o.y && z == o.z; }
};
struct Vector4 {
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;
    Vector4() = default;
    Vector4(float p_x, float p_y, float p_z, float p_w) : x(p_x), y(p_y), z(p_z), w(p_w) {}
    bool operator==(const Vector4& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
};
struct Vector4i {
    int32_t x = 0, y = 0, z = 0, w = 0;
    Vector4i() = default;
    Vector4i(int32_t p_x, int32_t p_y, int32_t p_z, int32_t p_w) : x(p_x), y(p_y), z(p_z), w(p_w) {}
    bool operator==(const Vector4i& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
};

struct Color {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 1.0f;
    Color() = default;
    Color(float p_r, float p_g, float p_b, float p_a = 1.0f) : r(p_r), g(p_g), b(p_b), a(p_a) {}
    bool operator==(const Color& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    bool operator!=(const Color& o) const { return !(*this == o); }
};

// UTF-8 bytes handed out by String::utf8().
class CharString {
    std::string bytes;

public:
    CharString() = default;
    explicit CharString(std::string p_bytes) : bytes(std::move(p_bytes)) {}
    const char* get_data() const { return bytes.c_str(); }
    int64_t length() const { return int64_t(bytes.size()); }
    const std::string& str() const { return bytes; }
};

// A text of Unicode code points.
class String {
    std::u32string chars;

public:
    String() = default;
    // Each byte is one code point (ASCII and Latin-1 literals).
    String(const char* p_latin1);
    String(const char32_t* p_chars) : chars(p_chars) {}
    explicit String(std::u32string p_chars) : chars(std::move(p_chars)) {}

    // Decodes UTF-8 leniently (see the rules above); p_len < 0 reads up to the first zero byte.
    static String utf8(const char* p_utf8, int64_t p_len = -1);
    CharString utf8() const;
    CharString ascii() const;  // code points above 0x7F become '?'

    int64_t length() const { return int64_t(chars.size()); }
    bool is_empty() const { return chars.empty(); }
    char32_t operator[](int64_t i) const { return chars[size_t(i)]; }
    const std::u32string& code_points() const { return chars; }

    // The integer a numeric text holds: the digits before the first '.', other characters skipped,
    // each '-' before the first non-zero digit flipping the sign; beyond 64 bits, the nearer limit.
    int64_t to_int() const;
    // The float a decimal text begins with after any spaces, tabs and newlines ("12.5e1x" is
    // 125.0, " -2.5" is -2.5), read as the engine reads it: an exponent marker without digits ends
    // the number before the point is placed ("1.5e" is 15.0), a sign without digits is a zero of
    // that sign ("-" is -0.0), a scale below 10^-308 gives 0 ("1e-310"); 0.0 when it begins with no
    // number.
    double to_float() const;

    // Removes code points up to U+0020 from either end.
    String strip_edges(bool p_left = true, bool p_right = true) const;

    String operator+(const String& o) const { return String(chars + o.chars); }
    String& operator+=(const String& o) {
        chars += o.chars;
        return *this;
    }
    bool operator==(const String& o) const { return chars == o.chars; }
    bool operator!=(const String& o) const { return chars != o.chars; }
    bool operator<(const String& o) const { return chars < o.chars; }
};

class StringName {
    String text;

public:
    StringName() = default;
    StringName(const char* p_name) : text(p_name) {}
    StringName(const String& p_name) : text(p_name) {}
    operator String() const { return text; }
    const String& string() const { return text; }
    bool operator==(const StringName& o) const { return text == o.text; }
    bool operator!=(const StringName& o) const { return text != o.text; }
    bool operator<(const StringName& o) const { return text < o.text; }
};

// The packed arrays: contiguous elements of one type.
// The engine's Error codes that the kit answers.
constexpr int64_t kOk = 0;
constexpr int64_t kErrInvalidParameter = 31;  // ERR_INVALID_PARAMETER

template <class T>
class PackedArray {
    std::vector<T> items;

public:
    PackedArray() = default;
    int64_t size() const { return int64_t(items.size()); }
    bool is_empty() const { return items.empty(); }
    // A negative size is refused with the engine's error code ERR_INVALID_PARAMETER and changes
    // nothing; new elements are zero. OK is 0.
    int64_t resize(int64_t p_size) {
        if (p_size < 0) return kErrInvalidParameter;
        items.resize(size_t(p_size));
        return 0;
    }
    // As in the engine, the pointer is the address of element 0: of an empty array it is an
    // out-of-bounds access, reported through the engine, and null. Test is_empty() first.
    T* ptrw() {
        if (items.empty()) return out_of_bounds<T*>("ptrw");
        return items.data();
    }
    const T* ptr() const {
        if (items.empty()) return out_of_bounds<const T*>("ptr");
        return items.data();
    }
    bool push_back(const T& v) {
        items.push_back(v);
        return true;
    }
    void append(const T& v) { items.push_back(v); }
    void clear() { items.clear(); }
    // Out-of-range reads answer T(); out-of-range writes are ignored.
    T get(int64_t i) const { return (i >= 0 && i < size()) ? items[size_t(i)] : T(); }
    void set(int64_t i, const T& v) {
        if (i >= 0 && i < size()) items[size_t(i)] = v;
    }
    const T& operator[](int64_t i) const { return items[size_t(i)]; }
    T& operator[](int64_t i) { return items[size_t(i)]; }
    bool operator==(const PackedArray& o) const { return items == o.items; }
    const std::vector<T>& elements() const { return items; }

private:
    template <class P>
    static P out_of_bounds(const char* p_function) {
        internal::report_error("index 0 is out of bounds (size 0)", p_function);
        return nullptr;
    }
};

using PackedByteArray = PackedArray<uint8_t>;
using PackedInt32Array = PackedArray<int32_t>;
using PackedFloat32Array = PackedArray<float>;
using PackedVector2Array = PackedArray<Vector2>;
using PackedColorArray = PackedArray<Color>;

class Array {
    std::vector<Variant> items;

public:
    Array();
    Array(const Array&);
    Array(Array&&) noexcept;
    Array& operator=(const Array&);
    Array& operator=(Array&&) noexcept;
    ~Array();

    int64_t size() const;
    bool is_empty() const;
    void append(const Variant& v);
    void push_back(const Variant& v);
    // A negative size is refused (answers ERR_INVALID_PARAMETER); new slots are null.
    int64_t resize(int64_t p_size);
    void clear();
    const Variant& operator[](int64_t i) const;
    Variant& operator[](int64_t i);
    bool operator==(const Array& o) const;
};

// An Array that declares which type its elements have.
template <class T>
class TypedArray : public Array {
public:
    TypedArray() = default;
};

class Dictionary {
    std::vector<std::pair<Variant, Variant>> entries;

public:
    Dictionary();
    Dictionary(const Dictionary&);
    Dictionary(Dictionary&&) noexcept;
    Dictionary& operator=(const Dictionary&);
    Dictionary& operator=(Dictionary&&) noexcept;
    ~Dictionary();

    int64_t size() const;
    bool is_empty() const;
    bool has(const Variant& key) const;
    Variant get(const Variant& key, const Variant& p_default) const;
    // Inserts a null value at the end when the key is new.
    Variant& operator[](const Variant& key);
    bool erase(const Variant& key);
    void clear();
    Array keys() const;
    Array values() const;
    // The entries in insertion order.
    const std::vector<std::pair<Variant, Variant>>& ordered_entries() const;
    bool operator==(const Dictionary& o) const;
};

// Holds an object and, for a reference-counted one, one reference to it.
struct ObjectSlot {
    Object* object = nullptr;
    ObjectSlot() = default;
    explicit ObjectSlot(Object* p);
    ObjectSlot(const ObjectSlot& o);
    ObjectSlot& operator=(const ObjectSlot& o);
    ~ObjectSlot();
    bool operator==(const ObjectSlot& o) const { return object == o.object; }
};

class Variant {
public:
    // The engine's numbering (4.x); the kit holds values of the types that have constructors below.
    enum Type {
        NIL,
        BOOL,
        INT,
        FLOAT,
        STRING,
        VECTOR2,
        VECTOR2I,
        RECT2,
        RECT2I,
        VECTOR3,
        VECTOR3I,
        TRANSFORM2D,
        VECTOR4,
        VECTOR4I,
        PLANE,
        QUATERNION,
        AABB,
        BASIS,
        TRANSFORM3D,
        PROJECTION,
        COLOR,
        STRING_NAME,
        NODE_PATH,
        RID,
        OBJECT,
        CALLABLE,
        SIGNAL,
        DICTIONARY,
        ARRAY,
        PACKED_BYTE_ARRAY,
        PACKED_INT32_ARRAY,
        PACKED_INT64_ARRAY,
        PACKED_FLOAT32_ARRAY,
        PACKED_FLOAT64_ARRAY,
        PACKED_STRING_ARRAY,
        PACKED_VECTOR2_ARRAY,
        PACKED_VECTOR3_ARRAY,
        PACKED_COLOR_ARRAY,
        PACKED_VECTOR4_ARRAY,
        VARIANT_MAX
    };

private:
    using Storage = std::variant<std::monostate, bool, int64_t, double, String, Vector2, Vector2i, Vector3, Vector3i,
                                 Vector4, Vector4i, Color, StringName, ObjectSlot, Dictionary, Array,
                                 PackedByteArray, PackedInt32Array, PackedFloat32Array, PackedVector2Array,
                                 PackedColorArray>;
    Storage value;
    bool made_from_float32 = false;  // a FLOAT made from a 32-bit float; the host prints it short

public:
    Variant() = default;
    Variant(bool v) : value(v) {}
    Variant(int32_t v) : value(int64_t(v)) {}
    Variant(uint32_t v) : value(int64_t(v)) {}
    Variant(int64_t v) : value(v) {}
    Variant(float v) : value(double(v)), made_from_float32(true) {}
    Variant(double v) : value(v) {}
    Variant(const String& v) : value(v) {}
    Variant(const char* v) : value(String(v)) {}
    Variant(const StringName& v) : value(v) {}
    Variant(const Vector2& v) : value(v) {}
    Variant(const Vector2i& v) : value(v) {}
    Variant(const Vector3& v) : value(v) {}
    Variant(const Vector3i& v) : value(v) {}
    Variant(const Vector4& v) : value(v) {}
    Variant(const Vector4i& v) : value(v) {}
    Variant(const Color& v) : value(v) {}
    Variant(const Dictionary& v) : value(v) {}
    Variant(const Array& v) : value(v) {}
    Variant(const PackedByteArray& v) : value(v) {}
    Variant(const PackedInt32Array& v) : value(v) {}
    Variant(const PackedFloat32Array& v) : value(v) {}
    Variant(const PackedVector2Array& v) : value(v) {}
    Variant(const PackedColorArray& v) : value(v) {}
    Variant(Object* v);
    Variant(const Object* v) : Variant(const_cast<Object*>(v)) {}

    Type get_type() const;
    // Whether the value came from a 32-bit float. The engine keeps no such mark (a script gets the
    // widened double); only the host's printing uses it.
    bool is_float32() const { return made_from_float32; }
    // The engine's name of a type ("int", "Vector2i", "PackedVector2Array", ...).
    static const char* get_type_name(Type t);
    // The debug build's argument check: whether a value of type p_from is accepted without an error
    // for a parameter of type p_to.
    static bool can_convert_strict(Type p_from, Type p_to);

    // Reads; see the rules at the top of this file.
    operator bool() const;
    operator int64_t() const;
    operator int32_t() const;  // the low 32 bits of the 64-bit read
    operator uint32_t() const;
    operator double() const;
    operator float() const;
    operator String() const;
    operator StringName() const;
    operator Vector2() const;
    operator Vector2i() const;
    operator Color() const;
    operator Dictionary() const;
    operator Array() const;
    operator PackedByteArray() const;
    operator PackedInt32Array() const;
    operator PackedFloat32Array() const;
    operator PackedVector2Array() const;
    operator PackedColorArray() const;
    operator Object*() const;

    bool operator==(const Variant& o) const;
    bool operator!=(const Variant& o) const { return !(*this == o); }
};

// Dictionary and Array need Variant complete for their inline members.
inline Array::Array() = default;
inline Array::Array(const Array&) = default;
inline Array::Array(Array&&) noexcept = default;
inline Array& Array::operator=(const Array&) = default;
inline Array& Array::operator=(Array&&) noexcept = default;
inline Array::~Array() = default;

inline Dictionary::Dictionary() = default;
inline Dictionary::Dictionary(const Dictionary&) = default;
inline Dictionary::Dictionary(Dictionary&&) noexcept = default;
inline Dictionary& Dictionary::operator=(const Dictionary&) = default;
inline Dictionary& Dictionary::operator=(Dictionary&&) noexcept = default;
inline Dictionary::~Dictionary() = default;

}  // namespace godot
