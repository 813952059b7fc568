// SPDX-License-Identifier: Zlib
// Preloaded into the program: at its first SDL_Flip, after start-up and the
// sheet's decoding, writes a line to stderr through the C library's stream,
// as Xlib writes its fatal message when the X server goes away.
#include <SDL/SDL.h>
#include <dlfcn.h>

#include <cstdio>

extern "C" int SDL_Flip(SDL_Surface* screen)
{
    static bool spoken = false;
    if (!spoken) {
        spoken = true;
        std::fprintf(stderr, "heard after start-up\n");
        std::fflush(stderr);
    }
    using Flip = int (*)(SDL_Surface*);
    static const auto real = reinterpret_cast<Flip>(dlsym(RTLD_NEXT, "SDL_Flip"));
    return real != nullptr ? real(screen) : -1;
}
