// A contour file loaded by a host script through the built library: labels, spot heights and the
// height image come out as the script reads them.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "../support/host_script.h"

namespace {

using json = nlohmann::ordered_json;

std::vector<json> run_script(const std::filesystem::path& dir, const std::string& script, int& status) {
    const std::filesystem::path path = dir / "script.jsonl";
    std::ofstream(path) << script;
    const std::string command =
        std::string(QUARN_HOST_PATH) + " --lib " + QUARN_LIBRARY_PATH + " " + path.string() + " 2>/dev/null";
    return quarn_test::json_lines(quarn_test::run_command(command, &status));
}

// 2 x 1 chunks, a 2 x 2 grid of 100 m, pixel size 50; chunk (1, 0) has one label and one spot height.
std::vector<uint8_t> two_chunk_file() {
    std::vector<uint8_t> b;
    auto u16 = [&](uint16_t v) {
        b.push_back(uint8_t(v));
        b.push_back(uint8_t(v >> 8));
    };
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
    };
    for (char c : std::string("QUARNCT2")) b.push_back(uint8_t(c));
    u32(2);           // chunks_x
    u32(1);           // chunks_y
    u32(2);           // grid_w
    u32(2);           // grid_h
    u32(0x42480000);  // pixel size 50.0
    u32(0x3F800000);  // height scale 1.0
    u32(0);           // height offset 0.0
    u32(78);          // grid offset: 40 + 2 x 12 + 8 + 6
    u32(64); u32(0); u32(0);  // chunk (0, 0): nothing
    u32(64); u32(1); u32(1);  // chunk (1, 0)
    u16(2); u16(3); u16(10); u16(9000);  // label at (8 m, 12 m), 10 m, angle 90
    u16(5); u16(1); u16(uint16_t(-7));  // spot height at (20 m, 4 m), -7 m
    u16(100); u16(0); u16(0); u16(0);  // every sample 100
    return b;
}

TEST(HostScript, contour_file_loads_and_answers_in_map_metres) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("quarn_contour_test_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::vector<uint8_t> file = two_chunk_file();
    std::ofstream(dir / "contours.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));

    int status = -1;
    const std::vector<json> lines = run_script(dir,
        "[\"load_contour_bytes\", {\"file\": \"" + (dir / "contours.bin").string() + "\"}]\n"
        "[\"generate\", 7, 2, 1]\n"
        "[\"load_contour_bytes\", {\"file\": \"" + (dir / "contours.bin").string() + "\"}]\n"
        "[\"has_contours\"]\n"
        "[\"get_height_pixel_size\"]\n"
        "[\"get_chunk_contour_labels\", [1, 0], 5]\n"
        "[\"get_chunk_spot_heights\", [1, 0]]\n"
        "[\"get_chunk_spot_heights\", [0, 0]]\n"
        "[\"get_height_image\"]\n"
        "[\"load_contour_bytes\", {\"base64\": \"UVVBUk5DVDI=\"}]\n"
        "[\"has_contours\"]\n"
        "[\"get_height_image\"]\n"
        "[\"get_height_pixel_size\"]\n",
        status);
    std::filesystem::remove_all(dir);

    EXPECT_EQ(status, 0);
    ASSERT_EQ(lines.size(), 13u);
    for (const json& line : lines) ASSERT_FALSE(line.contains("error")) << line.dump();
    EXPECT_EQ(lines[0]["result"], false);  // no map yet
    EXPECT_EQ(lines[2]["result"], true);
    EXPECT_EQ(lines[3]["result"], true);
    EXPECT_EQ(lines[4]["result"].dump(), "50.0");
    EXPECT_EQ(lines[5]["result"].dump(), "[32008.0,12.0,90.0,10.0]");
    EXPECT_EQ(lines[6]["result"].dump(), "[32020.0,4.0,-7.0]");
    EXPECT_EQ(lines[7]["result"].dump(), "[]");
    // Four half floats of 100.0 (0x5640), little-endian.
    EXPECT_EQ(lines[8]["result"].dump(),
              R"({"width":2,"height":2,"format":12,"sha256":"7e5aabf4daa69dd27af22db2aa4c5142eae2ecc0cdac426b4ac591dc131682a6"})");
    EXPECT_EQ(lines[9]["result"], false);  // the magic alone is no contour file
    EXPECT_EQ(lines[10]["result"], false);
    EXPECT_TRUE(lines[11]["result"].is_null());
    EXPECT_EQ(lines[12]["result"].dump(), "50.0");
}

}  // namespace
