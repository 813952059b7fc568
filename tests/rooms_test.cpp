// SPDX-License-Identifier: Zlib
// The program's folders stand one above the other, app over search over world
// over input: a file includes headers of its own folder and of those below it,
// never of one above.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// From the ground up.
const std::vector<std::string> ROOMS = {"input", "world", "search", "app"};

const fs::path SRC = fs::path(NORVALE_SOURCE_DIR) / "src";

int floor_of(const std::string& room)
{
    for (size_t floor = 0; floor < ROOMS.size(); ++floor) {
        if (ROOMS[floor] == room) return int(floor);
    }
    return -1;
}

// Each header of src by its name, with the room it stands in.
std::map<std::string, std::string> header_rooms()
{
    std::map<std::string, std::string> rooms;
    for (const std::string& room : ROOMS) {
        for (const auto& entry : fs::directory_iterator(SRC / room)) {
            if (entry.path().extension() == ".h") rooms[entry.path().filename().string()] = room;
        }
    }
    return rooms;
}

std::vector<std::string> quoted_includes(const fs::path& file)
{
    static const std::regex include(R"(^\s*#\s*include\s*"([^"]+)\")");
    std::vector<std::string> names;
    std::ifstream in(file);
    std::smatch match;
    for (std::string line; std::getline(in, line);) {
        if (std::regex_search(line, match, include)) names.push_back(fs::path(match[1].str()).filename().string());
    }
    return names;
}

TEST(Rooms, EveryFolderOfSrcIsOneOfThem)
{
    for (const auto& entry : fs::directory_iterator(SRC)) {
        if (!entry.is_directory()) continue;
        EXPECT_NE(floor_of(entry.path().filename().string()), -1) << entry.path();
    }
}

TEST(Rooms, NoFileIncludesAHeaderOfARoomAboveItsOwn)
{
    const auto rooms = header_rooms();
    ASSERT_EQ(rooms.count("input.h"), 1u) << "the rooms' headers are not where this test looks";
    for (const std::string& room : ROOMS) {
        for (const auto& entry : fs::directory_iterator(SRC / room)) {
            for (const std::string& header : quoted_includes(entry.path())) {
                const auto found = rooms.find(header);
                ASSERT_NE(found, rooms.end()) << entry.path() << " includes \"" << header << "\", which no room holds";
                EXPECT_LE(floor_of(found->second), floor_of(room))
                    << entry.path() << " in " << room << " includes " << header << " of " << found->second;
            }
        }
    }
}

}  // namespace
