#include "world.h"

SDL_Rect camera = {0, 0, SCREEN_WIDTH, SCREEN_HEIGHT};
// SDL 1.2 keeps one keyboard state array for the whole run, so its address
// can be taken before SDL is even initialised.
Uint8* key_states = SDL_GetKeyState(nullptr);
SDL_Surface* screen = nullptr;

static bool held(SDLKey key, SDLKey other_key)
{
    return key_states[key] != 0 || key_states[other_key] != 0;
}

static Sint16 step(Sint16 coordinate, int change)
{
    return static_cast<Sint16>(coordinate + change);
}

void move_camera()
{
    if (held(SDLK_UP, SDLK_w)) camera.y = step(camera.y, -1);
    if (held(SDLK_DOWN, SDLK_s)) camera.y = step(camera.y, +1);
    if (held(SDLK_LEFT, SDLK_a)) camera.x = step(camera.x, -1);
    if (held(SDLK_RIGHT, SDLK_d)) camera.x = step(camera.x, +1);

    if (camera.x < 0) camera.x = 0;
    if (camera.y < 0) camera.y = 0;
    if (int(camera.x) > LEVEL_WIDTH - int(camera.w)) camera.x = Sint16(LEVEL_WIDTH - int(camera.w));
    if (int(camera.y) > LEVEL_HEIGHT - int(camera.h)) camera.y = Sint16(LEVEL_HEIGHT - int(camera.h));
}

// Strict on every edge, on widened values so that no sum wraps: a tile that
// only touches the view is not drawn.
static bool overlaps_camera(const SDL_Rect& box)
{
    return int(box.y) < int(camera.y) + int(camera.h) &&
           int(camera.y) < int(box.y) + int(box.h) &&
           int(box.x) < int(camera.x) + int(camera.w) &&
           int(camera.x) < int(box.x) + int(box.w);
}

void show_tiles()
{
    for (const Tile* tile : tiles) {
        if (!overlaps_camera(tile->box)) {
            continue;
        }
        // Only the position counts; SDL cuts the copy at the screen's edges.
        SDL_Rect destination = {Sint16(tile->box.x - camera.x), Sint16(tile->box.y - camera.y), 0, 0};
        // A failed copy only leaves this tile undrawn for one frame.
        (void)SDL_UpperBlit(tile_sheet, &clips[tile->type], screen, &destination);
    }
}
