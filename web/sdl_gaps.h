// Put before every source of the browser build (-include sdl_gaps.h): where
// Emscripten's SDL headers, which follow SDL 2, declare SDL 1.2's functions
// with other types. The program is written against SDL 1.2's.
#pragma once

#ifdef __cplusplus
#include <SDL/SDL_rwops.h>

// SDL 1.2 takes autoclose as an int; Emscripten's headers want an SDL_bool.
inline SDL_RWops* SDL_RWFromFP(void* file, int autoclose)
{
    return SDL_RWFromFP(file, autoclose != 0 ? SDL_TRUE : SDL_FALSE);
}

// SDL 1.2's SDL_RWread gives an int count; Emscripten's a size_t.
#undef SDL_RWread
#define SDL_RWread(context, into, size, count) int((context)->read(context, into, size, count))
#endif
