#pragma once
// Runs a host script through the built quarn-host and the built library and answers its output
// lines as JSON, one per call.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <nlohmann/json.hpp>

namespace quarn_test {

inline std::vector<nlohmann::ordered_json> run_host_script(const std::string& script, const std::string& tag) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("quarn_" + tag + "_" + std::to_string(::getpid()) + ".jsonl");
    std::ofstream(path) << script;
    const std::string command =
        std::string(QUARN_HOST_PATH) + " --lib " + QUARN_LIBRARY_PATH + " " + path.string() + " 2>/dev/null";
    std::vector<nlohmann::ordered_json> lines;
    if (FILE* p = popen(command.c_str(), "r")) {
        std::string text;
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof(buffer), p)) > 0) text.append(buffer, n);
        pclose(p);
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line)) lines.push_back(nlohmann::ordered_json::parse(line));
    }
    std::filesystem::remove(path);
    return lines;
}

}  // namespace quarn_test
