// SPDX-License-Identifier: Zlib
#include "guard.h"
#include "world.h"

#include <unistd.h>

#include <cerrno>
#include <istream>
#include <streambuf>

Tile* tiles[TOTAL_TILES] = {};

static Tile* make_tile(int x, int y, int type)
{
    SDL_Rect box;
    box.x = static_cast<Sint16>(x);
    box.y = static_cast<Sint16>(y);
    box.w = TILE_WIDTH;
    box.h = TILE_HEIGHT;
    return new Tile{type, box, is_passable(type)};
}

static bool is_tile_type(int value)
{
    return value >= 0 && value < TILE_SPRITES;
}

bool read_tile_map(std::istream& in, Tile* out[TOTAL_TILES])
{
    int x = 0;
    int y = 0;
    for (int t = 0; t < TOTAL_TILES; ++t) {
        int type = 0;
        // Only a failed extraction counts: the end of the file right after
        // the hundredth value is fine.
        if (!(in >> type) || !is_tile_type(type)) {
            return false;
        }
        out[t] = make_tile(x, y, type);
        x += TILE_WIDTH;
        if (x >= LEVEL_WIDTH) {
            x = 0;
            y += TILE_HEIGHT;
        }
    }
    return true;
}

// Reads an open file a buffer at a time, so that the reader takes no more
// of the file than the values it reads; closes the file at the end.
class FileBuffer : public std::streambuf {
public:
    explicit FileBuffer(int file) : file_(file) {}
    ~FileBuffer() override { close(file_); }
    FileBuffer(const FileBuffer&) = delete;
    FileBuffer& operator=(const FileBuffer&) = delete;

protected:
    int_type underflow() override
    {
        ssize_t got = 0;
        do {
            got = read(file_, buffer_, sizeof buffer_);
        } while (got < 0 && errno == EINTR);
        if (got <= 0) return traits_type::eof();
        setg(buffer_, buffer_, buffer_ + got);
        return traits_type::to_int_type(buffer_[0]);
    }

private:
    int file_;
    char buffer_[4096] = {};
};

bool load_tile_map()
{
    const int file = open_regular_file("tile.map");
    if (file < 0) {
        return false;
    }
    FileBuffer buffer(file);
    std::istream map_file(&buffer);
    return read_tile_map(map_file, tiles);
}

void free_tile_map()
{
    for (Tile* tile : tiles) {
        delete tile;
    }
}
