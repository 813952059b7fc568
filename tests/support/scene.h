// SPDX-License-Identifier: Zlib
// What the drawing tests and benchmarks set up without a window: SDL's dummy
// video mode, a software screen of the same pixel format, and a level of
// tiles of their own. Header only, so that it builds against the plain and
// the sanitized copy of the world library alike.
#pragma once

#include "world.h"

#include <array>
#include <cstdlib>

using OwnLevel = std::array<Tile, TOTAL_TILES>;

// SDL's video on the dummy driver at the program's mode; false when it fails.
inline bool start_dummy_video()
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    return SDL_Init(SDL_INIT_VIDEO) == 0 &&
           SDL_SetVideoMode(SCREEN_WIDTH, SCREEN_HEIGHT, SCREEN_BPP, SDL_SWSURFACE) != nullptr;
}

// A 640 x 480 software surface in the video mode's pixel format; null on failure.
inline SDL_Surface* software_screen()
{
    const SDL_PixelFormat* f = SDL_GetVideoSurface()->format;
    return SDL_CreateRGBSurface(SDL_SWSURFACE, SCREEN_WIDTH, SCREEN_HEIGHT, 32, f->Rmask, f->Gmask, f->Bmask, 0);
}

// Fills `level` with tile i of type i mod 7 at its place, and points `tiles` at it.
inline void use_level(OwnLevel& level)
{
    for (int t = 0; t < TOTAL_TILES; ++t) {
        level[size_t(t)] = Tile{t % TILE_SPRITES, {Sint16(t % 10 * 80), Sint16(t / 10 * 80), 80, 80}, true};
        tiles[t] = &level[size_t(t)];
    }
}
