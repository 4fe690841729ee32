// Turns the method reference (docs/methods.md) into the engine's class reference (doc_classes/QuarnWorld.xml),
// so that the engine's built-in help carries everything the Markdown does: the conventions, the families,
// every method and the tables. tools/make_class_xml.cpp writes the file; the reference test checks that the
// committed file is what this makes and that nothing of the Markdown's own markup is left in it.
//
// The Markdown is read in a small, fixed form: "#" title, "## " sections, "### `signature`" method entries
// and "### " table headings, paragraphs (wrapped lines join), "- " list items (indented lines continue
// them), "|" tables whose second row is the separator, `code` spans, **bold** and [text](link).
#pragma once

#include <set>
#include <string>
#include <vector>

namespace quarn_doc {

// Parses the method reference Markdown into a Reference in one line-by-line pass, then renders
// that Reference as the engine's class XML. parse_reference keeps a pointer to the block list
// being filled; "## " and "### " headings move it, and parse_signature fills a Method from a "###
// `...`" heading. Rendering first collects every method name, so that inline_tags can turn code
// spans naming a method into [method] links. inline_text escapes the result for XML, and
// table_lines flattens each table row to one line. class_xml writes the class description, then
// every method sorted by name with its parameters and description.
struct Block {
    enum Kind { Paragraph, Item, Table } kind = Paragraph;
    std::string text;                            // Paragraph, Item: the joined lines
    std::vector<std::vector<std::string>> rows;  // Table: header first, separator left out
};

struct Param {
    std::string name, type, default_value;  // default_value empty when there is none
};

// is_const comes from a trailing "(const)" after the closing backtick; blocks hold the text
// written under the method's heading.
struct Method {
    std::string name, result;
    std::vector<Param> params;
    bool is_const = false;
    std::vector<Block> blocks;
};

// Title from a "### " heading inside the "Tables" section; blocks hold what follows it.
struct Table {
    std::string title;
    std::vector<Block> blocks;
};

// intro holds the blocks between the "## " heading and the first method heading.
struct Section {
    std::string title;
    std::vector<Block> intro;
    std::vector<Method> methods;
};

struct Reference {
    std::vector<Block> intro;        // before the first section
    std::vector<Block> conventions;  // the section "Conventions"
    std::vector<Section> families;   // the sections of methods
    std::vector<Table> tables;       // the section "Tables"
};

// Strips spaces and tabs only; a string made of nothing else gives an empty string.
inline std::string trimmed(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return "";
    const size_t b = s.find_last_not_of(" \t");
    return s.substr(a, b - a + 1);
}

// rfind starting at position 0 can only match at the very start, so this checks the prefix without
// searching further.
inline bool starts_with(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// Drops the outer pipes, then splits at pipes outside backtick spans, so "| `a|b` | c |" gives the
// cells "`a|b`" and "c".
inline std::vector<std::string> table_cells(const std::string& line) {
    std::vector<std::string> cells;
    std::string t = trimmed(line);
    if (starts_with(t, "|")) t.erase(0, 1);
    if (!t.empty() && t.back() == '|') t.pop_back();
    size_t start = 0;
    bool in_code = false;
    // Running i up to t.size() flushes the last cell, which has no pipe after it.
    for (size_t i = 0; i <= t.size(); ++i) {
        if (i < t.size() && t[i] == '`') in_code = !in_code;
        if (i == t.size() || (t[i] == '|' && !in_code)) {
            cells.push_back(trimmed(t.substr(start, i - start)));
            start = i + 1;
        }
    }
    return cells;
}

// "name(a: int, b: int = 0) -> Result" and a trailing " (const)".
inline bool parse_signature(const std::string& heading, Method& m) {
    // The signature lies between the first and last backticks; only the text after the last one is
    // checked for "(const)".
    const size_t open = heading.find('`'), close = heading.rfind('`');
    if (open == std::string::npos || close <= open) return false;
    const std::string sig = heading.substr(open + 1, close - open - 1);
    const size_t paren = sig.find('('), shut = sig.find(')'), arrow = sig.find(") -> ");
    // The first ")" must be the one followed by " -> "; any other heading is refused, and
    // parse_reference then adds no method for it.
    if (paren == std::string::npos || shut == std::string::npos || arrow != shut) return false;
    m.name = sig.substr(0, paren);
    // Skips the five characters of ") -> ".
    m.result = sig.substr(arrow + 5);
    m.is_const = trimmed(heading.substr(close + 1)) == "(const)";
    const std::string args = sig.substr(paren + 1, shut - paren - 1);
    size_t start = 0;
    // "a: int, b: int = 0" gives a/int and b/int with default "0"; an empty argument list gives no
    // parameters. Stepping start past ", " at the last argument ends the loop.
    while (start < args.size()) {
        size_t end = args.find(", ", start);
        if (end == std::string::npos) end = args.size();
        const std::string a = args.substr(start, end - start);
        Param p;
        const size_t colon = a.find(": "), eq = a.find(" = ");
        if (colon == std::string::npos) return false;
        p.name = a.substr(0, colon);
        p.type = a.substr(colon + 2, (eq == std::string::npos ? a.size() : eq) - colon - 2);
        if (eq != std::string::npos) p.default_value = a.substr(eq + 3);
        m.params.push_back(p);
        start = end + 2;
    }
    return true;
}

inline Reference parse_reference(const std::string& markdown) {
    Reference ref;
    // part is the current "## " section; blocks is the list that plain lines go into.
    enum { Intro, Conventions, Family, Tables } part = Intro;
    std::vector<Block>* blocks = &ref.intro;
    bool open_paragraph = false;  // the last block takes the next plain line
    size_t pos = 0;
    // Using <= also reads a last line without a newline; a trailing newline just yields one empty
    // line.
    while (pos <= markdown.size()) {
        size_t end = markdown.find('\n', pos);
        if (end == std::string::npos) end = markdown.size();
        const std::string line = markdown.substr(pos, end - pos);
        pos = end + 1;
        const std::string t = trimmed(line);
        // "## " does not start with "# ", since its second character is '#', so only the title is
        // skipped here.
        if (starts_with(line, "# ")) continue;  // the title
        if (starts_with(line, "## ")) {
            const std::string title = trimmed(line.substr(3));
            open_paragraph = false;
            if (title == "Conventions") {
                part = Conventions;
                blocks = &ref.conventions;
            } else if (title == "Tables") {
                part = Tables;
                // With no list, lines in "Tables" before the first "### " heading are dropped.
                blocks = nullptr;
            } else {
                part = Family;
                ref.families.push_back(Section{title, {}, {}});
                blocks = &ref.families.back().intro;
            }
            continue;
        }
        if (starts_with(line, "### ")) {
            open_paragraph = false;
            if (part == Tables) {
                ref.tables.push_back(Table{trimmed(line.substr(4)), {}});
                blocks = &ref.tables.back().blocks;
            } else if (part == Family) {
                Method m;
                if (parse_signature(line, m)) {
                    ref.families.back().methods.push_back(m);
                    blocks = &ref.families.back().methods.back().blocks;
                }
            }
            continue;
        }
        // A blank line closes the open block, so the next line starts a new paragraph or, for two
        // tables apart, a new table.
        if (t.empty()) {
            open_paragraph = false;
            continue;
        }
        if (blocks == nullptr) continue;
        if (starts_with(t, "|")) {
            // A table line joins the last block only while that block is a still-open table.
            if (blocks->empty() || blocks->back().kind != Block::Table || !open_paragraph) {
                blocks->push_back(Block{Block::Table, "", {}});
            }
            open_paragraph = true;
            const std::vector<std::string> cells = table_cells(t);
            // A separator row is recognised by a first cell of only '-' and ':', such as "---" or
            // ":--:".
            const bool separator = !cells.empty() && cells[0].find_first_not_of("-:") == std::string::npos;
            if (!separator) blocks->back().rows.push_back(cells);
            continue;
        }
        // Tested on the raw line, so an indented "- " does not start an item and instead continues
        // the open block.
        if (starts_with(line, "- ")) {
            blocks->push_back(Block{Block::Item, t.substr(2), {}});
            open_paragraph = true;
        } else if (open_paragraph && !blocks->empty() && blocks->back().kind != Block::Table) {
            blocks->back().text += " " + t;
        } else {
            blocks->push_back(Block{Block::Paragraph, t, {}});
            open_paragraph = true;
        }
    }
    return ref;
}

inline std::string xml_escaped(const std::string& text) {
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

// Brackets of the text itself must not read as tags.
inline std::string bracket_escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '[') {
            out += "[lb]";
        } else if (c == ']') {
            out += "[rb]";
        } else {
            out += c;
        }
    }
    return out;
}

// Markdown inline markup to the class reference's tags: a code span naming a method becomes a link to it,
// any other a [code] tag; **bold** becomes [b]; a link keeps its text.
inline std::string inline_tags(const std::string& md, const std::set<std::string>& methods) {
    std::string out;
    bool bold = false;
    for (size_t i = 0; i < md.size(); ++i) {
        const char c = md[i];
        // A backtick with no partner falls through and is written as a plain character.
        if (c == '`') {
            const size_t close = md.find('`', i + 1);
            if (close != std::string::npos) {
                const std::string code = md.substr(i + 1, close - i - 1);
                // With tick among the methods, "`tick`" gives "[method tick]"; "`x[1]`" gives
                // "[code]x[lb]1[rb][/code]".
                out += methods.count(code) ? "[method " + code + "]" : "[code]" + bracket_escaped(code) + "[/code]";
                i = close;
                continue;
            }
        }
        // Each "**" toggles bold, so the first opens [b] and the second closes it.
        if (c == '*' && i + 1 < md.size() && md[i + 1] == '*') {
            out += bold ? "[/b]" : "[b]";
            bold = !bold;
            ++i;
            continue;
        }
        if (c == '[') {
            const size_t shut = md.find("](", i);
            const size_t end = shut == std::string::npos ? shut : md.find(')', shut);
            // Only a link whose first ']' is the one before "(" counts; its text is converted
            // recursively and the target is dropped.
            if (end != std::string::npos && md.find(']', i) == shut) {
                out += inline_tags(md.substr(i + 1, shut - i - 1), methods);
                i = end;
                continue;
            }
        }
        out += bracket_escaped(std::string(1, c));
    }
    return out;
}

inline std::string inline_text(const std::string& md, const std::set<std::string>& methods) {
    // Tags are made first and escaped after, so "<" in the text becomes "&lt;" while the tags,
    // which hold no XML specials, pass through unchanged.
    return xml_escaped(inline_tags(md, methods));
}

// One line a table row: the first cell in bold, then the other cells under their column titles.
inline std::vector<std::string> table_lines(const Block& table, const std::set<std::string>& methods) {
    std::vector<std::string> lines;
    if (table.rows.empty()) return lines;
    const std::vector<std::string>& head = table.rows[0];
    // The header becomes an italic legend: head {Kind, Range, Speed} gives "[i]Kind: Range;
    // Speed[/i]".
    std::string legend = "[i]" + inline_text(head[0], methods);
    for (size_t c = 1; c < head.size(); ++c) legend += (c == 1 ? ": " : "; ") + inline_text(head[c], methods);
    lines.push_back(legend + "[/i]");
    for (size_t r = 1; r < table.rows.size(); ++r) {
        const std::vector<std::string>& row = table.rows[r];
        std::string line = "[b]" + inline_text(row.empty() ? "" : row[0], methods) + "[/b]";
        for (size_t c = 1; c < row.size(); ++c) {
            // With more than two columns, each cell is titled by its column, as in "Range: 80;
            // Speed: 4" after the bold first cell; with two columns a row {Tank, 80} gives
            // "[b]Tank[/b]: 80".
            line += c == 1 ? (head.size() > 2 ? " \xE2\x80\x94 " : ": ") : "; ";
            // Cells beyond the header's width are written without a title.
            if (head.size() > 2 && c < head.size()) line += inline_text(head[c], methods) + ": ";
            line += inline_text(row[c], methods);
        }
        lines.push_back(line);
    }
    return lines;
}

// Tables expand into a legend line plus one line per row; paragraphs and items give one line each.
inline void add_blocks(std::vector<std::string>& lines, const std::vector<Block>& blocks,
                       const std::set<std::string>& methods) {
    for (const Block& b : blocks) {
        if (b.kind == Block::Table) {
            for (const std::string& l : table_lines(b, methods)) lines.push_back(l);
        } else {
            lines.push_back(inline_text(b.text, methods));
        }
    }
}

// The names of every method in every family; a std::set, so a name repeated in two families
// appears once.
inline std::set<std::string> method_names(const Reference& ref) {
    std::set<std::string> names;
    for (const Section& s : ref.families) {
        for (const Method& m : s.methods) names.insert(m.name);
    }
    return names;
}

// The class description: the introduction, the conventions, an index of the families with their
// methods, and the tables.
inline std::vector<std::string> class_description(const Reference& ref) {
    const std::set<std::string> methods = method_names(ref);
    std::vector<std::string> lines;
    add_blocks(lines, ref.intro, methods);
    lines.push_back("[b]Conventions[/b]");
    add_blocks(lines, ref.conventions, methods);
    lines.push_back("[b]Families[/b]");
    for (const Section& s : ref.families) {
        // Family "Orders" with intro "Give orders." and methods a and b gives "[b]Orders[/b]: Give
        // orders. [method a], [method b]."
        std::string line = "[b]" + inline_text(s.title, methods) + "[/b]: ";
        for (const Block& b : s.intro) line += inline_text(b.text, methods) + " ";
        for (size_t i = 0; i < s.methods.size(); ++i) {
            line += (i == 0 ? "[method " : ", [method ") + s.methods[i].name + "]";
        }
        lines.push_back(line + ".");
    }
    // The "Tables" heading is written even when the reference has no tables.
    lines.push_back("[b]Tables[/b]");
    for (const Table& t : ref.tables) {
        lines.push_back("[b]" + inline_text(t.title, methods) + "[/b]");
        add_blocks(lines, t.blocks, methods);
    }
    return lines;
}

inline std::string class_xml(const Reference& ref, const std::string& class_name, const std::string& parent,
                             const std::string& brief) {
    const std::set<std::string> names = method_names(ref);
    std::vector<const Method*> sorted;
    for (const Section& s : ref.families) {
        for (const Method& m : s.methods) sorted.push_back(&m);
    }
    // Methods by name, as the engine sorts them.
    for (size_t i = 1; i < sorted.size(); ++i) {
        // Insertion sort is stable, so equal names keep their Markdown order; std::string
        // comparison orders by bytes, putting uppercase before lowercase.
        for (size_t j = i; j > 0 && sorted[j]->name < sorted[j - 1]->name; --j) std::swap(sorted[j], sorted[j - 1]);
    }
    std::string x;
    x += "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n";
    x += "<class name=\"" + class_name + "\" inherits=\"" + parent + "\">\n";
    x += "\t<brief_description>\n\t\t" + xml_escaped(brief) + "\n\t</brief_description>\n";
    x += "\t<description>\n";
    // Description lines come already escaped from inline_text, so they are only indented here.
    for (const std::string& l : class_description(ref)) x += "\t\t" + l + "\n";
    x += "\t</description>\n";
    x += "\t<tutorials>\n\t</tutorials>\n";
    x += "\t<methods>\n";
    for (const Method* m : sorted) {
        x += "\t\t<method name=\"" + m->name + "\"" + (m->is_const ? " qualifiers=\"const\"" : "") + ">\n";
        x += "\t\t\t<return type=\"" + m->result + "\" />\n";
        for (size_t i = 0; i < m->params.size(); ++i) {
            const Param& p = m->params[i];
            // Parameter indices count from 0 in signature order.
            x += "\t\t\t<param index=\"" + std::to_string(i) + "\" name=\"" + p.name + "\" type=\"" + p.type + "\"";
            // A default is written only when the signature gave one.
            if (!p.default_value.empty()) x += " default=\"" + xml_escaped(p.default_value) + "\"";
            x += " />\n";
        }
        x += "\t\t\t<description>\n";
        std::vector<std::string> lines;
        add_blocks(lines, m->blocks, names);
        for (const std::string& l : lines) x += "\t\t\t\t" + l + "\n";
        x += "\t\t\t</description>\n\t\t</method>\n";
    }
    x += "\t</methods>\n</class>\n";
    return x;
}

// Escaped by xml_escaped when written into the brief description.
constexpr const char* kBrief =
    "One game of Quarn: its map, its world simulated one game minute at a time, and the views the game's scripts "
    "draw.";

inline std::string quarn_world_xml(const std::string& markdown) {
    return class_xml(parse_reference(markdown), "QuarnWorld", "RefCounted", kBrief);
}

}  // namespace quarn_doc
