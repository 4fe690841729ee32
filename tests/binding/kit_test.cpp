// The rules the stand-in kit defines for every user of engine values.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include <godot_cpp/classes/array_mesh.hpp>
#include <godot_cpp/classes/image.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/variant.hpp>

#include "binding_fixture.h"

namespace {

using namespace godot;

// Turns a String back into UTF-8 bytes in a std::string, so the round-trip test can compare the
// result with its input byte for byte.
std::string utf8_of(const String& s) { return s.utf8().str(); }

// The kit attached to the stand-in engine, so its errors reach the engine's error record.
using KitEngineTest = quarn_test::EngineTest;

// Decodes with an explicit byte count, so zero bytes and cut sequences at the end reach the
// decoder whole, and returns code points so each replacement character can be counted.
std::u32string decoded(const std::string& bytes) {
    return String::utf8(bytes.data(), int64_t(bytes.size())).code_points();
}

// Each type read as a 64-bit and a 32-bit integer, as the engine converts it.
TEST(KitVariant, int_reads_convert_every_type_as_the_engine) {
    // Each row gives one input with its expected 64-bit and 32-bit reads; the name shows in the
    // failure trace.
    struct Case {
        const char* name;
        Variant in;
        int64_t as64;
        int32_t as32;
    };
    // NaN and both infinities go in float rows, which expect INT64_MIN like the out-of-range
    // finite values.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // A non-empty dictionary, so that its read as 0 cannot be put down to emptiness.
    Dictionary dict;
    dict["k"] = 1;
    // In every row the 32-bit read is the low 32 bits of the 64-bit read. For example, 0xFFFFFFFF
    // keeps all 32 bits set and reads as -1; -2^31 - 1 has low bits 0x7FFFFFFF and reads as
    // INT32_MAX; and INT64_MAX, the clamp for "99999999999999999999", has all low bits set and
    // gives -1. Text keeps every digit, so "12abc3" reads as 123.
    const Case cases[] = {
        {"nil", Variant(), 0, 0},
        {"true", Variant(true), 1, 1},
        {"false", Variant(false), 0, 0},
        {"int", Variant(int64_t(-7)), -7, -7},
        {"int 2^32 + 5", Variant(int64_t(0x100000005)), 0x100000005, 5},
        {"int 2^32 - 1", Variant(int64_t(0xFFFFFFFF)), 0xFFFFFFFF, -1},
        {"int -2^31 - 1", Variant(int64_t(-0x80000001LL)), -0x80000001LL, INT32_MAX},
        {"float 2.9", Variant(2.9), 2, 2},
        {"float -2.9", Variant(-2.9), -2, -2},
        {"float 0.5", Variant(0.5), 0, 0},
        // 3e9 truncates to 3000000000, whose low 32 bits are 3000000000 - 2^32.
        {"float 3e9", Variant(3e9), 3000000000, int32_t(3000000000LL - 4294967296LL)},
        {"float -3e9", Variant(-3e9), -3000000000, int32_t(-3000000000LL + 4294967296LL)},
        {"float 2147483647.9", Variant(2147483647.9), 2147483647, INT32_MAX},
        {"float 2^62", Variant(4611686018427387904.0), 4611686018427387904, 0},
        // Beyond the 64-bit range and NaN: INT64_MIN, whose low 32 bits are 0.
        {"float 2^63", Variant(9223372036854775808.0), INT64_MIN, 0},
        {"float 1e300", Variant(1e300), INT64_MIN, 0},
        {"float -1e300", Variant(-1e300), INT64_MIN, 0},
        {"float inf", Variant(inf), INT64_MIN, 0},
        {"float -inf", Variant(-inf), INT64_MIN, 0},
        {"float nan", Variant(nan), INT64_MIN, 0},
        {"text 12", Variant(String("12")), 12, 12},
        {"text -12", Variant(String("-12")), -12, -12},
        {"text 3.9", Variant(String("3.9")), 3, 3},
        {"text 12abc3", Variant(String("12abc3")), 123, 123},
        {"text abc", Variant(String("abc")), 0, 0},
        {"text empty", Variant(String("")), 0, 0},
        {"text 4294967301", Variant(String("4294967301")), 4294967301, 5},
        {"text beyond 64 bits", Variant(String("99999999999999999999")), INT64_MAX, -1},
        {"text below 64 bits", Variant(String("-99999999999999999999")), INT64_MIN, 0},
        // Only a String parses; a StringName is not read as a number.
        {"string name 42", Variant(StringName("42")), 0, 0},
        {"vector2", Variant(Vector2(3.5f, 4.5f)), 0, 0},
        {"vector2i", Variant(Vector2i(3, 4)), 0, 0},
        {"dictionary", Variant(dict), 0, 0},
        {"array", Variant(Array()), 0, 0},
    };
    // SCOPED_TRACE names the failing row, since all rows share the two assertions below.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The two casts are the conversions a bound parameter of that width goes through.
        EXPECT_EQ(int64_t(c.in), c.as64);
        EXPECT_EQ(int32_t(c.in), c.as32);
    }
}

// A Vector2 read as a Vector2i truncates each component; beyond the 32-bit range and NaN give INT32_MIN.
TEST(KitVariant, vector2i_reads_truncate_float_components) {
    // One Variant and the Vector2i its read must give.
    struct Case {
        const char* name;
        Variant in;
        Vector2i expected;
    };
    // 3e9 lies beyond the 32-bit range, so each component made from it must read as INT32_MIN.
    const float big = 3e9f;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Components truncate towards zero: -0.9 gives 0 and -1.5 gives -1. 2147483520 is the largest
    // float below 2^31, so it still converts exactly, and -2147483648 is exactly INT32_MIN. Only
    // the first two components of a Vector3 or Vector4 are read: the 100.0 in z is dropped.
    const Case cases[] = {
        {"vector2 30.7, 30.2", Variant(Vector2(30.7f, 30.2f)), Vector2i(30, 30)},
        {"vector2 -0.9, -1.5", Variant(Vector2(-0.9f, -1.5f)), Vector2i(0, -1)},
        {"vector2 2147483520", Variant(Vector2(2147483520.0f, -2147483648.0f)), Vector2i(2147483520, INT32_MIN)},
        {"vector2 3e9, -3e9", Variant(Vector2(big, -big)), Vector2i(INT32_MIN, INT32_MIN)},
        {"vector2 nan", Variant(Vector2(nan, 1.0f)), Vector2i(INT32_MIN, 1)},
        {"vector3 -7.9", Variant(Vector3(-7.9f, 8.9f, 100.0f)), Vector2i(-7, 8)},
        {"vector4 3e9", Variant(Vector4(big, 2.5f, 0.0f, 0.0f)), Vector2i(INT32_MIN, 2)},
    };
    // Each row is checked through the Vector2i constructor from a Variant, the read a bound
    // Vector2i parameter gets.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Vector2i(c.in), c.expected);
    }
}

// One value read as one parameter type.
struct Conversion {
    // Names the row in the failure trace.
    const char* name;
    // The value as a caller would pass it.
    Variant in;
    // The declared parameter type the value is read as.
    Variant::Type to;
    Variant expected;  // of type `to`
    bool reported;     // the debug build's argument check reports the call as failed
    // Defaults to true, so only rows that pin the kit's own value need a sixth field.
    bool engine = true;  // false: the engine's value is not reproduced, the row pins the kit's own
};

// The read of a Variant as the C++ type a bound parameter of that Variant type has, made a Variant again.
Variant read_as(const Variant& v, Variant::Type t) {
    // Maps each parameter type the table uses to the C++ conversion from Variant, then wraps the
    // result again so that any row can be compared with Variant ==. An unlisted type gives Nil,
    // which cannot equal an expected value of that type.
    switch (t) {
        case Variant::BOOL: return Variant(bool(v));
        case Variant::INT: return Variant(int64_t(v));
        case Variant::FLOAT: return Variant(double(v));
        case Variant::STRING: return Variant(String(v));
        case Variant::VECTOR2: return Variant(Vector2(v));
        case Variant::VECTOR2I: return Variant(Vector2i(v));
        case Variant::DICTIONARY: return Variant(Dictionary(v));
        case Variant::ARRAY: return Variant(Array(v));
        case Variant::PACKED_BYTE_ARRAY: return Variant(PackedByteArray(v));
        case Variant::PACKED_INT32_ARRAY: return Variant(PackedInt32Array(v));
        case Variant::PACKED_FLOAT32_ARRAY: return Variant(PackedFloat32Array(v));
        case Variant::PACKED_VECTOR2_ARRAY: return Variant(PackedVector2Array(v));
        default: return Variant();
    }
}

// Builds a packed array from its arguments, in order, through a fold over push_back; each argument
// converts to the element type.
template <class P, class... E>
P packed(E... e) {
    P out;
    (out.push_back(e), ...);
    return out;
}

// Wraps each argument in a Variant first, so int64_t stays INT and Vector2 stays VECTOR2 inside
// the Array.
template <class... E>
Array array(E... e) {
    Array out;
    (out.append(Variant(e)), ...);
    return out;
}

// The engine's conversions of each kind of value to the parameter types the binding declares (the
// same in every build), and whether the debug build's argument check reports them.
TEST(KitVariant, conversion_table_follows_the_engine_and_its_debug_argument_check) {
    // A non-empty dictionary, so that rows reading it as 0, false-free or empty values do not
    // depend on emptiness.
    Dictionary dict;
    dict["k"] = 1;
    // Two points whose read as an Array must give two Vector2 elements, not an empty array.
    const PackedVector2Array two_points = packed<PackedVector2Array>(Vector2(1.5f, 2.0f), Vector2(3.0f, 4.0f));
    // Rows are grouped by target type. `reported` is true exactly where the strict conversion
    // check refuses the pair, even though a value is still produced. A worked case: in
    // "000000000000000001234" the 18 digits read are 17 zeros and a 1; the dropped 234 keeps three
    // places, so the value is 1 x 10^3 = 1000. In "0-5" the leading 0 is no non-zero digit, so the
    // '-' after it still flips the sign, giving -5.
    const Conversion cases[] = {
        // int
        {"bool as int", Variant(true), Variant::INT, Variant(int64_t(1)), false},
        {"float as int", Variant(-2.9), Variant::INT, Variant(int64_t(-2)), false},
        {"text as int parses", Variant(String("42")), Variant::INT, Variant(int64_t(42)), true},
        // Every digit before the first '.' counts, whatever stands between them; each '-' before
        // the first non-zero digit flips the sign, later ones are skipped.
        {"text 1e3 as int", Variant(String("1e3")), Variant::INT, Variant(int64_t(13)), true},
        {"text a1b2 as int", Variant(String("a1b2")), Variant::INT, Variant(int64_t(12)), true},
        {"text 3-4 as int", Variant(String("3-4")), Variant::INT, Variant(int64_t(34)), true},
        {"text -3-4 as int", Variant(String("-3-4")), Variant::INT, Variant(int64_t(-34)), true},
        {"text with a leading blank as int", Variant(String(" 7")), Variant::INT, Variant(int64_t(7)), true},
        {"text 0-5 as int", Variant(String("0-5")), Variant::INT, Variant(int64_t(-5)), true},
        {"text --5 as int", Variant(String("--5")), Variant::INT, Variant(int64_t(5)), true},
        {"string name as int", Variant(StringName("42")), Variant::INT, Variant(int64_t(0)), true},
        {"nil as int", Variant(), Variant::INT, Variant(int64_t(0)), true},
        {"dictionary as int", Variant(dict), Variant::INT, Variant(int64_t(0)), true},
        {"vector2i as int", Variant(Vector2i(3, 4)), Variant::INT, Variant(int64_t(0)), true},
        // float
        {"true as float", Variant(true), Variant::FLOAT, Variant(1.0), false},
        {"false as float", Variant(false), Variant::FLOAT, Variant(0.0), false},
        {"int as float", Variant(int64_t(-3)), Variant::FLOAT, Variant(-3.0), false},
        {"text as float parses", Variant(String("2.5")), Variant::FLOAT, Variant(2.5), true},
        // Blanks before the number are skipped, also before its sign.
        {"text after a space as float", Variant(String(" 2.5")), Variant::FLOAT, Variant(2.5), true},
        {"text after a tab as float", Variant(String("\t2.5")), Variant::FLOAT, Variant(2.5), true},
        {"text after a newline as float", Variant(String("\n2.5")), Variant::FLOAT, Variant(2.5), true},
        {"signed text after spaces as float", Variant(String("  -1.5")), Variant::FLOAT, Variant(-1.5), true},
        {"text as float stops at a second point", Variant(String("1.2.3")), Variant::FLOAT, Variant(1.2), true},
        {"text as float with exponent", Variant(String("1e3x")), Variant::FLOAT, Variant(1000.0), true},
        {"text without a number as float", Variant(String("abc")), Variant::FLOAT, Variant(0.0), true},
        // An exponent marker without a digit after it ends the number before the point is placed:
        // the mantissa's digits are the value, leading zeros counting for nothing.
        {"text 1.5e as float", Variant(String("1.5e")), Variant::FLOAT, Variant(15.0), true},
        {"text 2.5e+ as float", Variant(String("2.5e+")), Variant::FLOAT, Variant(25.0), true},
        {"text 0.25E- as float", Variant(String("0.25E-")), Variant::FLOAT, Variant(25.0), true},
        {"text 1e as float", Variant(String("1e")), Variant::FLOAT, Variant(1.0), true},
        {"text 1.5ex as float", Variant(String("1.5ex")), Variant::FLOAT, Variant(15.0), true},
        {"text -0.5e+-1 as float", Variant(String("-0.5e+-1")), Variant::FLOAT, Variant(-5.0), true},
        // A sign without digits is a zero of that sign.
        {"text - as float", Variant(String("-")), Variant::FLOAT, Variant(-0.0), true},
        {"text -abc as float", Variant(String("-abc")), Variant::FLOAT, Variant(-0.0), true},
        {"text -. as float", Variant(String("-.")), Variant::FLOAT, Variant(-0.0), true},
        {"text blank then - as float", Variant(String(" -")), Variant::FLOAT, Variant(-0.0), true},
        {"text + as float", Variant(String("+")), Variant::FLOAT, Variant(0.0), true},
        // One sign only: the second is no digit.
        {"text --5 as float", Variant(String("--5")), Variant::FLOAT, Variant(-0.0), true},
        // The digits are scaled by ten to the exponent less the digits after the point; a power of
        // ten beyond a double (below 10^-308) gives 0.
        {"text 1e-310 as float", Variant(String("1e-310")), Variant::FLOAT, Variant(0.0), true},
        {"text -1e-310 as float", Variant(String("-1e-310")), Variant::FLOAT, Variant(-0.0), true},
        {"text 2.5e-308 as float", Variant(String("2.5e-308")), Variant::FLOAT, Variant(0.0), true},
        {"text 25e-308 as float", Variant(String("25e-308")), Variant::FLOAT, Variant(25e-308), true},
        {"text 1e-308 as float", Variant(String("1e-308")), Variant::FLOAT, Variant(1e-308), true},
        // Only the first 18 digits are read, leading zeros among them; the others keep their place.
        {"text of 19 zeros and a one as float", Variant(String("0.0000000000000000001")), Variant::FLOAT,
         Variant(0.0), true},
        {"text of 17 zeros and 1234 as float", Variant(String("000000000000000001234")), Variant::FLOAT,
         Variant(1000.0), true},
        // A marker without digits leaves the first 18 digits unscaled: the dropped ones lose their place too.
        {"text of 22 digits and a bare marker as float", Variant(String("1234567890123456789012e")), Variant::FLOAT,
         Variant(123456789012345678.0), true},
        {"nil as float", Variant(), Variant::FLOAT, Variant(0.0), true},
        {"array as float", Variant(array(1)), Variant::FLOAT, Variant(0.0), true},
        // bool
        {"int as bool", Variant(int64_t(-5)), Variant::BOOL, Variant(true), false},
        {"zero float as bool", Variant(0.0), Variant::BOOL, Variant(false), false},
        {"text as bool", Variant(String("false")), Variant::BOOL, Variant(true), true},
        {"empty text as bool", Variant(String()), Variant::BOOL, Variant(false), true},
        {"array as bool", Variant(array(1)), Variant::BOOL, Variant(true), true},
        {"empty array as bool", Variant(Array()), Variant::BOOL, Variant(false), true},
        {"dictionary as bool", Variant(dict), Variant::BOOL, Variant(true), true},
        {"zero vector2i as bool", Variant(Vector2i()), Variant::BOOL, Variant(false), true},
        {"nil as bool", Variant(), Variant::BOOL, Variant(false), true},
        // String
        {"string name as text", Variant(StringName("Bravo")), Variant::STRING, Variant(String("Bravo")), false},
        {"int as text", Variant(int64_t(-5)), Variant::STRING, Variant(String("-5")), true},
        {"float as text", Variant(2.5), Variant::STRING, Variant(String("2.5")), true},
        {"bool as text", Variant(true), Variant::STRING, Variant(String("true")), true},
        // The engine writes these out as text too; the kit does not.
        {"nil as text", Variant(), Variant::STRING, Variant(String()), true, false},
        {"dictionary as text", Variant(dict), Variant::STRING, Variant(String()), true, false},
        // Vector2
        {"vector2i as vector2", Variant(Vector2i(250, -578)), Variant::VECTOR2, Variant(Vector2(250, -578)), false},
        {"vector3i as vector2", Variant(Vector3i(7, 8, 9)), Variant::VECTOR2, Variant(Vector2(7, 8)), true},
        {"vector4 as vector2", Variant(Vector4(0.5f, 1.5f, 2, 3)), Variant::VECTOR2, Variant(Vector2(0.5f, 1.5f)), true},
        {"text as vector2", Variant(String("1, 2")), Variant::VECTOR2, Variant(Vector2()), true},
        {"array as vector2", Variant(array(1, 2)), Variant::VECTOR2, Variant(Vector2()), true},
        {"nil as vector2", Variant(), Variant::VECTOR2, Variant(Vector2()), true},
        // Vector2i
        {"vector2 as vector2i", Variant(Vector2(30.7f, -1.5f)), Variant::VECTOR2I, Variant(Vector2i(30, -1)), false},
        {"vector3 as vector2i", Variant(Vector3(3.9f, 4.1f, 5)), Variant::VECTOR2I, Variant(Vector2i(3, 4)), true},
        {"vector3i as vector2i", Variant(Vector3i(3, 4, 5)), Variant::VECTOR2I, Variant(Vector2i(3, 4)), true},
        {"vector4i as vector2i", Variant(Vector4i(-3, 4, 5, 6)), Variant::VECTOR2I, Variant(Vector2i(-3, 4)), true},
        {"int as vector2i", Variant(int64_t(7)), Variant::VECTOR2I, Variant(Vector2i()), true},
        {"dictionary as vector2i", Variant(dict), Variant::VECTOR2I, Variant(Vector2i()), true},
        // Dictionary
        {"array as dictionary", Variant(array(1)), Variant::DICTIONARY, Variant(Dictionary()), true},
        {"nil as dictionary", Variant(), Variant::DICTIONARY, Variant(Dictionary()), true},
        // Array
        {"packed points as array", Variant(two_points), Variant::ARRAY, Variant(array(Vector2(1.5f, 2.0f), Vector2(3, 4))),
         false},
        {"packed ints as array", Variant(packed<PackedInt32Array>(4, -5)), Variant::ARRAY,
         Variant(array(int64_t(4), int64_t(-5))), false},
        {"dictionary as array", Variant(dict), Variant::ARRAY, Variant(Array()), true},
        {"int as array", Variant(int64_t(3)), Variant::ARRAY, Variant(Array()), true},
        // packed arrays: element by element, each by the rules above
        {"array of points", Variant(array(Vector2i(1, 2), Vector2(3.5f, 4.0f))), Variant::PACKED_VECTOR2_ARRAY,
         Variant(packed<PackedVector2Array>(Vector2(1, 2), Vector2(3.5f, 4))), false},
        {"array of mixed as points", Variant(array(int64_t(5), Vector2i(1, 2))), Variant::PACKED_VECTOR2_ARRAY,
         Variant(packed<PackedVector2Array>(Vector2(), Vector2(1, 2))), false},
        {"array of ids", Variant(array(int64_t(3), 4.9, true, String("12"), int64_t(0x100000007))),
         Variant::PACKED_INT32_ARRAY, Variant(packed<PackedInt32Array>(3, 4, 1, 12, 7)), false},
        {"array of bytes", Variant(array(int64_t(81), int64_t(256 + 85), int64_t(-1))), Variant::PACKED_BYTE_ARRAY,
         Variant(packed<PackedByteArray>(uint8_t(81), uint8_t(85), uint8_t(255))), false},
        {"packed ints as floats", Variant(packed<PackedInt32Array>(2, -3)), Variant::PACKED_FLOAT32_ARRAY,
         Variant(packed<PackedFloat32Array>(2.0f, -3.0f)), true},
        {"packed bytes as ids", Variant(packed<PackedByteArray>(uint8_t(200))), Variant::PACKED_INT32_ARRAY,
         Variant(packed<PackedInt32Array>(200)), true},
        {"text as bytes", Variant(String("QUARNMAP")), Variant::PACKED_BYTE_ARRAY, Variant(PackedByteArray()), true},
        {"dictionary as points", Variant(dict), Variant::PACKED_VECTOR2_ARRAY, Variant(PackedVector2Array()), true},
        {"nil as ids", Variant(), Variant::PACKED_INT32_ARRAY, Variant(PackedInt32Array()), true},
    };
    // Every row runs the same four checks: the row's type, the value, the sign of a float zero,
    // and the strict-check flag.
    for (const Conversion& c : cases) {
        // Rows with engine = false are marked in the trace, since their expected value is the
        // kit's own choice.
        SCOPED_TRACE(std::string(c.name) + (c.engine ? "" : " (the kit's own value)"));
        // Stops a row whose expected value has the wrong type before its comparison can mislead.
        ASSERT_EQ(c.expected.get_type(), c.to);
        const Variant got = read_as(c.in, c.to);
        EXPECT_TRUE(got == c.expected);
        // 0.0 and -0.0 compare equal; the sign is part of the engine's reading.
        if (c.to == Variant::FLOAT) {
            // Needed because == treats 0.0 and -0.0 as equal, while rows such as "-" and "-1e-310"
            // expect a negative zero.
            EXPECT_EQ(std::signbit(double(got)), std::signbit(double(c.expected)));
        }
        // can_convert_strict false means the debug argument check reports the call; the row's flag
        // must match exactly, in both directions.
        EXPECT_EQ(!Variant::can_convert_strict(c.in.get_type(), c.to), c.reported);
    }
}

TEST(KitVariant, types_carry_the_engine_numbers_and_names) {
    // One Variant type with the number and the name it must carry.
    struct Case {
        Variant::Type type;
        int number;
        const char* name;
    };
    // The numbers skip the types this table does not list, for example 7, 8 and 11. Each listed
    // type must carry exactly this number and name. VARIANT_MAX ends the range at 39 and has an
    // empty name.
    const Case cases[] = {
        {Variant::NIL, 0, "Nil"},
        {Variant::BOOL, 1, "bool"},
        {Variant::INT, 2, "int"},
        {Variant::FLOAT, 3, "float"},
        {Variant::STRING, 4, "String"},
        {Variant::VECTOR2, 5, "Vector2"},
        {Variant::VECTOR2I, 6, "Vector2i"},
        {Variant::VECTOR3, 9, "Vector3"},
        {Variant::VECTOR3I, 10, "Vector3i"},
        {Variant::VECTOR4, 12, "Vector4"},
        {Variant::VECTOR4I, 13, "Vector4i"},
        {Variant::COLOR, 20, "Color"},
        {Variant::STRING_NAME, 21, "StringName"},
        {Variant::OBJECT, 24, "Object"},
        {Variant::DICTIONARY, 27, "Dictionary"},
        {Variant::ARRAY, 28, "Array"},
        {Variant::PACKED_BYTE_ARRAY, 29, "PackedByteArray"},
        {Variant::PACKED_INT32_ARRAY, 30, "PackedInt32Array"},
        {Variant::PACKED_FLOAT32_ARRAY, 32, "PackedFloat32Array"},
        {Variant::PACKED_VECTOR2_ARRAY, 35, "PackedVector2Array"},
        {Variant::PACKED_COLOR_ARRAY, 37, "PackedColorArray"},
        {Variant::VARIANT_MAX, 39, ""},
    };
    // Checks each enum value as an int and its name as a C string.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(int(c.type), c.number);
        EXPECT_STREQ(Variant::get_type_name(c.type), c.name);
    }
    // A held value answers its own type.
    EXPECT_EQ(Variant(Color(1, 0, 0)).get_type(), Variant::COLOR);
    // Types that only appear as held values elsewhere are checked here through get_type.
    EXPECT_EQ(Variant(Vector4i()).get_type(), Variant::VECTOR4I);
    EXPECT_EQ(Variant(PackedColorArray()).get_type(), Variant::PACKED_COLOR_ARRAY);
    EXPECT_EQ(Variant(StringName("x")).get_type(), Variant::STRING_NAME);
}

// Only the two texts read as a StringName; a number, unlike its read as a String, gives no text.
TEST(KitVariant, only_texts_read_as_a_string_name) {
    // One value and the text its StringName read must hold, empty where none.
    struct Case {
        const char* name;
        Variant in;
        const char* text;
    };
    // The int, float and bool rows give no text, although the conversion table reads them as
    // String to "-5", "2.5" and "true".
    const Case cases[] = {
        {"text", Variant(String("Bravo")), "Bravo"}, {"name", Variant(StringName("Bravo")), "Bravo"},
        {"int", Variant(int64_t(12)), ""},           {"float", Variant(2.5), ""},
        {"bool", Variant(true), ""},                 {"nil", Variant(), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Calls the StringName conversion explicitly and compares its text as a String, so an
        // empty name compares as an empty String.
        EXPECT_EQ(c.in.operator StringName().string(), String(c.text));
    }
}

// A 32-bit float reaches a script as the double it widens to.
TEST(KitVariant, a_float_made_from_32_bits_holds_the_widened_double) {
    // 0.1f widened to double is exactly 0.100000001490116119384765625, so the Variant holds that
    // value and not 0.1.
    EXPECT_EQ(double(Variant(0.1f)), 0.100000001490116119384765625);
    EXPECT_TRUE(Variant(0.1f) == Variant(0.100000001490116119384765625));
    // A double 0.1 differs from the widened float, so a float passed to a script is not equal to
    // the literal written in the script.
    EXPECT_FALSE(Variant(0.1f) == Variant(0.1));
}

TEST(KitString, utf8_round_trip_of_one_to_four_byte_characters) {
    const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";  // a, e-acute, euro sign, emoji
    const String s = String::utf8(text.data(), int64_t(text.size()));
    // One code point per character, whether it took one, two, three or four bytes.
    EXPECT_EQ(s.code_points(), (std::u32string{U'a', 0xE9, 0x20AC, 0x1F600}));
    // Re-encoding gives back the very same bytes.
    EXPECT_EQ(utf8_of(s), text);
}

TEST(KitString, invalid_and_cut_utf8_decodes_to_replacement_characters) {
    // U+FFFD, the replacement character every malformed row expects.
    const char32_t R = 0xFFFD;
    struct Case {
        std::string bytes;
        std::u32string expected;
    };
    // A cut or malformed sequence of several bytes gives one replacement character, not one per
    // byte. A following ASCII byte is not swallowed, and empty input decodes to nothing.
    const Case cases[] = {
        {"\x80", {R}},                        // stray continuation byte
        {"a\xFF" "b", {U'a', R, U'b'}},       // never a lead byte
        {"\xC3", {R}},                        // cut after the lead byte
        {"\xE2\x82", {R}},                    // cut inside a 3-byte character
        {"\xF0\x9F\x98", {R}},                // cut inside a 4-byte character
        {"\xE2\x82" "A", {R, U'A'}},          // interrupted by ASCII
        {"\xC0\xAF", {R}},                    // overlong encoding
        {"\xED\xA0\x80", {R}},                // a surrogate
        {"\xF4\x90\x80\x80", {R}},            // beyond U+10FFFF
        {"", {}},
    };
    // The byte count is printed because the raw bytes may not print readably.
    for (const Case& c : cases) EXPECT_EQ(decoded(c.bytes), c.expected) << c.bytes.size();
    // A given length reads through zero bytes.
    const char with_zero[] = {'x', '\0', 'y'};
    // With a given length the zero byte is a character of its own, so three bytes give three code
    // points.
    EXPECT_EQ(String::utf8(with_zero, 3).length(), 3);
    // Without a length the read stops at the first zero byte, so only "xy" counts.
    EXPECT_EQ(String::utf8("xy\0z").length(), 2);
}

TEST(KitString, strip_edges_removes_code_points_up_to_space_only) {
    // Mixes tab, newline, space and the control characters U+0001 and U+001F at both ends, with
    // spaces inside that must stay.
    const String s(U"\t\n \x01 mid dle \x1F\r ");
    EXPECT_EQ(s.strip_edges().code_points(), U"mid dle");
    // The flags are left, right: only the leading run goes.
    EXPECT_EQ(s.strip_edges(true, false).code_points(), U"mid dle \x1F\r ");
    EXPECT_EQ(s.strip_edges(false, true).code_points(), U"\t\n \x01 mid dle");
    // U+00A0 (no-break space) and U+3000 are above U+0020 and stay.
    EXPECT_EQ(String(U"\u00A0x\u3000").strip_edges().code_points(), U"\u00A0x\u3000");
    // A string of blanks strips to nothing.
    EXPECT_TRUE(String(U"  \t ").strip_edges().is_empty());
}

TEST(KitDictionary, keys_keep_insertion_order_and_a_reset_key_keeps_its_place) {
    Dictionary d;
    d["zeta"] = 1;
    d["alpha"] = 2;
    d["mid"] = 3;
    // Setting an existing key changes its value; the size stays 3 and "zeta" keeps first place.
    d["zeta"] = 9;
    ASSERT_EQ(d.size(), 3);
    const Array keys = d.keys();
    EXPECT_EQ(String(keys[0]), String("zeta"));
    EXPECT_EQ(String(keys[1]), String("alpha"));
    EXPECT_EQ(String(keys[2]), String("mid"));
    // get returns the stored value, or the given default for a key that is missing.
    EXPECT_EQ(int64_t(d.get("zeta", -1)), 9);
    EXPECT_EQ(int64_t(d.get("missing", -1)), -1);
    EXPECT_TRUE(d.erase("alpha"));
    // An erased key loses its place, so setting it again appends it at the end.
    d["alpha"] = 4;  // erased and set again: now last
    EXPECT_EQ(String(d.keys()[2]), String("alpha"));
    // Equal values of different types are different keys, texts aside (below).
    d[1] = "int key";
    d[1.0] = "float key";
    d["1"] = "text key";
    // Three text keys plus the int, float and text "1": six, as 1, 1.0 and "1" are three keys.
    EXPECT_EQ(d.size(), 6);
    EXPECT_EQ(String(d.get(1, "")), String("int key"));
    EXPECT_EQ(String(d.get(1.0, "")), String("float key"));
    EXPECT_EQ(String(d.get(String("1"), "")), String("text key"));
}

// A String and a StringName with the same text are one key, whichever of the two a call is given.
TEST(KitDictionary, a_string_and_a_string_name_with_the_same_text_are_one_key) {
    Dictionary d;
    d[String("side")] = 1;
    d[StringName("hex")] = 2;
    // Lookup by either kind finds a key set through the other.
    EXPECT_TRUE(d.has(StringName("side")));
    EXPECT_TRUE(d.has(String("hex")));
    EXPECT_EQ(int64_t(d.get(StringName("side"), -1)), 1);
    EXPECT_EQ(int64_t(d.get(String("hex"), -1)), 2);

    // Setting through the other kind changes the value; the first key stays, in its place.
    d[StringName("side")] = 3;
    ASSERT_EQ(d.size(), 2);
    // The stored key keeps the kind it was first set with.
    EXPECT_EQ(d.keys()[0].get_type(), Variant::STRING);
    EXPECT_EQ(String(d.keys()[0]), String("side"));
    EXPECT_EQ(int64_t(d.get(String("side"), -1)), 3);
    // values() follows key order, so the changed value is the first.
    EXPECT_EQ(int64_t(d.values()[0]), 3);

    EXPECT_TRUE(d.erase(String("hex")));
    EXPECT_FALSE(d.has(StringName("hex")));
    // A second erase, through the other kind, finds nothing and returns false.
    EXPECT_FALSE(d.erase(StringName("hex")));
    EXPECT_EQ(d.size(), 1);
    // Another text is another key, of either kind.
    d[StringName("Side")] = 4;
    EXPECT_EQ(d.size(), 2);

    // Dictionaries keyed by the other kind are equal, in any order.
    Dictionary a, b;
    a[String("x")] = 1;
    a[StringName("y")] = 2;
    b[String("y")] = 2;
    b[StringName("x")] = 1;
    // Both directions are checked, so a one-sided subset check would not pass.
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(b == a);
    EXPECT_TRUE(Variant(a) == Variant(b));
    // Same keys, but a changed value makes the dictionaries unequal.
    b[String("x")] = 5;
    EXPECT_FALSE(a == b);
}

TEST(KitDictionary, equality_ignores_the_order_of_keys) {
    Dictionary a, b, c;
    a["x"] = 1;
    a["y"] = String("two");
    b["y"] = String("two");
    b["x"] = 1;
    c["x"] = 1;
    c["y"] = String("three");
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == c);
    // A key whose value is Nil still counts, so b now has one key more than a.
    b["z"] = Variant();
    EXPECT_FALSE(a == b);
    // Checked both ways: a holds no key missing from b, yet they differ.
    EXPECT_FALSE(b == a);
    // Nested in a Variant, too.
    EXPECT_TRUE(Variant(a) != Variant(c));
    Dictionary d;
    d["y"] = String("two");
    d["x"] = 1;
    EXPECT_TRUE(Variant(a) == Variant(d));
}

TEST(KitArrays, resize_grows_with_empty_values_and_refuses_negative_sizes) {
    Array a;
    a.append(5);
    // resize returns 0 on success and fills the new slots with Nil.
    EXPECT_EQ(a.resize(3), 0);
    ASSERT_EQ(a.size(), 3);
    EXPECT_EQ(int64_t(a[0]), 5);
    EXPECT_EQ(a[2].get_type(), Variant::NIL);
    a[2] = String("x");
    EXPECT_EQ(String(a[2]), String("x"));
    EXPECT_EQ(a.resize(-1), 31);  // ERR_INVALID_PARAMETER
    // The refused resize leaves the array as it was.
    EXPECT_EQ(a.size(), 3);
    // Shrinking keeps the leading elements.
    EXPECT_EQ(a.resize(1), 0);
    EXPECT_EQ(a.size(), 1);

    PackedFloat32Array p;
    EXPECT_EQ(p.resize(4), 0);
    // New packed elements start as 0.0.
    for (int64_t i = 0; i < p.size(); ++i) EXPECT_EQ(p[i], 0.0f);
    // ptrw writes in place; push_back then appends after the resized length.
    p.ptrw()[3] = 2.5f;
    p.push_back(7.0f);
    EXPECT_EQ(p.size(), 5);
    EXPECT_EQ(p[3], 2.5f);
    EXPECT_EQ(p[4], 7.0f);
    // A negative size is refused with 31 here too, and the size stays 5.
    EXPECT_EQ(p.resize(-2), 31);
    EXPECT_EQ(p.size(), 5);
    EXPECT_EQ(p.get(99), 0.0f);  // out of range reads the empty value
}

TEST(KitImage, create_from_data_holds_rgba8_and_rh_exactly) {
    PackedByteArray rgba;
    rgba.resize(3 * 2 * 4);
    // i * 7 wraps in uint8_t, giving 24 distinct bytes, so a shuffled copy would fail the
    // comparison.
    for (int64_t i = 0; i < rgba.size(); ++i) rgba[i] = uint8_t(i * 7);
    Ref<Image> a = Image::create_from_data(3, 2, false, Image::FORMAT_RGBA8, rgba);
    ASSERT_TRUE(a.is_valid());
    EXPECT_EQ(a->get_width(), 3);
    EXPECT_EQ(a->get_height(), 2);
    EXPECT_EQ(a->get_format(), Image::FORMAT_RGBA8);
    // The pixel bytes come back unchanged.
    EXPECT_EQ(a->get_data(), rgba);

    PackedByteArray half;
    // FORMAT_RH takes two bytes per pixel: 5 x 1 x 2 = 10.
    half.resize(5 * 1 * 2);
    Ref<Image> b = Image::create_from_data(5, 1, false, Image::FORMAT_RH, half);
    ASSERT_TRUE(b.is_valid());
    // The format's enum number is pinned at 12.
    EXPECT_EQ(int(b->get_format()), 12);
    EXPECT_EQ(b->get_data().size(), 10);
}

// What the engine answers for sizes, byte counts and formats it cannot make an image of: an empty
// image, never a null one, with the error reported through the engine.
TEST_F(KitEngineTest, bad_image_requests_answer_an_empty_image_and_report_an_error) {
    PackedByteArray twelve;
    twelve.resize(12);
    struct Case {
        const char* name;
        int32_t width, height;
        bool mipmaps;
        Image::Format format;
        PackedByteArray data;
    };
    // Every row is refused. "byte count" gives 12 bytes where 2 x 2 x 4 = 16 are needed, and the
    // twelve bytes that make a valid 3 x 1 image are refused once mipmaps are asked for or the
    // format is unknown.
    const Case cases[] = {
        {"0 x 0", 0, 0, false, Image::FORMAT_RGBA8, PackedByteArray()},
        {"0 x 3", 0, 3, false, Image::FORMAT_RGBA8, PackedByteArray()},
        {"negative width", -1, 2, false, Image::FORMAT_RGBA8, twelve},
        {"byte count", 2, 2, false, Image::FORMAT_RGBA8, twelve},  // needs 16
        {"mipmaps", 3, 1, true, Image::FORMAT_RGBA8, twelve},
        {"format", 3, 1, false, Image::Format(99), twelve},
        // 2^40 pixels: more than an image may hold, refused before any byte count is compared.
        {"2^40 pixels", 1 << 20, 1 << 20, false, Image::FORMAT_RGBA8, twelve},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken before each call, so each row must add exactly one error of its own.
        const size_t errors = engine.errors.size();
        const Ref<Image> image = Image::create_from_data(c.width, c.height, c.mipmaps, c.format, c.data);
        ASSERT_TRUE(image.is_valid());
        EXPECT_TRUE(image->is_empty());
        EXPECT_EQ(image->get_width(), 0);
        EXPECT_EQ(image->get_height(), 0);
        EXPECT_EQ(image->data_ref().size(), 0);
        ASSERT_EQ(engine.errors.size(), errors + 1);
        // The error text begins with "ERROR: " and names the method, as checked on the next line.
        EXPECT_EQ(engine.errors.back().rfind("ERROR: ", 0), 0u) << engine.errors.back();
        EXPECT_NE(engine.errors.back().find("at: Image::create_from_data"), std::string::npos);
    }
    // A matching request of 3 x 1 x 4 = 12 bytes gives a real image and no error.
    EXPECT_EQ(Image::create_from_data(3, 1, false, Image::FORMAT_RGBA8, twelve)->get_width(), 3);
    // The total is one error per refused row, which also shows the valid call added none.
    EXPECT_EQ(engine.errors.size(), std::size(cases));
}

TEST_F(KitEngineTest, pointer_of_an_empty_packed_array_is_an_engine_bounds_error) {
    PackedByteArray empty;
    // An empty packed array gives a null pointer for both reads and writes, and records an error
    // for each.
    EXPECT_EQ(empty.ptr(), nullptr);
    EXPECT_EQ(empty.ptrw(), nullptr);
    // Two errors: one from ptr and one from ptrw.
    ASSERT_EQ(engine.errors.size(), 2u);
    EXPECT_NE(engine.errors[0].find("out of bounds"), std::string::npos);
    PackedFloat32Array one;
    one.push_back(1.5f);
    // A non-empty array gives its first element and adds no error.
    EXPECT_EQ(*one.ptr(), 1.5f);
    EXPECT_EQ(engine.errors.size(), 2u);
}

// Builds the 13-slot surface arrays with points along x, opaque red colours and indices i %
// vertices; for example, 4 vertices and 6 indices give 0, 1, 2, 3, 0, 1. All other slots stay Nil.
Array mesh_arrays(int vertices, int indices) {
    Array arrays;
    // resize to ARRAY_MAX makes the 13 slots, all of them Nil.
    arrays.resize(Mesh::ARRAY_MAX);
    PackedVector2Array v;
    PackedColorArray c;
    for (int i = 0; i < vertices; ++i) {
        v.push_back(Vector2(float(i), 0.0f));
        c.push_back(Color(1, 0, 0, 1));
    }
    PackedInt32Array idx;
    for (int i = 0; i < indices; ++i) idx.push_back(i % vertices);
    arrays[Mesh::ARRAY_VERTEX] = v;
    arrays[Mesh::ARRAY_COLOR] = c;
    arrays[Mesh::ARRAY_INDEX] = idx;
    return arrays;
}

TEST(KitArrayMesh, surface_from_the_13_slot_arrays) {
    Ref<ArrayMesh> mesh;
    mesh.instantiate();
    EXPECT_EQ(mesh->get_surface_count(), 0);
    // Empty blend shapes, no LODs and flags 0: only the arrays shape the surface.
    mesh->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, mesh_arrays(4, 6), TypedArray<Array>(), Dictionary(), 0);
    ASSERT_EQ(mesh->get_surface_count(), 1);
    // The array length counts vertices and the index length counts indices.
    EXPECT_EQ(mesh->surface_get_array_len(0), 4);
    EXPECT_EQ(mesh->surface_get_array_index_len(0), 6);
    const Array back = mesh->surface_get_arrays(0);
    // The arrays read back keep all 13 slots, Nil in those that were not set.
    ASSERT_EQ(back.size(), 13);
    EXPECT_EQ(back[Mesh::ARRAY_VERTEX].get_type(), Variant::PACKED_VECTOR2_ARRAY);
    EXPECT_EQ(back[Mesh::ARRAY_COLOR].get_type(), Variant::PACKED_COLOR_ARRAY);
    EXPECT_EQ(back[Mesh::ARRAY_INDEX].get_type(), Variant::PACKED_INT32_ARRAY);
    EXPECT_EQ(back[Mesh::ARRAY_NORMAL].get_type(), Variant::NIL);
}

TEST(KitArrayMesh, malformed_arrays_add_no_surface) {
    Ref<ArrayMesh> mesh;
    mesh.instantiate();
    Array twelve = mesh_arrays(3, 3);
    // Cut to 12 slots, one short of ARRAY_MAX.
    twelve.resize(12);
    mesh->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, twelve);
    Array bad_index = mesh_arrays(3, 3);
    PackedInt32Array idx;
    idx.push_back(0);
    idx.push_back(1);
    idx.push_back(3);  // no vertex 3
    bad_index[Mesh::ARRAY_INDEX] = idx;
    // Index 3 points past the three vertices.
    mesh->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, bad_index);
    // Four indices are not a whole number of triangles.
    mesh->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, mesh_arrays(3, 4));  // not whole triangles
    Array normals = mesh_arrays(3, 3);
    // A value in a slot other than vertex, colour and index, here an empty point array in the
    // normal slot, is refused as well.
    normals[Mesh::ARRAY_NORMAL] = PackedVector2Array();
    mesh->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, normals);
    // None of the four attempts added a surface.
    EXPECT_EQ(mesh->get_surface_count(), 0);
}

TEST(KitRef, last_reference_frees_and_null_ref_is_valid_value) {
    Ref<ArrayMesh> a;
    EXPECT_TRUE(a.is_null());
    // A null Ref converts to a Nil Variant, not to an Object.
    EXPECT_EQ(Variant(a).get_type(), Variant::NIL);
    a.instantiate();
    // instantiate gives a fresh object with one reference, held by a.
    EXPECT_EQ(a->get_reference_count(), 1);
    {
        Variant v = a;
        // Each Variant holding the object adds a reference.
        EXPECT_EQ(a->get_reference_count(), 2);
        Variant w = v;
        EXPECT_EQ(a->get_reference_count(), 3);
    }
    // Leaving the scope releases both Variant references, back to a's one.
    EXPECT_EQ(a->get_reference_count(), 1);
}

}  // namespace

#include <png.h>

#include <filesystem>

#include "script.h"

namespace {

TEST(HostPng, rgba8_image_reads_back_pixel_for_pixel) {
    godot::PackedByteArray pixels;
    pixels.resize(3 * 2 * 4);
    // i * 11 + 3 wraps in uint8_t, so the 24 bytes differ and any reordering would show.
    for (int64_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 11 + 3);
    godot::Ref<godot::Image> image = godot::Image::create_from_data(3, 2, false, godot::Image::FORMAT_RGBA8, pixels);
    ASSERT_TRUE(image.is_valid());
    const std::string path = (std::filesystem::temp_directory_path() / "quarn_kit_test.png").string();
    // Written to a file in the system temporary directory, removed after the read.
    ASSERT_TRUE(quarn_host::write_png(path, *image.ptr()));

    png_image read{};
    // The simplified libpng reader needs version set in a zeroed png_image before begin_read.
    read.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&read, path.c_str()));
    EXPECT_EQ(read.width, 3u);
    EXPECT_EQ(read.height, 2u);
    // Set after begin_read and before PNG_IMAGE_SIZE, which sizes the buffer from this format, so
    // libpng converts whatever it stored to 8-bit RGBA.
    read.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> back(PNG_IMAGE_SIZE(read));
    // No background colour, row stride 0 for tightly packed rows, and no colour map.
    ASSERT_TRUE(png_image_finish_read(&read, nullptr, back.data(), 0, nullptr));
    // 3 x 2 x 4 = 24 bytes on both sides.
    ASSERT_EQ(back.size(), size_t(pixels.size()));
    for (size_t i = 0; i < back.size(); ++i) EXPECT_EQ(back[i], pixels[int64_t(i)]) << i;
    std::filesystem::remove(path);

    // No PNG of an empty image.
    godot::Ref<godot::Image> empty;
    empty.instantiate();
    // An image of no pixels is refused, and write_png answers false.
    EXPECT_FALSE(quarn_host::write_png(path, *empty.ptr()));
}

}  // namespace
