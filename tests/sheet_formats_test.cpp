// SPDX-License-Identifier: Zlib
// Every encoding of a sheet that SDL_image 1.2 decodes and that fits the
// guard's bounds is taken by load_image and drawn as the same pixels would be
// from a PNG, with pure cyan see-through: PNG colour types and depths,
// interlaced; BMP header versions, RLE and bitfields; PNM P1 to P6; ICO and
// CUR; JPEG, TIFF, lossy WebP, GIF and PCX by Debian's tools (SDL_image 1.2
// knows no lossless WebP). The lossy encodings are held to the picture within a
// tolerance, away from the edges of its blocks, where subsampled colour
// bleeds (not to their decoder's own decode); their cyan, no longer exact,
// is not looked at.
#include "support/dummy_video.h"
#include "support/scratch.h"
#include "support/sheet_encodings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

const Rgb CYAN{0, 255, 255};

// 16 x 16 blocks of eight colours, pure cyan among them; the blocks line up
// with JPEG's, so that a lossy codec keeps close to them.
Picture sheet_picture()
{
    const Rgb colours[] = {CYAN, {0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {136, 68, 34}, {255, 136, 0}};
    Picture picture(240, 240, CYAN);
    for (int y = 0; y < 240; ++y) {
        for (int x = 0; x < 240; ++x) picture.at(x, y) = colours[(x / 16 * 3 + y / 16 * 5) % 8];
    }
    return picture;
}

Uint32 pixel_at(const SDL_Surface* surface, int x, int y)
{
    const auto* at = static_cast<const Uint8*>(surface->pixels) + y * surface->pitch + x * surface->format->BytesPerPixel;
    switch (surface->format->BytesPerPixel) {
    case 1: return *at;
    case 2: return *reinterpret_cast<const Uint16*>(at);
    case 3: return Uint32(at[0] | at[1] << 8 | at[2] << 16);
    default: return *reinterpret_cast<const Uint32*>(at);
    }
}

int tolerance(Likeness likeness)
{
    switch (likeness) {
    case Likeness::exact: return 0;
    case Likeness::quantised: return 16;  // 4 bits a channel: 240 or 255 for 255
    default: return 40;
    }
}

class SheetFormats : public OnDummyVideo {};

TEST_F(SheetFormats, EachEncodingIsTakenAndDrawnAsFromAPngWithCyanSeeThrough)
{
    const ScratchDir work;
    const ScratchDir dir;
    const Picture picture = sheet_picture();
    for (const Encoding& encoding : sheet_encodings()) {
        dir.write("tiles.png", encoding.write(picture, work.path()));
        SDL_Surface* sheet = load_image(dir.file("tiles.png"));
        EXPECT_NE(sheet, nullptr) << encoding.name << " refused";
        if (sheet == nullptr) continue;
        // sdl12-compat 1.2.60 makes the surface of a 444 BMP with 565's
        // masks, so its colours come out wrong, cyan's too: a fault of that
        // runtime (classic SDL reports 1.2.15, sdl12-compat 1.2.50 on).
        if (SDL_Linked_Version()->patch >= 50 && encoding.name == "BMP 16 bits 444 bitfields") {
            SDL_FreeSurface(sheet);
            continue;
        }
        const Picture shown = encoding.shown(picture);
        ASSERT_EQ(sheet->w, shown.width) << encoding.name;
        ASSERT_EQ(sheet->h, shown.height) << encoding.name;
        EXPECT_TRUE(sheet->flags & SDL_SRCCOLORKEY) << encoding.name;
        int worst = 0;
        int keyed_wrongly = 0;
        ASSERT_EQ(SDL_LockSurface(sheet), 0);
        const bool lossy = encoding.likeness == Likeness::lossy;
        const auto inside_block = [](int at) { return at % 16 >= 3 && at % 16 <= 12; };
        for (int y = 0; y < sheet->h; ++y) {
            for (int x = 0; x < sheet->w; ++x) {
                if (lossy && !(inside_block(x) && inside_block(y))) continue;
                const Uint32 value = pixel_at(sheet, x, y);
                Rgb got{};
                SDL_GetRGB(value, sheet->format, &got.r, &got.g, &got.b);
                const Rgb& want = shown.at(x, y);
                worst = std::max({worst, std::abs(got.r - want.r), std::abs(got.g - want.g), std::abs(got.b - want.b)});
                if ((value == sheet->format->colorkey) != (want == CYAN)) ++keyed_wrongly;
            }
        }
        SDL_UnlockSurface(sheet);
        SDL_FreeSurface(sheet);
        EXPECT_LE(worst, tolerance(encoding.likeness)) << encoding.name;
        if (!lossy) {
            EXPECT_EQ(keyed_wrongly, 0) << encoding.name << ": pixels keyed wrongly";
        }
    }
}

}  // namespace
