// Replacing the library while a program holds it, as the editor holds its library while the game
// developer installs a new build: the README's command must put a new file in its place, so that the
// running program's mapped image stays intact and its next reload finds the new library.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "../support/host_script.h"

namespace {

namespace fs = std::filesystem;

const std::string kBuilt = "build/kit-debug/bin/libquarn.so";
const std::string kInstalled = "PROJECT/bin/libquarn.linux.template_debug.x86_64.so";

// The last line of the README that installs the editor's library: the one given for replacing it
// while the editor is open.
std::string readme_replace_command() {
    std::ifstream in(std::string(QUARN_SOURCE_DIR) + "/README.md");
    std::string line, found;
    while (std::getline(in, line)) {
        if (line.find(kBuilt) != std::string::npos && line.find(kInstalled) != std::string::npos) found = line;
    }
    return found;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

TEST(Install, the_readme_command_replaces_a_held_library_and_the_reload_finds_it) {
    std::string command = readme_replace_command();
    ASSERT_FALSE(command.empty()) << "the README gives no command that installs " << kBuilt << " as " << kInstalled;

    const fs::path dir = fs::temp_directory_path() / ("quarn_install_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path held = dir / "held.so";
    fs::copy_file(QUARN_LIBRARY_PATH, held);
    command = replaced(replaced(command, kBuilt, QUARN_LIBRARY_PATH), kInstalled, held.string());

    // The host holds held.so and has played a line before the library is replaced under it; the
    // script then reloads and plays on. Lines go through a pipe so that the replacement happens
    // between them.
    std::ostringstream script;
    script << "set -u\ncd '" << dir.string() << "'\nmkfifo in\n"
           << "'" << QUARN_HOST_PATH << "' --lib '" << held.string() << "' in > out 2> err &\n"
           << "host=$!\nexec 3> in\n"
           << "echo '[\"generate\", 7, 1, 1]' >&3\n"
           << "for i in $(seq 1 1200); do [ \"$(wc -l < out)\" -ge 1 ] && break; sleep 0.05; done\n"
           << "ino_before=$(stat -c %i held.so)\n"
           << command << "\n"
           << "echo \"$ino_before $(stat -c %i held.so)\" > inodes\n"
           << "echo '[\"@reload\"]' >&3\necho '[\"@methods\"]' >&3\necho '[\"get_map_size\"]' >&3\n"
           << "echo '[\"generate\", 7, 1, 1]' >&3\necho '[\"get_map_size\"]' >&3\n"
           << "exec 3>&-\nwait $host\necho $? > status\n";
    std::ofstream(dir / "run.sh") << script.str();
    int shell = -1;
    quarn_test::run_command("bash '" + (dir / "run.sh").string() + "'", &shell);
    ASSERT_EQ(shell, 0);

    auto slurp = [&](const char* name) {
        std::ifstream in(dir / name);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const std::string err = slurp("err");
    EXPECT_EQ(slurp("status"), "0\n") << err;
    unsigned long before = 0, after = 0;
    std::istringstream(slurp("inodes")) >> before >> after;
    EXPECT_NE(before, after) << "the command wrote into the held file instead of putting a new one in its place";

    const auto lines = quarn_test::json_lines(slurp("out"));
    ASSERT_EQ(lines.size(), 6u) << err;
    EXPECT_FALSE(lines[1].contains("error")) << lines[1].dump();
    EXPECT_EQ(lines[2]["result"].size(), 99u) << lines[2].dump();
    // A reload makes the object anew, without its map; the new library then generates as the old did.
    EXPECT_EQ(lines[3]["result"], nlohmann::ordered_json::parse("[0, 0]"));
    EXPECT_EQ(lines[5]["result"], nlohmann::ordered_json::parse("[64, 64]"));
    EXPECT_EQ(err.find("still mapped"), std::string::npos) << err;
    fs::remove_all(dir);
}

}  // namespace
