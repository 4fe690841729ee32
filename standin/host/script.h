#pragma once
// Host scripts: one JSON array a line in, one JSON line a call out.

#include <iosfwd>
#include <string>

#include <nlohmann/json.hpp>

#include "engine.h"

namespace godot {
class Image;
}

namespace quarn_host {

// Writes an RGBA8 image of at least 1 x 1 pixels as a PNG file; false if it cannot.
bool write_png(const std::string& path, const godot::Image& image);

class ScriptRunner {
public:
    // out_dir empty: no files are written. A file that cannot be written there makes its line fail.
    ScriptRunner(Engine& engine, std::string out_dir);
    ~ScriptRunner();
    ScriptRunner(const ScriptRunner&) = delete;
    ScriptRunner& operator=(const ScriptRunner&) = delete;

    // Replaces the current instance with a fresh QuarnWorld; false if the class is not registered.
    bool new_instance();
    // Runs one script line; returns the output line without its newline, or "" for a skipped line.
    std::string run_line(const std::string& line, int line_number);
    // Runs every line of a stream, writing output lines; answers the number of failed lines.
    int run(std::istream& in, std::ostream& out);
    int failures() const { return failed; }

private:
    // The output of one call line, or its error line.
    nlohmann::ordered_json call_line(const std::string& line, int line_number);

    Engine& engine;
    std::string out_dir;
    EngineObject* instance = nullptr;
    int failed = 0;
    bool line_failed = false;  // the current line failed although its output holds a result
};

}  // namespace quarn_host
