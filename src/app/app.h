// The application shell: start-up, the paced frame loop and shutdown.
#pragma once

#include <SDL/SDL.h>

// The process exit statuses, the program's only report of how a run ended.
enum ExitStatus : unsigned char {
    STATUS_QUIT = 0,        // the user asked to quit
    STATUS_NO_VIDEO = 1,    // SDL or the video mode could not start
    STATUS_NO_SHEET = 2,    // "tiles.png" could not be loaded
    STATUS_NO_MAP = 3,      // "tile.map" is missing or not a valid map
    STATUS_FLIP_FAILED = 4  // presenting a frame failed
};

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

// Before SDL_Init: where the user has not, tells sdl12-compat to draw into the window surface, never through OpenGL.
void prefer_window_surface();

// Frees the tile sheet, its unkeyed copy and the tiles, and shuts SDL down.
void clean_up();
