// SPDX-License-Identifier: Zlib
// The application shell: start-up, the paced frame loop and shutdown.
#pragma once

#include "exit_status.h"

#include <SDL/SDL.h>

constexpr int FRAME_TICKS = 33;  // shortest frame in ms, about 30 a second

// The last event polled; only its type is looked at.
extern SDL_Event event;

// Polls every pending event into `event`; true when one of them was a quit request.
bool drain_events();

// Milliseconds to sleep when the frame began at `frame_start` and the counter
// now reads `now`; 0 once FRAME_TICKS have passed, never more than FRAME_TICKS.
Uint32 frame_sleep_ms(Uint32 frame_start, Uint32 now);

// Sleeps out what is left of the frame that began at `frame_start`.
void pace_frame(Uint32 frame_start);

// Before SDL_Init: SIGQUIT, SIGSEGV, SIGBUS and SIGFPE, where nothing handles
// or ignores them, get a handler that ends the process by the signal's
// default action. SDL 1.2 then keeps it instead of installing its parachute,
// which shuts SDL down inside the signal handler and can hang there.
void end_fatal_signals_by_default();

// Before SDL_Init: where the user has not, tells sdl12-compat to draw into the window surface, never through OpenGL.
void prefer_window_surface();

// Frees the tile sheet, its unkeyed copy and the tiles, and shuts SDL down.
void clean_up();
