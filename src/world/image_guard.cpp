// Some of SDL_image 1.2's decoders trust the file they are given:
// - it hands libpng a reader that ignores short reads, and libpng can then
//   loop for ever on a PNG cut inside a chunk;
// - its GIF decoder loops for ever on an extension that the file cuts short,
//   and reads and writes out of bounds on images of no size or without colours;
// - its PCX decoder takes the sizes in its header on trust and writes past
//   the surface it made for them.
// So a PNG is decoded only when its chunks are whole up to IEND, and a GIF
// or PCX file not at all.
#include "world.h"

#include <cstdint>
#include <fstream>

namespace {

// Reads a file front to back, and says when it has run out.
class Bytes {
public:
    explicit Bytes(const std::string& filename) : file_(filename, std::ios::binary)
    {
        file_.seekg(0, std::ios::end);
        size_ = file_.tellg();
        file_.seekg(0);
    }
    bool is_open() const { return file_.is_open() && size_ >= 0; }
    std::streamoff size() const { return size_; }
    std::streamoff left() { return size_ - std::streamoff(file_.tellg()); }
    // The next `count` bytes; false when the file ends first.
    bool read(unsigned char* into, std::streamsize count)
    {
        file_.read(reinterpret_cast<char*>(into), count);
        return file_.gcount() == count;
    }
    // Passes over `count` bytes; false when the file ends first.
    bool skip(std::streamoff count)
    {
        if (count > left()) return false;
        file_.seekg(count, std::ios::cur);
        return true;
    }

private:
    std::ifstream file_;
    std::streamoff size_ = -1;
};

bool starts_with(const unsigned char* bytes, const char* text, int count)
{
    for (int i = 0; i < count; ++i) {
        if (bytes[i] != static_cast<unsigned char>(text[i])) return false;
    }
    return true;
}

// ---- PNG -------------------------------------------------------------------

const unsigned char PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

std::uint32_t big_endian_32(const unsigned char* bytes)
{
    return (std::uint32_t(bytes[0]) << 24) | (std::uint32_t(bytes[1]) << 16) | (std::uint32_t(bytes[2]) << 8) |
           std::uint32_t(bytes[3]);
}

bool png_chunks_reach_iend(Bytes& file)
{
    const std::uint32_t largest_chunk = 0x7FFFFFFF;  // PNG's own limit
    unsigned char header[8];
    while (file.read(header, sizeof header)) {
        const std::uint32_t length = big_endian_32(header);
        if (length > largest_chunk || !file.skip(std::streamoff(length) + 4)) return false;  // data, CRC
        if (starts_with(header + 4, "IEND", 4)) return true;
    }
    return false;
}

// ---- GIF and PCX ---------------------------------------------------------------

// As SDL_image recognises a GIF file, by its signature.
bool looks_like_gif(const unsigned char* start, std::streamoff size)
{
    return size >= 6 && (starts_with(start, "GIF87a", 6) || starts_with(start, "GIF89a", 6));
}

// As SDL_image recognises a PCX file: ZSoft, version 5, and a whole header.
bool looks_like_pcx(const unsigned char* start, std::streamoff size)
{
    return size >= 128 && start[0] == 10 && start[1] == 5 && (start[2] == 0 || start[2] == 1);
}

}  // namespace

bool is_unsafe_image(const std::string& filename)
{
    Bytes file(filename);
    if (!file.is_open()) return false;
    unsigned char start[8] = {};
    const std::streamoff got = file.size() < 8 ? file.size() : 8;
    if (!file.read(start, got)) return false;

    // A file no longer than the signature but equal to its start is a cut PNG.
    bool png_start = true;
    for (std::streamoff i = 0; i < got; ++i) png_start = png_start && start[i] == PNG_SIGNATURE[i];
    if (png_start) return got < 8 || !png_chunks_reach_iend(file);

    return looks_like_gif(start, file.size()) || looks_like_pcx(start, file.size());
}
