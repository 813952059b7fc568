#include "world.h"

#include <SDL/SDL_image.h>

#include <cstdint>
#include <fstream>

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

// ---- PNG guard ---------------------------------------------------------------
// SDL_image hands libpng a reader that ignores short reads, and libpng can
// then loop for ever on a file cut inside a chunk. So a PNG file is decoded
// only when every chunk is whole and IEND is reached.

static const unsigned char PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

static std::uint32_t big_endian_32(const unsigned char* bytes)
{
    return (std::uint32_t(bytes[0]) << 24) | (std::uint32_t(bytes[1]) << 16) |
           (std::uint32_t(bytes[2]) << 8) | std::uint32_t(bytes[3]);
}

static bool read_bytes(std::ifstream& file, unsigned char* bytes, std::streamsize count)
{
    file.read(reinterpret_cast<char*>(bytes), count);
    return file.gcount() == count;
}

static bool chunks_reach_iend(std::ifstream& file, std::streamoff file_size)
{
    const std::uint32_t largest_chunk = 0x7FFFFFFF;  // PNG's own limit
    unsigned char header[8];
    while (read_bytes(file, header, sizeof header)) {
        const std::uint32_t length = big_endian_32(header);
        if (length > largest_chunk) {
            return false;
        }
        const std::streamoff chunk_end = std::streamoff(file.tellg()) + length + 4;  // data, CRC
        if (chunk_end > file_size) {
            return false;
        }
        if (header[4] == 'I' && header[5] == 'E' && header[6] == 'N' && header[7] == 'D') {
            return true;
        }
        file.seekg(chunk_end);
    }
    return false;
}

bool is_damaged_png(const std::string& filename)
{
    std::ifstream file(filename, std::ios::binary | std::ios::ate);
    if (!file.is_open()) {
        return false;
    }
    const std::streamoff file_size = file.tellg();
    file.seekg(0);
    unsigned char signature[sizeof PNG_SIGNATURE];
    // A file shorter than the signature but equal to its start is a cut PNG.
    file.read(reinterpret_cast<char*>(signature), sizeof signature);
    const std::streamsize got = file.gcount();
    for (std::streamsize i = 0; i < got; ++i) {
        if (signature[i] != PNG_SIGNATURE[i]) {
            return false;
        }
    }
    return got < std::streamsize(sizeof signature) || !chunks_reach_iend(file, file_size);
}

// ---- Loading -------------------------------------------------------------------

SDL_Surface* load_image(std::string filename)
{
    if (is_damaged_png(filename)) {
        return nullptr;
    }
    SDL_Surface* decoded = IMG_Load(filename.c_str());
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
