// quarn-host [--lib PATH] [--out DIR] [SCRIPT]: the headless engine. Loads the library, makes one
// QuarnWorld and runs a script (or standard input), one call a line.

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "engine.h"
#include "script.h"

namespace {

std::string library_beside_host() {
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (n <= 0) return "libquarn.so";
    std::string exe(path, size_t(n));
    const size_t slash = exe.rfind('/');
    return (slash == std::string::npos ? std::string(".") : exe.substr(0, slash)) + "/libquarn.so";
}

const char* const kUsage =
    "usage: quarn-host [--lib PATH] [--out DIR] [SCRIPT]\n"
    "Runs SCRIPT (standard input when it is missing or \"-\") against one QuarnWorld: one JSON array\n"
    "a line, [\"method\", arg, ...] or a host command [\"@new\"], [\"@methods\"], [\"@reload\"]; blank\n"
    "lines and lines starting with # are skipped. One JSON line a call goes to standard output.\n"
    "  --lib PATH  the library to load (default: libquarn.so beside quarn-host)\n"
    "  --out DIR   also write byte arrays as DIR/<line>-<method>.bin and RGBA8 images as .png\n"
    "Exit status: 0 when every line ran, 1 when a line failed or the library cannot be loaded,\n"
    "2 for a bad command line.\n";

int usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string lib = library_beside_host();
    std::string out_dir;
    std::string script;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--lib" && i + 1 < argc) {
            lib = argv[++i];
        } else if (a == "--out" && i + 1 < argc) {
            out_dir = argv[++i];
        } else if (a == "-h" || a == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (!a.empty() && a[0] == '-' && a != "-") {
            return usage();
        } else if (script.empty()) {
            script = a;
        } else {
            return usage();
        }
    }

    quarn_host::Engine engine;
    std::string error;
    if (!engine.load_library(lib, error)) {
        std::fprintf(stderr, "quarn-host: %s\n", error.c_str());
        return 1;
    }
    engine.initialize_levels();
    quarn_host::ScriptRunner runner(engine, out_dir);
    if (!runner.new_instance()) {
        std::fprintf(stderr, "quarn-host: the library registered no QuarnWorld class\n");
        return 1;
    }
    int failures;
    if (script.empty() || script == "-") {
        failures = runner.run(std::cin, std::cout);
    } else {
        std::ifstream in(script);
        if (!in) {
            std::fprintf(stderr, "quarn-host: cannot read %s\n", script.c_str());
            return 1;
        }
        failures = runner.run(in, std::cout);
    }
    return failures > 0 ? 1 : 0;
}
