#pragma once
// For the host tests: runs a shell command and answers its output, and runs a script through the
// built quarn-host and the built library and answers the host's lines as JSON, one per call.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

namespace quarn_test {

// Runs a shell command and answers its standard output; *status gets its exit status (-1 when it did
// not exit normally).
inline std::string run_command(const std::string& command, int* status = nullptr) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) {
        if (status) *status = -1;
        return out;
    }
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), p)) > 0) out.append(buffer, n);
    const int rc = pclose(p);
    if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

// The host's output, one JSON value a line.
inline std::vector<nlohmann::ordered_json> json_lines(const std::string& text) {
    std::vector<nlohmann::ordered_json> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(nlohmann::ordered_json::parse(line));
    return lines;
}

inline std::vector<nlohmann::ordered_json> run_host_script(const std::string& script, const std::string& tag) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("quarn_" + tag + "_" + std::to_string(::getpid()) + ".jsonl");
    std::ofstream(path) << script;
    const std::string command =
        std::string(QUARN_HOST_PATH) + " --lib " + QUARN_LIBRARY_PATH + " " + path.string() + " 2>/dev/null";
    std::vector<nlohmann::ordered_json> lines = json_lines(run_command(command));
    std::filesystem::remove(path);
    return lines;
}

}  // namespace quarn_test
