// SPDX-License-Identifier: Zlib
// Drawing the tiles that the camera sees.
//
// SDL's colour-keyed copy looks at every pixel, and a frame is mostly that
// copy; yet most cells of a sheet have no see-through pixel, and for those a
// plain copy gives the same pixels at a fraction of the cost. So show_tiles
// copies such cells from an unkeyed copy of the sheet made at start-up, and the
// others, or all of them once that copy no longer fits the sheet, the clips or
// the screen, from the keyed sheet.
#include "platform.h"
#include "world.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

// What prepare_tile_drawing made; all empty until it succeeds.
struct UnkeyedSheet {
    SDL_Surface* sheet = nullptr;  // the sheet it was made for, held by one reference
    SDL_Surface* copy = nullptr;   // the sheet's pixels, without the key
    Uint32 sheet_flags = 0;        // the sheet's blit flags and key at that time
    Uint32 sheet_key = 0;
    SDL_Rect clip[TILE_SPRITES] = {};  // the clips that were looked at
    bool plain[TILE_SPRITES] = {};     // true where the plain copy gives the keyed copy's pixels
};

UnkeyedSheet unkeyed;

// The flags that change how SDL copies from a surface.
constexpr Uint32 BLIT_FLAGS = SDL_SRCCOLORKEY | SDL_SRCALPHA | SDL_RLEACCEL | SDL_RLEACCELOK;

// Four bytes a pixel, eight bits a colour and no alpha: the format whose keyed
// copy writes a pixel's colour bits alone (see copies_alike).
bool whole_byte_colours(const SDL_PixelFormat* format)
{
    return format->palette == nullptr && format->BytesPerPixel == 4 && format->Amask == 0 && format->Rloss == 0 &&
           format->Gloss == 0 && format->Bloss == 0;
}

bool same_format(const SDL_PixelFormat* a, const SDL_PixelFormat* b)
{
    return a->BitsPerPixel == b->BitsPerPixel && a->BytesPerPixel == b->BytesPerPixel && a->Rmask == b->Rmask &&
           a->Gmask == b->Gmask && a->Bmask == b->Bmask && a->Amask == b->Amask;
}

Uint8* row_of(const SDL_Surface* surface, int y)
{
    return static_cast<Uint8*>(surface->pixels) + ptrdiff_t(y) * surface->pitch;
}

// In such a format SDL's keyed copy skips a pixel whose colours are the key's
// and clears any other's bits outside the colours; a plain copy writes all bits.
bool copies_alike(Uint32 pixel, Uint32 key, Uint32 colour_bits)
{
    return (pixel & ~colour_bits) == 0 && (pixel & colour_bits) != (key & colour_bits);
}

// Whether the part of `clip` inside the sheet, the only part SDL reads of a
// clip that reaches past the sheet's edge, has only pixels that copy alike.
bool plain_copy_gives_same_pixels(const SDL_Surface* sheet, const SDL_Rect& clip)
{
    const SDL_PixelFormat* format = sheet->format;
    const Uint32 colour_bits = format->Rmask | format->Gmask | format->Bmask;
    const int left = std::max(0, int(clip.x));
    const int top = std::max(0, int(clip.y));
    const int right = std::min(sheet->w, int(clip.x) + int(clip.w));
    const int bottom = std::min(sheet->h, int(clip.y) + int(clip.h));
    for (int y = top; y < bottom; ++y) {
        const auto* row = reinterpret_cast<const Uint32*>(row_of(sheet, y));
        for (int x = left; x < right; ++x) {
            if (!copies_alike(row[x], colour_key(sheet), colour_bits)) return false;
        }
    }
    return true;
}

// A new surface of the sheet's size and format holding its pixels, with no
// key; null when it cannot be made.
SDL_Surface* copy_without_key(const SDL_Surface* sheet)
{
    const SDL_PixelFormat* format = sheet->format;
    SDL_Surface* copy = SDL_CreateRGBSurface(SDL_SWSURFACE, sheet->w, sheet->h, format->BitsPerPixel, format->Rmask,
                                             format->Gmask, format->Bmask, format->Amask);
    if (copy == nullptr) return nullptr;
    const size_t row_bytes = size_t(sheet->w) * format->BytesPerPixel;
    for (int y = 0; row_bytes > 0 && y < sheet->h; ++y) {  // an empty surface has no pixels at all
        std::memcpy(row_of(copy, y), row_of(sheet, y), row_bytes);
    }
    return copy;
}

// The sheet is of the kind the copy is made for: in software memory, keyed
// by the colour key alone, in a format whose keyed copy copies_alike describes.
bool can_copy_without_key(const SDL_Surface* sheet)
{
    return HAS_SDL_12_BLITTERS && sheet != nullptr && !SDL_MUSTLOCK(sheet) &&
           (sheet->flags & BLIT_FLAGS) == SDL_SRCCOLORKEY && whole_byte_colours(sheet->format);
}

// The copy was made for the sheet and key of now and fits the screen's format.
// The copy holds a reference to its sheet, so no other sheet can have come
// to the same address meanwhile.
bool copy_fits_this_frame()
{
    return unkeyed.copy != nullptr && unkeyed.sheet == tile_sheet && screen != nullptr &&
           (tile_sheet->flags & BLIT_FLAGS) == unkeyed.sheet_flags && colour_key(tile_sheet) == unkeyed.sheet_key &&
           same_format(screen->format, unkeyed.copy->format);
}

bool same_rect(const SDL_Rect& a, const SDL_Rect& b)
{
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

// The surface to copy a tile of `type` from: the unkeyed copy where that gives
// the same pixels, else the keyed sheet.
SDL_Surface* source_for(int type, bool copy_fits)
{
    const bool plain = copy_fits && type >= 0 && type < TILE_SPRITES && unkeyed.plain[type] &&
                       same_rect(unkeyed.clip[type], clips[type]);
    return plain ? unkeyed.copy : tile_sheet;
}

// Strict on every edge, on widened values so that no sum wraps: a tile that
// only touches the view is not drawn.
bool overlaps_camera(const SDL_Rect& box)
{
    return int(box.y) < int(camera.y) + int(camera.h) && int(camera.y) < int(box.y) + int(box.h) &&
           int(box.x) < int(camera.x) + int(camera.w) && int(camera.x) < int(box.x) + int(box.w);
}

}  // namespace

bool prepare_tile_drawing()
{
    release_tile_drawing();
    if (!can_copy_without_key(tile_sheet)) return false;
    SDL_Surface* copy = copy_without_key(tile_sheet);
    if (copy == nullptr) return false;

    ++tile_sheet->refcount;  // given back by release_tile_drawing
    unkeyed.sheet = tile_sheet;
    unkeyed.copy = copy;
    unkeyed.sheet_flags = tile_sheet->flags & BLIT_FLAGS;
    unkeyed.sheet_key = colour_key(tile_sheet);
    for (int type = 0; type < TILE_SPRITES; ++type) {
        unkeyed.clip[type] = clips[type];
        unkeyed.plain[type] = plain_copy_gives_same_pixels(tile_sheet, clips[type]);
    }
    return true;
}

void release_tile_drawing()
{
    SDL_FreeSurface(unkeyed.copy);
    // Gives back prepare_tile_drawing's reference: whichever of the sheet's
    // owner and this comes last frees the sheet.
    if (unkeyed.sheet != nullptr && unkeyed.sheet->refcount > 1) {
        --unkeyed.sheet->refcount;
    } else {
        SDL_FreeSurface(unkeyed.sheet);
    }
    unkeyed = UnkeyedSheet{};
}

void show_tiles()
{
    const bool copy_fits = copy_fits_this_frame();
    for (const Tile* tile : tiles) {
        if (!overlaps_camera(tile->box)) {
            continue;
        }
        // Only the position counts; SDL cuts the copy at the screen's edges.
        SDL_Rect destination = {Sint16(tile->box.x - camera.x), Sint16(tile->box.y - camera.y), 0, 0};
        // A failed copy only leaves this tile undrawn for one frame.
        (void)SDL_UpperBlit(source_for(tile->type, copy_fits), &clips[tile->type], screen, &destination);
    }
}
