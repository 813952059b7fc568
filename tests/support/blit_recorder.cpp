// SPDX-License-Identifier: Zlib
#include "blit_recorder.h"

#include <dlfcn.h>

#include <utility>

namespace {
// Stands in for SDL_UpperBlit: a call made between start and stop is appended to this list, and
// every call, recorded or not, is then passed on to SDL's own function.
std::vector<Blit> recorded;
bool recording = false;
}  // namespace

void start_recording_blits()
{
    recorded.clear();
    recording = true;
}

std::vector<Blit> stop_recording_blits()
{
    recording = false;
    return std::move(recorded);
}

extern "C" int SDL_UpperBlit(SDL_Surface* src, SDL_Rect* srcrect, SDL_Surface* dst, SDL_Rect* dstrect)
{
    using Real = int (*)(SDL_Surface*, SDL_Rect*, SDL_Surface*, SDL_Rect*);
    // RTLD_NEXT searches only the libraries loaded after this one; an ordinary lookup could find
    // this very function and recurse without end.
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "SDL_UpperBlit"));
    if (recording) {
        const SDL_Rect whole = {0, 0, Uint16(src != nullptr ? src->w : 0), Uint16(src != nullptr ? src->h : 0)};
        recorded.push_back({src, srcrect != nullptr ? *srcrect : whole, dstrect != nullptr ? dstrect->x : 0,
                            dstrect != nullptr ? dstrect->y : 0});
    }
    return real(src, srcrect, dst, dstrect);
}
