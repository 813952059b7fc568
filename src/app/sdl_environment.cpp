// SPDX-License-Identifier: Zlib
#include "app.h"

#include <cstdlib>

// sdl12-compat shows SDL 1.2's screen through an SDL2 renderer, and SDL2
// picks OpenGL for it and for the window's framebuffer by default: without a
// GPU driver (virtual machines, remote X, Xvfb) that is Mesa's llvmpipe, with
// its threads and its memory. These two are what it takes to keep it on
// SDL2's software renderer over the plain window surface, the way classic SDL
// 1.2 draws; classic SDL reads neither. A value the user set is kept.
void prefer_window_surface()
{
    setenv("SDL_RENDER_DRIVER", "software", 0);
    setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 0);
}
