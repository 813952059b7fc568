// SPDX-License-Identifier: Zlib
// The one place where the browser build differs: Emscripten's SDL, not SDL 1.2.
// Everything else in src is the same on the desktop and in the page; what the
// browser's SDL lacks beyond this is supplied in web/.
#pragma once

#include <SDL/SDL.h>

#ifdef __EMSCRIPTEN__

// Emscripten's SDL declares no SDL_GetKeyState and makes its keyboard state
// array only in SDL_Init: there is none to point at before main.
inline Uint8* keyboard_state_before_init()
{
    return nullptr;
}

// The keyboard state array, which SDL_Init has just made.
inline Uint8* keyboard_state_after_init(Uint8*)
{
    return SDL_GetKeyboardState(nullptr);
}

// The browser copies through the canvas, not through SDL 1.2's blitters, so
// no plain copy can be trusted to give a keyed copy's pixels.
constexpr bool HAS_SDL_12_BLITTERS = false;

// Its SDL keeps no key in the pixel format.
inline Uint32 colour_key(const SDL_Surface*)
{
    return 0;
}

#else

// SDL 1.2 keeps one keyboard state array for the whole run, so its address
// can be taken before SDL is even initialised.
inline Uint8* keyboard_state_before_init()
{
    return SDL_GetKeyState(nullptr);
}

// The array taken before SDL_Init, which stays valid.
inline Uint8* keyboard_state_after_init(Uint8* before_init)
{
    return before_init;
}

// Copies go through SDL 1.2's blitters, whose keyed copy tile_drawing.cpp
// knows pixel by pixel.
constexpr bool HAS_SDL_12_BLITTERS = true;

// The key of a keyed surface, as SDL 1.2 keeps it in the pixel format.
inline Uint32 colour_key(const SDL_Surface* surface)
{
    return surface->format->colorkey;
}

#endif
