// SPDX-License-Identifier: Zlib
// The floors that scripts/measure sets the running program beside: its own
// paced frame loop with less in it, built from the same libraries.
//
//     floor_loop flips video        polls, flips and sleeps out the frame; SDL's video alone
//     floor_loop flips everything   the same with every SDL subsystem started, as the program does
//     floor_loop flips copy         the same, and after each flip one plain copy of a whole frame
//                                   into the screen: the least a frame of drawing can cost
//     floor_loop keyed              the whole program, but every tile drawn through the keyed
//                                   sheet: a plain implementation of the same work
//
// Run like the program, from a directory holding "tiles.png" and "tile.map";
// the window is titled "Norvale" and closes as the program's does.
#include "app.h"
#include "search.h"
#include "world.h"

#include <cstdlib>
#include <cstring>

namespace {

enum class Floor { flips_video, flips_everything, flips_copy, keyed };

bool parse(int argc, char** argv, Floor& floor)
{
    if (argc == 3 && std::strcmp(argv[1], "flips") == 0 && std::strcmp(argv[2], "video") == 0) {
        floor = Floor::flips_video;
    } else if (argc == 3 && std::strcmp(argv[1], "flips") == 0 && std::strcmp(argv[2], "everything") == 0) {
        floor = Floor::flips_everything;
    } else if (argc == 3 && std::strcmp(argv[1], "flips") == 0 && std::strcmp(argv[2], "copy") == 0) {
        floor = Floor::flips_copy;
    } else if (argc == 2 && std::strcmp(argv[1], "keyed") == 0) {
        floor = Floor::keyed;
    } else {
        return false;
    }
    return true;
}

// A whole frame in the screen's own format, not all of one colour, so that
// copying it is a plain copy of every pixel.
SDL_Surface* frame_to_copy()
{
    const SDL_PixelFormat* f = screen->format;
    SDL_Surface* frame = SDL_CreateRGBSurface(SDL_SWSURFACE, SCREEN_WIDTH, SCREEN_HEIGHT, f->BitsPerPixel, f->Rmask,
                                              f->Gmask, f->Bmask, f->Amask);
    if (frame == nullptr) return nullptr;
    SDL_Rect half{0, 0, SCREEN_WIDTH / 2, SCREEN_HEIGHT};
    SDL_FillRect(frame, nullptr, SDL_MapRGB(f, 40, 120, 40));
    SDL_FillRect(frame, &half, SDL_MapRGB(f, 120, 80, 40));
    return frame;
}

}  // namespace

int main(int argc, char** argv)
{
    Floor floor = Floor::keyed;
    if (!parse(argc, argv, floor)) return 64;
    bool quit = false;

    prefer_window_surface();  // as the program does

    // ---- Init ------------------------------------------------------------------
    if (SDL_Init(floor == Floor::flips_video ? SDL_INIT_VIDEO : SDL_INIT_EVERYTHING) == -1) return STATUS_NO_VIDEO;
    std::atexit(SDL_Quit);
    screen = SDL_SetVideoMode(SCREEN_WIDTH, SCREEN_HEIGHT, SCREEN_BPP, SDL_SWSURFACE);
    if (screen == nullptr) return STATUS_NO_VIDEO;
    SDL_WM_SetCaption("Norvale", nullptr);
    const bool draws = floor == Floor::keyed;
    SDL_Surface* frame = nullptr;
    if (floor == Floor::flips_copy) {
        frame = frame_to_copy();
        if (frame == nullptr) return STATUS_NO_VIDEO;
    }
    if (draws) {
        tile_sheet = load_image("tiles.png");
        if (tile_sheet == nullptr) return STATUS_NO_SHEET;
        set_clips();  // and no unkeyed copy
        if (!load_tile_map()) return STATUS_NO_MAP;
        plan_path();
    }

    // ---- Frame loop ------------------------------------------------------------
    do {
        const Uint32 frame_start = SDL_GetTicks();
        if (drain_events()) quit = true;
        if (draws) move_camera();
        if (SDL_Flip(screen) == -1) return STATUS_FLIP_FAILED;
        if (draws) show_tiles();
        if (frame != nullptr) SDL_BlitSurface(frame, nullptr, screen, nullptr);
        pace_frame(frame_start);
    } while (!quit);

    // ---- Shutdown --------------------------------------------------------------
    if (draws) {
        clean_up();
    } else {
        SDL_FreeSurface(frame);
        SDL_Quit();
    }
    return STATUS_QUIT;
}
