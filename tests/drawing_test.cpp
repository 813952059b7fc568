// SPDX-License-Identifier: Zlib
#include "world.h"

#include "support/blit_recorder.h"
#include "support/cases.h"
#include "support/dummy_video.h"
#include "support/process.h"
#include "support/scene.h"
#include "support/scratch.h"
#include "support/sheets.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <vector>

namespace {

// Works only for surfaces of 4 bytes a pixel, and does not check x and y. The pitch counts bytes,
// so the row is found on a Uint8 pointer before the cast to Uint32 lets x count pixels.
Rgb pixel(SDL_Surface* surface, int x, int y)
{
    const auto* row = static_cast<const Uint8*>(surface->pixels) + y * surface->pitch;
    Uint8 r, g, b;
    SDL_GetRGB(reinterpret_cast<const Uint32*>(row)[x], surface->format, &r, &g, &b);
    return {r, g, b};
}

// The video mode that load_image converts to, on SDL's dummy driver, and a
// software screen of the same format for show_tiles to draw into.
class Drawing : public OnDummyVideo {
protected:
    // The screen gets a flat grey of 50, which later shows where a copy left it untouched.
    // Pointing key_states at the fixture's own array lets a test hold a key by writing to keys.
    void SetUp() override
    {
        screen = software_screen();
        ASSERT_NE(screen, nullptr);
        SDL_FillRect(screen, nullptr, SDL_MapRGB(screen->format, 50, 50, 50));
        set_clips();
        use_level(own);
        camera = {0, 0, SCREEN_WIDTH, SCREEN_HEIGHT};
        key_states = keys.data();
    }

    // The globals outlive the fixture, so none may go on pointing at its members or at a freed
    // surface. A test that loads no sheet is fine here, since SDL_FreeSurface accepts null.
    void TearDown() override
    {
        SDL_FreeSurface(screen);
        screen = nullptr;
        SDL_FreeSurface(tile_sheet);
        tile_sheet = nullptr;
        std::fill(std::begin(tiles), std::end(tiles), nullptr);
        key_states = SDL_GetKeyState(nullptr);
    }

    // The tests below expect tile t to have type t % 7, ten tiles to a row, unless they change it.
    OwnLevel own{};
    // Indexed by SDLKey, with 1 for held; it starts all zero for each test.
    std::array<Uint8, SDLK_LAST> keys{};
    ScratchDir dir;
};

// ---- Camera ---------------------------------------------------------------------

struct CameraCase : NamedCase {
    int start_x, start_y;
    std::vector<SDLKey> held;
    int frames;
    // Where the camera must stand after the last frame.
    int x, y;
};

// Drawing is already a test fixture, so the parameter comes from WithParamInterface; TestWithParam
// would bring in a second testing::Test base.
class CameraMoves : public Drawing, public testing::WithParamInterface<CameraCase> {};

TEST_P(CameraMoves, ByOnePixelAFrameInsideTheLevel)
{
    const CameraCase& c = GetParam();
    camera.x = Sint16(c.start_x);
    camera.y = Sint16(c.start_y);
    // Nothing releases the keys, so they stay held through every frame of the case.
    for (SDLKey key : c.held) keys[key] = 1;
    for (int frame = 0; frame < c.frames; ++frame) move_camera();
    EXPECT_EQ(camera.x, c.x);
    EXPECT_EQ(camera.y, c.y);
    EXPECT_EQ(camera.w, SCREEN_WIDTH);
    EXPECT_EQ(camera.h, SCREEN_HEIGHT);
}

// The limits are the level's size less the view's: 800 - 640 = 160 across and 800 - 480 = 320
// down. Each axis stops by itself: after 200 diagonal frames x has stopped at 160 while y has
// reached 200. A camera set outside is brought back in one frame with no key held, from (-40, 900)
// to (0, 320).
INSTANTIATE_TEST_SUITE_P(
    Keys, CameraMoves,
    testing::Values(
        CameraCase{"nothing_held", 5, 5, {}, 10, 5, 5},
        CameraCase{"up_at_the_start", 0, 0, {SDLK_UP}, 3, 0, 0},
        CameraCase{"left_at_the_start", 0, 0, {SDLK_LEFT}, 3, 0, 0},
        CameraCase{"right_stops_at_160", 0, 0, {SDLK_RIGHT}, 500, 160, 0},
        CameraCase{"down_stops_at_320", 0, 0, {SDLK_DOWN}, 500, 0, 320},
        CameraCase{"right_one_frame", 0, 0, {SDLK_RIGHT}, 1, 1, 0},
        CameraCase{"right_reaches_160_exactly", 0, 0, {SDLK_d}, 160, 160, 0},
        CameraCase{"letters_too", 50, 50, {SDLK_s, SDLK_a}, 5, 45, 55},
        CameraCase{"w_moves_up", 10, 10, {SDLK_w}, 4, 10, 6},
        CameraCase{"up_and_w_move_one_not_two", 10, 10, {SDLK_UP, SDLK_w}, 4, 10, 6},
        CameraCase{"up_and_down_cancel", 10, 10, {SDLK_UP, SDLK_DOWN}, 7, 10, 10},
        CameraCase{"left_and_d_cancel", 10, 10, {SDLK_LEFT, SDLK_d}, 7, 10, 10},
        CameraCase{"right_and_down_diagonal", 0, 0, {SDLK_RIGHT, SDLK_DOWN}, 200, 160, 200},
        CameraCase{"outside_is_pulled_back", -40, 900, {}, 1, 0, 320},
        CameraCase{"far_corner_stays", 160, 320, {SDLK_RIGHT, SDLK_DOWN}, 3, 160, 320}),
    CaseName());

// ---- Tile drawing ----------------------------------------------------------------

int copy_at(const std::vector<Blit>& frame, int x, int y)
{
    // Counts the matches instead of stopping at the first, so that a tile drawn twice fails a test
    // that expects 1.
    int found = 0;
    for (const Blit& c : frame) found += (c.x == x && c.y == y);
    return found;
}

// The view holds 640 / 80 = 8 columns and 480 / 80 = 6 rows, 48 copies in all. No sheet is loaded:
// only the recorded positions and clips matter.
TEST_F(Drawing, AtTheStartDrawsColumns0To7OfRows0To5)
{
    const std::vector<Blit> frame = blits_of(show_tiles);
    ASSERT_EQ(frame.size(), 48u);
    for (int row = 0; row < 6; ++row)
        for (int col = 0; col < 8; ++col) EXPECT_EQ(copy_at(frame, col * 80, row * 80), 1) << row << ", " << col;
    EXPECT_EQ(copy_at(frame, 640, 0), 0) << "column 8 only touches the view";
    EXPECT_EQ(frame[0].x, 0);
    EXPECT_EQ(frame[0].clip.y, clips[0].y);  // tile 0 is of type 0
}

// One pixel off the grid, the view reaches into a ninth column and a seventh row: 9 * 7 = 63
// copies. The last is tile 6 * 10 + 8 = 68, at 640 - 1 and 480 - 1.
TEST_F(Drawing, OnePixelInDrawsPartTilesOnEverySide)
{
    camera.x = 1;
    camera.y = 1;
    const std::vector<Blit> frame = blits_of(show_tiles);
    ASSERT_EQ(frame.size(), 63u);
    EXPECT_EQ(frame.front().x, -1);
    EXPECT_EQ(frame.front().y, -1);
    EXPECT_EQ(frame.back().x, 639);  // tile 68, one pixel of it on the screen
    EXPECT_EQ(frame.back().y, 479);
    EXPECT_EQ(frame.back().clip.x, clips[68 % 7].x);
    EXPECT_EQ(frame.back().clip.y, clips[68 % 7].y);
}

// The first tile is 320 / 80 * 10 + 160 / 80 = 42. The last, 99, lands at 720 - 160 = 560 and 720
// - 320 = 400. Using front and back relies on the tiles being drawn in index order.
TEST_F(Drawing, FarCornerDrawsColumns2To9OfRows4To9)
{
    camera.x = 160;
    camera.y = 320;
    const std::vector<Blit> frame = blits_of(show_tiles);
    ASSERT_EQ(frame.size(), 48u);
    EXPECT_EQ(frame.front().x, 0);  // tile 42
    EXPECT_EQ(frame.front().y, 0);
    EXPECT_EQ(frame.front().clip.y, clips[42 % 7].y);
    EXPECT_EQ(frame.back().x, 560);  // tile 99
    EXPECT_EQ(frame.back().y, 400);
}

TEST_F(Drawing, EveryVisibleTileIsDrawnInItsOwnColours)
{
    const std::string sheet = dir.file("tiles.png");
    ASSERT_TRUE(write_solid_sheet(sheet));
    tile_sheet = load_image(sheet);
    ASSERT_NE(tile_sheet, nullptr);
    // Neither offset is a multiple of 80, so tiles are cut at all four edges of the screen.
    camera.x = 37;
    camera.y = 133;
    show_tiles();
    for (int y = 0; y < SCREEN_HEIGHT; y += 7)
        for (int x = 0; x < SCREEN_WIDTH; x += 7) {
            // Integer division finds the tile under a screen pixel. At (0, 0) it is 133 / 80 * 10
            // + 37 / 80 = 10, of type 3.
            const int tile = (y + 133) / 80 * 10 + (x + 37) / 80;
            ASSERT_EQ(pixel(screen, x, y), type_colour(tile % 7)) << x << ", " << y;
        }
}

// ---- The sheet's colour key ----------------------------------------------------------

TEST_F(Drawing, CyanIsSeeThroughAndNearCyanIsDrawn)
{
    const std::string sheet = dir.file("tiles.png");
    ASSERT_TRUE(write_solid_sheet(sheet, [](Picture& p) {
        p.at(10, 170) = {0, 255, 255};  // inside the type 6 cell
        // One step of green away from the key: this pixel must survive, so the key has to match
        // exactly and not by nearness.
        p.at(11, 170) = {0, 254, 255};
    }));
    tile_sheet = load_image(sheet);
    ASSERT_NE(tile_sheet, nullptr);

    // Tile 0 is drawn at the screen's corner, so sheet pixel (10, 170) of the cell that starts at
    // row 160 lands on (10, 10).
    own[0].type = 6;
    show_tiles();
    EXPECT_EQ(pixel(screen, 10, 10), (Rgb{50, 50, 50})) << "the screen shows through";
    EXPECT_EQ(pixel(screen, 11, 10), (Rgb{0, 254, 255}));
    EXPECT_EQ(pixel(screen, 0, 0), type_colour(6));
    EXPECT_EQ(pixel(screen, 79, 79), type_colour(6));
    EXPECT_EQ(pixel(screen, 80, 0), type_colour(1)) << "tile 1 beside it";
}

// The copies then go between surfaces of one format, and the key is SDL's
// plain source key: no run-length acceleration, asked for or made.
TEST_F(Drawing, TheSheetHasTheScreensPixelFormatAndAPlainColourKey)
{
    const std::string sheet = dir.file("tiles.png");
    ASSERT_TRUE(write_solid_sheet(sheet));
    tile_sheet = load_image(sheet);
    ASSERT_NE(tile_sheet, nullptr);
    const SDL_PixelFormat& got = *tile_sheet->format;
    const SDL_PixelFormat& display = *SDL_GetVideoSurface()->format;
    EXPECT_EQ(got.BitsPerPixel, display.BitsPerPixel);
    EXPECT_EQ(got.BytesPerPixel, display.BytesPerPixel);
    EXPECT_EQ(got.Rmask, display.Rmask);
    EXPECT_EQ(got.Gmask, display.Gmask);
    EXPECT_EQ(got.Bmask, display.Bmask);
    EXPECT_EQ(got.Amask, display.Amask);

    // Masking with all four flags and comparing with the colour key alone also proves the other
    // three clear.
    const Uint32 key_flags = SDL_SRCCOLORKEY | SDL_RLEACCELOK | SDL_RLEACCEL | SDL_SRCALPHA;
    EXPECT_EQ(tile_sheet->flags & key_flags, Uint32(SDL_SRCCOLORKEY));
    EXPECT_EQ(got.colorkey, SDL_MapRGB(tile_sheet->format, 0, 255, 255));
    // SDL 1.2 puts off run-length encoding until a surface is first blitted, so the flags are
    // checked again after a real draw.
    show_tiles();
    EXPECT_EQ(tile_sheet->flags & key_flags, Uint32(SDL_SRCCOLORKEY)) << "the first copies encode nothing";
}

// ---- Loading the sheet ----------------------------------------------------------------

TEST_F(Drawing, LoadImageRefusesWhatIsNotAWholeImage)
{
    EXPECT_EQ(load_image(dir.file("missing.png")), nullptr);
    dir.write("empty.png", "");
    EXPECT_EQ(load_image(dir.file("empty.png")), nullptr);
    dir.write("text.png", "3 3 3 3\nnot a picture\n");
    EXPECT_EQ(load_image(dir.file("text.png")), nullptr);
    const std::string whole = read_file(data_dir() + "/tiles.png");
    // A PNG's signature and IHDR chunk take 33 bytes, so this cut keeps a readable size but not
    // the whole picture.
    dir.write("cut.png", whole.substr(0, 60));
    EXPECT_EQ(load_image(dir.file("cut.png")), nullptr);
}

// A BMP saved under a .png name must load by its contents, and get the colour key as a PNG does.
TEST_F(Drawing, LoadImageReadsOtherFormatsToo)
{
    SDL_Surface* picture = SDL_CreateRGBSurface(SDL_SWSURFACE, 240, 240, 24, 0xFF, 0xFF00, 0xFF0000, 0);
    ASSERT_NE(picture, nullptr);
    SDL_FillRect(picture, nullptr, SDL_MapRGB(picture->format, 0, 255, 255));
    ASSERT_EQ(SDL_SaveBMP(picture, dir.file("tiles.png").c_str()), 0);  // the name says nothing
    SDL_FreeSurface(picture);
    // Kept in tile_sheet so that TearDown frees it, even when a check below fails.
    tile_sheet = load_image(dir.file("tiles.png"));
    ASSERT_NE(tile_sheet, nullptr);
    EXPECT_EQ(tile_sheet->w, 240);
    EXPECT_TRUE(tile_sheet->flags & SDL_SRCCOLORKEY);
}

}  // namespace
