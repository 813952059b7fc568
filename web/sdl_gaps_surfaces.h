// SPDX-License-Identifier: Zlib
// Between the two files of what Emscripten's SDL lacks: reaching the pixels
// of a surface, which there are a canvas's RGBA bytes.
#pragma once

#include <SDL/SDL.h>

constexpr Uint32 ALPHA = 0xFF000000;  // RGBA bytes read as one little-endian word

// Says that a surface's pixels have changed, to the screen (screen.cpp),
// which remembers which of the rectangles it copies from are opaque.
extern "C" void norvale_pixels_changed();

// Runs `change` on every pixel of `surface` and hands the result back to its
// canvas; false when the surface cannot be locked.
template <typename Change>
inline bool change_pixels(SDL_Surface* surface, Change change)
{
    if (SDL_LockSurface(surface) != 0) return false;
    auto* pixel = static_cast<Uint32*>(surface->pixels);
    const int count = surface->pitch / 4 * surface->h;
    for (int i = 0; i < count; ++i) pixel[i] = change(pixel[i]);
    SDL_UnlockSurface(surface);
    norvale_pixels_changed();
    return true;
}
