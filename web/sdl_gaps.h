// SPDX-License-Identifier: Zlib
// Put before every source of the browser build (-include sdl_gaps.h): where
// Emscripten's SDL headers, which follow SDL 2, declare SDL 1.2's functions
// with other types. The program is written against SDL 1.2's.
#pragma once

#ifdef __cplusplus
#include <SDL/SDL_rwops.h>

#include <cstdio>

// What Emscripten's SDL_RWFromFP takes for a stream: void* in 3.1.6, FILE*
// from later versions on (CMake finds out which: NORVALE_RWFROMFP_TAKES_FILE).
#if NORVALE_RWFROMFP_TAKES_FILE
using SdlStdioStream = FILE;
#else
using SdlStdioStream = void;
#endif

// SDL 1.2 takes autoclose as an int; Emscripten's headers want an SDL_bool.
// The call below has an SDL_bool, so it goes to the library's function.
inline SDL_RWops* SDL_RWFromFP(FILE* file, int autoclose)
{
    return SDL_RWFromFP(static_cast<SdlStdioStream*>(file), autoclose != 0 ? SDL_TRUE : SDL_FALSE);
}

// SDL 1.2's SDL_RWread gives an int count; Emscripten's a size_t.
#undef SDL_RWread
#define SDL_RWread(context, into, size, count) int((context)->read(context, into, size, count))

// The screen as SDL 1.2 keeps it (screen.cpp): copies onto it go into its
// pixels, and SDL_Flip shows them. Other copies go to the library's SDL_UpperBlit.
#include <SDL/SDL.h>
extern "C" int norvale_blit(SDL_Surface* source, SDL_Rect* from, SDL_Surface* destination, SDL_Rect* at);
extern "C" int norvale_flip(SDL_Surface* screen);
#define SDL_UpperBlit norvale_blit
#define SDL_Flip norvale_flip
#endif
