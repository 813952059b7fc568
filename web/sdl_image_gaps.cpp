// SPDX-License-Identifier: Zlib
// What Emscripten's SDL_image (its JavaScript library, 3.1.6) lacks and the
// program needs, for the browser build only: decoding that gives the pixels
// the desktop's SDL_image gives, and SDL_image 1.2's tests of what kind of
// image a file holds. A function defined here takes the place of the
// library's own of the same name.
#ifdef __EMSCRIPTEN__

#include "image_kinds.h"
#include "sdl_gaps_surfaces.h"

#include <SDL/SDL_image.h>

#include <cstdint>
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
    return image_kinds::is_bmp(source);
}

extern "C" int IMG_isGIF(SDL_RWops* source)
{
    return image_kinds::is_gif(source);
}

extern "C" int IMG_isJPG(SDL_RWops* source)
{
    return image_kinds::is_jpg(source);
}

extern "C" int IMG_isPNG(SDL_RWops* source)
{
    return image_kinds::is_png(source);
}

extern "C" int IMG_isPNM(SDL_RWops* source)
{
    return image_kinds::is_pnm(source);
}

// Kinds that stb_image cannot decode: the guard asks no further about them,
// and the decoder refuses them, so a sheet of one ends the run with 2.
extern "C" int IMG_isCUR(SDL_RWops*) { return 0; }
extern "C" int IMG_isICO(SDL_RWops*) { return 0; }
extern "C" int IMG_isLBM(SDL_RWops*) { return 0; }
extern "C" int IMG_isPCX(SDL_RWops*) { return 0; }
extern "C" int IMG_isTIF(SDL_RWops*) { return 0; }
extern "C" int IMG_isXCF(SDL_RWops*) { return 0; }
extern "C" int IMG_isXPM(SDL_RWops*) { return 0; }
extern "C" int IMG_isXV(SDL_RWops*) { return 0; }
extern "C" int IMG_isWEBP(SDL_RWops*) { return 0; }

#endif  // __EMSCRIPTEN__

