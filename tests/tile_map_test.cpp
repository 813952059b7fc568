// SPDX-License-Identifier: Zlib
#include "world.h"

#include "support/cases.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

// n values of `type`, space separated, with no final line end.
std::string values(int n, const std::string& type = "3")
{
    std::string text;
    // The separator goes before each value but the first, so values(2) gives "3 3" and a case can
    // glue text straight onto the last digit.
    for (int i = 0; i < n; ++i) text += (i == 0 ? "" : " ") + type;
    return text;
}

// Owns the tiles that one read makes.
struct LoadedMap {
    // Starts all null, so that made() and the destructor can tell filled slots from untouched ones
    // even after a read that fails early.
    Tile* tiles[TOTAL_TILES] = {};
    bool ok = false;

    explicit LoadedMap(const std::string& text)
    {
        std::istringstream in(text);
        ok = read_tile_map(in, tiles);
    }
    ~LoadedMap()
    {
        // Deleting a null pointer does nothing, so a map that was only partly read is freed the
        // same way as a full one.
        for (Tile* tile : tiles) delete tile;
    }
    int made() const
    {
        int count = 0;
        while (count < TOTAL_TILES && tiles[count] != nullptr) ++count;
        // The count stops at the first null slot; a tile beyond it fails the test here instead of
        // being silently left out of the count.
        for (int t = count; t < TOTAL_TILES; ++t) EXPECT_EQ(tiles[t], nullptr) << "tile " << t << " after a gap";
        return count;
    }
};

struct MapCase : NamedCase {
    std::string text;
    bool ok;
    int made;  // tiles created, from index 0
};

class MapReading : public testing::TestWithParam<MapCase> {};

TEST_P(MapReading, ReadsOrRejectsAsTheFormatSays)
{
    const MapCase& c = GetParam();
    LoadedMap map(c.text);
    EXPECT_EQ(map.ok, c.ok);
    EXPECT_EQ(map.made(), c.made);
}

std::string ten_lines(const std::string& line_end)
{
    std::string text;
    for (int row = 0; row < 10; ++row) text += "3 5 6 3 5 6 3 5 6 3" + line_end;
    return text;
}

// A rejected map keeps the tiles made before the bad value: "seven" has 40 good values before the
// 7, so 40 tiles are expected along with a false result. In "decimal_point" the 3 makes one tile
// and the ".5" left behind stops the read. 4294967299 is 2^32 + 3, which would pass as type 3 if
// it were cut to 32 bits.
INSTANTIATE_TEST_SUITE_P(
    Files, MapReading,
    testing::Values(
        MapCase{"exactly_100_no_final_line_end", values(100), true, 100},
        MapCase{"ten_lines_lf", ten_lines("\n"), true, 100},
        MapCase{"ten_lines_crlf", ten_lines("\r\n"), true, 100},
        MapCase{"tabs_and_blank_lines", "\n\t" + values(50) + "\n\n\t" + values(50) + "\t\n", true, 100},
        MapCase{"more_than_100", values(130), true, 100},
        MapCase{"text_after_the_hundredth", values(100) + " rubbish 9 -1 ,,,", true, 100},
        MapCase{"word_glued_to_the_hundredth", values(100) + "xyz", true, 100},
        MapCase{"empty", "", false, 0},
        MapCase{"99_values", values(99), false, 99},
        MapCase{"seven", values(40) + " 7 " + values(59), false, 40},
        MapCase{"minus_one", values(12) + " -1 " + values(87), false, 12},
        MapCase{"plus_three", values(99) + " +3", true, 100},
        MapCase{"leading_zeros", values(99) + " 003", true, 100},
        MapCase{"commas", "3,3,3,3", false, 1},
        MapCase{"too_large_for_32_bits", values(5) + " 4294967299 " + values(94), false, 5},
        MapCase{"letter_first", "a " + values(99), false, 0},
        MapCase{"decimal_point", "3.5 " + values(99), false, 1}),
    CaseName());

TEST(MapReading, ReadsTypesInRowMajorOrderWithTheirBoxes)
{
    std::string text;
    for (int t = 0; t < TOTAL_TILES; ++t) text += std::to_string(t % 7) + "\n";
    LoadedMap map(text);
    // Must stop the test on failure, since the checks below dereference every slot.
    ASSERT_TRUE(map.ok);
    struct Box { int index, x, y; };
    // Ten tiles make a row, each 80 wide and high: index 9 ends the first row at x = 9 * 80 = 720,
    // and index 10 starts the second at (0, 80).
    for (const Box& expected : {Box{0, 0, 0}, Box{9, 720, 0}, Box{10, 0, 80}, Box{99, 720, 720}}) {
        const Tile& tile = *map.tiles[expected.index];
        EXPECT_EQ(tile.box.x, expected.x) << "tile " << expected.index;
        EXPECT_EQ(tile.box.y, expected.y) << "tile " << expected.index;
        EXPECT_EQ(tile.box.w, TILE_WIDTH);
        EXPECT_EQ(tile.box.h, TILE_HEIGHT);
    }
    for (int t = 0; t < TOTAL_TILES; ++t) {
        EXPECT_EQ(map.tiles[t]->type, t % 7);
        EXPECT_EQ(map.tiles[t]->passable, t % 7 != TILE_WALL) << "tile " << t;
    }
}

TEST(MapLoading, ReadsTileMapFromTheWorkingDirectory)
{
    ScratchDir dir;
    dir.write("tile.map", values(100, "5"));
    bool ok = false;
    in_directory(dir.path(), [&] { ok = load_tile_map(); });
    EXPECT_TRUE(ok);
    // Taken by reference so that the shared slot itself is nulled after the delete;
    // MissingFileMakesNoTile expects every slot to be null.
    for (Tile*& tile : tiles) {
        ASSERT_NE(tile, nullptr);
        EXPECT_EQ(tile->type, 5);
        delete tile;
        tile = nullptr;
    }
}

TEST(MapLoading, MissingFileMakesNoTile)
{
    ScratchDir dir;
    // Starts true, so only the result of the load can make the check below pass.
    bool ok = true;
    in_directory(dir.path(), [&] { ok = load_tile_map(); });
    EXPECT_FALSE(ok);
    for (const Tile* tile : tiles) EXPECT_EQ(tile, nullptr);
}

TEST(MapLoading, InDirectoryGoesBackAlsoWhenItsBodyThrows)
{
    const std::filesystem::path before = std::filesystem::current_path();
    ScratchDir dir;
    EXPECT_THROW(in_directory(dir.path(), [] { throw std::runtime_error("the body failed"); }), std::runtime_error);
    EXPECT_EQ(std::filesystem::current_path(), before);
}

}  // namespace
