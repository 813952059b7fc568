// SPDX-License-Identifier: Zlib
// The tile world: the map and its tiles, the tile sheet, the camera and the
// drawing of what the camera sees.
#pragma once

#include <SDL/SDL.h>

#include <istream>
#include <string>

// ---- Level -----------------------------------------------------------------

constexpr int SCREEN_WIDTH = 640;
constexpr int SCREEN_HEIGHT = 480;
constexpr int SCREEN_BPP = 32;
constexpr int LEVEL_WIDTH = 800;
constexpr int LEVEL_HEIGHT = 800;
constexpr int TILE_WIDTH = 80;
constexpr int TILE_HEIGHT = 80;
constexpr int TOTAL_TILES = 100;
constexpr int GRID_SIZE = 10;

// ---- Tile kinds --------------------------------------------------------------

// The type codes that the program treats apart; the others are plain ground.
constexpr int TILE_START = 0;
constexpr int TILE_GOAL = 1;
constexpr int TILE_WALL = 2;
constexpr int TILE_PATH = 4;

struct TileKind {
    const char* name;  // what its picture shows
    int code;          // the type code, as the map file writes it
    int sheet_column;  // the 80 x 80 cell of the sheet that pictures it
    int sheet_row;
    bool passable;     // whether the search may enter such a cell
};

// Every tile kind, one row a type code in code order. A new kind is a row
// here and a picture in the sheet's cell; the map reader, the clips and the
// search follow this table.
inline constexpr TileKind TILE_KINDS[] = {
    {"start", TILE_START, 0, 1, true},
    {"goal", TILE_GOAL, 1, 1, true},
    {"wall", TILE_WALL, 2, 1, false},
    {"grass", 3, 2, 0, true},
    {"path", TILE_PATH, 0, 0, true},
    {"dirt", 5, 1, 0, true},
    {"sand", 6, 0, 2, true},
};

// The number of type codes: the valid ones are 0 to TILE_SPRITES - 1.
constexpr int TILE_SPRITES = int(sizeof TILE_KINDS / sizeof TILE_KINDS[0]);

// Whether a cell of type `code` can be passed: false for a kind the table
// marks impassable (the wall), true for every other code, in range or not.
constexpr bool is_passable(int code)
{
    return code < 0 || code >= TILE_SPRITES || TILE_KINDS[code].passable;
}

struct Tile {
    int type;
    SDL_Rect box;   // in level pixels
    bool passable;  // fixed when the tile is made; later type rewrites leave it
};

// Row-major, index row * GRID_SIZE + column; owns the tiles. All null at start.
extern Tile* tiles[TOTAL_TILES];

// Reads 100 type codes from `in` into new tiles in `out`; false on a missing,
// malformed or out-of-range value, with the tiles before it left in `out`.
bool read_tile_map(std::istream& in, Tile* out[TOTAL_TILES]);

// Reads "tile.map" from the working directory into `tiles`; false when the
// file cannot be opened or read_tile_map fails.
bool load_tile_map();

// Deletes every tile in `tiles`; the entries keep their values.
void free_tile_map();

// ---- Tile sheet --------------------------------------------------------------

// The sheet every tile picture is copied from; null until main loads it.
extern SDL_Surface* tile_sheet;

// The sheet rectangle of each tile type; all zero until set_clips.
extern SDL_Rect clips[TILE_SPRITES];

// Fills `clips` with the fixed 3 x 3 layout of the sheet.
void set_clips();

// Decodes an image, converts it to the display format and keys out cyan;
// null when the guard (guard.h) refuses the file or it cannot be decoded or
// converted. The caller frees the surface.
SDL_Surface* load_image(std::string filename);

// ---- Camera and drawing ------------------------------------------------------

// The view in level pixels; starts at (0, 0, SCREEN_WIDTH, SCREEN_HEIGHT).
extern SDL_Rect camera;

// SDL's keyboard state array (platform.h says when it is taken); tests may
// point it elsewhere.
extern Uint8* key_states;

// The surface show_tiles draws into; main sets it to the video surface.
extern SDL_Surface* screen;

// Moves `camera` one pixel per axis for the keys held, kept inside the level.
void move_camera();

// Copies onto `screen` the picture of every tile that overlaps `camera`.
void show_tiles();

// After set_clips, copies `tile_sheet` without its key, so that show_tiles draws
// the cells with no see-through pixel faster and to the same pixels; false when
// there is no sheet, it is not keyed as load_image keys it, or no copy is made.
bool prepare_tile_drawing();

// Frees what prepare_tile_drawing made, if anything; show_tiles then draws
// every tile through the keyed sheet.
void release_tile_drawing();
