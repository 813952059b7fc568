#include "world.h"

#include <SDL/SDL_image.h>

#include <fcntl.h>
#include <unistd.h>

// From image_guard.cpp: true for a file that SDL_image 1.2 can hang or crash
// on (a PNG whose chunks do not run whole up to IEND, an empty file, a GIF or
// a PCX file); false for any other file and for one that cannot be opened.
bool is_unsafe_image(const std::string& filename);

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
// file to stderr; the program is silent, so the decoder's stderr goes to
// /dev/null for the call. When that cannot be arranged it decodes all the same.
static SDL_Surface* decode_quietly(const std::string& filename)
{
    const int saved_stderr = dup(STDERR_FILENO);
    const int null_device = open("/dev/null", O_WRONLY | O_CLOEXEC);
    const bool silenced = saved_stderr >= 0 && null_device >= 0 && dup2(null_device, STDERR_FILENO) >= 0;
    SDL_Surface* decoded = IMG_Load(filename.c_str());
    if (silenced) dup2(saved_stderr, STDERR_FILENO);
    if (null_device >= 0) close(null_device);
    if (saved_stderr >= 0) close(saved_stderr);
    return decoded;
}

// The name is taken by value, as the contract in world.h has it.
// cppcheck-suppress passedByValue
SDL_Surface* load_image(std::string filename)  // NOLINT(performance-unnecessary-value-param)
{
    if (is_unsafe_image(filename)) {
        return nullptr;
    }
    SDL_Surface* decoded = decode_quietly(filename);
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
