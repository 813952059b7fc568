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
//
// Each encoding is first decoded by SDL_image alone from a small picture of
// the same encoding: where the library itself gets that wrong on this machine
// (as on big-endian machines for some formats), the encoding is skipped and
// the skip names the library's fault.
#include "support/dummy_video.h"
#include "support/scratch.h"
#include "support/sheet_encodings.h"

#include <SDL/SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>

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

// The pixel value at (x, y), in the surface's own byte order.
Uint32 pixel_at(const SDL_Surface* surface, int x, int y)
{
    const auto* at = static_cast<const Uint8*>(surface->pixels) + y * surface->pitch + x * surface->format->BytesPerPixel;
    switch (surface->format->BytesPerPixel) {
    case 1: return *at;
    case 2: return *reinterpret_cast<const Uint16*>(at);
    case 3: return SDL_BYTEORDER == SDL_LIL_ENDIAN ? Uint32(at[0] | at[1] << 8 | at[2] << 16)
                                                   : Uint32(at[0] << 16 | at[1] << 8 | at[2]);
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

// How far a decoded surface is from the picture it should show.
struct Match {
    int worst = 0;          // the largest difference of a channel
    int keyed_wrongly = 0;  // pixels keyed that are not cyan, or cyan ones not keyed
    std::string first_wrong;  // "(x, y) is (r, g, b) for (r, g, b)", the first pixel beyond the tolerance
};

Match compared(SDL_Surface* surface, const Picture& shown, Likeness likeness)
{
    Match seen;
    const bool lossy = likeness == Likeness::lossy;
    const auto inside_block = [](int at) { return at % 16 >= 3 && at % 16 <= 12; };
    if (SDL_LockSurface(surface) != 0) return {255, 0, "the surface cannot be locked"};
    for (int y = 0; y < surface->h; ++y) {
        for (int x = 0; x < surface->w; ++x) {
            if (lossy && !(inside_block(x) && inside_block(y))) continue;
            const Uint32 value = pixel_at(surface, x, y);
            Rgb got{};
            SDL_GetRGB(value, surface->format, &got.r, &got.g, &got.b);
            const Rgb& want = shown.at(x, y);
            const int off = std::max({std::abs(got.r - want.r), std::abs(got.g - want.g), std::abs(got.b - want.b)});
            if (off > tolerance(likeness) && seen.first_wrong.empty()) {
                const auto rgb = [](const Rgb& c) {
                    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
                };
                seen.first_wrong = "(" + std::to_string(x) + ", " + std::to_string(y) + ") is " + rgb(got) + " for " +
                                   rgb(want);
            }
            seen.worst = std::max(seen.worst, off);
            if ((value == surface->format->colorkey) != (want == CYAN)) ++seen.keyed_wrongly;
        }
    }
    SDL_UnlockSurface(surface);
    return seen;
}

// What SDL_image itself gets wrong on this machine when it decodes a small
// picture in `encoding`, with none of the program's code; "" when nothing.
std::string library_fault(const Encoding& encoding, const std::string& work)
{
    Picture probe(64, 64, CYAN);
    const Picture sheet = sheet_picture();
    for (int y = 0; y < probe.height; ++y) {
        for (int x = 0; x < probe.width; ++x) probe.at(x, y) = sheet.at(x, y);
    }
    const std::string file = encoding.write(probe, work);
    SDL_Surface* decoded = IMG_Load_RW(SDL_RWFromConstMem(file.data(), int(file.size())), 1);
    if (decoded == nullptr) return std::string("it refuses the encoding: ") + IMG_GetError();
    const Picture shown = encoding.shown(probe);
    std::string fault;
    if (decoded->w != shown.width || decoded->h != shown.height) {
        fault = "it decodes a " + std::to_string(shown.width) + " x " + std::to_string(shown.height) + " picture as " +
                std::to_string(decoded->w) + " x " + std::to_string(decoded->h);
    } else {
        const Match seen = compared(decoded, shown, encoding.likeness);
        if (seen.worst > tolerance(encoding.likeness)) fault = "pixel " + seen.first_wrong;
    }
    SDL_FreeSurface(decoded);
    return fault;
}

// The name of a case: the encoding's, in letters, digits and underscores.
std::string test_name(const testing::TestParamInfo<Encoding>& info)
{
    std::string name;
    for (const char c : info.param.name) {
        if (std::isalnum(static_cast<unsigned char>(c))) name += c;
        else if (!name.empty() && name.back() != '_') name += '_';
    }
    while (!name.empty() && name.back() == '_') name.pop_back();
    return name;
}

}  // namespace

void PrintTo(const Encoding& encoding, std::ostream* out)
{
    *out << encoding.name;
}

namespace {

class SheetFormats : public OnDummyVideo, public testing::WithParamInterface<Encoding> {};

TEST_P(SheetFormats, IsTakenAndDrawnAsFromAPngWithCyanSeeThrough)
{
    const Encoding& encoding = GetParam();
    const ScratchDir work;
    const ScratchDir dir;
    const SDL_version* image = IMG_Linked_Version();
    const std::string fault = library_fault(encoding, work.path());
    if (!fault.empty()) {
        const SDL_version* sdl = SDL_Linked_Version();
        GTEST_SKIP() << "a fault of the libraries here, not of the program's: SDL_image " << int(image->major) << "."
                     << int(image->minor) << "." << int(image->patch) << " on SDL " << int(sdl->major) << "."
                     << int(sdl->minor) << "." << int(sdl->patch) << " decodes " << encoding.name
                     << " wrongly by itself (IMG_Load_RW alone, none of the program's code): " << fault;
    }
    const Picture picture = sheet_picture();
    dir.write("tiles.png", encoding.write(picture, work.path()));
    SDL_Surface* sheet = load_image(dir.file("tiles.png"));
    ASSERT_NE(sheet, nullptr) << "refused";
    const Picture shown = encoding.shown(picture);
    EXPECT_EQ(sheet->w, shown.width);
    EXPECT_EQ(sheet->h, shown.height);
    if (sheet->w == shown.width && sheet->h == shown.height) {
        EXPECT_TRUE(sheet->flags & SDL_SRCCOLORKEY);
        const Match seen = compared(sheet, shown, encoding.likeness);
        EXPECT_LE(seen.worst, tolerance(encoding.likeness)) << "pixel " << seen.first_wrong;
        if (encoding.likeness != Likeness::lossy) {
            EXPECT_EQ(seen.keyed_wrongly, 0) << "pixels keyed wrongly";
        }
    }
    SDL_FreeSurface(sheet);
}

INSTANTIATE_TEST_SUITE_P(Encodings, SheetFormats, testing::ValuesIn(sheet_encodings()), test_name);

}  // namespace
