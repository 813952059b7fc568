// What Emscripten's SDL 1.2 (its JavaScript library, 3.1.6) lacks and the
// program needs, supplied for the browser build only. Each surface there is a
// canvas; its `pixels` hold the canvas's RGBA bytes between SDL_LockSurface
// and SDL_UnlockSurface, and a copy onto the screen is the canvas's drawImage,
// which leaves the screen pixel under a pixel of alpha 0 as it was and puts a
// pixel of alpha 255 there unchanged. A function defined here takes the place
// of the library's own of the same name.
#ifdef __EMSCRIPTEN__

#include <SDL/SDL.h>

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

}  // namespace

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
