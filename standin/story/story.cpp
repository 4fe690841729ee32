// quarn-story OUTPUT DIR: tells one game of a host run to a person. Reads the JSON lines quarn-host
// wrote (OUTPUT, "-" for standard input) and the files it wrote under DIR, picks the game with the
// most fighting, prints a summary of that game (with how it ended, when it was decided) and draws it
// on its own map at a few moments: before contact, in the fight and at the end
// (DIR/story-1-before-contact.png and so on), printing each picture's title and the company units
// its list holds. Wherever it draws nothing, or the run was not whole, it says why on standard
// error and exits 1.
//
// A game runs from a setup_scenario (or a load_state that succeeded) to the next one, a new map or
// a new instance. Its map is the one made last before it; it is drawn only on an overview image
// built on that same map, whose pixels still match the run's digest of it.

#include <openssl/evp.h>
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "font.h"

namespace {

using json = nlohmann::ordered_json;

constexpr int kStride = 39;             // floats a unit in the snapshot
constexpr double kHexWidth = 500.0;     // metres
constexpr double kRowSpacing = 433.01270189221935;
constexpr double kCentreY = 288.6751345948129;  // centre of row 0 below the north edge
constexpr int kSetupMinute = 360;       // a new scenario starts at 06:00 on the first day

struct Point {
    double x = 0, y = 0;
};

bool same_point(const Point& a, const Point& b) { return std::abs(a.x - b.x) < 1.0 && std::abs(a.y - b.y) < 1.0; }

struct UnitMark {
    int id = 0, side = 0, type = 0, flags = 0;
    Point at;
    bool ghost() const { return flags == 2; }
    bool moving() const { return !ghost() && (flags & 4) != 0; }
};

struct Snapshot {
    int line = 0;
    long minute = -1;  // -1 unknown
    std::vector<UnitMark> units;
};

// Whether what the run learnt on a line, of a minute, was so when a snapshot was taken: by the clock
// where both minutes are known (a script may poll the events of a step after its snapshot), else by
// the order of the lines.
bool by_then(int line, long minute, const Snapshot& shot) {
    if (minute >= 0 && shot.minute >= 0) return minute <= shot.minute;
    return line < shot.line;
}

struct Event {
    int line = 0;  // of the poll_events that handed it out
    long minute = 0;
    std::string time, kind, text;
    int unit = -1;
    bool has_pos = false;
    Point pos;
};

// A company unit the run learnt was destroyed: by its event, or by an order of battle read.
struct Loss {
    int unit = -1;
    int line = 0;      // of the poll_events or get_oob that told it
    long minute = -1;  // when it was so: the event's time, or the read's; -1 unknown
};

struct UnitPath {
    int line = 0;
    int id = -1;
    std::vector<Point> points;
};

struct Town {
    std::string name;
    Point pos;
};

struct Overview {
    int line = 0;
    std::string file, sha256;
    int width = 0, height = 0;
};

// What one map of the run is known by: where it was made and what was asked of it.
struct MapEpoch {
    int line = 0;            // of the generate or load_map_bytes that made it; 0 for an empty map
    int cols = -1, rows = -1;
    std::vector<Overview> overviews;
    std::vector<Town> towns;
};

// How a game was decided, as get_objectives read it: 1 victory, 2 defeat.
struct Objectives {
    int outcome = 0;
    std::string text;
    long minute = -1;  // the game time of the read
};

// Something the run read while the game's clock was unknown, and how far advance had moved the clock
// since it was lost: a clock read later in the same stretch gives its minute exactly.
struct Untimed {
    enum What { kStart, kSnapshot, kLoss } what = kStart;
    size_t index = 0;  // into the game's snapshots or losses
    long advanced = 0;  // minutes advance ran in the stretch before it was read
};

struct Game {
    int number = 0, line = 0, epoch = 0;
    long start_minute = -1, minute = -1;  // -1 unknown
    long advanced = 0;                    // minutes advance ran since the clock was lost
    std::vector<Untimed> untimed;         // read since then, waiting for a clock read
    std::vector<Snapshot> snapshots;
    std::vector<Event> events;
    std::vector<UnitPath> paths;
    std::vector<Loss> losses;
    std::map<int, std::string> names;  // company units by id
    Objectives objectives;             // the first read that found the game decided

    int count(const std::string& kind) const {
        return int(std::count_if(events.begin(), events.end(), [&](const Event& e) { return e.kind == kind; }));
    }
    const UnitMark* seen(int id) const {
        for (const Snapshot& s : snapshots)
            for (const UnitMark& u : s.units)
                if (u.id == id) return &u;
        return nullptr;
    }
    int side_of(int id) const { return seen(id) ? seen(id)->side : -1; }
};

struct Run {
    int lines = 0, failed = 0;
    int first_failed = 0;                      // the script line of the first failed call
    int unreadable = 0, first_unreadable = 0;  // lines of OUTPUT that are not the host's; the first's number
    std::vector<MapEpoch> maps{MapEpoch{}};
    std::vector<Game> games;
};

std::vector<UnitMark> units_of(const json& floats) {
    std::vector<UnitMark> out;
    for (size_t i = 0; i + kStride <= floats.size(); i += kStride) {
        auto at = [&](size_t k) { return floats[i + k].is_number() ? floats[i + k].get<double>() : 0.0; };
        UnitMark u;
        u.id = int(at(0));
        u.side = int(at(1));
        u.type = int(at(2));
        u.at = {at(3), at(4)};
        u.flags = int(at(7));
        out.push_back(u);
    }
    return out;
}

bool point_of(const json& p, Point& out) {
    if (!p.is_array() || p.size() != 2 || !p[0].is_number() || !p[1].is_number()) return false;
    out = {p[0].get<double>(), p[1].get<double>()};
    return true;
}

const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Minute 0 is 00:00 on 14 April 1989.
std::string format_minute(long minute) {
    if (minute < 0) return "an unknown time";
    int day = 14 + int(minute / 1440), month = 3, year = 1989;
    auto days_in = [](int m, int y) {
        static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        return m == 1 && (y % 4 == 0 && (y % 100 != 0 || y % 400 == 0)) ? 29 : kDays[m];
    };
    while (day > days_in(month, year)) {
        day -= days_in(month, year);
        if (++month == 12) month = 0, ++year;
    }
    char text[40];
    std::snprintf(text, sizeof text, "%d %s %d %02d:%02d", day, kMonths[month], year, int(minute % 1440 / 60), int(minute % 60));
    return text;
}

// "14 Apr 1989  06:15" as the host prints game times.
long parse_time(const std::string& text) {
    int day = 0, year = 0, hour = 0, minute = 0;
    char month[4] = {};
    if (std::sscanf(text.c_str(), "%d %3s %d %d:%d", &day, month, &year, &hour, &minute) != 5) return -1;
    long total = 0;
    for (int y = 1989, m = 3; y < year || (y == year && kMonths[m] != std::string(month));) {
        static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        total += (m == 1 && y % 4 == 0) ? 29 : kDays[m];
        if (++m == 12) m = 0, ++y;
        if (y > year + 1) return -1;
    }
    return total * 1440 + long(day - 14) * 1440 + hour * 60 + minute;
}

// The clock is unknown from here (a loaded save's, or a new start time's) and so is the game's start.
// What the game read so far is of that start too: nothing before a load, and before a new start time
// only what the clock showed before it started. The next clock read times it all.
void lose_clock(Game& game) {
    game.start_minute = game.minute = -1;
    game.advanced = 0;
    game.untimed = {{Untimed::kStart, 0, 0}};
    for (size_t s = 0; s < game.snapshots.size(); ++s) {
        game.snapshots[s].minute = -1;
        game.untimed.push_back({Untimed::kSnapshot, s, 0});
    }
    for (size_t l = 0; l < game.losses.size(); ++l) {
        game.losses[l].minute = -1;
        game.untimed.push_back({Untimed::kLoss, l, 0});
    }
}

// A clock read. After the clock was lost only advance has moved it, by known minutes, so the read
// tells when each thing read since then was read; a time the read does not give tells nothing.
void read_clock(Game& game, long minute) {
    if (minute < 0) return;
    if (game.minute < 0) {
        const long lost_at = minute - game.advanced;
        for (const Untimed& u : game.untimed) {
            long& at = u.what == Untimed::kStart ? game.start_minute
                       : u.what == Untimed::kSnapshot ? game.snapshots[u.index].minute
                                                      : game.losses[u.index].minute;
            at = lost_at + u.advanced;
        }
        game.untimed.clear();
    }
    game.minute = minute;
}

// One line of the host's, into the run; game is the game it belongs to, if any.
void read_line(const json& line, Run& run, Game*& game) {
    auto new_map = [&](int number) {
        run.maps.push_back(MapEpoch{});
        run.maps.back().line = number;
        game = nullptr;
    };
    ++run.lines;
    const int number = line.value("line", 0);
    // A call whose argument the engine's check refused failed as well, though its result is kept and read.
    if (line.contains("error") || line.contains("call_error")) {
        if (run.failed++ == 0) run.first_failed = number;
        if (line.contains("error")) return;
    }
    const std::string call = line.value("call", "");
    const json& result = line.contains("result") ? line["result"] : json();
    MapEpoch& map = run.maps.back();
    if (call == "@new" || call == "@reload") {
        new_map(0);
    } else if ((call == "generate" && result.is_object() && !result.empty()) ||
               (call == "load_map_bytes" && result.is_object() && result.value("ok", false))) {
        new_map(number);
    } else if (call == "get_map_size" && result.is_array() && result.size() == 2) {
        map.cols = result[0].get<int>();
        map.rows = result[1].get<int>();
    } else if (call == "get_map_info" && result.is_object() && result.contains("cols")) {
        map.cols = result["cols"].get<int>();
        map.rows = result["rows"].get<int>();
    } else if (call == "build_overview_image" && result.is_object() && result.contains("file")) {
        map.overviews.push_back({number, result["file"].get<std::string>(), result.value("sha256", ""),
                                 result.value("width", 0), result.value("height", 0)});
    } else if (call == "get_settlements" && result.is_array() && result.size() > map.towns.size()) {
        map.towns.clear();
        for (const json& s : result) {
            Town t;
            if (s.is_object() && point_of(s.value("pos", json()), t.pos)) {
                t.name = s.value("name", "");
                map.towns.push_back(t);
            }
        }
    } else if (call == "setup_scenario" || (call == "load_state" && result == "")) {
        run.games.push_back(Game{});
        game = &run.games.back();
        game->number = int(run.games.size());
        game->line = number;
        game->epoch = int(run.maps.size()) - 1;
        if (call == "setup_scenario") {
            game->start_minute = game->minute = kSetupMinute;
        } else {
            lose_clock(*game);  // the save's clock, which its result does not tell
        }
    }
    if (!game) return;

    if (call == "advance" && result.is_number()) {
        (game->minute >= 0 ? game->minute : game->advanced) += result.get<long>();
    } else if (call == "get_time_minutes" && result.is_number()) {
        read_clock(*game, result.get<long>());
    } else if (call == "get_time_string" && result.is_string()) {
        read_clock(*game, parse_time(result.get<std::string>()));
    } else if (call == "set_start_time" && result == true) {
        lose_clock(*game);  // the sandbox moved the clock before it started: the game starts there
    }

    if (call == "get_units_snapshot" && result.is_array()) {
        if (game->minute < 0) game->untimed.push_back({Untimed::kSnapshot, game->snapshots.size(), game->advanced});
        game->snapshots.push_back({number, game->minute, units_of(result)});
    } else if (call == "get_unit_info" && result.is_object() && result.contains("id")) {
        const int id = result["id"].get<int>();
        if (result.value("side", -1) == 0 && result.contains("name")) game->names[id] = result["name"].get<std::string>();
        UnitPath path{number, id, {}};
        for (const json& p : result.value("path", json::array())) {
            Point at;
            if (point_of(p, at)) path.points.push_back(at);
        }
        if (path.points.size() > 1) game->paths.push_back(path);
    } else if (call == "get_oob" && result.is_array()) {
        for (const json& u : result) {
            if (!u.is_object() || !u.contains("id")) continue;
            const int id = u["id"].get<int>();
            game->names[id] = u.value("name", "");
            if (u.value("alive", true) || u.value("embarked", false)) continue;
            if (game->minute < 0) game->untimed.push_back({Untimed::kLoss, game->losses.size(), game->advanced});
            game->losses.push_back({id, number, game->minute});
        }
    } else if (call == "get_objectives" && result.is_object() && game->objectives.outcome == 0) {
        const int outcome = result.value("outcome", 0);
        if (outcome == 1 || outcome == 2) game->objectives = {outcome, result.value("outcome_text", ""), result.value("time_minutes", -1L)};
    } else if (call == "poll_events" && result.is_array()) {
        for (const json& e : result) {
            if (!e.is_object()) continue;
            Event ev;
            ev.line = number;
            // An event without its minute is placed by its line alone.
            ev.minute = e.value("time", -1L);
            ev.time = e.value("time_string", "");
            ev.kind = e.value("kind", "info");
            ev.text = e.value("text", "");
            ev.unit = e.value("unit", -1);
            ev.has_pos = e.contains("pos") && point_of(e["pos"], ev.pos);
            game->events.push_back(ev);
            if (ev.kind == "destroyed") game->losses.push_back({ev.unit, ev.line, ev.minute});
        }
    }
}

void read_run(std::istream& in, Run& run) {
    std::string text;
    Game* game = nullptr;
    int read = 0;
    while (std::getline(in, text)) {
        ++read;
        if (text.find_first_not_of(" \t\r") == std::string::npos) continue;
        const json line = json::parse(text, nullptr, false);
        bool ok = !line.is_discarded() && line.is_object();
        // A value of the wrong type in a line of the host's shape: not the host's either.
        try {
            if (ok) read_line(line, run, game);
        } catch (const json::exception&) {
            ok = false;
        }
        if (!ok && run.unreadable++ == 0) run.first_unreadable = read;
    }
}

// The game told: the one with the most units destroyed, then the most fire, then the most contact.
// Without fighting anywhere, the last game that has a unit snapshot.
const Game* fighting_game(const Run& run, std::string& why) {
    const Game* best = nullptr;
    auto score = [](const Game& g) {
        return std::make_tuple(g.count("destroyed"), g.count("under_fire") + g.count("retreat"), g.count("contact"));
    };
    for (const Game& g : run.games)
        if (!best || score(g) > score(*best)) best = &g;
    if (best && score(*best) != std::make_tuple(0, 0, 0)) {
        int others = 0;
        for (const Game& g : run.games)
            if (&g != best) others += g.count("destroyed");
        why = "the game with the fighting: " + std::to_string(best->count("destroyed")) + " units destroyed, " +
              std::to_string(others) + " in the other games";
        return best;
    }
    for (auto g = run.games.rbegin(); g != run.games.rend(); ++g) {
        if (!g->snapshots.empty()) {
            why = "no game had any fighting; the last game with a unit snapshot";
            return &*g;
        }
    }
    if (!run.games.empty()) why = "no game had any fighting or a unit snapshot; the last game";
    return run.games.empty() ? nullptr : &run.games.back();
}

// ---- how the game ended ----

struct Outcome {
    int code = 0;      // 0 not decided in what the run shows, 1 victory, 2 defeat
    std::string text;  // the outcome's own words
    long minute = -1;  // when it was decided; -1 when no event of it was polled
    long read = -1;    // when get_objectives showed it, for an outcome without its event
};

// The outcome check posts its result as an info message of no unit, in these words; the two-sided
// victory names the broken force first.
int outcome_said_by(const Event& e) {
    if (e.kind != "info" || e.unit >= 0) return 0;
    static const std::string kBroken = " is broken. The contract is fulfilled.";
    if (e.text == "Company Quarn is no longer combat effective." ||
        e.text == "Company Quarn is no longer combat effective, and its HQ is gone.")
        return 2;
    if (e.text == "The 7th Guards Remnant and Torvesk's Free Corps are both broken. Company Quarn holds the field.") return 1;
    if (e.text.size() > kBroken.size() && e.text.compare(e.text.size() - kBroken.size(), kBroken.size(), kBroken) == 0) return 1;
    return 0;
}

// The objectives' outcome where the run read one, timed by its event; else the outcome's event alone.
Outcome outcome_of(const Game& game) {
    Outcome o;
    const Objectives& read = game.objectives;
    if (read.outcome != 0) {
        o.code = read.outcome, o.text = read.text, o.read = read.minute;
        for (const Event& e : game.events) {
            if (e.kind == "info" && e.unit < 0 && e.text == read.text) {
                o.minute = e.minute;
                break;
            }
        }
        return o;
    }
    for (const Event& e : game.events) {
        if (const int code = outcome_said_by(e)) {
            o.code = code, o.text = e.text, o.minute = e.minute;
            break;
        }
    }
    return o;
}

const char* outcome_name(int code) { return code == 1 ? "victory" : "defeat"; }

// ---- pictures ----

struct Rgba {
    uint8_t r, g, b, a;
};

constexpr Rgba kWhite{255, 255, 255, 255}, kBlack{0, 0, 0, 255}, kInk{25, 25, 25, 255}, kPaper{248, 246, 238, 255};
constexpr Rgba kMoving{255, 214, 0, 255}, kPlanned{255, 232, 40, 255};

Rgba side_colour(int side) {
    switch (side) {
        case 0: return {35, 85, 220, 255};    // the company
        case 1: return {205, 30, 30, 255};    // hostile
        default: return {235, 135, 15, 255};  // rival
    }
}

const char* const kTypeCodes[] = {"HQ", "TK", "MC", "RF", "RC", "AR", "SU"};
// The unit types as the library names them (get_oob's type_name), and as the contact reports do.
const char* const kTypeNames[] = {"HQ", "Tank Plt", "Mech Plt", "Rifle Plt", "Recon Sect", "Arty Bty", "Supply Col"};
const char* type_code(int type) { return type >= 0 && type <= 6 ? kTypeCodes[type] : "??"; }

struct Rect {
    int x0, y0, x1, y1;  // x1, y1 past the end
    bool overlaps(const Rect& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
};

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;  // RGBA8, row after row

    Picture(int w, int h, Rgba fill) : width(w), height(h), pixels(size_t(w) * size_t(h) * 4) {
        for (size_t i = 0; i < pixels.size(); i += 4) {
            pixels[i] = fill.r, pixels[i + 1] = fill.g, pixels[i + 2] = fill.b, pixels[i + 3] = 255;
        }
    }
    void put(int x, int y, Rgba c) {
        if (x < 0 || y < 0 || x >= width || y >= height) return;
        uint8_t* p = &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4];
        const int a = c.a;
        p[0] = uint8_t((c.r * a + p[0] * (255 - a)) / 255);
        p[1] = uint8_t((c.g * a + p[1] * (255 - a)) / 255);
        p[2] = uint8_t((c.b * a + p[2] * (255 - a)) / 255);
    }
    void fill(const Rect& r, Rgba c) {
        for (int y = r.y0; y < r.y1; ++y)
            for (int x = r.x0; x < r.x1; ++x) put(x, y, c);
    }
    void frame(const Rect& r, int thickness, Rgba c, bool dashed = false) {
        for (int y = r.y0; y < r.y1; ++y) {
            for (int x = r.x0; x < r.x1; ++x) {
                const bool edge = x < r.x0 + thickness || x >= r.x1 - thickness || y < r.y0 + thickness || y >= r.y1 - thickness;
                if (edge && (!dashed || ((x + y) / 2) % 2 == 0)) put(x, y, c);
            }
        }
    }
    void disc(double cx, double cy, double radius, Rgba c) {
        for (int y = int(cy - radius) - 1; y <= int(cy + radius) + 1; ++y)
            for (int x = int(cx - radius) - 1; x <= int(cx + radius) + 1; ++x)
                if (std::hypot(x + 0.5 - cx, y + 0.5 - cy) <= radius) put(x, y, c);
    }
    // A line of round dabs; with dash > 0, drawn dash pixels and left out as many.
    void line(double x0, double y0, double x1, double y1, double thickness, Rgba c, int dash = 0, double* run = nullptr) {
        const double length = std::hypot(x1 - x0, y1 - y0);
        const int steps = std::max(1, int(length));
        double own = 0;
        double& along = run ? *run : own;
        for (int i = 0; i <= steps; ++i) {
            const double t = double(i) / steps;
            if (dash <= 0 || int(along + t * length) / dash % 2 == 0) disc(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, thickness / 2, c);
        }
        along += length;
    }
    // Text in the bitmap font at its top-left corner, each font pixel scale x scale; with a halo,
    // a one-pixel ring of the halo colour around every stroke so that it reads on the map.
    int text(int x, int y, const std::string& s, int scale, Rgba c, const Rgba* halo = nullptr) {
        const std::string plain = story_font::plain(s);
        for (int pass = halo ? 0 : 1; pass < 2; ++pass) {
            int cx = x;
            for (char ch : plain) {
                const auto rows = story_font::glyph(ch);
                for (int r = 0; r < story_font::kHeight; ++r) {
                    for (int k = 0; k < story_font::kWidth; ++k) {
                        if (!(rows[size_t(r)] & (1 << (story_font::kWidth - 1 - k)))) continue;
                        const Rect cell{cx + k * scale, y + r * scale, cx + (k + 1) * scale, y + (r + 1) * scale};
                        if (pass == 0) {
                            fill({cell.x0 - 1, cell.y0 - 1, cell.x1 + 1, cell.y1 + 1}, *halo);
                        } else {
                            fill(cell, c);
                        }
                    }
                }
                cx += (story_font::kWidth + 1) * scale;
            }
        }
        return text_width(plain, scale);
    }
    static int text_width(const std::string& s, int scale) {
        return int(story_font::plain(s).size()) * (story_font::kWidth + 1) * scale - scale;
    }
};

std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}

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

std::string sha256_hex(const std::vector<uint8_t>& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    static const char* kHex = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) out += {kHex[digest[i] >> 4], kHex[digest[i] & 15]};
    return out;
}

// The overview of a game's map, read and checked, or why there is none.
struct MapImage {
    std::vector<uint8_t> hexes;  // RGBA8, one pixel a hex
    int cols = 0, rows = 0;
};

// The overview is looked for under DIR by its file's name, wherever the host ran from.
std::string load_overview(const Run& run, const Game& game, const std::string& dir, MapImage& image) {
    const MapEpoch& map = run.maps[size_t(game.epoch)];
    const std::string made = map.line > 0 ? "the map made on line " + std::to_string(map.line) : "an empty map";
    if (map.overviews.empty()) {
        for (const MapEpoch& other : run.maps) {
            if (!other.overviews.empty()) {
                return "game " + std::to_string(game.number) + " is played on " + made + ", but the overview image of line " +
                       std::to_string(other.overviews.back().line) + " is of another map: no units are drawn on it "
                       "(build_overview_image after line " + std::to_string(map.line) + " gives the game's own)";
            }
        }
        return "no overview image of " + made + " in the run (build_overview_image writes one with --out)";
    }
    const Overview& o = map.overviews.back();
    const std::string file = (std::filesystem::path(dir) / std::filesystem::path(o.file).filename()).string();
    if (!read_png(file, image.hexes, image.cols, image.rows)) return "cannot read the overview image " + file;
    if (image.cols != o.width || image.rows != o.height || (map.cols >= 0 && (image.cols != map.cols || image.rows != map.rows)) ||
        sha256_hex(image.hexes) != o.sha256) {
        return file + " is not the overview image of line " + std::to_string(o.line) +
               " (its pixels differ from the run's): it is of another map or another run, and no units are drawn on it";
    }
    return "";
}

// A window of the map at one scale both ways: a hex scale pixels wide and a row kRowSpacing /
// kHexWidth of that tall, so that a km is as long north-south as east-west; odd rows shifted half a
// hex as on the map. Each row's band is centred on its hexes' centres.
struct MapView {
    int col0 = 0, row0 = 0, cols = 0, rows = 0, scale = 1;  // scale: pixels a hex's width
    int left = 0, top = 0;  // where the window sits in the picture
    double per_metre() const { return scale / kHexWidth; }
    double row_height() const { return kRowSpacing * per_metre(); }
    // The window's west and north edges in metres.
    double west() const { return col0 * kHexWidth; }
    double north() const { return kCentreY + (row0 - 0.5) * kRowSpacing; }
    double px(double x) const { return left + (x - west()) * per_metre(); }
    double py(double y) const { return top + (y - north()) * per_metre(); }
    int width() const { return int((cols + 0.5) * scale); }
    int height() const { return int(std::lround(rows * row_height())); }
};

// The window shows everything the game's snapshots, events and paths place on the map, with a margin.
MapView frame_game(const Game& game, const MapImage& image) {
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    auto take = [&](const Point& p) {
        x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    };
    for (const Snapshot& s : game.snapshots)
        for (const UnitMark& u : s.units) take(u.at);
    for (const Event& e : game.events)
        if (e.has_pos) take(e.pos);
    for (const UnitPath& p : game.paths)
        for (const Point& at : p.points) take(at);
    MapView v;
    const int margin = 8;
    if (x0 > x1) {
        v.cols = image.cols, v.rows = image.rows;
    } else {
        v.col0 = std::clamp(int(x0 / kHexWidth) - margin, 0, image.cols - 1);
        v.row0 = std::clamp(int((y0 - kCentreY) / kRowSpacing) - margin, 0, image.rows - 1);
        v.cols = std::clamp(int(x1 / kHexWidth) + margin + 1, v.col0 + 1, image.cols) - v.col0;
        v.rows = std::clamp(int((y1 - kCentreY) / kRowSpacing) + margin + 1, v.row0 + 1, image.rows) - v.row0;
        // Wide enough for the scale, the legend of the town names and a few units side by side.
        const int min_cols = std::min(image.cols, 40), min_rows = std::min(image.rows, 36);
        if (v.cols < min_cols) {
            v.col0 = std::clamp(v.col0 - (min_cols - v.cols) / 2, 0, image.cols - min_cols);
            v.cols = min_cols;
        }
        if (v.rows < min_rows) {
            v.row0 = std::clamp(v.row0 - (min_rows - v.rows) / 2, 0, image.rows - min_rows);
            v.rows = min_rows;
        }
    }
    // About a thousand pixels along the window's longer side.
    v.scale = std::clamp(int(1000 / std::max(double(v.cols), v.rows * kRowSpacing / kHexWidth)), 3, 16);
    return v;
}

void draw_map(Picture& p, const MapView& v, const MapImage& image) {
    for (int y = 0; y < v.height(); ++y) {
        // Each row of pixels shows the hex row its centre falls in.
        const int r = std::clamp(v.row0 + int((y + 0.5) / v.row_height()), v.row0, v.row0 + v.rows - 1);
        const double shift = (r & 1) ? 0.5 : 0.0;
        const uint8_t* row = &image.hexes[size_t(r) * size_t(image.cols) * 4];
        for (int x = 0; x < v.width(); ++x) {
            // The first hex of a shifted row and the last of an unshifted one reach the window's edge.
            const int c = std::clamp(v.col0 + int(std::floor((x + 0.5) / v.scale - shift)), v.col0, v.col0 + v.cols - 1);
            const uint8_t* h = row + size_t(c) * 4;
            p.put(v.left + x, v.top + y, {h[0], h[1], h[2], 255});
        }
    }
}

void draw_polyline(Picture& p, const MapView& v, const std::vector<Point>& points, double thickness, Rgba c, int dash = 0) {
    double run = 0;
    for (size_t i = 1; i < points.size(); ++i) {
        p.line(v.px(points[i - 1].x), v.py(points[i - 1].y), v.px(points[i].x), v.py(points[i].y), thickness, c, dash, &run);
    }
}

size_t index_in(const std::vector<Point>& path, const Point& at, size_t from = 0) {
    for (size_t i = from; i < path.size(); ++i)
        if (same_point(path[i], at)) return i;
    return path.size();
}

// The road a unit drove up to a snapshot: its positions snapshot by snapshot, joined along the
// path it had planned where both ends lie on it, else straight. A hostile unit's trail breaks where
// the player lost sight of it.
std::vector<std::vector<Point>> trails(const Game& game, size_t upto, int id) {
    std::vector<std::vector<Point>> out(1);
    for (size_t s = 0; s <= upto; ++s) {
        const auto& units = game.snapshots[s].units;
        auto u = std::find_if(units.begin(), units.end(), [&](const UnitMark& m) { return m.id == id; });
        if (u == units.end() || u->ghost()) {
            if (!out.back().empty()) out.emplace_back();
            continue;
        }
        std::vector<Point>& t = out.back();
        if (!t.empty() && same_point(t.back(), u->at)) continue;
        if (!t.empty()) {
            for (auto p = game.paths.rbegin(); p != game.paths.rend(); ++p) {
                if (p->id != id || p->line > game.snapshots[s].line) continue;
                const size_t a = index_in(p->points, t.back());
                const size_t b = index_in(p->points, u->at, a);
                if (a < b && b < p->points.size()) {
                    t.insert(t.end(), p->points.begin() + long(a) + 1, p->points.begin() + long(b));
                    break;
                }
            }
        }
        t.push_back(u->at);
    }
    return out;
}

// The rest of the path a moving unit planned, from where it stands, if a panel read showed it.
std::vector<Point> planned(const Game& game, const Snapshot& shot, const UnitMark& u) {
    for (auto p = game.paths.rbegin(); p != game.paths.rend(); ++p) {
        if (p->id != u.id || p->line > shot.line) continue;
        const size_t at = index_in(p->points, u.at);
        if (at < p->points.size()) return {p->points.begin() + long(at), p->points.end()};
        return {};
    }
    return {};
}

constexpr int kBoxW = 19, kBoxH = 13;

// A unit's mark: a box of its side's colour with its type code; a ghost is a pale box with a
// dashed border; an HQ flies a staff; a moving unit is ringed in yellow.
void draw_mark(Picture& p, int x, int y, const UnitMark& u, const std::string& label) {
    const Rgba side = side_colour(u.side);
    const Rect box{x, y, x + kBoxW, y + kBoxH};
    if (u.moving()) p.frame({box.x0 - 3, box.y0 - 3, box.x1 + 3, box.y1 + 3}, 3, kMoving);
    if (u.ghost()) {
        p.fill(box, {252, 252, 252, 225});
        p.frame(box, 1, side, true);
        p.text(x + 4, y + 3, type_code(u.type), 1, side);
    } else {
        p.fill(box, side);
        p.frame(box, 1, kInk);
        p.text(x + 4, y + 3, type_code(u.type), 1, kWhite);
    }
    if (u.type == 0) p.fill({x, y - 7, x + 2, y}, u.ghost() ? side : kInk);  // the HQ's staff
    if (!label.empty()) p.text(box.x1 + 2, y + 3, label, 1, kInk, &kWhite);
}

// Places rectangles of a given size near anchors without overlap, trying rings of places around
// each anchor; answers the top-left corners.
std::vector<std::pair<int, int>> declutter(const std::vector<std::pair<double, double>>& anchors, const std::vector<int>& widths,
                                           int height, std::vector<Rect>& taken, const Rect& bounds) {
    std::vector<std::pair<int, int>> out;
    for (size_t i = 0; i < anchors.size(); ++i) {
        const int w = widths[i];
        const int ax = int(anchors[i].first) - kBoxW / 2, ay = int(anchors[i].second) - height / 2;
        std::pair<int, int> best{ax, ay};
        bool placed = false;
        for (int ring = 0; ring < 16 && !placed; ++ring) {
            const int steps = ring == 0 ? 1 : 8 * ring;
            for (int k = 0; k < steps && !placed; ++k) {
                const double angle = 2 * std::numbers::pi * k / steps + 0.3;
                const int x = ax + int(std::lround(std::cos(angle) * ring * (kBoxW + 4)));
                const int y = ay + int(std::lround(std::sin(angle) * ring * (height + 4)));
                const Rect r{x - 3, y - 8, x + w + 3, y + height + 3};
                if (r.x0 < bounds.x0 || r.y0 < bounds.y0 || r.x1 > bounds.x1 || r.y1 > bounds.y1) continue;
                if (std::none_of(taken.begin(), taken.end(), [&](const Rect& t) { return t.overlaps(r); })) {
                    best = {x, y};
                    taken.push_back(r);
                    placed = true;
                }
            }
        }
        if (!placed) taken.push_back({best.first, best.second, best.first + w, best.second + height});
        out.push_back(best);
    }
    return out;
}

constexpr int kCrossReach = 8;  // pixels a cross and its halo reach from its centre

void draw_cross(Picture& p, double x, double y, Rgba c) {
    p.line(x - 6, y - 6, x + 6, y + 6, 4, kWhite);
    p.line(x - 6, y + 6, x + 6, y - 6, 4, kWhite);
    p.line(x - 6, y - 6, x + 6, y + 6, 2.5, c);
    p.line(x - 6, y + 6, x + 6, y - 6, 2.5, c);
}

// The map is drawn at one scale both ways, so the bar holds north-south as it does east-west.
void draw_scale(Picture& p, const MapView& v) {
    const int km = v.cols * kHexWidth > 20000 ? 5 : 2;  // a 5 km bar on a window over 20 km wide
    const double per_km = 1000 * v.per_metre();
    auto at = [&](int k) { return int(std::lround(k * per_km)); };
    const int length = at(km);
    const int x = v.left + 12, y = v.top + v.height() - 24;
    p.fill({x - 6, y - 16, x + length + 40, y + 14}, {255, 255, 255, 200});
    for (int k = 0; k < km; ++k) p.fill({x + at(k), y, x + at(k + 1), y + 7}, k % 2 ? kWhite : kInk);
    p.frame({x, y, x + length, y + 7}, 1, kInk);
    p.text(x, y - 12, "0", 1, kInk);
    p.text(x + length - 3, y - 12, std::to_string(km), 1, kInk);
    p.text(x + length + 6, y, "KM", 1, kInk);
    // North is up.
    const int nx = v.left + v.width() - 22, ny = v.top + 10;
    p.fill({nx - 6, ny - 4, nx + 16, ny + 30}, {255, 255, 255, 200});
    p.line(nx + 5, ny + 26, nx + 5, ny + 10, 2, kInk);
    p.line(nx + 5, ny + 10, nx + 1, ny + 15, 2, kInk);
    p.line(nx + 5, ny + 10, nx + 9, ny + 15, 2, kInk);
    p.text(nx + 1, ny, "N", 1, kInk);
}

struct Moment {
    size_t snapshot;
    std::string name, file;
};

constexpr int kPanelW = 300;
constexpr int kTitleScale = 2, kTitleLine = 22;  // the title's text size and line spacing

int legend_row(Picture& p, int x, int y, const std::string& text) {
    p.text(x + 40, y + 2, text, 2, kInk);
    return y + 24;
}

// The company's list beside the map: every company unit the snapshot shows, and every one destroyed
// by then (struck through), by id; its event or an order of battle read tells a loss. A dismount team
// aboard its carrier is on the map only as its carrier and is left out; a unit no read named is
// listed by its id and code alone.
struct Listed {
    int id = 0;
    bool gone = false;
};

std::vector<Listed> company_list(const Game& game, const Snapshot& shot) {
    std::set<int> lost;
    for (const Loss& l : game.losses)
        if (by_then(l.line, l.minute, shot)) lost.insert(l.unit);
    std::set<int> company;
    for (const auto& entry : game.names) company.insert(entry.first);
    for (const Snapshot& s : game.snapshots)
        for (const UnitMark& u : s.units)
            if (u.side == 0) company.insert(u.id);
    std::set<int> shown;
    for (const UnitMark& u : shot.units)
        if (u.side == 0) shown.insert(u.id);
    std::vector<Listed> out;
    for (int id : company)
        if (shown.count(id) || lost.count(id)) out.push_back({id, !shown.count(id)});
    return out;
}

constexpr int kNameLine = 9;  // line spacing of a name drawn at the font's own size

// A name at the font's own size, broken at spaces into lines no wider than room; a word wider than
// that is broken where the line is full.
std::vector<std::string> name_lines(const std::string& name, int room) {
    const size_t per_line = size_t(std::max(1, (room + 1) / (story_font::kWidth + 1)));
    std::vector<std::string> out;
    std::string line;
    size_t at = 0;
    while (at < name.size()) {
        if (name[at] == ' ') {
            ++at;
            continue;
        }
        size_t end = name.find(' ', at);
        if (end == std::string::npos) end = name.size();
        std::string word = name.substr(at, end - at);
        at = end;
        while (!word.empty()) {
            const size_t free = line.empty() ? per_line : line.size() + 1 < per_line ? per_line - line.size() - 1 : 0;
            if (word.size() <= free) {
                line += (line.empty() ? "" : " ") + word;
                word.clear();
            } else if (line.empty()) {
                out.push_back(word.substr(0, per_line));
                word = word.substr(per_line);
            } else {
                out.push_back(line);
                line.clear();
            }
        }
    }
    if (!line.empty() || out.empty()) out.push_back(line);
    return out;
}

struct Panel {
    int bottom = 0;             // below its last row
    std::vector<Listed> drawn;  // the list's rows that lie wholly in the picture
};

Panel draw_panel(Picture& p, const Game& game, const Snapshot& shot, int x, int top) {
    p.fill({x, top, p.width, p.height}, kPaper);
    p.fill({x, top, x + 2, p.height}, kInk);
    x += 14;
    int y = top + 12;
    p.text(x, y, "LEGEND", 2, kInk);
    y += 26;
    const char* const side_names[] = {"COMPANY", "HOSTILE", "RIVAL"};
    for (int side = 0; side <= 2; ++side) {
        draw_mark(p, x + 6, y + 2, {0, side, 1, 1, {}}, "");
        y = legend_row(p, x, y, side_names[side]);
    }
    draw_mark(p, x + 6, y + 2, {0, 1, 1, 2, {}}, "");
    y = legend_row(p, x, y, "GHOST: LAST SEEN");
    draw_mark(p, x + 6, y + 4, {0, 0, 0, 1, {}}, "");
    y = legend_row(p, x, y, "HQ (FLAG STAFF)");
    draw_mark(p, x + 6, y + 2, {0, 0, 1, 5, {}}, "");
    y = legend_row(p, x, y, "MOVING");
    p.line(x + 2, y + 8, x + 30, y + 8, 3, side_colour(0));
    y = legend_row(p, x, y, "ROUTE DRIVEN");
    // An enemy's road is drawn where the player saw it drive, broken where sight of it was lost.
    bool rival = false;
    for (const Snapshot& s : game.snapshots)
        for (const UnitMark& u : s.units) rival = rival || u.side == 2;
    for (int side = 1; side <= (rival ? 2 : 1); ++side) {
        p.line(x + 2, y + 8, x + 30, y + 8, 3, side_colour(side));
        y = legend_row(p, x, y, side == 1 ? "HOSTILE ROUTE SEEN" : "RIVAL ROUTE SEEN");
    }
    {
        double run = 0;
        p.line(x + 2, y + 8, x + 30, y + 8, 5, kInk, 0, nullptr);
        p.line(x + 2, y + 8, x + 30, y + 8, 3, kPlanned, 5, &run);
    }
    y = legend_row(p, x, y, "ROUTE PLANNED");
    p.line(x + 3, y + 13, x + 16, y + 7, 1, kInk);
    p.disc(x + 3, y + 13, 2.5, side_colour(1));
    draw_mark(p, x + 14, y, {0, 1, 1, 2, {}}, "");
    y = legend_row(p, x, y, "SET ASIDE FROM HEX");
    draw_cross(p, x + 14, y + 8, kBlack);
    y = legend_row(p, x, y, "DESTROYED");
    p.disc(x + 14, y + 8, 4, kInk);
    y = legend_row(p, x, y, "TOWN");
    y += 6;
    for (int t = 0; t <= 6; ++t) {
        p.text(x + 4, y + 2, kTypeCodes[t], 2, kInk);
        p.text(x + 40, y + 2, upper(kTypeNames[t]), 2, kInk);
        y += 22;
    }
    y += 10;
    p.text(x, y, "THE COMPANY", 2, kInk);
    y += 20;
    p.text(x, y, "STRUCK THROUGH: DESTROYED", 1, kInk);
    y += 16;
    Panel panel;
    for (const Listed& row : company_list(game, shot)) {
        const Rgba ink = row.gone ? Rgba{140, 140, 140, 255} : kInk;
        const UnitMark* mark = game.seen(row.id);
        const auto name = game.names.find(row.id);
        p.text(x + 4, y, std::to_string(row.id), 2, ink);
        p.text(x + 40, y, mark ? type_code(mark->type) : "", 2, ink);  // the code the key and the map show
        int bottom = y + story_font::kHeight * 2;
        if (name != game.names.end()) {
            const std::string text = story_font::plain(upper(name->second));
            const int room = p.width - (x + 70);
            if (Picture::text_width(text, 2) <= room) {
                const int w = p.text(x + 70, y, text, 2, ink);
                if (row.gone) p.fill({x + 68, y + 6, x + 72 + w, y + 8}, kInk);  // struck through: destroyed
            } else {
                // Too long for the panel at the list's size: at half the size, over as many lines as it takes.
                const std::vector<std::string> lines = name_lines(text, room);
                int ly = y + std::max(-1, (story_font::kHeight * 2 - kNameLine * int(lines.size()) + 2) / 2);
                for (const std::string& line : lines) {
                    const int w = p.text(x + 70, ly, line, 1, ink);
                    if (row.gone) p.fill({x + 68, ly + 3, x + 72 + w, ly + 4}, kInk);
                    bottom = std::max(bottom, ly + story_font::kHeight);
                    ly += kNameLine;
                }
            }
        } else if (row.gone) {
            p.fill({x + 38, y + 6, x + 66, y + 8}, kInk);  // no name: its code struck through
        }
        if (bottom <= p.height) panel.drawn.push_back(row);
        y = std::max(y + 20, bottom + 5);
    }
    panel.bottom = y;
    return panel;
}

// Breaks a title line at spaces where it is wider than the picture.
std::vector<std::string> wrapped(const std::string& line, int width) {
    std::vector<std::string> out;
    std::string rest = line;
    while (Picture::text_width(rest, kTitleScale) > width) {
        size_t cut = rest.rfind(' ');
        while (cut != std::string::npos && cut > 0 && Picture::text_width(rest.substr(0, cut), kTitleScale) > width)
            cut = rest.rfind(' ', cut - 1);
        if (cut == std::string::npos || cut == 0) break;  // one word wider than the picture
        const size_t end = rest.find_last_not_of(' ', cut);
        out.push_back(rest.substr(0, end + 1));
        rest = rest.substr(rest.find_first_not_of(' ', cut));
    }
    out.push_back(rest);
    return out;
}

std::string draw_moment(const Run& run, const Game& game, const MapImage& image, const Moment& m,
                        const std::vector<std::string>& title, std::vector<Listed>& listed) {
    const std::string& path = m.file;
    MapView v = frame_game(game, image);
    std::vector<std::string> title_lines;
    for (const std::string& line : title)
        for (const std::string& part : wrapped(line, v.width() + kPanelW - 20)) title_lines.push_back(part);
    const int title_h = 20 + 14 + kTitleLine * (int(title_lines.size()) - 1);
    v.left = 0, v.top = title_h;
    const Snapshot& shot = game.snapshots[m.snapshot];
    // Tall enough for the whole company list: the panel is laid out once on a picture of no rows,
    // which keeps nothing of it, to find where its list ends.
    Picture measure(v.width() + kPanelW, 0, kPaper);
    const int panel_bottom = draw_panel(measure, game, shot, v.width(), title_h).bottom;
    Picture p(v.width() + kPanelW, std::max({v.height() + title_h, 820, panel_bottom}), kPaper);
    draw_map(p, v, image);

    // Roads driven, then the roads ahead.
    std::set<int> ids;  // the lost too: their road ends where they fell
    for (size_t k = 0; k <= m.snapshot; ++k)
        for (const UnitMark& u : game.snapshots[k].units) ids.insert(u.id);
    for (int id : ids) {
        const int side = game.side_of(id);
        for (const auto& t : trails(game, m.snapshot, id)) {
            Rgba c = side_colour(side);
            c.a = 210;
            draw_polyline(p, v, t, 5, {255, 255, 255, 150});
            draw_polyline(p, v, t, 3, c);
        }
    }
    for (const UnitMark& u : shot.units) {
        if (!u.moving()) continue;
        const std::vector<Point> ahead = planned(game, shot, u);
        draw_polyline(p, v, ahead, 5, kInk);
        draw_polyline(p, v, ahead, 3, kPlanned, 5);
    }

    // Town names first, at their places; the units' marks make way for them.
    std::vector<Rect> taken;
    std::vector<const Town*> towns;
    for (const Town& t : run.maps[size_t(game.epoch)].towns) {
        const double x = v.px(t.pos.x), y = v.py(t.pos.y);
        if (x < v.left + 8 || x >= v.left + v.width() - 8 || y < v.top + 8 || y >= v.top + v.height() - 8) continue;
        towns.push_back(&t);
        taken.push_back({int(x) - 6, int(y) - 6, int(x) + 6, int(y) + 6});
    }
    // Placed now, drawn after the units: leader lines of the units below would cross the names otherwise.
    struct TownLabel {
        double x, y;
        int lx, ly;
        bool leader;
        double ax, ay;
        std::string name;
    };
    std::vector<TownLabel> town_labels;
    for (const Town* town : towns) {
        const Town& t = *town;
        const double x = v.px(t.pos.x), y = v.py(t.pos.y);
        const std::string name = upper(t.name);
        const int w = Picture::text_width(name, 2);
        const std::pair<int, int> tries[] = {{8, -7},       {-8 - w, -7},  {-w / 2, 8},   {-w / 2, -22}, {8, 6},
                                             {-8 - w, 6},   {8, -20},      {-8 - w, -20}, {-w / 2, 24},  {-w / 2, -38},
                                             {24, -7},      {-24 - w, -7}, {-w / 2, 40},  {-w / 2, -54}};
        std::pair<int, int> at = tries[0];
        size_t fewest = SIZE_MAX;
        for (auto [dx, dy] : tries) {
            // Kept inside the window, shifted along its edge where the name would cross it.
            dx = std::clamp(int(x) + dx, v.left + 3, v.left + v.width() - w - 3) - int(x);
            dy = std::clamp(int(y) + dy, v.top + 3, v.top + v.height() - 17) - int(y);
            const Rect r{int(x) + dx - 2, int(y) + dy - 2, int(x) + dx + w + 2, int(y) + dy + 16};
            const size_t overlaps = size_t(std::count_if(taken.begin(), taken.end(), [&](const Rect& o) { return o.overlaps(r); }));
            if (overlaps < fewest) fewest = overlaps, at = {dx, dy};
            if (overlaps == 0) break;
        }
        const Rect r{int(x) + at.first, int(y) + at.second, int(x) + at.first + w, int(y) + at.second + 14};
        const double ax = std::clamp(x, double(r.x0), double(r.x1)), ay = std::clamp(y, double(r.y0), double(r.y1));
        taken.push_back({r.x0 - 2, r.y0 - 2, r.x1 + 2, r.y1 + 2});
        town_labels.push_back({x, y, r.x0, r.y0, std::hypot(ax - x, ay - y) > 10, ax, ay, name});
    }
    std::vector<std::pair<double, double>> anchors;
    std::vector<int> widths;
    std::vector<std::string> labels;
    std::vector<const UnitMark*> order;
    for (const UnitMark& u : shot.units) order.push_back(&u);
    std::stable_sort(order.begin(), order.end(), [](const UnitMark* a, const UnitMark* b) { return a->side < b->side; });
    for (const UnitMark* u : order) {
        anchors.emplace_back(v.px(u->at.x), v.py(u->at.y));
        labels.push_back(u->side == 0 ? std::to_string(u->id) : "");
        widths.push_back(kBoxW + (labels.back().empty() ? 0 : 2 + Picture::text_width(labels.back(), 1)));
    }
    const auto places = declutter(anchors, widths, kBoxH, taken, {v.left, v.top, v.left + v.width(), v.top + v.height()});
    for (size_t i = 0; i < order.size(); ++i) {
        const double cx = places[i].first + kBoxW / 2.0, cy = places[i].second + kBoxH / 2.0;
        if (std::hypot(cx - anchors[i].first, cy - anchors[i].second) > 4) {
            p.line(anchors[i].first, anchors[i].second, cx, cy, 1, kInk);
            p.disc(anchors[i].first, anchors[i].second, 2.5, side_colour(order[i]->side));
        }
    }
    for (size_t i = 0; i < order.size(); ++i) draw_mark(p, places[i].first, places[i].second, *order[i], labels[i]);
    for (const TownLabel& t : town_labels) {
        if (t.leader) p.line(t.x, t.y, t.ax, t.ay, 1, kInk);
        p.disc(t.x, t.y, 5, kWhite);
        p.disc(t.x, t.y, 3.5, kInk);
        p.text(t.lx, t.ly, t.name, 2, kInk, &kWhite);
    }

    draw_scale(p, v);

    // Crosses last, above the boxes, the towns, their names and the scale, so that none is hidden
    // where the fight is thick or a unit fell in a town. Each is drawn on whole pixels, as the
    // legend's, and whole inside the window; a cross that would cover an earlier one moves beside it.
    std::vector<std::pair<double, double>> crosses;
    const double x0 = v.left + kCrossReach, x1 = v.left + v.width() - kCrossReach;
    const double y0 = v.top + kCrossReach, y1 = v.top + v.height() - kCrossReach;
    auto inside = [&](double cx, double cy) {
        return std::pair<double, double>{std::min(std::max(cx, x0), x1), std::min(std::max(cy, y0), y1)};
    };
    for (const Event& e : game.events) {
        if (e.kind != "destroyed" || !e.has_pos || !by_then(e.line, e.minute, shot)) continue;
        const double x = std::round(v.px(e.pos.x)), y = std::round(v.py(e.pos.y));
        static const int kNudges[][2] = {{0, 0}, {12, 0}, {-12, 0}, {0, 12}, {0, -12}, {12, 12}, {-12, 12}, {12, -12}, {-12, -12}};
        std::pair<double, double> at = inside(x, y);
        for (const auto& n : kNudges) {
            const std::pair<double, double> to = inside(x + n[0], y + n[1]);
            if (std::none_of(crosses.begin(), crosses.end(), [&](const auto& c) {
                    return std::max(std::abs(c.first - to.first), std::abs(c.second - to.second)) < 11;
                })) {
                at = to;
                break;
            }
        }
        crosses.push_back(at);
        draw_cross(p, at.first, at.second, kBlack);
    }

    p.fill({0, 0, p.width, title_h}, kInk);
    for (size_t i = 0; i < title_lines.size(); ++i) p.text(10, 10 + kTitleLine * int(i), title_lines[i], kTitleScale, kWhite);
    listed = draw_panel(p, game, shot, v.width(), title_h).drawn;
    return write_png(path, p) ? "" : "cannot write " + path;
}

bool fighting_event(const Event& e) { return e.kind == "under_fire" || e.kind == "destroyed" || e.kind == "retreat"; }
bool contact_event(const Event& e) { return e.kind == "contact" || fighting_event(e); }

// The game's events of a sort in the order they happened: by their minutes where each carries one
// (stable: events of one minute keep the order they were handed out in), else as they were polled,
// which is the order the world posted them in.
std::vector<const Event*> in_time_order(const Game& game, bool (*of_sort)(const Event&)) {
    std::vector<const Event*> out;
    for (const Event& e : game.events)
        if (of_sort(e)) out.push_back(&e);
    if (std::all_of(out.begin(), out.end(), [](const Event* e) { return e->minute >= 0; }))
        std::stable_sort(out.begin(), out.end(), [](const Event* a, const Event* b) { return a->minute < b->minute; });
    return out;
}

// Before contact: the last snapshot by which the first contact or fire had not happened (a game that
// had it by its first snapshot starts there instead). In the fight: the first snapshot by which more
// than half the fighting events had happened. The end: the last snapshot.
// Whether an event had happened by a snapshot is by_then's, as for the crosses and the list: by
// their minutes, so however often the run polled its events.
std::vector<Moment> moments(const Game& game, const std::string& dir) {
    std::vector<Moment> out;
    if (game.snapshots.empty()) return out;
    const std::vector<const Event*> contact = in_time_order(game, contact_event);
    const std::vector<const Event*> fighting = in_time_order(game, fighting_event);
    const size_t last = game.snapshots.size() - 1;
    auto happened_by = [&](const Event& e, size_t s) { return by_then(e.line, e.minute, game.snapshots[s]); };
    if (!contact.empty() && !happened_by(*contact.front(), 0)) {
        size_t before = 0;
        for (size_t s = 0; s < game.snapshots.size(); ++s)
            if (!happened_by(*contact.front(), s)) before = s;
        out.push_back({before, "before contact", dir + "/story-1-before-contact.png"});
    } else {
        out.push_back({0, "the start", dir + "/story-1-start.png"});
    }
    if (!fighting.empty()) {
        const Event& half = *fighting[fighting.size() / 2];
        size_t mid = last;
        for (size_t s = 0; s < game.snapshots.size(); ++s) {
            if (happened_by(half, s)) {
                mid = s;
                break;
            }
        }
        if (mid != out.back().snapshot && mid != last) out.push_back({mid, "in the fight", dir + "/story-2-fight.png"});
    }
    if (last != out.back().snapshot) out.push_back({last, "the end", dir + "/story-3-end.png"});
    return out;
}

// A picture's title, as drawn, one line a part (a line wider than the picture wraps in it): the game,
// the time and the moment; the last picture of a decided game adds how and when it ended, and in what
// words.
std::vector<std::string> title_of(const Run& run, const Game& game, const Moment& m, bool last) {
    const long at = game.snapshots[m.snapshot].minute;
    std::string head = "GAME " + std::to_string(game.number) + " OF " + std::to_string(run.games.size()) + "   " +
                       format_minute(at) + "   " + m.name;
    std::vector<std::string> lines;
    const Outcome o = outcome_of(game);
    if (last && o.code != 0) {
        head += std::string(": ") + outcome_name(o.code);
        if (o.minute >= 0) {
            const std::string when = format_minute(o.minute);
            // The day only where the picture is of another day.
            head += " at " + (at >= 0 && at / 1440 == o.minute / 1440 ? when.substr(when.size() - 5) : when);
        }
        lines = {head, o.text};
    } else {
        lines = {head};
    }
    for (std::string& line : lines) line = story_font::plain(upper(line));
    return lines;
}

// ---- the summary ----

const char* side_name(int side) { return side == 0 ? "company" : side == 1 ? "hostile" : "rival"; }

std::string duration(long minutes) {
    char text[32];
    std::snprintf(text, sizeof text, "%ld h %02ld min", minutes / 60, minutes % 60);
    return text;
}

void print_summary(const Run& run, const Game& game, const std::string& why) {
    const MapEpoch& map = run.maps[size_t(game.epoch)];
    std::printf("\n== Game %d of %zu, set up on line %d: %s ==\n", game.number, run.games.size(), game.line, why.c_str());
    if (map.cols >= 0) {
        std::printf("Map: %d x %d hexes, made on line %d\n", map.cols, map.rows, map.line);
    } else if (!map.overviews.empty()) {
        std::printf("Map: %d x %d hexes, made on line %d\n", map.overviews.back().width, map.overviews.back().height, map.line);
    }
    if (game.start_minute >= 0 && game.minute >= 0) {
        std::printf("Game time: %s to %s (%s)\n", format_minute(game.start_minute).c_str(), format_minute(game.minute).c_str(),
                    duration(game.minute - game.start_minute).c_str());
    } else {
        // A loaded game, or one given a new start, that the run never read the clock of: its events
        // still carry their minutes, but they do not tell when the game began or ended.
        long first = -1, last = -1;
        for (const Event& e : game.events) {
            if (e.minute < 0) continue;
            first = first < 0 ? e.minute : std::min(first, e.minute);
            last = std::max(last, e.minute);
        }
        if (first >= 0) {
            std::printf("Game time: not read by the run; its events run from %s to %s\n", format_minute(first).c_str(),
                        format_minute(last).c_str());
        } else {
            std::printf("Game time: not read by the run, nor told by an event\n");
        }
    }
    if (const Outcome o = outcome_of(game); o.code != 0) {
        std::printf("Outcome: the company %s (%s)", o.code == 1 ? "won" : "lost", outcome_name(o.code));
        if (o.minute >= 0) {
            std::printf(" at %s", format_minute(o.minute).c_str());
            if (game.start_minute >= 0 && o.minute >= game.start_minute)
                std::printf(", %s into the game", duration(o.minute - game.start_minute).c_str());
        } else if (o.read >= 0) {
            std::printf(" by %s, as the objectives read it", format_minute(o.read).c_str());
        }
        std::printf(": %s\n", o.text.c_str());
    }
    if (!game.snapshots.empty()) {
        std::map<int, int> live, ghosts, moving;
        for (const UnitMark& u : game.snapshots.back().units) {
            (u.ghost() ? ghosts : live)[u.side]++;
            if (u.moving()) moving[u.side]++;
        }
        std::printf("Units the player sees at the end:");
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
    std::map<std::string, int> by_kind;
    for (const Event& e : game.events) ++by_kind[e.kind];
    std::printf("Events: %zu", game.events.size());
    const char* separator = " (";
    for (const auto& [kind, n] : by_kind) {
        std::printf("%s%s %d", separator, kind.c_str(), n);
        separator = ", ";
    }
    std::printf("%s\n", game.events.empty() ? "" : ")");
    // An enemy the player never saw has no side in the snapshots; its message names it.
    int company = 0, hostile = 0, rival = 0;
    for (const Event& e : game.events) {
        if (e.kind != "destroyed") continue;
        ++(game.side_of(e.unit) == 0 ? company : e.text.rfind("Rival ", 0) == 0 ? rival : hostile);
    }
    std::printf("Units destroyed: %d (company %d, hostile %d", company + hostile + rival, company, hostile);
    std::printf(rival ? ", rival %d)\n" : ")\n", rival);
    if (game.events.empty()) return;
    std::printf("What happened:\n");
    // Contact reports come in bursts as a recon element looks over a town: one line a minute.
    for (size_t i = 0; i < game.events.size();) {
        const Event& e = game.events[i];
        size_t j = i + 1;
        if (e.kind == "contact")
            while (j < game.events.size() && game.events[j].kind == "contact" && game.events[j].minute == e.minute) ++j;
        if (j - i > 1) {
            std::printf("  %s  %-10s %zu reports, the first: %s\n", format_minute(e.minute).c_str(), "contact", j - i, e.text.c_str());
        } else {
            std::printf("  %s  %-10s %s\n", format_minute(e.minute).c_str(), e.kind.c_str(), e.text.c_str());
        }
        i = j;
    }
}

// Why the run itself leaves the story short, or "": failed calls, lines that are not the host's.
std::string run_fault(const Run& run) {
    std::string out;
    if (run.failed) {
        out = std::to_string(run.failed) + " of the run's " + std::to_string(run.lines) + (run.lines == 1 ? " call" : " calls") +
              " failed (the first: line " + std::to_string(run.first_failed) + " of the script)";
    }
    if (run.unreadable) {
        out += (out.empty() ? "" : "; ") + std::to_string(run.unreadable) + " line" + (run.unreadable == 1 ? " is" : "s are") +
               " not the host's (the first: line " + std::to_string(run.first_unreadable) + ")";
    }
    return out;
}

// Tells the run the command line names; answers the exit status.
int tell(int argc, char** argv) {
    if (argc != 3 || std::string(argv[1]) == "--help") {
        // Only --help asked for the usage; any other command line is a mistake, whatever it holds.
        const bool help = argc == 2 && std::string(argv[1]) == "--help";
        std::fprintf(help ? stdout : stderr, "usage: quarn-story OUTPUT DIR\n"
                     "Tells the game with the most fighting in a quarn-host run (OUTPUT, - for standard input):\n"
                     "prints its summary and draws it on its own map's overview under DIR before contact, in the\n"
                     "fight and at the end (DIR/story-*.png). Exit status 1, with the reason on standard error,\n"
                     "when the run had failed lines, no picture could be drawn or the summary could not be\n"
                     "written, 2 for a bad command line.\n");
        return help ? 0 : 2;
    }
    Run run;
    const std::string output = argv[1], dir = argv[2];
    const std::string source = output == "-" ? "the standard input" : output;
    std::ifstream file;
    if (output != "-") file.open(output);
    std::istream& in = output == "-" ? std::cin : file;
    if (in) read_run(in, run);
    if (!in && !in.eof()) {  // not opened, or a read failed (a directory, say)
        std::fprintf(stderr, "quarn-story: cannot read %s\n", source.c_str());
        return 1;
    }
    const std::string fault = run_fault(run);
    // Every path that ends without the pictures, or after a run that was not whole, says so here.
    auto fail = [&](const std::string& why) {
        std::fprintf(stderr, "quarn-story: %s\n", why.c_str());
        if (!fault.empty() && fault != why) std::fprintf(stderr, "quarn-story: %s\n", fault.c_str());
        return 1;
    };
    std::string why;
    const Game* game = fighting_game(run, why);
    if (!game) {
        return fail("the run (" + std::to_string(run.lines) + (run.lines == 1 ? " call" : " calls") +
                    ") set up no game: nothing to tell, no pictures");
    }
    print_summary(run, *game, why);
    std::printf("The run: %d calls, %d failed, %zu game%s.\n", run.lines, run.failed, run.games.size(), run.games.size() == 1 ? "" : "s");
    if (game->snapshots.empty()) return fail("game " + std::to_string(game->number) + " has no unit snapshot: no pictures");
    MapImage image;
    const std::string refused = load_overview(run, *game, dir, image);
    if (!refused.empty()) return fail(refused);
    std::printf("Pictures of game %d:\n", game->number);
    const std::vector<Moment> drawn = moments(*game, dir);
    for (const Moment& m : drawn) {
        const std::vector<std::string> title = title_of(run, *game, m, &m == &drawn.back());
        std::vector<Listed> listed;
        const std::string failed = draw_moment(run, *game, image, m, title, listed);
        if (!failed.empty()) return fail(failed);
        std::printf("  %s  %s, %s\n", m.file.c_str(), format_minute(game->snapshots[m.snapshot].minute).c_str(), m.name.c_str());
        for (const std::string& line : title) std::printf("    %s\n", line.c_str());
        std::string ids, gone;
        for (const Listed& u : listed) (u.gone ? gone : ids).append(" ").append(std::to_string(u.id));
        std::printf("    company listed:%s%s%s\n", ids.empty() ? " none" : ids.c_str(), gone.empty() ? "" : ", struck through:", gone.c_str());
    }
    if (!fault.empty()) return fail(fault);
    return 0;
}

// The summary is the tool's main output: told into a full disk or a closed pipe, the run is not told,
// whatever was drawn.
int written(int status) {
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return status;
    std::fprintf(stderr, "quarn-story: cannot write the output\n");
    return status == 0 ? 1 : status;
}

}  // namespace

int main(int argc, char** argv) { return written(tell(argc, argv)); }
