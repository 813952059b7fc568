// What Emscripten's SDL_image (its JavaScript library, 3.1.6) lacks and the
// program needs, for the browser build only: decoding that gives the pixels
// the desktop's SDL_image gives, and SDL_image 1.2's tests of what kind of
// image a file holds. A function defined here takes the place of the
// library's own of the same name.
#ifdef __EMSCRIPTEN__

#include "sdl_gaps_surfaces.h"

#include <SDL/SDL_image.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// stb_image, which Emscripten builds in with -sSTB_IMAGE=1.
extern "C" unsigned char* stbi_load_from_memory(const unsigned char* bytes, int length, int* x, int* y,
                                                int* channels, int wanted_channels);
extern "C" void stbi_image_free(void* pixels);
extern "C" char* stbi_zlib_decode_malloc(const char* bytes, int length, int* out_length);

namespace {

// ---- PNG checksums ------------------------------------------------------------

std::uint32_t big_endian_32(const std::string& bytes, size_t at)
{
    std::uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) value = (value << 8) | std::uint8_t(bytes[at + i]);
    return value;
}

std::uint32_t crc32(const std::string& bytes, size_t from, size_t count)
{
    std::uint32_t crc = 0xFFFFFFFF;
    for (size_t i = from; i < from + count; ++i) {
        crc ^= std::uint8_t(bytes[i]);
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::uint32_t adler32(const unsigned char* bytes, size_t count)
{
    std::uint32_t a = 1, b = 0;
    for (size_t i = 0; i < count; ++i) {
        a = (a + bytes[i]) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}

// True when the zlib stream of the image data decodes but fails its own
// checksum, the last four bytes of the data.
bool image_data_fails_adler32(const std::string& data)
{
    if (data.size() < 6) return false;
    int length = 0;
    char* raw = stbi_zlib_decode_malloc(data.data(), int(data.size()), &length);
    if (raw == nullptr) return false;  // stb_image refuses it itself
    const bool fails =
        adler32(reinterpret_cast<unsigned char*>(raw), size_t(length)) != big_endian_32(data, data.size() - 4);
    std::free(raw);
    return fails;
}

// True for a PNG file that libpng, under the desktop's SDL_image, refuses
// and stb_image would decode: a critical chunk before IEND fails its CRC, or
// the image data its zlib checksum. The desktop reads no further than the
// image data, and libpng only warns about ancillary chunks.
bool png_fails_its_checksums(const std::string& bytes)
{
    if (bytes.size() < 8 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return false;
    std::string image_data;
    for (size_t at = 8; at + 12 <= bytes.size();) {
        const size_t length = big_endian_32(bytes, at);
        if (length > bytes.size() - at - 12 || bytes.compare(at + 4, 4, "IEND") == 0) break;
        const bool critical = (std::uint8_t(bytes[at + 4]) & 0x20) == 0;
        if (critical && crc32(bytes, at + 4, length + 4) != big_endian_32(bytes, at + 8 + length)) return true;
        if (bytes.compare(at + 4, 4, "IDAT") == 0) image_data.append(bytes, at + 8, length);
        at += length + 12;
    }
    return image_data_fails_adler32(image_data);
}

// ---- Decoding -------------------------------------------------------------------

// An image file's bytes as an opaque surface of its colours; null when
// stb_image cannot read it or the surface cannot be made.
SDL_Surface* decode(const std::string& bytes)
{
    if (png_fails_its_checksums(bytes)) return nullptr;
    int width = 0, height = 0, channels = 0;
    unsigned char* rgba = stbi_load_from_memory(reinterpret_cast<const unsigned char*>(bytes.data()),
                                                int(bytes.size()), &width, &height, &channels, 4);
    if (rgba == nullptr) return nullptr;
    SDL_Surface* surface =
        SDL_CreateRGBSurface(SDL_SWSURFACE, width, height, 32, 0x000000FF, 0x0000FF00, 0x00FF0000, ALPHA);
    int at = 0;
    const bool filled = surface != nullptr && change_pixels(surface, [&](Uint32) {
        Uint32 value;
        std::memcpy(&value, rgba + 4 * at++, 4);
        return value | ALPHA;
    });
    stbi_image_free(rgba);
    if (!filled && surface != nullptr) {
        SDL_FreeSurface(surface);
        return nullptr;
    }
    return surface;
}

// Everything from `source`'s position on.
std::string read_all(SDL_RWops* source)
{
    std::string bytes;
    char buffer[16384];
    size_t got;
    while ((got = source->read(source, buffer, 1, sizeof buffer)) > 0) bytes.append(buffer, got);
    return bytes;
}

// ---- What kind of image ------------------------------------------------------------
// As SDL_image 1.2 tells them apart: each test reads from where the source
// stands and goes back there.

// The `count` bytes from where `source` stands; false when the file ends first.
bool peek(SDL_RWops* source, unsigned char* into, size_t count)
{
    const long start = SDL_RWtell(source);
    const bool whole = source->read(source, into, 1, count) == count;
    SDL_RWseek(source, start, RW_SEEK_SET);
    return whole;
}

bool starts_with(SDL_RWops* source, const char* text, size_t at = 0)
{
    const size_t count = std::strlen(text);
    unsigned char bytes[32];
    return at + count <= sizeof bytes && peek(source, bytes, at + count) && std::memcmp(bytes + at, text, count) == 0;
}

int little_endian_16(const unsigned char* bytes)
{
    return bytes[0] | bytes[1] << 8;
}

// An icon file's header: reserved 0, the type, and at least one image.
bool is_icon_of_type(SDL_RWops* source, int type)
{
    unsigned char header[6];
    return peek(source, header, sizeof header) && little_endian_16(header) == 0 &&
           little_endian_16(header + 2) == type && little_endian_16(header + 4) != 0;
}

// A JPEG file's markers from the start on, each whole, up to the first
// start of scan.
bool is_jpeg(SDL_RWops* source)
{
    const long start = SDL_RWtell(source);
    unsigned char marker[4];
    bool jpeg = source->read(source, marker, 2, 1) == 1 && marker[0] == 0xFF && marker[1] == 0xD8;
    while (jpeg) {
        if (source->read(source, marker, 1, 2) != 2 || marker[0] != 0xFF) {
            jpeg = false;
        } else if (marker[1] == 0xFF) {
            SDL_RWseek(source, -1, RW_SEEK_CUR);  // padding
        } else if (marker[1] == 0xD9) {
            break;  // the end of the image
        } else if (marker[1] >= 0xD0 && marker[1] < 0xD9) {
            // markers of no length
        } else if (source->read(source, marker + 2, 1, 2) != 2) {
            jpeg = false;
        } else {
            const long here = SDL_RWtell(source);
            const long length = (marker[2] << 8) + marker[3];
            if (SDL_RWseek(source, length - 2, RW_SEEK_CUR) != here + length - 2) jpeg = false;
            if (marker[1] == 0xDA) break;  // the start of scan
        }
    }
    SDL_RWseek(source, start, RW_SEEK_SET);
    return jpeg;
}

// An XV thumbnail: "P7 332", and the size after the comments.
bool is_xv(SDL_RWops* source)
{
    const long start = SDL_RWtell(source);
    const auto line = [&](std::string& text) {
        text.clear();
        char c;
        while (text.size() < 1024 && source->read(source, &c, 1, 1) == 1) {
            if (c == '\n') return true;
            if (c != '\r') text += c;
        }
        return false;
    };
    std::string text;
    bool xv = false;
    if (line(text) && text.compare(0, 6, "P7 332") == 0) {
        while (line(text) && text.compare(0, 9, "#BUILTIN:") != 0) {
            if (text.compare(0, 16, "#END_OF_COMMENTS") == 0) {
                int w = -1, h = -1;
                xv = line(text) && std::sscanf(text.c_str(), "%d %d", &w, &h) == 2 && w >= 0 && h >= 0;
                break;
            }
        }
    }
    SDL_RWseek(source, start, RW_SEEK_SET);
    return xv;
}

}  // namespace

// The library's IMG_Load and IMG_Load_RW hand the decoded pixels to a canvas,
// which keeps them premultiplied by their alpha and so loses the colour of
// every pixel that is not opaque; and its decoder, stb_image, checks none of
// a PNG's checksums. The desktop's SDL_image refuses what fails them
// (libpng), and its display format drops alpha and keeps every colour. So
// here stb_image decodes after the checksums, and the surface takes the
// colours as they are, opaque.
extern "C" SDL_Surface* IMG_Load_RW(SDL_RWops* source, int freesrc)
{
    if (source == nullptr) return nullptr;
    const std::string bytes = read_all(source);
    if (freesrc != 0) SDL_RWclose(source);
    return decode(bytes);
}

extern "C" SDL_Surface* IMG_Load(const char* file)
{
    return IMG_Load_RW(SDL_RWFromFile(file, "rb"), 1);
}

// Emscripten's SDL_image has none of SDL_image 1.2's tests of a file's kind.
extern "C" int IMG_isBMP(SDL_RWops* source)
{
    return starts_with(source, "BM");
}

extern "C" int IMG_isCUR(SDL_RWops* source)
{
    return is_icon_of_type(source, 2);
}

extern "C" int IMG_isICO(SDL_RWops* source)
{
    return is_icon_of_type(source, 1);
}

extern "C" int IMG_isGIF(SDL_RWops* source)
{
    return starts_with(source, "GIF87a") || starts_with(source, "GIF89a");
}

extern "C" int IMG_isJPG(SDL_RWops* source)
{
    return is_jpeg(source);
}

extern "C" int IMG_isLBM(SDL_RWops* source)
{
    unsigned char header[12];
    return peek(source, header, sizeof header) && std::memcmp(header, "FORM", 4) == 0 &&
           (std::memcmp(header + 8, "PBM ", 4) == 0 || std::memcmp(header + 8, "ILBM", 4) == 0);
}

// ZSoft, version 5, run-length or no encoding, and a whole 128-byte header.
extern "C" int IMG_isPCX(SDL_RWops* source)
{
    unsigned char header[128];
    return peek(source, header, sizeof header) && header[0] == 10 && header[1] == 5 && header[2] <= 1;
}

extern "C" int IMG_isPNG(SDL_RWops* source)
{
    return starts_with(source, "\x89PNG");
}

extern "C" int IMG_isPNM(SDL_RWops* source)
{
    unsigned char magic[2];
    return peek(source, magic, sizeof magic) && magic[0] == 'P' && magic[1] >= '1' && magic[1] <= '6';
}

extern "C" int IMG_isTIF(SDL_RWops* source)
{
    unsigned char magic[4];
    return peek(source, magic, sizeof magic) &&
           (std::memcmp(magic, "II\x2A\0", 4) == 0 || std::memcmp(magic, "MM\0\x2A", 4) == 0);
}

extern "C" int IMG_isXCF(SDL_RWops* source)
{
    return starts_with(source, "gimp xcf ");
}

extern "C" int IMG_isXPM(SDL_RWops* source)
{
    return starts_with(source, "/* XPM */");
}

extern "C" int IMG_isXV(SDL_RWops* source)
{
    return is_xv(source);
}

// RIFF, WEBP and a VP8 chunk: lossy, lossless or extended.
extern "C" int IMG_isWEBP(SDL_RWops* source)
{
    unsigned char magic[20];
    return peek(source, magic, sizeof magic) && std::memcmp(magic, "RIFF", 4) == 0 &&
           std::memcmp(magic + 8, "WEBPVP8", 7) == 0 && (magic[15] == ' ' || magic[15] == 'X' || magic[15] == 'L');
}

#endif  // __EMSCRIPTEN__

