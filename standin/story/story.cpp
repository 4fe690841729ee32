// quarn-story OUTPUT DIR: tells a host run to a person. Reads the JSON lines quarn-host wrote
// (OUTPUT, "-" for standard input) and the files it wrote under DIR, prints a short summary of the
// game and draws its first and last unit snapshot on the enlarged map overview, as the engine's
// map view would: DIR/story-start.png and DIR/story-end.png.
//
// The game pictured is the last one set up in the run (from its last setup_scenario on); the map is
// the last overview image written before each snapshot.

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

using json = nlohmann::ordered_json;

constexpr int kStride = 39;             // floats a unit in the snapshot
constexpr double kHexWidth = 500.0;     // metres
constexpr double kRowSpacing = 433.01270189221935;
constexpr double kCentreY = 288.6751345948129;  // centre of row 0 below the north edge

struct UnitMark {
    int id = 0, side = 0, type = 0, flags = 0;
    double x = 0, y = 0;
    bool ghost() const { return flags == 2; }
    bool moving() const { return (flags & 4) != 0; }
};

struct Snapshot {
    int line = 0;
    std::string overview;  // the PNG of the map it is drawn on
    std::vector<UnitMark> units;
};

struct Event {
    std::string time, kind, text;
};

struct Run {
    int lines = 0, failed = 0;
    std::string time, map_size;
    std::string overview;
    std::vector<Snapshot> snapshots;                  // of the last game
    std::vector<std::vector<std::pair<double, double>>> plans;  // paths planned before its first advance
    std::vector<Event> events;                        // of the last game
    std::map<std::string, int> events_by_kind;        // of the whole run
    bool advanced = false;
};

std::vector<UnitMark> units_of(const json& floats) {
    std::vector<UnitMark> out;
    for (size_t i = 0; i + kStride <= floats.size(); i += kStride) {
        auto at = [&](size_t k) { return floats[i + k].is_number() ? floats[i + k].get<double>() : 0.0; };
        UnitMark u;
        u.id = int(at(0));
        u.side = int(at(1));
        u.type = int(at(2));
        u.x = at(3);
        u.y = at(4);
        u.flags = int(at(7));
        out.push_back(u);
    }
    return out;
}

void read_run(std::istream& in, Run& run) {
    std::string text;
    while (std::getline(in, text)) {
        const json line = json::parse(text, nullptr, false);
        if (line.is_discarded() || !line.is_object()) continue;
        ++run.lines;
        if (line.contains("error")) {
            ++run.failed;
            continue;
        }
        const std::string call = line.value("call", "");
        const json& result = line.contains("result") ? line["result"] : json();
        if (call == "setup_scenario") {
            run.snapshots.clear();
            run.plans.clear();
            run.events.clear();
            run.advanced = false;
        } else if (call == "build_overview_image" && result.is_object() && result.contains("file")) {
            run.overview = result["file"].get<std::string>();
        } else if (call == "get_map_size" && result.is_array() && result.size() == 2) {
            run.map_size = std::to_string(result[0].get<int>()) + " x " + std::to_string(result[1].get<int>());
        } else if (call == "get_time_string" && result.is_string()) {
            run.time = result.get<std::string>();
        } else if (call == "advance") {
            run.advanced = true;
        } else if (call == "get_units_snapshot" && result.is_array()) {
            run.snapshots.push_back({line.value("line", 0), run.overview, units_of(result)});
        } else if ((call == "plan_leg" || call == "get_route_estimate" || call == "get_unit_info") &&
                   result.is_object() && result.contains("path") && !run.advanced) {
            std::vector<std::pair<double, double>> path;
            for (const json& p : result["path"]) {
                if (p.is_array() && p.size() == 2 && p[0].is_number() && p[1].is_number()) {
                    path.emplace_back(p[0].get<double>(), p[1].get<double>());
                }
            }
            if (path.size() > 1) run.plans.push_back(path);
        } else if (call == "poll_events" && result.is_array()) {
            for (const json& e : result) {
                if (!e.is_object()) continue;
                Event ev{e.value("time_string", ""), e.value("kind", "info"), e.value("text", "")};
                ++run.events_by_kind[ev.kind];
                run.events.push_back(ev);
            }
        }
    }
}

// ---- pictures ----

struct Rgba {
    uint8_t r, g, b, a;
};

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;  // RGBA8, row after row

    void put(int x, int y, Rgba c) {
        if (x < 0 || y < 0 || x >= width || y >= height) return;
        uint8_t* p = &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4];
        const int a = c.a;
        p[0] = uint8_t((c.r * a + p[0] * (255 - a)) / 255);
        p[1] = uint8_t((c.g * a + p[1] * (255 - a)) / 255);
        p[2] = uint8_t((c.b * a + p[2] * (255 - a)) / 255);
        p[3] = 255;
    }
    void disc(double cx, double cy, double radius, Rgba c) {
        for (int y = int(cy - radius) - 1; y <= int(cy + radius) + 1; ++y) {
            for (int x = int(cx - radius) - 1; x <= int(cx + radius) + 1; ++x) {
                if (std::hypot(x + 0.5 - cx, y + 0.5 - cy) <= radius) put(x, y, c);
            }
        }
    }
    void ring(double cx, double cy, double radius, double thickness, Rgba c) {
        for (int y = int(cy - radius) - 1; y <= int(cy + radius) + 1; ++y) {
            for (int x = int(cx - radius) - 1; x <= int(cx + radius) + 1; ++x) {
                const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
                if (d <= radius && d >= radius - thickness) put(x, y, c);
            }
        }
    }
    void line(double x0, double y0, double x1, double y1, double thickness, Rgba c) {
        const double length = std::hypot(x1 - x0, y1 - y0);
        const int steps = std::max(1, int(length));
        for (int i = 0; i <= steps; ++i) {
            const double t = double(i) / steps;
            disc(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, thickness / 2, c);
        }
    }
};

bool read_png(const std::string& path, std::vector<uint8_t>& pixels, int& width, int& height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGBA;
    pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return false;
    width = int(image.width);
    height = int(image.height);
    return true;
}

bool write_png(const std::string& path, const Picture& p) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(p.width);
    image.height = png_uint_32(p.height);
    image.format = PNG_FORMAT_RGBA;
    return png_image_write_to_file(&image, path.c_str(), 0, p.pixels.data(), 0, nullptr) != 0;
}

Rgba side_colour(int side) {
    switch (side) {
        case 0: return {40, 90, 230, 255};   // the company
        case 1: return {220, 40, 40, 255};   // hostile
        default: return {240, 150, 20, 255};  // rival
    }
}

// The overview (one pixel a hex) enlarged to scale pixels a hex, odd rows shifted half a hex as on
// the map, so that map metres land on their hexes.
struct MapView {
    Picture picture;
    int scale = 1;
    double px(double x) const { return x / kHexWidth * scale; }
    double py(double y) const { return (y - kCentreY) / kRowSpacing * scale + scale / 2.0; }
};

bool map_view(const std::string& overview, MapView& view) {
    std::vector<uint8_t> hexes;
    int cols = 0, rows = 0;
    if (!read_png(overview, hexes, cols, rows) || cols <= 0 || rows <= 0) return false;
    view.scale = std::clamp(1024 / cols, 2, 12);
    Picture& p = view.picture;
    p.width = int((cols + 0.5) * view.scale);
    p.height = rows * view.scale;
    p.pixels.assign(size_t(p.width) * size_t(p.height) * 4, 255);
    for (int r = 0; r < rows; ++r) {
        const int shift = (r & 1) ? view.scale / 2 : 0;
        for (int c = 0; c < cols; ++c) {
            const uint8_t* h = &hexes[(size_t(r) * size_t(cols) + size_t(c)) * 4];
            // The first hex of a shifted row and the last of an unshifted one reach the picture's edge.
            const int from = (c == 0) ? -shift : 0;
            const int to = (c == cols - 1 && shift == 0) ? view.scale + view.scale / 2 + 1 : view.scale;
            for (int y = 0; y < view.scale; ++y) {
                for (int x = from; x < to; ++x) p.put(c * view.scale + shift + x, r * view.scale + y, {h[0], h[1], h[2], 255});
            }
        }
    }
    return true;
}

void draw_units(MapView& view, const std::vector<UnitMark>& units) {
    const double radius = std::max(3.0, view.scale * 0.9);
    for (const UnitMark& u : units) {
        const double x = view.px(u.x), y = view.py(u.y);
        if (u.ghost()) {
            view.picture.ring(x, y, radius, 2.0, side_colour(u.side));
            continue;
        }
        view.picture.disc(x, y, radius + 1.5, {255, 255, 255, 255});
        view.picture.disc(x, y, radius, side_colour(u.side));
        if (u.type == 0) view.picture.disc(x, y, radius / 2.5, {255, 255, 255, 255});  // the HQ
    }
}

void draw_path(MapView& view, const std::vector<std::pair<double, double>>& path, Rgba c) {
    for (size_t i = 1; i < path.size(); ++i) {
        view.picture.line(view.px(path[i - 1].first), view.py(path[i - 1].second), view.px(path[i].first),
                          view.py(path[i].second), std::max(2.0, view.scale / 3.0), c);
    }
}

// The start: the units of the first snapshot and the paths planned before the clock ran. The end:
// the units of the last snapshot and the trail of every unit that moved from snapshot to snapshot.
bool draw_story(const Run& run, bool end, const std::string& path) {
    const Snapshot& shot = end ? run.snapshots.back() : run.snapshots.front();
    MapView view;
    if (shot.overview.empty() || !map_view(shot.overview, view)) return false;
    if (!end) {
        for (const auto& plan : run.plans) draw_path(view, plan, {255, 235, 60, 220});
    } else {
        std::map<int, std::vector<std::pair<double, double>>> trails;
        for (const Snapshot& s : run.snapshots) {
            for (const UnitMark& u : s.units) {
                if (u.ghost()) continue;
                auto& t = trails[u.id];
                if (t.empty() || t.back() != std::make_pair(u.x, u.y)) t.emplace_back(u.x, u.y);
            }
        }
        for (const auto& [id, trail] : trails) draw_path(view, trail, {255, 235, 60, 220});
    }
    draw_units(view, shot.units);
    return write_png(path, view.picture);
}

const char* side_name(int side) { return side == 0 ? "company" : side == 1 ? "hostile" : "rival"; }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || std::string(argv[1]) == "--help") {
        std::fprintf(argc == 2 ? stdout : stderr, "usage: quarn-story OUTPUT DIR\n"
                     "Summarises a quarn-host run (OUTPUT, - for standard input) and draws its first and last\n"
                     "unit snapshot as DIR/story-start.png and DIR/story-end.png.\n");
        return argc == 2 ? 0 : 2;
    }
    Run run;
    const std::string output = argv[1], dir = argv[2];
    if (output == "-") {
        read_run(std::cin, run);
    } else {
        std::ifstream in(output);
        if (!in) {
            std::fprintf(stderr, "quarn-story: cannot read %s\n", output.c_str());
            return 1;
        }
        read_run(in, run);
    }

    std::printf("\n== The game ==\n");
    std::printf("Calls run: %d, failed: %d\n", run.lines, run.failed);
    if (!run.map_size.empty()) std::printf("Map: %s hexes\n", run.map_size.c_str());
    if (!run.time.empty()) std::printf("Game time: %s\n", run.time.c_str());
    if (!run.snapshots.empty()) {
        const Snapshot& last = run.snapshots.back();
        std::map<int, int> live, ghosts, moving;
        for (const UnitMark& u : last.units) {
            (u.ghost() ? ghosts : live)[u.side]++;
            if (u.moving()) moving[u.side]++;
        }
        std::printf("Units the player sees now:");
        const char* separator = " ";
        for (int side = 0; side <= 2; ++side) {
            if (!live[side] && !ghosts[side]) continue;
            std::printf("%s%s %d", separator, side_name(side), live[side]);
            separator = ", ";
            if (moving[side]) std::printf(" (%d moving)", moving[side]);
            if (ghosts[side]) std::printf(" + %d last seen", ghosts[side]);
        }
        std::printf("\n");
    }
    int total = 0;
    for (const auto& [kind, n] : run.events_by_kind) total += n;
    std::printf("Events: %d", total);
    for (const auto& [kind, n] : run.events_by_kind) std::printf("%s%s %d", &kind == &run.events_by_kind.begin()->first ? " (" : ", ", kind.c_str(), n);
    std::printf("%s\n", total ? ")" : "");
    if (!run.events.empty()) {
        std::printf("What happened in the last game:\n");
        // The orders are many and alike; the rest tell the story.
        std::vector<const Event*> told;
        for (const Event& e : run.events)
            if (e.kind != "order") told.push_back(&e);
        const size_t shown = 12;
        if (told.size() > shown) std::printf("  ... %zu earlier events\n", told.size() - shown);
        for (size_t i = told.size() > shown ? told.size() - shown : 0; i < told.size(); ++i) {
            std::printf("  %s  %-9s %s\n", told[i]->time.c_str(), told[i]->kind.c_str(), told[i]->text.c_str());
        }
    }
    if (run.snapshots.empty()) {
        std::printf("No unit snapshot in the run: no pictures.\n");
        return run.failed ? 1 : 0;
    }
    bool drawn = true;
    for (bool end : {false, true}) {
        const std::string path = dir + (end ? "/story-end.png" : "/story-start.png");
        if (draw_story(run, end, path)) {
            std::printf("Picture: %s\n", path.c_str());
        } else {
            std::fprintf(stderr, "quarn-story: no overview image to draw %s on\n", path.c_str());
            drawn = false;
        }
    }
    return drawn && !run.failed ? 0 : 1;
}
