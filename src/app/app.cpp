// SPDX-License-Identifier: Zlib
#include "app.h"

#include "world.h"

SDL_Event event;

bool drain_events()
{
    bool quit_requested = false;
    // Polling also brings SDL's keyboard state up to date for move_camera.
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_QUIT) quit_requested = true;
    }
    return quit_requested;
}

// Signed, so that the difference stays right when the counter wraps.
static Sint32 ticks_between(Uint32 earlier, Uint32 later)
{
    return static_cast<Sint32>(later - earlier);
}

Uint32 frame_sleep_ms(Uint32 frame_start, Uint32 now)
{
    const Sint32 passed = ticks_between(frame_start, now);
    if (passed >= FRAME_TICKS) return 0;
    if (passed <= 0) return FRAME_TICKS;
    return static_cast<Uint32>(FRAME_TICKS - passed);
}

void pace_frame(Uint32 frame_start)
{
    if (ticks_between(frame_start, SDL_GetTicks()) < FRAME_TICKS) {
        // Read again: the time may have run out since the test.
        const Uint32 rest = frame_sleep_ms(frame_start, SDL_GetTicks());
        if (rest > 0) SDL_Delay(rest);
    }
}

void clean_up()
{
    release_tile_drawing();
    SDL_FreeSurface(tile_sheet);
    free_tile_map();
    SDL_Quit();
}
