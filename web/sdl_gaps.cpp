// What Emscripten's SDL 1.2 (its JavaScript library, 3.1.6) lacks and the
// program needs, supplied for the browser build only. Each surface there is a
// canvas; its `pixels` hold the canvas's RGBA bytes between SDL_LockSurface
// and SDL_UnlockSurface, and a copy onto the screen is the canvas's drawImage,
// which leaves the screen pixel under a pixel of alpha 0 as it was and puts a
// pixel of alpha 255 there unchanged. A function defined here takes the place
// of the library's own of the same name.
#ifdef __EMSCRIPTEN__

#include <SDL/SDL.h>
#include <SDL/SDL_image.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

// stb_image, which Emscripten builds in with -sSTB_IMAGE=1.
extern "C" unsigned char* stbi_load(const char* filename, int* x, int* y, int* channels, int wanted_channels);
extern "C" void stbi_image_free(void* pixels);
extern "C" char* stbi_zlib_decode_malloc(const char* buffer, int length, int* out_length);

namespace {

constexpr Uint32 ALPHA = 0xFF000000;  // RGBA bytes read as one little-endian word

// Runs `change` on every pixel of `surface` and hands the result back to its
// canvas; false when the surface cannot be locked.
template <typename Change>
bool change_pixels(SDL_Surface* surface, Change change)
{
    if (SDL_LockSurface(surface) != 0) return false;
    auto* pixel = static_cast<Uint32*>(surface->pixels);
    const int count = surface->pitch / 4 * surface->h;
    for (int i = 0; i < count; ++i) pixel[i] = change(pixel[i]);
    SDL_UnlockSurface(surface);
    return true;
}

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
    const bool fails = adler32(reinterpret_cast<unsigned char*>(raw), size_t(length)) !=
                       big_endian_32(data, data.size() - 4);
    std::free(raw);
    return fails;
}

// True for a PNG file that libpng, under the desktop's SDL_image, refuses
// and stb_image would decode: a critical chunk before IEND fails its CRC, or
// the image data its zlib checksum. The desktop reads no further than the
// image data, and libpng only warns about ancillary chunks.
bool png_fails_its_checksums(const char* filename)
{
    std::ifstream file(filename, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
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

}  // namespace

// The library's IMG_Load hands the decoded pixels to a canvas, which keeps
// them premultiplied by their alpha and so loses the colour of every pixel
// that is not opaque; and its decoder, stb_image, checks none of a PNG's
// checksums. The desktop's SDL_image refuses what fails them (libpng), and its
// display format drops alpha and keeps every colour. So here stb_image
// decodes after the checksums, and the surface takes the colours as they are,
// opaque.
extern "C" SDL_Surface* IMG_Load(const char* file)
{
    if (png_fails_its_checksums(file)) return nullptr;
    int width = 0, height = 0, channels = 0;
    unsigned char* rgba = stbi_load(file, &width, &height, &channels, 4);
    if (rgba == nullptr) return nullptr;
    SDL_Surface* surface =
        SDL_CreateRGBSurface(SDL_SWSURFACE, width, height, 32, 0x000000FF, 0x0000FF00, 0x00FF0000, ALPHA);
    bool filled = surface != nullptr && SDL_LockSurface(surface) == 0;
    if (filled) {
        auto* pixel = static_cast<Uint32*>(surface->pixels);
        for (int i = 0; i < width * height; ++i) {
            Uint32 value;
            std::memcpy(&value, rgba + 4 * i, 4);
            pixel[i] = value | ALPHA;
        }
        SDL_UnlockSurface(surface);
    }
    stbi_image_free(rgba);
    if (!filled && surface != nullptr) {
        SDL_FreeSurface(surface);
        surface = nullptr;
    }
    return surface;
}

// Declared by Emscripten's headers but missing from its library. The desktop's
// display format has no alpha, so the copy is opaque.
extern "C" SDL_Surface* SDL_DisplayFormat(SDL_Surface* surface)
{
    SDL_Surface* copy = SDL_ConvertSurface(surface, SDL_GetVideoSurface()->format, 0);
    if (copy == nullptr) return nullptr;
    if (!change_pixels(copy, [](Uint32 pixel) { return pixel | ALPHA; })) {
        SDL_FreeSurface(copy);
        return nullptr;
    }
    return copy;
}

// The library's SDL_SetColorKey does nothing. Here the key's pixels become
// fully transparent, which the canvas copy then skips. A canvas keeps no colour
// under alpha 0, so a key once set cannot be taken off again.
extern "C" int SDL_SetColorKey(SDL_Surface* surface, int flag, Uint32 key)
{
    if ((flag & SDL_SRCCOLORKEY) == 0) return (surface->flags & SDL_SRCCOLORKEY) != 0 ? -1 : 0;
    const Uint32 colour = key | ALPHA;
    const bool keyed = change_pixels(surface, [colour](Uint32 pixel) { return pixel == colour ? pixel & ~ALPHA : pixel; });
    if (!keyed) return -1;
    surface->flags |= SDL_SRCCOLORKEY;
    return 0;
}

#endif  // __EMSCRIPTEN__
