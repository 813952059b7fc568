// SPDX-License-Identifier: Zlib
// Every copy that SDL_BlitSurface (SDL_UpperBlit) is asked for while a test
// records, seen on its way to SDL, which then makes it as usual. Linked into
// a test binary, it stands between the program's libraries and SDL.
#pragma once

#include <SDL/SDL.h>

#include <vector>

struct Blit {
    SDL_Surface* source;
    SDL_Rect clip;  // the source rectangle; the whole source when none was given
    int x, y;       // the destination position asked for, before SDL cuts it
};

// Starts a fresh record.
void start_recording_blits();
// Stops recording; the copies asked for since the start, in order.
std::vector<Blit> stop_recording_blits();

// The copies that `body` asks for.
template <typename Body>
std::vector<Blit> blits_of(Body body)
{
    start_recording_blits();
    body();
    return stop_recording_blits();
}
