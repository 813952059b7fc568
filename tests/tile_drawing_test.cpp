// SPDX-License-Identifier: Zlib
// show_tiles draws cells without see-through pixels from an unkeyed copy of
// the sheet. These tests hold it to the pixels of drawing every tile through
// the keyed sheet, word for word (padding bits included), on many sheets and
// at aligned and unaligned camera positions, and see which surface each copy
// came from.
#include "world.h"

#include "support/blit_recorder.h"
#include "support/cases.h"
#include "support/dummy_video.h"
#include "support/process.h"
#include "support/scene.h"
#include "support/scratch.h"
#include "support/sheets.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

// ---- A way to make the copy fail ----------------------------------------------------

namespace {
bool refuse_surfaces = false;
}  // namespace

extern "C" SDL_Surface* SDL_CreateRGBSurface(Uint32 flags, int width, int height, int depth, Uint32 rmask,
                                             Uint32 gmask, Uint32 bmask, Uint32 amask)
{
    using Create = SDL_Surface* (*)(Uint32, int, int, int, Uint32, Uint32, Uint32, Uint32);
    static const Create real = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "SDL_CreateRGBSurface"));
    if (refuse_surfaces) return nullptr;
    return real(flags, width, height, depth, rmask, gmask, bmask, amask);
}

namespace {

using Words = std::vector<Uint32>;

constexpr Rgb CYAN = {0, 255, 255};

// The screen's pixels, whole 32-bit words, row by row.
Words words_of(const SDL_Surface* surface)
{
    Words words;
    for (int y = 0; y < surface->h; ++y) {
        const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(surface->pixels) + y * surface->pitch);
        words.insert(words.end(), row, row + surface->w);
    }
    return words;
}

// A different word at every pixel, padding bits too, so that whatever a
// see-through pixel leaves behind is told apart from anything drawn.
void fill_with_noise(SDL_Surface* surface)
{
    for (int y = 0; y < surface->h; ++y) {
        auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(surface->pixels) + y * surface->pitch);
        for (int x = 0; x < surface->w; ++x) row[x] = (Uint32(x) * 2654435761u) ^ (Uint32(y) * 40503u << 7);
    }
}

// Where the first two frames differ, for the failure message.
std::string first_difference(const Words& drawn, const Words& expected)
{
    for (size_t i = 0; i < drawn.size() && i < expected.size(); ++i) {
        if (drawn[i] != expected[i]) {
            char text[96];
            std::snprintf(text, sizeof text, "first at (%zu, %zu): %08x where %08x", i % SCREEN_WIDTH, i / SCREEN_WIDTH,
                          drawn[i], expected[i]);
            return text;
        }
    }
    return drawn.size() == expected.size() ? "none" : "sizes differ";
}

// The solid fixture sheet, cut or widened to `width` x `height`, with `edit` applied.
Picture edited_sheet(int width, int height, const std::function<void(Picture&)>& edit)
{
    const Picture full = solid_sheet();
    Picture sheet(width, height, {20, 20, 20});
    for (int y = 0; y < std::min(height, full.height); ++y)
        for (int x = 0; x < std::min(width, full.width); ++x) sheet.at(x, y) = full.at(x, y);
    edit(sheet);
    return sheet;
}

// Cyan holes in the cells of types 1, 2 and 6, on their edges and corners,
// where the cells of types 0, 3, 4 and 5 end right beside them; near-cyan in
// those four; the two cells that no clip uses all cyan.
Picture holes_and_near_cyan()
{
    return edited_sheet(240, 240, [](Picture& p) {
        for (int y = 100; y < 110; ++y)
            for (int x = 100; x < 110; ++x) p.at(x, y) = CYAN;
        p.at(80, 80) = CYAN;    // type 1's first pixel, beside type 0 and under type 5
        p.at(159, 159) = CYAN;  // type 1's last pixel
        p.at(160, 80) = CYAN;   // type 2's first pixel, under type 3
        p.at(0, 160) = CYAN;    // type 6's first pixel, under type 0
        for (int y = 160; y < 240; ++y)
            for (int x = 80; x < 240; ++x) p.at(x, y) = CYAN;
        p.at(170, 10) = {0, 254, 255};  // type 3
        p.at(239, 79) = {0, 254, 255};
        p.at(90, 10) = {1, 255, 255};  // type 5
        p.at(159, 79) = {0, 255, 254};
        p.at(79, 79) = {255, 255, 255};  // type 4
        p.at(0, 0) = {0, 255, 0};
        p.at(79, 159) = {0, 0, 255};  // type 0
    });
}

// ---- Fixture -------------------------------------------------------------------------

class TileDrawing : public OnDummyVideo {
protected:
    void SetUp() override
    {
        screen = software_screen();
        ASSERT_NE(screen, nullptr);
        set_clips();
        use_level(own);
    }

    void TearDown() override
    {
        release_tile_drawing();
        SDL_FreeSurface(screen);
        screen = nullptr;
        SDL_FreeSurface(tile_sheet);
        tile_sheet = nullptr;
        std::fill(std::begin(tiles), std::end(tiles), nullptr);
        camera = {0, 0, SCREEN_WIDTH, SCREEN_HEIGHT};
    }

    void load(const Picture& sheet)
    {
        ASSERT_TRUE(write_png(dir.file("tiles.png"), sheet));
        tile_sheet = load_image(dir.file("tiles.png"));
        ASSERT_NE(tile_sheet, nullptr);
    }

    static void place_camera(int x, int y)
    {
        camera.x = Sint16(x);
        camera.y = Sint16(y);
    }

    // show_tiles' frame over the noise.
    Words frame(int x, int y)
    {
        place_camera(x, y);
        fill_with_noise(screen);
        show_tiles();
        return words_of(screen);
    }

    // The same frame drawn here, every tile through the keyed sheet. Tiles
    // outside the view are copied too: SDL cuts them to nothing.
    Words keyed_frame(int x, int y)
    {
        place_camera(x, y);
        fill_with_noise(screen);
        for (const Tile* tile : tiles) {
            SDL_Rect at = {Sint16(tile->box.x - x), Sint16(tile->box.y - y), 0, 0};
            SDL_UpperBlit(tile_sheet, &clips[tile->type], screen, &at);
        }
        return words_of(screen);
    }

    void expect_keyed_pixels(int x, int y)
    {
        const Words drawn = frame(x, y);
        const Words expected = keyed_frame(x, y);
        EXPECT_TRUE(drawn == expected) << "camera (" << x << ", " << y << "): " << first_difference(drawn, expected);
    }

    // The surface every copy of one frame came from, by tile type.
    std::vector<SDL_Surface*> sources_by_type(int x, int y)
    {
        place_camera(x, y);
        const std::vector<Blit> copies = blits_of(show_tiles);
        std::vector<SDL_Surface*> by_type(TILE_SPRITES, nullptr);
        for (const Blit& c : copies) {
            for (int type = 0; type < TILE_SPRITES; ++type) {
                if (c.clip.x == clips[type].x && c.clip.y == clips[type].y) by_type[size_t(type)] = c.source;
            }
        }
        EXPECT_FALSE(copies.empty());
        return by_type;
    }

    bool every_copy_through_the_key(int x, int y)
    {
        for (SDL_Surface* source : sources_by_type(x, y)) {
            if (source != nullptr && source != tile_sheet) return false;
        }
        return true;
    }

    OwnLevel own{};
    ScratchDir dir;
};

// Aligned, one pixel off on both axes, just before and at the next tile,
// unaligned on one axis only, and the far corner.
const std::vector<std::pair<int, int>> CAMERAS = {{0, 0},   {1, 1},     {79, 79},  {80, 80}, {37, 133},
                                                  {80, 1},  {159, 319}, {160, 320}, {81, 241}};

// ---- The same pixels as through the keyed sheet ---------------------------------------

struct SheetCase : NamedCase {
    std::function<Picture()> make;
};

class EverySheet : public TileDrawing, public testing::WithParamInterface<SheetCase> {};

TEST_P(EverySheet, GivesThePixelsOfTheKeyedSheetAtEveryCamera)
{
    load(GetParam().make());
    ASSERT_TRUE(prepare_tile_drawing());
    for (const auto& [x, y] : CAMERAS) expect_keyed_pixels(x, y);
}

INSTANTIATE_TEST_SUITE_P(
    Sheets, EverySheet,
    testing::Values(
        SheetCase{"solid", [] { return solid_sheet(); }},
        SheetCase{"holes_and_near_cyan", holes_and_near_cyan},
        SheetCase{"one_cell_all_cyan",
                  [] {
                      return edited_sheet(240, 240, [](Picture& p) {
                          for (int y = 80; y < 160; ++y)
                              for (int x = 160; x < 240; ++x) p.at(x, y) = CYAN;
                      });
                  }},
        // A single hole in a cell's last row (type 3) or last column (type 5):
        // the whole cell is looked at, up to its far edges.
        SheetCase{"one_hole_on_a_far_edge",
                  [] {
                      return edited_sheet(240, 240, [](Picture& p) {
                          p.at(200, 79) = CYAN;
                          p.at(159, 40) = CYAN;
                      });
                  }},
        // Clips reach past the edges: type 4 wholly inside, 5, 0 and 1 partly,
        // the rest wholly outside. Cyan in type 5's visible strip; type 1,
        // which ends in the sheet's last pixel, holds near-cyan only.
        SheetCase{"small_100_by_100",
                  [] {
                      return edited_sheet(100, 100, [](Picture& p) {
                          p.at(95, 10) = CYAN;
                          p.at(99, 99) = {0, 254, 255};
                      });
                  }},
        // Cyan on the last column inside the sheet of a clip cut by its edge.
        SheetCase{"narrow_130_by_240",
                  [] { return edited_sheet(130, 240, [](Picture& p) { p.at(129, 40) = CYAN; }); }},
        // Cyan only beyond every clip: all seven cells copy plainly.
        SheetCase{"cyan_outside_the_clips",
                  [] {
                      return edited_sheet(300, 260, [](Picture& p) {
                          for (int y = 0; y < 260; ++y) p.at(299, y) = CYAN;
                          for (int x = 0; x < 300; ++x) p.at(x, 259) = CYAN;
                      });
                  }}),
    CaseName());

TEST_F(TileDrawing, TheSampleSheetGivesThePixelsOfTheKeyedSheet)
{
    tile_sheet = load_image(data_dir() + "/tiles.png");
    ASSERT_NE(tile_sheet, nullptr);
    ASSERT_TRUE(prepare_tile_drawing());
    for (const auto& [x, y] : CAMERAS) expect_keyed_pixels(x, y);
}

// ---- Which cells go through the key --------------------------------------------------

TEST_F(TileDrawing, OnlyCellsWithPixelsTheKeyWouldSkipGoThroughIt)
{
    load(holes_and_near_cyan());
    ASSERT_TRUE(prepare_tile_drawing());
    const std::vector<SDL_Surface*> source = sources_by_type(1, 1);
    for (int type : {1, 2, 6}) EXPECT_EQ(source[size_t(type)], tile_sheet) << "type " << type;
    for (int type : {0, 3, 4, 5}) {
        EXPECT_NE(source[size_t(type)], tile_sheet) << "type " << type;
        EXPECT_NE(source[size_t(type)], nullptr) << "type " << type;
    }
}

// Type 5's clip is cut to x 80 to 99: the cyan at the start of type 4's rows
// is none of its business, the cyan in type 1's last pixel is type 1's.
TEST_F(TileDrawing, ACellCutByTheSheetsEdgeIsJudgedByWhatIsInside)
{
    load(edited_sheet(100, 100, [](Picture& p) {
        p.at(10, 5) = CYAN;
        p.at(99, 99) = CYAN;
    }));
    ASSERT_TRUE(prepare_tile_drawing());
    const std::vector<SDL_Surface*> source = sources_by_type(0, 0);
    for (int type : {1, 4}) EXPECT_EQ(source[size_t(type)], tile_sheet) << "type " << type;
    for (int type : {0, 5}) EXPECT_NE(source[size_t(type)], tile_sheet) << "type " << type;
}

TEST_F(TileDrawing, EveryCellOfTheSampleSheetCopiesPlainly)
{
    tile_sheet = load_image(data_dir() + "/tiles.png");
    ASSERT_NE(tile_sheet, nullptr);
    ASSERT_TRUE(prepare_tile_drawing());
    for (SDL_Surface* source : sources_by_type(1, 1)) EXPECT_NE(source, tile_sheet);
}

// ---- Pixels SDL's keyed copy does not write as they are --------------------------------

// Bits outside the colour masks: SDL's keyed copy writes a drawn pixel without
// them, and on this SDL a key-coloured pixel that has them is drawn.
TEST_F(TileDrawing, PaddingBitsAreDrawnAsTheKeyedCopyDrawsThem)
{
    load(solid_sheet());
    const SDL_PixelFormat* format = tile_sheet->format;
    const Uint32 padding = ~(format->Rmask | format->Gmask | format->Bmask);
    if (format->BytesPerPixel != 4 || padding == 0) GTEST_SKIP() << "the display format has no padding bits";
    auto* pixels = static_cast<Uint32*>(tile_sheet->pixels);
    const int stride = tile_sheet->pitch / 4;
    pixels[5 * stride + 5] |= padding;                        // type 4, not key-coloured
    pixels[5 * stride + 85] = format->colorkey | padding;     // type 5, key-coloured
    pixels[90 * stride + 165] = format->colorkey & ~padding;  // type 2, a plain hole

    ASSERT_TRUE(prepare_tile_drawing());
    for (const auto& [x, y] : CAMERAS) expect_keyed_pixels(x, y);
    const std::vector<SDL_Surface*> source = sources_by_type(0, 0);
    for (int type : {2, 4, 5}) EXPECT_EQ(source[size_t(type)], tile_sheet) << "type " << type;
    EXPECT_NE(source[3], tile_sheet);
}

// A key set with stray bits of its own, which SDL compares whole.
TEST_F(TileDrawing, AKeyWithPaddingBitsIsComparedAsSDLDoes)
{
    load(holes_and_near_cyan());
    const SDL_PixelFormat* format = tile_sheet->format;
    const Uint32 padding = ~(format->Rmask | format->Gmask | format->Bmask);
    if (format->BytesPerPixel != 4 || padding == 0) GTEST_SKIP() << "the display format has no padding bits";
    ASSERT_EQ(SDL_SetColorKey(tile_sheet, SDL_SRCCOLORKEY, format->colorkey | padding), 0);
    ASSERT_TRUE(prepare_tile_drawing());
    for (const auto& [x, y] : CAMERAS) expect_keyed_pixels(x, y);
}

// ---- Whenever the copy does not fit, the keyed sheet draws ---------------------------

struct Interference : NamedCase {
    // Runs after prepare_tile_drawing; may load another sheet through `load`.
    std::function<void(const std::function<void(const Picture&)>& load)> act;
};

class CopyDoesNotFit : public TileDrawing, public testing::WithParamInterface<Interference> {};

TEST_P(CopyDoesNotFit, EveryTileGoesThroughTheKeyedSheet)
{
    load(solid_sheet());
    ASSERT_TRUE(prepare_tile_drawing());
    GetParam().act([this](const Picture& sheet) { load(sheet); });
    EXPECT_TRUE(every_copy_through_the_key(1, 1));
    for (const auto& [x, y] : CAMERAS) expect_keyed_pixels(x, y);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, CopyDoesNotFit,
    testing::Values(
        Interference{"released", [](auto&) { release_tile_drawing(); }},
        // Its owner frees the sheet and loads another, with holes where the
        // first had none; the new one may well lie where the old one did.
        Interference{"another_sheet_loaded",
                     [](auto& load) {
                         SDL_FreeSurface(tile_sheet);
                         load(holes_and_near_cyan());
                     }},
        Interference{"key_changed",
                     [](auto&) {
                         const Rgb c = type_colour(3);
                         SDL_SetColorKey(tile_sheet, SDL_SRCCOLORKEY, SDL_MapRGB(tile_sheet->format, c.r, c.g, c.b));
                     }},
        Interference{"alpha_set", [](auto&) { SDL_SetAlpha(tile_sheet, SDL_SRCALPHA, 100); }},
        Interference{"screen_of_another_format",
                     [](auto&) {
                         SDL_FreeSurface(screen);
                         screen = SDL_CreateRGBSurface(SDL_SWSURFACE, SCREEN_WIDTH, SCREEN_HEIGHT, 32, 0xFF, 0xFF00,
                                                       0xFF0000, 0);
                     }}),
    CaseName());

// A clip changed after the cells were looked at: that type goes through the
// key, whose cell now may have holes; the others keep their plain copies.
TEST_F(TileDrawing, AClipChangedAfterwardsGoesThroughTheKey)
{
    load(holes_and_near_cyan());
    ASSERT_TRUE(prepare_tile_drawing());
    clips[3] = clips[1];
    for (const auto& [x, y] : CAMERAS) expect_keyed_pixels(x, y);
    EXPECT_NE(sources_by_type(0, 0)[4], tile_sheet);
}

// ---- No copy made: the keyed sheet draws -------------------------------------------

struct Refusal : NamedCase {
    std::function<void()> arrange;  // after the sheet is loaded, before prepare_tile_drawing
    bool no_memory = false;         // SDL cannot allocate the copy
};

class NoCopy : public TileDrawing, public testing::WithParamInterface<Refusal> {};

TEST_P(NoCopy, ThePreparationFailsAndTheKeyedSheetDraws)
{
    load(holes_and_near_cyan());
    GetParam().arrange();
    if (IsSkipped()) return;
    refuse_surfaces = GetParam().no_memory;
    const bool prepared = prepare_tile_drawing();
    refuse_surfaces = false;
    EXPECT_FALSE(prepared);
    if (tile_sheet != nullptr) {
        EXPECT_TRUE(every_copy_through_the_key(1, 1));
        for (const auto& [x, y] : CAMERAS) expect_keyed_pixels(x, y);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sheets, NoCopy,
    testing::Values(Refusal{"allocation_fails", [] {}, true},
                    Refusal{"no_sheet",
                            [] {
                                SDL_FreeSurface(tile_sheet);
                                tile_sheet = nullptr;
                            }},
                    Refusal{"run_length_key",
                            [] {
                                SDL_SetColorKey(tile_sheet, SDL_SRCCOLORKEY | SDL_RLEACCEL, tile_sheet->format->colorkey);
                                // sdl12-compat 1.2.60 keeps the request out of the surface's flags.
                                if ((tile_sheet->flags & (SDL_RLEACCEL | SDL_RLEACCELOK)) == 0) {
                                    GTEST_SKIP() << "this SDL does not show a run-length key in the flags";
                                }
                            }},
                    Refusal{"alpha_channel",
                            [] {
                                SDL_Surface* with_alpha = SDL_DisplayFormatAlpha(tile_sheet);
                                ASSERT_NE(with_alpha, nullptr);
                                SDL_SetColorKey(with_alpha, SDL_SRCCOLORKEY, tile_sheet->format->colorkey);
                                SDL_FreeSurface(tile_sheet);
                                tile_sheet = with_alpha;
                            }},
                    Refusal{"alpha_channel_not_blended",
                            [] {
                                SDL_Surface* with_alpha = SDL_DisplayFormatAlpha(tile_sheet);
                                ASSERT_NE(with_alpha, nullptr);
                                SDL_SetAlpha(with_alpha, 0, SDL_ALPHA_OPAQUE);
                                SDL_SetColorKey(with_alpha, SDL_SRCCOLORKEY, tile_sheet->format->colorkey);
                                SDL_FreeSurface(tile_sheet);
                                tile_sheet = with_alpha;
                            }}),
    CaseName());

// ---- The copy's lifetime -----------------------------------------------------------------

// The sanitized run of these tests finds any leak, double free or use after free.
TEST_F(TileDrawing, PreparingAgainAndReleasingTwiceLeaveNothingBehind)
{
    release_tile_drawing();
    load(solid_sheet());
    const int references = tile_sheet->refcount;
    ASSERT_TRUE(prepare_tile_drawing());
    ASSERT_TRUE(prepare_tile_drawing());
    expect_keyed_pixels(1, 1);
    release_tile_drawing();
    release_tile_drawing();
    EXPECT_EQ(tile_sheet->refcount, references);
}

TEST_F(TileDrawing, TheSheetFreedByItsOwnerFirstIsFreedOnRelease)
{
    load(solid_sheet());
    ASSERT_TRUE(prepare_tile_drawing());
    SDL_FreeSurface(tile_sheet);
    tile_sheet = nullptr;
    EXPECT_TRUE(frame(0, 0) == keyed_frame(0, 0)) << "nothing drawn without a sheet";
    release_tile_drawing();
}

}  // namespace
