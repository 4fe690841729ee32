// The method reference and the class reference stay in step with the method table: every bound
// method has its entry in docs/methods.md under its exact signature, doc_classes/QuarnWorld.xml is
// what tools/class_reference.h makes of docs/methods.md, and the engine's help reads as text: every
// paragraph and table row of the Markdown is in it, none of the Markdown's markup is, and nothing
// points to a table that is not there. After changing an entry, rewrite the XML with
//   cmake --build --preset test --target class_xml

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../../tools/class_reference.h"
#include "binding_fixture.h"

namespace quarn_test {
namespace {

const std::string kSourceDir = QUARN_SOURCE_DIR;

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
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

// The start of a method's element in the class reference, made from the bound method alone.
std::string xml_head_of(const quarn_host::MethodRecord& m) {
    std::string x = "\t\t<method name=\"" + m.name + "\"" + (m.is_const ? " qualifiers=\"const\"" : "") + ">\n";
    x += "\t\t\t<return type=\"" + result_type(m) + "\" />\n";
    for (size_t i = 0; i < m.arguments.size(); ++i) {
        const quarn_host::ArgumentInfo& a = m.arguments[i];
        x += "\t\t\t<param index=\"" + std::to_string(i) + "\" name=\"" + a.name + "\" type=\"" +
             quarn_host::type_name(a.type, a.class_name) + "\"";
        if (a.has_default) x += " default=\"" + default_text(a.default_value) + "\"";
        x += " />\n";
    }
    return x + "\t\t\t<description>\n";
}

// The text lines of the XML's descriptions, without their indentation.
std::vector<std::string> description_lines(const std::string& xml) {
    std::vector<std::string> lines;
    std::istringstream in(xml);
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        const std::string t = quarn_doc::trimmed(line);
        if (t == "<description>" || t == "<brief_description>") {
            inside = true;
        } else if (t == "</description>" || t == "</brief_description>") {
            inside = false;
        } else if (inside) {
            lines.push_back(line.substr(line.find_first_not_of('\t')));
        }
    }
    return lines;
}

// What a reader of the engine's help sees: tags taken out, a method link as the method's name.
std::string plain_of_xml(const std::string& text) {
    std::string s = std::regex_replace(text, std::regex(R"(\[method ([a-z_0-9]+)\])"), "$1");
    s = std::regex_replace(s, std::regex(R"(\[/?(code|b|i)\])"), "");
    s = std::regex_replace(s, std::regex(R"(\[lb\])"), "[");
    s = std::regex_replace(s, std::regex(R"(\[rb\])"), "]");
    s = std::regex_replace(s, std::regex("&lt;"), "<");
    s = std::regex_replace(s, std::regex("&gt;"), ">");
    s = std::regex_replace(s, std::regex("&quot;"), "\"");
    return std::regex_replace(s, std::regex("&amp;"), "&");
}

// What a reader of the Markdown sees: code spans and bold without their marks, a link as its text.
std::string plain_of_markdown(const std::string& text) {
    std::string s = std::regex_replace(text, std::regex(R"(\[([^\]]*)\]\([^)]*\))"), "$1");
    s = std::regex_replace(s, std::regex(R"(\*\*)"), "");
    return std::regex_replace(s, std::regex("`"), "");
}

// Paragraphs and list items of the Markdown outside headings and tables, wrapped lines joined, and
// the first cell of every table row. Read line by line here, apart from the generator's reader.
void markdown_text(const std::string& md, std::vector<std::string>& paragraphs, std::vector<std::string>& headers,
                   std::vector<std::string>& cells) {
    std::istringstream in(md);
    std::string line;
    bool open = false;
    while (std::getline(in, line)) {
        const std::string t = quarn_doc::trimmed(line);
        if (t.empty() || t[0] == '#') {
            open = false;
        } else if (t[0] == '|') {
            open = false;
            const std::string first = quarn_doc::trimmed(t.substr(1, t.find('|', 1) - 1));
            if (first.find_first_not_of("-:") != std::string::npos) {
                cells.push_back(first);
            } else {
                headers.push_back(cells.back());  // the row above a separator heads its table
                cells.pop_back();
            }
        } else if (line.rfind("- ", 0) == 0 || !open) {
            paragraphs.push_back(line.rfind("- ", 0) == 0 ? t.substr(2) : t);
            open = true;
        } else {
            paragraphs.back() += " " + t;
        }
    }
}

class Reference : public EngineTest {
protected:
    std::string markdown, xml;
    quarn_doc::Reference ref;
    const quarn_host::ClassRecord* cls = nullptr;

    void SetUp() override {
        EngineTest::SetUp();
        cls = engine.find_class("QuarnWorld");
        ASSERT_NE(cls, nullptr);
        markdown = read_text(kSourceDir + "/docs/methods.md");
        ASSERT_FALSE(markdown.empty()) << "docs/methods.md is missing";
        xml = read_text(kSourceDir + "/doc_classes/QuarnWorld.xml");
        ASSERT_FALSE(xml.empty()) << "doc_classes/QuarnWorld.xml is missing";
        ref = quarn_doc::parse_reference(markdown);
    }

    std::map<std::string, const quarn_doc::Method*> entries() const {
        std::map<std::string, const quarn_doc::Method*> out;
        for (const quarn_doc::Section& s : ref.families) {
            for (const quarn_doc::Method& m : s.methods) out[m.name] = &m;
        }
        return out;
    }
};

std::string signature_of(const quarn_doc::Method& m) {
    std::string s = m.name + "(";
    for (size_t i = 0; i < m.params.size(); ++i) {
        const quarn_doc::Param& p = m.params[i];
        s += (i > 0 ? ", " : "") + p.name + ": " + p.type;
        if (!p.default_value.empty()) s += " = " + p.default_value;
    }
    return s + ") -> " + m.result + (m.is_const ? " (const)" : "");
}

TEST_F(Reference, every_bound_method_has_one_entry_under_its_exact_signature) {
    ASSERT_EQ(cls->methods.size(), 99u);
    const auto by_name = entries();
    size_t documented = 0;
    for (const quarn_doc::Section& s : ref.families) documented += s.methods.size();
    for (const quarn_host::MethodRecord& m : cls->methods) {
        SCOPED_TRACE(m.name);
        const auto it = by_name.find(m.name);
        ASSERT_NE(it, by_name.end()) << "docs/methods.md has no entry for " << m.name;
        EXPECT_EQ(signature_of(*it->second), signature_of(m));
        EXPECT_GE(it->second->blocks.size(), 2u) << "an entry says what the method does and what it answers";
    }
    // Nothing documented that is not bound, and nothing twice.
    EXPECT_EQ(documented, cls->methods.size());
    for (const auto& [name, entry] : by_name) EXPECT_EQ(cls->method_index.count(name), 1u) << name;
    // The families the reference names: every section of methods, none empty.
    EXPECT_EQ(ref.families.size(), 11u);
    for (const quarn_doc::Section& s : ref.families) EXPECT_FALSE(s.methods.empty()) << s.title;
}

TEST_F(Reference, unbuilt_methods_carry_the_one_fixed_marker_line) {
    for (const auto& [name, entry] : entries()) {
        for (const quarn_doc::Block& b : entry->blocks) {
            if (b.text.find("Not built yet") == std::string::npos) continue;
            SCOPED_TRACE(name);
            EXPECT_EQ(b.text.rfind("Not built yet: answers ", 0), 0u) << b.text;
            EXPECT_EQ(b.text.back(), '.') << b.text;
        }
    }
}

TEST_F(Reference, class_xml_is_what_the_generator_makes_of_the_method_reference) {
    EXPECT_TRUE(xml == quarn_doc::quarn_world_xml(markdown))
        << "doc_classes/QuarnWorld.xml is out of step with docs/methods.md; rewrite it with "
           "cmake --build --preset test --target class_xml";
}

TEST_F(Reference, class_xml_declares_every_bound_method_as_bound) {
    size_t elements = 0;
    for (size_t at = xml.find("<method name="); at != std::string::npos; at = xml.find("<method name=", at + 1)) {
        ++elements;
    }
    EXPECT_EQ(elements, cls->methods.size());
    for (const quarn_host::MethodRecord& m : cls->methods) {
        EXPECT_NE(xml.find(xml_head_of(m)), std::string::npos) << "the class reference declares " << m.name
                                                               << " otherwise than it is bound";
    }
}

TEST_F(Reference, class_xml_carries_every_paragraph_and_table_row_of_the_method_reference) {
    std::vector<std::string> paragraphs, headers, cells;
    markdown_text(markdown, paragraphs, headers, cells);
    ASSERT_EQ(headers.size(), 6u);  // the four tables, the flags of slot 7 and the event kinds
    ASSERT_GT(paragraphs.size(), 300u);
    ASSERT_GT(cells.size(), 70u);  // the rows of the four tables and the flags
    const std::vector<std::string> lines = description_lines(xml);
    std::string help;
    for (const std::string& l : lines) help += plain_of_xml(l) + "\n";
    for (const std::string& p : paragraphs) {
        EXPECT_NE(help.find(plain_of_markdown(p)), std::string::npos) << "missing from the class reference: " << p;
    }
    std::set<std::string> bold_cells, legends;
    for (const std::string& l : lines) {
        if (l.rfind("[b]", 0) == 0) bold_cells.insert(plain_of_xml(l.substr(3, l.find("[/b]") - 3)));
        if (l.rfind("[i]", 0) == 0) legends.insert(plain_of_xml(l.substr(3, l.find_first_of(":;") - 3)));
    }
    for (const std::string& h : headers) {
        EXPECT_EQ(legends.count(plain_of_markdown(h)), 1u) << "no table is headed by its columns: " << h;
    }
    for (const std::string& c : cells) {
        EXPECT_EQ(bold_cells.count(plain_of_markdown(c)), 1u) << "no table row starts with " << c;
    }
    // The four tables, each under its own heading.
    for (const char* title : {"Unit snapshot", "Civilian snapshot", "Events", "Hex-data image"}) {
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "[b]" + std::string(title) + "[/b]"), 1) << title;
    }
}

TEST_F(Reference, class_xml_reads_as_text_without_markdown_or_dangling_references) {
    const std::set<std::string> bound = [&] {
        std::set<std::string> s;
        for (const quarn_host::MethodRecord& m : cls->methods) s.insert(m.name);
        return s;
    }();
    const std::regex tag(R"(\[([^\[\]]*)\])");
    const std::regex dangling_below(R"(\bbelow\b(?! \d))", std::regex::icase);
    const std::regex slot(R"(\bslot (\d+))");
    std::set<std::string> slot_rows;
    bool in_unit_table = false;
    for (const std::string& l : description_lines(xml)) {
        if (l.rfind("[b]", 0) == 0 && l.find("[/b]") == l.size() - 4) in_unit_table = l == "[b]Unit snapshot[/b]";
        if (in_unit_table && l.rfind("[b]", 0) == 0) slot_rows.insert(l.substr(3, l.find("[/b]") - 3));
    }
    for (const std::string& l : description_lines(xml)) {
        SCOPED_TRACE(l.substr(0, 120));
        for (const char* mark : {"`", "*", "|", "](", "  ", "\t", "docs/methods.md", "methods.md"}) {
            EXPECT_EQ(l.find(mark), std::string::npos) << "left in the text: \"" << mark << "\"";
        }
        EXPECT_NE(l.rfind("- ", 0), 0u) << "a Markdown list mark";
        EXPECT_NE(l.rfind("#", 0), 0u) << "a Markdown heading";
        EXPECT_FALSE(std::regex_search(l, dangling_below)) << "points below, where the help has nothing";
        // Every bracket is a tag the engine's help knows, every method link names a bound method, and
        // code, bold and italic close on the line they open.
        int open_code = 0, open_b = 0, open_i = 0;
        for (auto it = std::sregex_iterator(l.begin(), l.end(), tag); it != std::sregex_iterator(); ++it) {
            const std::string t = (*it)[1];
            if (t.rfind("method ", 0) == 0) {
                EXPECT_EQ(bound.count(t.substr(7)), 1u) << "a link to no method: " << t;
            } else if (t == "code" || t == "/code") {
                open_code += t[0] == '/' ? -1 : 1;
            } else if (t == "b" || t == "/b") {
                open_b += t[0] == '/' ? -1 : 1;
            } else if (t == "i" || t == "/i") {
                open_i += t[0] == '/' ? -1 : 1;
            } else {
                EXPECT_TRUE(t == "lb" || t == "rb") << "not a tag of the class reference: [" << t << "]";
            }
        }
        EXPECT_EQ(open_code, 0);
        EXPECT_EQ(open_b, 0);
        EXPECT_EQ(open_i, 0);
        const std::string plain = plain_of_xml(l);
        for (auto it = std::sregex_iterator(plain.begin(), plain.end(), slot); it != std::sregex_iterator(); ++it) {
            EXPECT_EQ(slot_rows.count((*it)[1]), 1u) << "cites snapshot slot " << (*it)[1] << " without its table row";
        }
        // A bound method named in code is a link.
        for (const std::string& name : bound) {
            EXPECT_EQ(l.find("[code]" + name + "[/code]"), std::string::npos) << name << " is not a link";
        }
    }
}

}  // namespace
}  // namespace quarn_test
