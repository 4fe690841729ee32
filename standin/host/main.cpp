// quarn-host [--lib PATH] [--out DIR] [SCRIPT]: the headless engine. Loads the library, makes one
// QuarnWorld and runs a script (or standard input), one call a line.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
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
    "  --lib PATH  the library file to load (default: libquarn.so beside quarn-host)\n"
    "  --out DIR   also write byte arrays as DIR/<line>-<method>.bin and RGBA8 images as .png\n"
    "Exit status: 0 when every line ran; 1 when a line failed, or the script, the --out folder, the\n"
    "library or the output cannot be used; 2 for a bad command line.\n";

// A bad command line: what is wrong, then the usage.
int usage_error(const std::string& message) {
    std::fprintf(stderr, "quarn-host: %s\n%s", message.c_str(), kUsage);
    return 2;
}

// Why a SCRIPT cannot be read, or nothing: an open of a folder succeeds and then reads nothing,
// which would run an empty script.
void check_script(const std::string& path, std::string& error) {
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (!std::filesystem::exists(status)) {
        const bool missing = !ec || ec == std::errc::no_such_file_or_directory;
        error = "cannot read the script '" + path + "': " + (missing ? std::string("no such file") : ec.message());
    } else if (std::filesystem::is_directory(status)) {
        error = "cannot read the script '" + path + "': it is a folder";
    }
}

// Makes the --out folder if it is missing; says why not when it cannot, or when a file is there.
void prepare_out_dir(const std::string& path, std::string& error) {
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (std::filesystem::exists(status)) {
        if (!std::filesystem::is_directory(status)) error = "--out '" + path + "' is not a folder";
        return;
    }
    ec.clear();
    std::filesystem::create_directories(path, ec);
    if (ec || !std::filesystem::is_directory(path)) {
        error = "cannot make the folder '" + path + "'" + (ec ? ": " + ec.message() : std::string());
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string lib = library_beside_host();
    std::string out_dir;
    std::string script;
    bool have_script = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--lib" || a == "--out") {
            // An empty value would be no library (the program itself to dlopen) or no folder.
            if (i + 1 >= argc || argv[i + 1][0] == 0) return usage_error("option '" + a + "' needs a value");
            (a == "--lib" ? lib : out_dir) = argv[++i];
        } else if (a == "-h" || a == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (!a.empty() && a[0] == '-' && a != "-") {
            return usage_error("unknown option '" + a + "'");
        } else if (have_script) {
            return usage_error("one SCRIPT at most: '" + script + "', then '" + a + "'");
        } else {
            script = a;
            have_script = true;
        }
    }
    const bool from_stdin = !have_script || script == "-";

    std::string error;
    struct stat input {};
    if (from_stdin && fstat(STDIN_FILENO, &input) == 0 && S_ISDIR(input.st_mode)) {
        error = "cannot read the script from standard input: it is a folder";
    } else if (!from_stdin) {
        check_script(script, error);
    }
    if (error.empty() && !out_dir.empty()) prepare_out_dir(out_dir, error);
    if (!error.empty()) {
        std::fprintf(stderr, "quarn-host: %s\n", error.c_str());
        return 1;
    }
    std::ifstream file;
    if (!from_stdin) {
        file.open(script);
        if (!file) {
            std::fprintf(stderr, "quarn-host: cannot read the script '%s': %s\n", script.c_str(), std::strerror(errno));
            return 1;
        }
    }

    quarn_host::Engine engine;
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
    std::istream& in = from_stdin ? std::cin : file;
    const int failures = runner.run(in, std::cout);
    int status = failures > 0 ? 1 : 0;
    // A script cut short by a read error, or lines that never reached the output, is no success.
    if (in.bad() || (from_stdin && std::ferror(stdin))) {
        std::fprintf(stderr, "quarn-host: the script could not be read to its end\n");
        status = 1;
    }
    if (!std::cout.flush()) {
        std::fprintf(stderr, "quarn-host: cannot write the output\n");
        status = 1;
    }
    return status;
}
