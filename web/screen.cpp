// SPDX-License-Identifier: Zlib
// The screen of the browser build, as SDL 1.2's is: the program's copies onto
// it go into pixels of its own, and SDL_Flip shows them, in one putImageData.
// Emscripten's SDL draws each copy onto the canvas at once, through the
// canvas (some 56 drawImage calls a frame), and most of the page's CPU went
// there (docs/performance.md). Browser build only; sdl_gaps.h sends the
// program's SDL_UpperBlit and SDL_Flip here.
#ifdef __EMSCRIPTEN__

#include "sdl_gaps_surfaces.h"

#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstring>
#include <vector>

// What the program's calls are sent to here is the library's own.
#undef SDL_UpperBlit
#undef SDL_Flip

namespace {

// One copy onto the screen, cut to both surfaces as SDL 1.2 cuts it.
struct Copy {
    const SDL_Surface* source;
    int source_x, source_y, width, height, x, y;
    bool opaque;  // every pixel of the source rectangle
    bool operator==(const Copy& other) const
    {
        return source == other.source && source_x == other.source_x && source_y == other.source_y &&
               width == other.width && height == other.height && x == other.x && y == other.y;
    }
};

struct Screen {
    std::vector<Uint32> pixels;  // RGBA bytes, each pixel opaque, as the canvas holds them
    int width = 0, height = 0;
    std::vector<Copy> drawn;  // the copies made since the last flip
    std::vector<Copy> shown;  // those that the canvas shows
};

Screen screen_now;

// The pixels of the video surface, opaque black as a new SDL window is;
// null when there is no video surface.
Screen* screen_for(const SDL_Surface* surface)
{
    if (surface == nullptr || surface != SDL_GetVideoSurface()) return nullptr;
    if (screen_now.width != surface->w || screen_now.height != surface->h) {
        screen_now.width = surface->w;
        screen_now.height = surface->h;
        screen_now.pixels.assign(size_t(surface->w) * size_t(surface->h), ALPHA);
        screen_now.drawn.clear();
        screen_now.shown.clear();
    }
    return &screen_now;
}

// SDL 1.2's cut of a copy: to the source's bounds, moving the destination
// along, then to the destination's bounds (the program sets no clip rectangle).
bool cut(const SDL_Surface* source, const SDL_Rect* from, const Screen& to, SDL_Rect* at, Copy& copy)
{
    copy.source = source;
    copy.source_x = from != nullptr ? from->x : 0;
    copy.source_y = from != nullptr ? from->y : 0;
    copy.width = from != nullptr ? from->w : source->w;
    copy.height = from != nullptr ? from->h : source->h;
    copy.x = at != nullptr ? at->x : 0;
    copy.y = at != nullptr ? at->y : 0;
    const auto clamp = [](int& start, int& length, int& other_start, int limit) {
        if (start < 0) {
            length += start;
            other_start -= start;
            start = 0;
        }
        length = std::min(length, limit - start);
    };
    clamp(copy.source_x, copy.width, copy.x, source->w);
    clamp(copy.source_y, copy.height, copy.y, source->h);
    clamp(copy.x, copy.width, copy.source_x, to.width);
    clamp(copy.y, copy.height, copy.source_y, to.height);
    if (at != nullptr) {
        at->x = Sint16(copy.x);
        at->y = Sint16(copy.y);
        at->w = Uint16(std::max(copy.width, 0));
        at->h = Uint16(std::max(copy.height, 0));
    }
    return copy.width > 0 && copy.height > 0;
}

// Whether every pixel of a source rectangle is opaque, for the rectangles the
// program copies from (its clips): a few, so looked up one by one.
struct Opacity {
    const SDL_Surface* source;
    int x, y, width, height;
    bool opaque;
};
std::vector<Opacity> opacities;

bool all_opaque(const SDL_Surface* source, const SDL_Rect& rect)
{
    for (const Opacity& known : opacities) {
        if (known.source == source && known.x == rect.x && known.y == rect.y && known.width == rect.w &&
            known.height == rect.h)
            return known.opaque;
    }
    Copy whole{};
    Screen unbounded;
    unbounded.width = unbounded.height = 1 << 16;
    SDL_Rect at = {0, 0, 0, 0};
    bool opaque = true;
    if (cut(source, &rect, unbounded, &at, whole)) {
        const auto* pixels = static_cast<const Uint32*>(source->pixels);
        for (int row = 0; opaque && row < whole.height; ++row) {
            const Uint32* in = pixels + size_t(whole.source_y + row) * size_t(source->pitch / 4) + size_t(whole.source_x);
            opaque = std::all_of(in, in + whole.width, [](Uint32 pixel) { return (pixel & ALPHA) == ALPHA; });
        }
    }
    opacities.push_back({source, rect.x, rect.y, rect.w, rect.h, opaque});
    return opaque;
}

// The copy into the screen's pixels: a source pixel of alpha 0 (the key,
// here) leaves the screen's as it was, any other is put there opaque, as the
// canvas's drawImage does with the program's sheets, which are opaque but
// for the key. Rows of a rectangle that is opaque throughout go across whole.
void draw(const Copy& copy, Screen& screen)
{
    const auto* from = static_cast<const Uint32*>(copy.source->pixels);
    const size_t source_row = size_t(copy.source->pitch / 4);
    for (int row = 0; row < copy.height; ++row) {
        const Uint32* in = from + size_t(copy.source_y + row) * source_row + size_t(copy.source_x);
        Uint32* out = screen.pixels.data() + size_t(copy.y + row) * size_t(screen.width) + size_t(copy.x);
        if (copy.opaque) {
            std::memcpy(out, in, size_t(copy.width) * sizeof(Uint32));
            continue;
        }
        for (int column = 0; column < copy.width; ++column) {
            if ((in[column] & ALPHA) != 0) out[column] = in[column] | ALPHA;
        }
    }
}

// clang-format off
// The page's screen (norvale-page.js), or the canvas that SDL was given.
EM_JS(void, put_on_canvas, (const Uint32* pixels, int width, int height), {
  var bytes = new Uint8ClampedArray(HEAPU8.buffer, pixels, width * height * 4);
  var screen = Module.screenContext || Module.canvas.getContext('2d');
  screen.putImageData(new ImageData(bytes, width, height), 0, 0);
});
// clang-format on

}  // namespace

extern "C" void norvale_pixels_changed()
{
    opacities.clear();
}

extern "C" int norvale_blit(SDL_Surface* source, SDL_Rect* from, SDL_Surface* destination, SDL_Rect* at)
{
    Screen* screen = screen_for(destination);
    // The program copies only its sheet onto the screen, whose pixels are
    // current once SDL_DisplayFormat or SDL_SetColorKey here has made them.
    if (screen == nullptr || source == nullptr || source->pixels == nullptr || source->format->BytesPerPixel != 4) {
        return SDL_UpperBlit(source, from, destination, at);
    }
    Copy copy{};
    if (cut(source, from, *screen, at, copy)) {
        copy.opaque = from != nullptr && all_opaque(source, *from);
        screen->drawn.push_back(copy);
    }
    return 0;
}

// Shows what the copies since the last flip drew. The same copies as those
// the canvas shows leave every pixel as it is (a copy over its own result
// changes nothing), so a frame that repeats the last one costs nothing.
extern "C" int norvale_flip(SDL_Surface* surface)
{
    Screen* screen = screen_for(surface);
    if (screen == nullptr) return SDL_Flip(surface);
    if (screen->drawn != screen->shown) {
        for (const Copy& copy : screen->drawn) draw(copy, *screen);
        put_on_canvas(screen->pixels.data(), screen->width, screen->height);
        screen->shown.swap(screen->drawn);
    }
    screen->drawn.clear();
    return 0;
}

#endif  // __EMSCRIPTEN__
