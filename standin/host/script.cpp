/*
 * Runs a script one line at a time against one QuarnWorld instance. `run` feeds each line to
 * `run_line`, which skips blank and '#' lines and turns any exception into an error line.
 * `call_line` rejects NUL bytes and deep nesting before parsing, then either handles a host
 * command or looks the method up in the instance's class record. It converts the arguments with
 * `argument_variant` and `generic_variant`, calls `engine.call`, and turns the result into JSON
 * with `to_json`; an `Output` names any .bin or .png files written for that result. The runner
 * keeps the current instance, a running failure count and a per-line `line_failed` flag, and
 * `new_instance` must succeed before method calls can find a class.
 */
#include "script.h"

#include <openssl/evp.h>
#include <png.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <istream>
#include <limits>
#include <optional>
#include <ostream>

#include <nlohmann/json.hpp>

#include <godot_cpp/classes/array_mesh.hpp>
#include <godot_cpp/classes/image.hpp>

namespace quarn_host {

using json = nlohmann::ordered_json;
using godot::Variant;

namespace {

// ---- helpers ----

// The bytes of an array, null when there are none (an empty array has no element to point at).
const uint8_t* bytes_of(const godot::PackedByteArray& b) { return b.is_empty() ? nullptr : b.ptr(); }

// Hashes in one call, then writes each digest byte as two lowercase hex digits, high nibble first,
// so byte 0xA3 gives "a3" and a SHA-256 digest gives 64 characters. data is null for an empty
// array (see bytes_of), with size 0.
std::string sha256_hex(const uint8_t* data, size_t size) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(data, size, digest, &length, EVP_sha256(), nullptr);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        out.push_back(hex[digest[i] >> 4]);
        out.push_back(hex[digest[i] & 15]);
    }
    return out;
}

// Standard base64, '=' padding only at the end; nullopt with the reason on anything else.
std::optional<std::vector<uint8_t>> decode_base64(const std::string& text, std::string& error) {
    // Maps one character to its 6-bit value; anything outside the standard alphabet, such as
    // whitespace, '-' or '_', gives -1 and so an error.
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    std::vector<uint8_t> out;
    uint32_t buffer = 0;
    int bits = 0;
    size_t i = 0;
    // Collects 6 bits a digit and emits the top 8 whenever 8 or more are held, stopping at the
    // first '='. For "TWE=": after T 6 bits are held; after W 12 are held, so 0x4D is emitted and
    // 4 remain; after E 10 are held, so 0x61 is emitted and 2 remain. The result is "Ma", the 2
    // leftover bits are dropped, and "TWE" without padding decodes the same.
    for (; i < text.size() && text[i] != '='; ++i) {
        const int v = value(text[i]);
        if (v < 0) {
            error = "bad base64: character " + std::to_string(i + 1) + " is not a base64 digit";
            return std::nullopt;
        }
        buffer = (buffer << 6) | uint32_t(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(uint8_t(buffer >> bits));
        }
    }
    // Past the first '=', only more '=' may follow; the reported position counts from 1.
    for (; i < text.size(); ++i) {
        if (text[i] != '=') {
            error = "bad base64: character " + std::to_string(i + 1) + " follows the '=' padding";
            return std::nullopt;
        }
    }
    return out;
}

// The whole of a regular file; nullopt with the reason when it cannot be read.
std::optional<std::vector<uint8_t>> read_file(const std::string& path, std::string& error) {
    const std::string what = "cannot read file \"" + path + "\": ";
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status)) {
        error = what + "no such file";
        return std::nullopt;
    }
    // Checked before fopen, because opening a folder can succeed and then read nothing, which
    // would pass as an empty file.
    if (std::filesystem::is_directory(status)) {
        error = what + "it is a directory";
        return std::nullopt;
    }
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = what + std::strerror(errno);
        return std::nullopt;
    }
    std::vector<uint8_t> bytes;
    // Reads 64 KiB chunks until fread returns 0; ferror then tells a read error from the end of
    // the file.
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof(chunk), f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    const bool failed = std::ferror(f) != 0;
    // errno is saved before fclose, which may change it.
    const int read_errno = errno;
    std::fclose(f);
    if (failed) {
        error = what + std::strerror(read_errno);
        return std::nullopt;
    }
    return bytes;
}

// Shortest text that reads back to the same 32-bit float, as a JSON number.
json float32_json(float f) {
    // JSON has no NaN or infinity, so those become null.
    if (!std::isfinite(f)) return nullptr;
    char buffer[32];
    // to_chars gives the shortest text that reads back to the same float, e.g. "0.1" for 0.1f.
    // strtod then makes the double nearest that text, so the JSON shows 0.1 rather than
    // 0.10000000149011612, which double(0.1f) would print.
    auto r = std::to_chars(buffer, buffer + sizeof(buffer), f);
    return json(std::strtod(std::string(buffer, r.ptr).c_str(), nullptr));
}

json float64_json(double d) {
    if (!std::isfinite(d)) return nullptr;
    return json(d);
}

// ---- script values to Variant ----

bool is_integer(const json& j) { return j.is_number_integer(); }

int64_t integer_of(const json& j) {
    // For example, 18446744073709551615 comes out as -1.
    if (j.is_number_unsigned()) return int64_t(j.get<uint64_t>());  // wraps like a 64-bit script integer
    return j.get<int64_t>();
}

// A number for an int slot: integers arrive whole (the library takes the low 32 bits), other
// numbers as floats (the library truncates and saturates them).
Variant int_variant(const json& j) { return is_integer(j) ? Variant(integer_of(j)) : Variant(j.get<double>()); }

// Either element may be an integer or a float.
bool is_pair(const json& j) { return j.is_array() && j.size() == 2 && j[0].is_number() && j[1].is_number(); }

// Declared ahead because generic_variant and dictionary_variant call each other.
Variant dictionary_variant(const json& j, std::string& error);

bool is_bytes_object(const json& j) {
    // Exactly one key, and its value must be a string: {"file": "a", "x": 1} is an ordinary
    // dictionary.
    return j.is_object() && j.size() == 1 &&
           ((j.contains("file") && j["file"].is_string()) || (j.contains("base64") && j["base64"].is_string()));
}

// {"file": path} or {"base64": text} as a PackedByteArray; nullopt, with the reason in error when
// the object is one of the two, when it cannot be.
std::optional<Variant> bytes_variant(const json& j, std::string& error) {
    // Not a byte object: nullopt with error left empty, which is how callers tell this case from a
    // failed read.
    if (!is_bytes_object(j)) return std::nullopt;
    std::optional<std::vector<uint8_t>> bytes = j.contains("file")
                                                    ? read_file(j["file"].get<std::string>(), error)
                                                    : decode_base64(j["base64"].get<std::string>(), error);
    if (!bytes) return std::nullopt;
    godot::PackedByteArray out;
    out.resize(int64_t(bytes->size()));
    // Skipped for an empty array, which has no element to write to.
    if (!bytes->empty()) std::memcpy(out.ptrw(), bytes->data(), bytes->size());
    return Variant(out);
}

// How deep a line nests arrays and objects, counted outside strings, before it is parsed or
// converted: both recurse, and a deep enough line would overflow the stack.
constexpr int kMaxNesting = 64;

// Counts brackets only outside strings; a backslash skips the next character so that \" does not
// end a string. [1,[2,{"a":"]"}]] gives 3. Stray closing brackets can push depth below zero; the
// parser rejects such lines afterwards.
int nesting_depth(const std::string& line) {
    int depth = 0, deepest = 0;
    bool in_string = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (in_string) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

// Values inside arrays and dictionaries, whose types the method does not declare; error is set
// when a byte-array object among them cannot be read.
Variant generic_variant(const json& j, std::string& error) {
    if (j.is_null()) return Variant();
    if (j.is_boolean()) return Variant(j.get<bool>());
    // Integers are tested before other numbers, so 3 becomes an INT and 3.0 a FLOAT.
    if (is_integer(j)) return Variant(integer_of(j));
    if (j.is_number()) return Variant(j.get<double>());
    if (j.is_string()) return Variant(godot::String::utf8(j.get_ref<const std::string&>().c_str(),
                                                          int64_t(j.get_ref<const std::string&>().size())));
    // Any two-number array met here becomes a vector, never a two-element Array.
    if (is_pair(j)) {
        // Whole numbers a Vector2i can hold are one; beyond 32 bits they are a Vector2, as a script
        // would have to write them, so that no coordinate wraps onto another.
        const auto fits = [](const json& e) {
            if (!is_integer(e)) return false;
            const int64_t v = integer_of(e);
            return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
        };
        // [3, 4] gives Vector2i(3, 4); [3, 5000000000] and [1.5, 2] give a Vector2.
        if (fits(j[0]) && fits(j[1])) return Variant(godot::Vector2i(int32_t(int_variant(j[0])), int32_t(int_variant(j[1]))));
        return Variant(godot::Vector2(j[0].get<float>(), j[1].get<float>()));
    }
    if (j.is_array()) {
        godot::Array a;
        for (const json& e : j) a.append(generic_variant(e, error));
        return Variant(a);
    }
    // An unreadable byte object becomes nil and sets error, which the caller checks after the
    // whole conversion; when several fail, the last reason is kept.
    if (is_bytes_object(j)) return bytes_variant(j, error).value_or(Variant());
    // Any other object becomes a Dictionary.
    return dictionary_variant(j, error);
}

Variant dictionary_variant(const json& j, std::string& error) {
    godot::Dictionary d;
    for (auto it = j.begin(); it != j.end(); ++it) {
        d[Variant(godot::String::utf8(it.key().c_str(), int64_t(it.key().size())))] = generic_variant(it.value(), error);
    }
    return Variant(d);
}

bool is_array_type(int32_t type) {
    // Relies on the packed array types being the last entries before VARIANT_MAX in Variant's type
    // order.
    return type == Variant::ARRAY || (type >= Variant::PACKED_BYTE_ARRAY && type < Variant::VARIANT_MAX);
}

// An argument as a script would hold it: the JSON value's own kind, the declared type only telling
// whether a pair of numbers is a vector or a list of two. The kit then converts it to the declared
// type and checks it, as the engine does; nullopt, with the reason in error, when a byte-array
// object cannot be read.
std::optional<Variant> argument_variant(const json& j, const ArgumentInfo& arg, std::string& error) {
    Variant v;
    // With an array-typed parameter, [1, 2] becomes an Array of two ints instead of a Vector2i.
    if (is_pair(j) && is_array_type(arg.type)) {
        godot::Array a;
        for (const json& e : j) a.append(generic_variant(e, error));
        v = a;
    } else {
        v = generic_variant(j, error);
    }
    // Checked only after the conversion, because byte objects nested anywhere in the value report
    // through error.
    if (!error.empty()) return std::nullopt;
    return v;
}

// ---- Variant to JSON ----

struct Output {
    // Refers to the runner's out_dir, which must outlive this Output.
    const std::string& out_dir;
    std::string stem;  // "<N>-<method>" for files written from this result
    int files = 0;
    std::vector<std::string> unwritten;  // files that could not be written

    // Numbers files within one result: stem "12-render" gives "12-render.png", then
    // "12-render-1.bin", then "12-render-2…".
    std::string next_path(const char* extension) {
        std::string name = stem;
        if (files > 0) {
            name += '-';
            name += std::to_string(files);
        }
        name += extension;
        ++files;
        return (std::filesystem::path(out_dir) / name).string();
    }
};

std::string utf8_of(const godot::String& s) { return s.utf8().str(); }

// Each value becomes the JSON a script reader can compare. Vector and colour components go through
// float32_json, and one Output is passed down through nested values so file numbering continues
// across them.
json to_json(const Variant& v, Output& out) {
    switch (v.get_type()) {
        case Variant::NIL: return nullptr;
        case Variant::BOOL: return bool(v);
        case Variant::INT: return int64_t(v);
        case Variant::FLOAT: return v.is_float32() ? float32_json(float(double(v))) : float64_json(double(v));
        case Variant::STRING: return utf8_of(godot::String(v));
        case Variant::STRING_NAME: return utf8_of(godot::StringName(v).string());
        case Variant::VECTOR2: {
            const godot::Vector2 p = v;
            return json::array({float32_json(p.x), float32_json(p.y)});
        }
        case Variant::VECTOR2I: {
            const godot::Vector2i p = v;
            return json::array({p.x, p.y});
        }
        case Variant::COLOR: {
            const godot::Color c = v;
            return json::array({float32_json(c.r), float32_json(c.g), float32_json(c.b), float32_json(c.a)});
        }
        case Variant::DICTIONARY: {
            json o = json::object();
            const godot::Dictionary d = v;
            for (const auto& e : d.ordered_entries()) {
                const std::string key = e.first.get_type() == Variant::STRING ? utf8_of(godot::String(e.first))
                                                                               : to_json(e.first, out).dump();
                o[key] = to_json(e.second, out);
            }
            return o;
        }
        case Variant::ARRAY: {
            json a = json::array();
            const godot::Array arr = v;
            for (int64_t i = 0; i < arr.size(); ++i) a.push_back(to_json(arr[i], out));
            return a;
        }
        case Variant::PACKED_BYTE_ARRAY: {
            const godot::PackedByteArray b = v;
            // Byte arrays are reported by size and hash, never by content.
            json o = {{"bytes", b.size()}, {"sha256", sha256_hex(bytes_of(b), size_t(b.size()))}};
            if (!out.out_dir.empty()) {
                const std::string path = out.next_path(".bin");
                std::ofstream f(path, std::ios::binary);
                f.write(reinterpret_cast<const char*>(bytes_of(b)), std::streamsize(b.size()));
                // Closed before the check: the last bytes reach the file only then.
                f.close();
                // Tests the write and the close together; failed paths are collected so that
                // run_line can fail the line.
                if (f) {
                    o["file"] = path;
                } else {
                    out.unwritten.push_back(path);
                }
            }
            return o;
        }
        case Variant::PACKED_INT32_ARRAY: {
            json a = json::array();
            const godot::PackedInt32Array p = v;
            for (int64_t i = 0; i < p.size(); ++i) a.push_back(p[i]);
            return a;
        }
        case Variant::PACKED_FLOAT32_ARRAY: {
            json a = json::array();
            const godot::PackedFloat32Array p = v;
            for (int64_t i = 0; i < p.size(); ++i) a.push_back(float32_json(p[i]));
            return a;
        }
        case Variant::PACKED_VECTOR2_ARRAY: {
            json a = json::array();
            const godot::PackedVector2Array p = v;
            for (int64_t i = 0; i < p.size(); ++i) a.push_back(json::array({float32_json(p[i].x), float32_json(p[i].y)}));
            return a;
        }
        case Variant::PACKED_COLOR_ARRAY: {
            json a = json::array();
            const godot::PackedColorArray p = v;
            for (int64_t i = 0; i < p.size(); ++i) {
                a.push_back(json::array(
                    {float32_json(p[i].r), float32_json(p[i].g), float32_json(p[i].b), float32_json(p[i].a)}));
            }
            return a;
        }
        case Variant::OBJECT: {
            godot::Object* object = v;
            if (!object) return nullptr;
            const std::string cls = utf8_of(object->get_class());
            // Recognised by class name, so the static_cast depends on get_class answering "Image"
            // only for an Image. format is the numeric enum value, and the hash covers the raw
            // pixel data.
            if (cls == "Image") {
                const auto* image = static_cast<const godot::Image*>(object);
                const godot::PackedByteArray& data = image->data_ref();
                json o = {{"width", image->get_width()},
                          {"height", image->get_height()},
                          {"format", int(image->get_format())},
                          {"sha256", sha256_hex(bytes_of(data), size_t(data.size()))}};
                // PNG holds no empty image.
                if (!out.out_dir.empty() && image->get_format() == godot::Image::FORMAT_RGBA8 && !image->is_empty()) {
                    const std::string path = out.next_path(".png");
                    if (write_png(path, *image)) {
                        o["file"] = path;
                    } else {
                        out.unwritten.push_back(path);
                    }
                }
                return o;
            }
            if (cls == "ArrayMesh") {
                const auto* mesh = static_cast<const godot::ArrayMesh*>(object);
                int64_t vertices = 0, indices = 0;
                // Vertex and index counts are summed over all surfaces.
                for (int32_t s = 0; s < mesh->get_surface_count(); ++s) {
                    vertices += mesh->surface_get_array_len(s);
                    indices += mesh->surface_get_array_index_len(s);
                }
                return {{"surfaces", mesh->get_surface_count()}, {"vertices", vertices}, {"indices", indices}};
            }
            // Any other object is reported only by its class name.
            return {{"class", cls}};
        }
        // Types not handled above, such as Vector3, become null.
        default: return nullptr;
    }
}

// Builds the @methods answer, one entry per method in the order of cls.methods. Defaults are
// converted with an empty out_dir, so listing methods never writes files.
json methods_json(const ClassRecord& cls) {
    json list = json::array();
    for (const MethodRecord& m : cls.methods) {
        json args = json::array();
        Output none{std::string(), "", 0, {}};
        for (const ArgumentInfo& a : m.arguments) {
            json arg = {{"name", a.name}, {"type", type_name(a.type, a.class_name)}, {"type_id", a.type}};
            if (a.has_default) arg["default"] = to_json(a.default_value, none);
            args.push_back(arg);
        }
        // A method without a result declares Nil (0).
        list.push_back({{"name", m.name},
                        {"args", args},
                        {"result", m.has_return ? type_name(m.return_type, m.return_class) : std::string("void")},
                        {"result_type_id", m.has_return ? m.return_type : int32_t(Variant::NIL)},
                        {"const", m.is_const}});
    }
    return list;
}

json error_line(int line_number, const std::string& message) { return {{"line", line_number}, {"error", message}}; }

}  // namespace

bool write_png(const std::string& path, const godot::Image& image) {
    if (image.get_format() != godot::Image::FORMAT_RGBA8 || image.is_empty()) return false;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    // libpng jumps back here on an error during writing; this path frees the structures and closes
    // the file.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(image.get_width()), png_uint_32(image.get_height()), 8, PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const uint8_t* data = image.data_ref().ptr();
    // Rows go top to bottom, 4 bytes a pixel: a 3-pixel-wide image has 12-byte rows, and row 1
    // starts at offset 12.
    for (int32_t y = 0; y < image.get_height(); ++y) {
        png_write_row(png, const_cast<png_bytep>(data + size_t(y) * size_t(image.get_width()) * 4));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // The result of fclose counts, so a failure to flush the last bytes returns false.
    return std::fclose(f) == 0;
}

ScriptRunner::ScriptRunner(Engine& e, std::string dir) : engine(e), out_dir(std::move(dir)) {
    if (!out_dir.empty()) {
        std::error_code ec;
        // Errors are ignored here; a folder that cannot be made shows later as files that cannot
        // be written.
        std::filesystem::create_directories(out_dir, ec);
    }
}

ScriptRunner::~ScriptRunner() {
    // The instance is released through the engine, which must outlive the runner.
    if (instance) engine.release(instance);
}

bool ScriptRunner::new_instance() {
    // The old instance is released even when creation fails, leaving none, so method lines then
    // report no bound method until an @new succeeds.
    EngineObject* fresh = engine.create("QuarnWorld");
    if (instance) engine.release(instance);
    instance = fresh;
    return instance != nullptr;
}

std::string ScriptRunner::run_line(const std::string& line, int line_number) {
    // Blank, whitespace-only and '#' lines produce "" and are not counted as failures.
    size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] == '#') return "";

    json out;
    line_failed = false;
    try {
        out = call_line(line, line_number);
    } catch (const std::exception& e) {
        // Nothing a line holds may stop the script: what was not foreseen is that line's error.
        out = error_line(line_number, std::string("cannot run the line: ") + e.what());
    }
    // A line fails on an error, on a call_error, or on a result whose file could not be written.
    if (out.contains("error") || out.contains("call_error") || line_failed) ++failed;
    // Prints on one line and replaces invalid UTF-8 in strings instead of throwing.
    return out.dump(-1, ' ', false, json::error_handler_t::replace);
}

nlohmann::ordered_json ScriptRunner::call_line(const std::string& line, int line_number) {
    json out;
    json call;
    // The JSON reader takes a NUL byte for the end of its input and would run what comes before it.
    if (const size_t nul = line.find('\0'); nul != std::string::npos) {
        return error_line(line_number, "not valid JSON: a NUL byte at column " + std::to_string(nul + 1));
    }
    if (nesting_depth(line) > kMaxNesting) {
        return error_line(line_number, "nested deeper than " + std::to_string(kMaxNesting) + " arrays or objects");
    }
    // Parses without exceptions; invalid JSON comes back as a discarded value.
    call = json::parse(line, nullptr, false);
    if (call.is_discarded()) {
        out = error_line(line_number, "not valid JSON");
    } else if (!call.is_array() || call.empty() || !call[0].is_string()) {
        out = error_line(line_number, "a call is a JSON array starting with a method name");
    } else {
        const std::string name = call[0].get<std::string>();
        const bool host_command = name == "@new" || name == "@methods" || name == "@reload";
        if (host_command && call.size() > 1) {
            out = error_line(line_number, "host command \"" + name + "\" takes no arguments");
        } else if (name == "@new") {
            out = new_instance() ? json{{"line", line_number}, {"call", name}, {"result", nullptr}}
                                 : error_line(line_number, "QuarnWorld is not registered");
        } else if (name == "@methods") {
            const ClassRecord* cls = engine.find_class("QuarnWorld");
            out = cls ? json{{"line", line_number}, {"call", name}, {"result", methods_json(*cls)}}
                      : error_line(line_number, "QuarnWorld is not registered");
        } else if (name == "@reload") {
            std::string error;
            if (engine.reload(error)) {
                out = {{"line", line_number}, {"call", name}, {"result", nullptr}};
                // What the engine's own reload would meet too: the same image, already set up.
                if (std::find(engine.trace.rbegin(), engine.trace.rend(), "still mapped") <
                    std::find(engine.trace.rbegin(), engine.trace.rend(), "unmapped")) {
                    std::fprintf(stderr, "line %d: the library stayed mapped when it was closed; its class keeps "
                                         "what the old image gives it\n", line_number);
                }
            } else {
                out = error_line(line_number, error);
            }
        } else if (!name.empty() && name[0] == '@') {
            out = error_line(line_number, "no host command \"" + name + "\"");
        } else {
            // The method is looked up on the instance's own registered class. The default iterator
            // is never compared, because !cls short-circuits first.
            const ClassRecord* cls = instance ? engine.find_class(instance->extension_class) : nullptr;
            auto it = cls ? cls->method_index.find(name) : std::map<std::string, size_t>::const_iterator();
            if (!cls || it == cls->method_index.end()) {
                out = error_line(line_number, "no bound method \"" + name + "\"");
            } else {
                const MethodRecord& m = cls->methods[it->second];
                std::vector<Variant> args;
                std::string error;
                // Only extra arguments are rejected here; a shorter call is passed on, and
                // engine.call deals with the missing ones.
                if (call.size() - 1 > m.arguments.size()) {
                    error = name + " takes " + std::to_string(m.arguments.size()) + " arguments";
                }
                // Stops at the first argument that cannot be converted.
                for (size_t i = 1; error.empty() && i < call.size(); ++i) {
                    const ArgumentInfo& a = m.arguments[i - 1];
                    std::string reason;
                    std::optional<Variant> v = argument_variant(call[i], a, reason);
                    if (!v) {
                        error = "argument \"" + a.name + "\": " + reason;
                    } else {
                        args.push_back(std::move(*v));
                    }
                }
                Variant result;
                // engine.call may return true with error set: the method ran but reported a call
                // error, handled below.
                if (error.empty() && engine.call(instance, name, args, result, error)) {
                    Output files{out_dir, std::to_string(line_number) + "-" + name, 0, {}};
                    out = {{"line", line_number}, {"call", name}, {"result", to_json(result, files)}};
                    for (const std::string& path : files.unwritten) {
                        std::fprintf(stderr, "line %d: cannot write the file '%s'\n", line_number, path.c_str());
                        line_failed = true;
                    }
                    if (!error.empty()) {
                        // The method ran, but the script was told its call failed: as the engine's
                        // console shows a script error, then the line it came from.
                        std::fprintf(stderr, "SCRIPT ERROR: %s\n   at: line %d\n", error.c_str(), line_number);
                        out["call_error"] = error;
                    }
                } else {
                    out = error_line(line_number, error);
                }
            }
        }
    }
    return out;
}

// Line numbers count every line read, skipped ones included, so "line" in the output matches the
// line's place in the script. Each output line is flushed as it is written. The count returned is
// the runner's total, including failures from earlier runs.
int ScriptRunner::run(std::istream& in, std::ostream& out) {
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        const std::string result = run_line(line, number);
        if (!result.empty()) out << result << '\n' << std::flush;
    }
    return failed;
}

}  // namespace quarn_host
