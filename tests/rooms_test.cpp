// SPDX-License-Identifier: Zlib
// The program's folders are rooms, each using only the rooms below it that
// its row below names: a file includes the headers of its own room, and of a
// room it uses only the doors, the headers that room declares for others.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Room {
    std::string name;
    std::vector<std::string> doors;  // its headers that other rooms may include
    std::vector<std::string> uses;   // the rooms whose doors it may include
};

// From the ground up; docs/design.md draws the same.
const std::vector<Room> ROOMS = {
    {"streams", {"streams.h"}, {}},
    {"guard", {"guard.h"}, {}},
    {"world", {"world.h", "platform.h"}, {"streams", "guard"}},
    {"search", {"search.h"}, {"world"}},
    {"app", {"app.h", "exit_status.h"}, {"streams", "world", "search"}},
};

const fs::path SRC = fs::path(NORVALE_SOURCE_DIR) / "src";

const Room* room_named(const std::string& name)
{
    for (const Room& room : ROOMS) {
        if (room.name == name) return &room;
    }
    return nullptr;
}

bool holds(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Each header of src by its name, with the room it stands in.
std::map<std::string, std::string> header_rooms()
{
    std::map<std::string, std::string> rooms;
    for (const Room& room : ROOMS) {
        for (const auto& entry : fs::directory_iterator(SRC / room.name)) {
            if (entry.path().extension() == ".h") rooms[entry.path().filename().string()] = room.name;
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
        EXPECT_NE(room_named(entry.path().filename().string()), nullptr) << entry.path();
    }
}

TEST(Rooms, EachUsesOnlyRoomsBelowItAndTheirDoors)
{
    const auto rooms = header_rooms();
    // The table itself: every door is there, and a room uses only rooms
    // listed before it, so that no two rooms use each other.
    for (size_t floor = 0; floor < ROOMS.size(); ++floor) {
        for (const std::string& door : ROOMS[floor].doors) {
            ASSERT_EQ(rooms.count(door) == 1 ? rooms.at(door) : "", ROOMS[floor].name) << door << " is not there";
        }
        for (const std::string& used : ROOMS[floor].uses) {
            const Room* below = room_named(used);
            ASSERT_TRUE(below != nullptr && below < &ROOMS[floor]) << ROOMS[floor].name << " uses " << used;
        }
    }
    for (const Room& room : ROOMS) {
        for (const auto& entry : fs::directory_iterator(SRC / room.name)) {
            for (const std::string& header : quoted_includes(entry.path())) {
                const auto found = rooms.find(header);
                ASSERT_NE(found, rooms.end()) << entry.path() << " includes \"" << header << "\", which no room holds";
                if (found->second == room.name) continue;
                EXPECT_TRUE(holds(room.uses, found->second))
                    << entry.path() << " in " << room.name << " includes " << header << " of " << found->second
                    << ", a room it does not use";
                EXPECT_TRUE(holds(room_named(found->second)->doors, header))
                    << entry.path() << " includes " << header << ", which " << found->second << " keeps to itself";
            }
        }
    }
}

}  // namespace
