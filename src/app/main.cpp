// SPDX-License-Identifier: Zlib
// Norvale: a greedy best-first search on a tile map, shown in a window that
// the arrow keys or W, A, S, D scroll.
#include "app.h"
#include "platform.h"
#include "search.h"
#include "streams.h"
#include "world.h"

// Every subsystem starts, sound included; on a machine without a sound card
// ALSA says so on stderr while SDL looks for one, and SDL goes on without it.
static int init_sdl_quietly()
{
    const QuietStderr quiet;
    return SDL_Init(SDL_INIT_EVERYTHING);
}

// A failure return shuts SDL down here, not in an exit handler: Xlib's exit
// on a lost display would run that inside Xlib. What the program holds is
// left to the end of the process; only clean_up frees it.
static int failed(ExitStatus status)
{
    SDL_Quit();
    return status;
}

int main(int, char**)
{
    // A program started with a standard stream closed would find its sheet,
    // its X connection or ALSA's complaints on it.
    (void)open_standard_streams();  // without /dev/null there is nothing to put there
    end_fatal_signals_by_default();
    prefer_window_surface();
    bool quit = false;

    // ---- Init ------------------------------------------------------------------
    if (init_sdl_quietly() == -1) return STATUS_NO_VIDEO;
    screen = SDL_SetVideoMode(SCREEN_WIDTH, SCREEN_HEIGHT, SCREEN_BPP, SDL_SWSURFACE);
    if (screen == nullptr) return failed(STATUS_NO_VIDEO);
    SDL_WM_SetCaption("Norvale", nullptr);
    key_states = keyboard_state_after_init(key_states);

    tile_sheet = load_image("tiles.png");
    if (tile_sheet == nullptr) return failed(STATUS_NO_SHEET);
    set_clips();
    (void)prepare_tile_drawing();  // a failure costs speed, not pixels
    if (!load_tile_map()) return failed(STATUS_NO_MAP);
    plan_path();

    // ---- Frame loop ------------------------------------------------------------
    do {
        const Uint32 frame_start = SDL_GetTicks();

        if (drain_events()) quit = true;
        move_camera();

        // Draw: the flip comes first, so each frame presents what the
        // previous one drew.
        if (SDL_Flip(screen) == -1) return failed(STATUS_FLIP_FAILED);
        show_tiles();

        pace_frame(frame_start);
    } while (!quit);

    // ---- Shutdown --------------------------------------------------------------
    clean_up();
    return STATUS_QUIT;
}
