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

// What a run of quarn-host gave: its exit status and both of its streams.
struct HostOutput {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the built quarn-host with a command line of its own (shell words, given as they are); the
// command's own standard output may be redirected by `args` (a trailing "> /dev/full").
inline HostOutput run_host_args(const std::string& args) {
    const std::filesystem::path err =
        std::filesystem::temp_directory_path() / ("quarn_args_" + std::to_string(::getpid()) + ".err");
    HostOutput run;
    run.out = run_command(std::string(QUARN_HOST_PATH) + " " + args + " 2>" + err.string(), &run.status);
    std::ifstream in(err);
    std::stringstream text;
    text << in.rdbuf();
    run.err = text.str();
    std::filesystem::remove(err);
    return run;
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
