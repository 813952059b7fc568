// SPDX-License-Identifier: Zlib
#include "platform.h"
#include "world.h"

// Holds the view and moves it from the keyboard array, one call at a time: the held keys shift it
// first, then it is clamped to the level.
SDL_Rect camera = {0, 0, SCREEN_WIDTH, SCREEN_HEIGHT};
Uint8* key_states = keyboard_state_before_init();
SDL_Surface* screen = nullptr;

static bool held(SDLKey key, SDLKey other_key)
{
    // In the browser build `key_states` starts null, so it must be pointed at an array before this
    // runs.
    return key_states[key] != 0 || key_states[other_key] != 0;
}

static Sint16 step(Sint16 coordinate, int change)
{
    return static_cast<Sint16>(coordinate + change);
}

void move_camera()
{
    // Opposite keys held together cancel out: -1, then +1.
    if (held(SDLK_UP, SDLK_w)) camera.y = step(camera.y, -1);
    if (held(SDLK_DOWN, SDLK_s)) camera.y = step(camera.y, +1);
    if (held(SDLK_LEFT, SDLK_a)) camera.x = step(camera.x, -1);
    if (held(SDLK_RIGHT, SDLK_d)) camera.x = step(camera.x, +1);

    if (camera.x < 0) camera.x = 0;
    if (camera.y < 0) camera.y = 0;
    // At the starting size x stops at 800 - 640 = 160, y at 800 - 480 = 320.
    if (int(camera.x) > LEVEL_WIDTH - int(camera.w)) camera.x = Sint16(LEVEL_WIDTH - int(camera.w));
    if (int(camera.y) > LEVEL_HEIGHT - int(camera.h)) camera.y = Sint16(LEVEL_HEIGHT - int(camera.h));
}
