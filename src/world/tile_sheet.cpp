// SPDX-License-Identifier: Zlib
#include "guard.h"
#include "streams.h"
#include "world.h"

#include <SDL/SDL_image.h>

#include <vector>

SDL_Surface* tile_sheet = nullptr;
SDL_Rect clips[TILE_SPRITES] = {};

static SDL_Rect sheet_cell(int column, int row)
{
    SDL_Rect cell;
    cell.x = static_cast<Sint16>(column * TILE_WIDTH);
    cell.y = static_cast<Sint16>(row * TILE_HEIGHT);
    cell.w = TILE_WIDTH;
    cell.h = TILE_HEIGHT;
    return cell;
}

static constexpr bool kinds_in_code_order()
{
    for (int code = 0; code < TILE_SPRITES; ++code) {
        if (TILE_KINDS[code].code != code) return false;
    }
    return true;
}
static_assert(kinds_in_code_order(), "TILE_KINDS holds one row a type code, in code order");

void set_clips()
{
    for (const TileKind& kind : TILE_KINDS) clips[kind.code] = sheet_cell(kind.sheet_column, kind.sheet_row);
}

// ---- Loading -------------------------------------------------------------------

// libpng, under SDL_image, writes its warnings and errors about a damaged
// file to stderr; the program is silent, so they go nowhere.
static SDL_Surface* decode_quietly(SDL_RWops* image)
{
    const QuietStderr quiet;
    return IMG_Load_RW(image, 1);
}

// The first pixel of `surface`, in whatever depth it has.
static Uint32 first_pixel(const SDL_Surface* surface)
{
    const auto* bytes = static_cast<const Uint8*>(surface->pixels);
    switch (surface->format->BytesPerPixel) {
    case 1: return *bytes;
    case 2: return *reinterpret_cast<const Uint16*>(bytes);
    case 3: return SDL_BYTEORDER == SDL_LIL_ENDIAN ? Uint32(bytes[0] | bytes[1] << 8 | bytes[2] << 16)
                                                   : Uint32(bytes[0] << 16 | bytes[1] << 8 | bytes[2]);
    default: return *reinterpret_cast<const Uint32*>(bytes);
    }
}

// The key: pure cyan as SDL_DisplayFormat turns the decoded sheet's own cyan.
// In a format of fewer than 8 bits a channel (a 565 BMP) classic SDL widens
// 31 to 248 and 63 to 252, so a key mapped from (0, 255, 255) would match
// nothing; one pixel of that cyan goes through the same conversion instead.
// A palette holds 8-bit colours, which convert exactly.
static Uint32 display_cyan(const SDL_PixelFormat* decoded, const SDL_PixelFormat* display)
{
    const Uint32 mapped = SDL_MapRGB(display, 0, 255, 255);
    if (decoded->palette != nullptr) return mapped;
    SDL_Surface* pixel = SDL_CreateRGBSurface(SDL_SWSURFACE, 1, 1, decoded->BitsPerPixel, decoded->Rmask,
                                              decoded->Gmask, decoded->Bmask, decoded->Amask);
    if (pixel == nullptr) return mapped;
    SDL_Surface* converted = nullptr;
    if (SDL_FillRect(pixel, nullptr, SDL_MapRGB(decoded, 0, 255, 255)) == 0) converted = SDL_DisplayFormat(pixel);
    SDL_FreeSurface(pixel);
    if (converted == nullptr) return mapped;
    Uint32 cyan = mapped;
    if (SDL_LockSurface(converted) == 0) {
        cyan = first_pixel(converted);
        SDL_UnlockSurface(converted);
    }
    SDL_FreeSurface(converted);
    return cyan;
}

// The name is taken by value, as the contract in world.h has it. The file is
// read once, whole; the guard judges those bytes and the decoder decodes
// them, so a file that changes or grows in between changes nothing.
// cppcheck-suppress passedByValue
SDL_Surface* load_image(std::string filename)  // NOLINT(performance-unnecessary-value-param)
{
    std::vector<unsigned char> contents;
    if (!read_image_file(filename.c_str(), contents) || is_unsafe_image(contents)) {
        return nullptr;
    }
    SDL_RWops* image = SDL_RWFromConstMem(contents.data(), int(contents.size()));
    if (image == nullptr) {
        return nullptr;
    }
    SDL_Surface* decoded = decode_quietly(image);
    if (decoded == nullptr) {
        return nullptr;
    }
    SDL_Surface* converted = SDL_DisplayFormat(decoded);
    const Uint32 cyan = converted != nullptr ? display_cyan(decoded->format, converted->format) : 0;
    SDL_FreeSurface(decoded);
    if (converted == nullptr) {
        return nullptr;
    }
    // Without the key the sheet still draws, only opaque; so the result is
    // not looked at.
    (void)SDL_SetColorKey(converted, SDL_SRCCOLORKEY, cyan);
    return converted;
}
