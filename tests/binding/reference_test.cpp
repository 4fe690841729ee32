// The method reference and the class reference stay in step with the method table: every bound
// method has its entry in docs/methods.md under its exact signature, and doc_classes/QuarnWorld.xml
// is what the table and those entries make. After changing a method or its entry, rewrite the XML
// with QUARN_WRITE_CLASS_XML=1 build/test/quarn_binding_tests --gtest_filter='Reference*'.

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "binding_fixture.h"

namespace quarn_test {
namespace {

const std::string kSourceDir = QUARN_SOURCE_DIR;

struct Entry {
    std::string signature;           // the heading's text between the backticks, with " (const)"
    std::vector<std::string> lines;  // the entry's text, one paragraph or list item a line
};

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Entries of docs/methods.md by method name: a heading "### `name(args) -> Result`" and the lines
// up to the next heading.
std::map<std::string, Entry> read_entries(const std::string& text, std::vector<std::string>& order) {
    std::map<std::string, Entry> entries;
    std::istringstream in(text);
    std::string line;
    Entry* current = nullptr;
    bool paragraph_ends = true;
    while (std::getline(in, line)) {
        if (line.rfind("#", 0) == 0) {
            current = nullptr;
            const size_t open = line.find('`'), paren = line.find('('), close = line.rfind('`');
            paragraph_ends = true;
            if (line.rfind("### `", 0) == 0 && paren != std::string::npos && close > paren) {
                const std::string name = line.substr(open + 1, paren - open - 1);
                order.push_back(name);
                current = &entries[name];
                current->signature = line.substr(open + 1, close - open - 1) + line.substr(close + 1);
            }
            continue;
        }
        if (line.empty()) paragraph_ends = true;
        if (!current || line.empty()) continue;
        const bool starts = line.rfind("- ", 0) == 0 || paragraph_ends;
        paragraph_ends = false;
        if (starts) {
            current->lines.push_back(line.rfind("- ", 0) == 0 ? line.substr(2) : line);
        } else {
            current->lines.back() += " " + line;  // a wrapped line continues its paragraph
        }
    }
    return entries;
}

std::string default_text(const godot::Variant& v) {
    switch (v.get_type()) {
        case godot::Variant::INT: return std::to_string(int64_t(v));
        case godot::Variant::BOOL: return bool(v) ? "true" : "false";
        default: return "null";
    }
}

std::string result_type(const quarn_host::MethodRecord& m) {
    return m.has_return ? quarn_host::type_name(m.return_type, m.return_class) : "void";
}

// The heading a bound method's entry must carry.
std::string signature_of(const quarn_host::MethodRecord& m) {
    std::string s = m.name + "(";
    for (size_t i = 0; i < m.arguments.size(); ++i) {
        const quarn_host::ArgumentInfo& a = m.arguments[i];
        if (i > 0) s += ", ";
        s += a.name + ": " + quarn_host::type_name(a.type, a.class_name);
        if (a.has_default) s += " = " + default_text(a.default_value);
    }
    s += ") -> " + result_type(m);
    if (m.is_const) s += " (const)";
    return s;
}

std::string xml_escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

// Markdown code spans become the class reference's [code] tags.
std::string reference_text(const std::string& markdown) {
    std::string out;
    bool in_code = false;
    for (char c : markdown) {
        if (c == '`') {
            out += in_code ? "[/code]" : "[code]";
            in_code = !in_code;
        } else {
            out += c;
        }
    }
    return xml_escaped(out);
}

// The class reference in the engine's documentation format, methods by name as the engine sorts them.
std::string class_xml(const quarn_host::ClassRecord& cls, const std::map<std::string, Entry>& entries) {
    std::map<std::string, const quarn_host::MethodRecord*> by_name;
    for (const quarn_host::MethodRecord& m : cls.methods) by_name[m.name] = &m;
    std::string x;
    x += "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n";
    x += "<class name=\"" + cls.name + "\" inherits=\"" + cls.parent + "\">\n";
    x += "\t<brief_description>\n\t\tOne game of Quarn: its map, its world simulated one game minute at a time, and "
         "the views the game's scripts draw.\n\t</brief_description>\n";
    x += "\t<description>\n\t\tMake one with [code]QuarnWorld.new()[/code], then [method generate] or "
         "[method load_map_bytes] a map, [method setup_scenario] and [method advance] the clock. No method raises an "
         "error: a refusal is a result (-1, false, an empty value or a refusal text). The full reference, with the "
         "tables of the snapshots, the events and the hex-data image, is docs/methods.md.\n\t</description>\n";
    x += "\t<tutorials>\n\t</tutorials>\n";
    x += "\t<methods>\n";
    for (const auto& [name, m] : by_name) {
        x += "\t\t<method name=\"" + name + "\"" + (m->is_const ? " qualifiers=\"const\"" : "") + ">\n";
        x += "\t\t\t<return type=\"" + result_type(*m) + "\" />\n";
        for (size_t i = 0; i < m->arguments.size(); ++i) {
            const quarn_host::ArgumentInfo& a = m->arguments[i];
            x += "\t\t\t<param index=\"" + std::to_string(i) + "\" name=\"" + a.name + "\" type=\"" +
                 quarn_host::type_name(a.type, a.class_name) + "\"";
            if (a.has_default) x += " default=\"" + default_text(a.default_value) + "\"";
            x += " />\n";
        }
        x += "\t\t\t<description>\n";
        const auto entry = entries.find(name);
        if (entry != entries.end()) {
            for (const std::string& line : entry->second.lines) x += "\t\t\t\t" + reference_text(line) + "\n";
        }
        x += "\t\t\t</description>\n\t\t</method>\n";
    }
    x += "\t</methods>\n</class>\n";
    return x;
}

class Reference : public EngineTest {
protected:
    std::vector<std::string> order;
    std::map<std::string, Entry> entries;
    const quarn_host::ClassRecord* cls = nullptr;

    void SetUp() override {
        EngineTest::SetUp();
        cls = engine.find_class("QuarnWorld");
        ASSERT_NE(cls, nullptr);
        const std::string text = read_text(kSourceDir + "/docs/methods.md");
        ASSERT_FALSE(text.empty()) << "docs/methods.md is missing";
        entries = read_entries(text, order);
    }
};

TEST_F(Reference, every_bound_method_has_one_entry_under_its_exact_signature) {
    ASSERT_EQ(cls->methods.size(), 99u);
    for (const quarn_host::MethodRecord& m : cls->methods) {
        SCOPED_TRACE(m.name);
        const auto it = entries.find(m.name);
        ASSERT_NE(it, entries.end()) << "docs/methods.md has no entry for " << m.name;
        EXPECT_EQ(it->second.signature, signature_of(m));
        EXPECT_GE(it->second.lines.size(), 2u) << "an entry says what the method does and what it answers";
    }
    // Nothing documented that is not bound, and nothing twice.
    EXPECT_EQ(order.size(), cls->methods.size());
    for (const auto& [name, entry] : entries) EXPECT_EQ(cls->method_index.count(name), 1u) << name;
}

TEST_F(Reference, unbuilt_methods_carry_the_one_fixed_marker_line) {
    for (const auto& [name, entry] : entries) {
        for (const std::string& line : entry.lines) {
            if (line.find("Not built yet") == std::string::npos) continue;
            SCOPED_TRACE(name);
            EXPECT_EQ(line.rfind("Not built yet: answers ", 0), 0u) << line;
            EXPECT_EQ(line.back(), '.') << line;
        }
    }
}

TEST_F(Reference, class_xml_is_what_the_method_table_and_the_entries_make) {
    const std::string expected = class_xml(*cls, entries);
    const std::string path = kSourceDir + "/doc_classes/QuarnWorld.xml";
    if (const char* write = std::getenv("QUARN_WRITE_CLASS_XML"); write && std::string(write) == "1") {
        std::ofstream(path, std::ios::binary) << expected;
    }
    EXPECT_TRUE(read_text(path) == expected)
        << "doc_classes/QuarnWorld.xml is out of step with the method table or docs/methods.md; rewrite it with "
           "QUARN_WRITE_CLASS_XML=1 build/test/quarn_binding_tests --gtest_filter='Reference*'";
}

}  // namespace
}  // namespace quarn_test
