#include "input.h"
#include "world.h"

#include <SDL/SDL_image.h>

SDL_Surface* tile_sheet = nullptr;
SDL_Rect clips[TILE_SPRITES] = {};

static SDL_Rect sheet_cell(int column, int row)
{
    SDL_Rect cell;
    cell.x = static_cast<Sint16>(column * TILE_WIDTH);
    cell.y = static_cast<Sint16>(row * TILE_HEIGHT);
    cell.w = TILE_WIDTH;
    cell.h = TILE_HEIGHT;
    return cell;
}

void set_clips()
{
    clips[TILE_START] = sheet_cell(0, 1);
    clips[TILE_GOAL] = sheet_cell(1, 1);
    clips[TILE_WALL] = sheet_cell(2, 1);
    clips[3] = sheet_cell(2, 0);
    clips[TILE_PATH] = sheet_cell(0, 0);
    clips[5] = sheet_cell(1, 0);
    clips[6] = sheet_cell(0, 2);
}

// ---- Loading -------------------------------------------------------------------

// libpng, under SDL_image, writes its warnings and errors about a damaged
// file to stderr; the program is silent, so they go nowhere.
static SDL_Surface* decode_quietly(SDL_RWops* image)
{
    const QuietStderr quiet;
    return IMG_Load_RW(image, 1);
}

// The name is taken by value, as the contract in world.h has it. The file is
// opened once, by the guard, and decoded from that same open file.
// cppcheck-suppress passedByValue
SDL_Surface* load_image(std::string filename)  // NOLINT(performance-unnecessary-value-param)
{
    SDL_RWops* image = open_image(filename.c_str());
    if (image == nullptr) {
        return nullptr;
    }
    SDL_Surface* decoded = decode_quietly(image);
    if (decoded == nullptr) {
        return nullptr;
    }
    SDL_Surface* converted = SDL_DisplayFormat(decoded);
    SDL_FreeSurface(decoded);
    if (converted == nullptr) {
        return nullptr;
    }
    const Uint32 cyan = SDL_MapRGB(converted->format, 0, 255, 255);
    // Without the key the sheet still draws, only opaque; so the result is
    // not looked at.
    (void)SDL_SetColorKey(converted, SDL_SRCCOLORKEY, cyan);
    return converted;
}
