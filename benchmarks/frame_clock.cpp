// SPDX-License-Identifier: Zlib
// Preloaded into the running program (or a floor) by live_measure: notes when
// each SDL_Flip was called and returned, and when the last tile copy after it
// ended, so that a frame's drawing time is measured in the real program, in
// its real window. Nothing is written until the program exits, and then only
// to the file named by NORVALE_FRAME_TIMES:
//
//     loaded NS
//     FLIP_CALLED_NS FLIP_RETURNED_NS LAST_COPY_ENDED_NS COPIES     (one line a frame)
//
// All times are CLOCK_MONOTONIC nanoseconds. The records are a fixed array,
// so the frames allocate nothing here either.
#include <SDL/SDL.h>

#include <dlfcn.h>
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

struct Frame {
    std::int64_t flip_called;
    std::int64_t flip_returned;
    std::int64_t last_copy_ended;
    int copies;
};

constexpr std::size_t MOST_FRAMES = 1 << 16;  // over half an hour at 30 a second
Frame frames[MOST_FRAMES];
std::size_t frame_count = 0;
bool counting_copies = false;  // the last flip was recorded
std::int64_t loaded = 0;

std::int64_t now()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return std::int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

template <typename Function>
Function real(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

__attribute__((constructor)) void note_loading()
{
    loaded = now();
}

__attribute__((destructor)) void write_frames()
{
    const char* path = std::getenv("NORVALE_FRAME_TIMES");
    if (path == nullptr) return;
    std::FILE* out = std::fopen(path, "w");
    if (out == nullptr) return;
    std::fprintf(out, "loaded %lld\n", static_cast<long long>(loaded));
    for (std::size_t i = 0; i < frame_count; ++i) {
        const Frame& f = frames[i];
        std::fprintf(out, "%lld %lld %lld %d\n", static_cast<long long>(f.flip_called),
                     static_cast<long long>(f.flip_returned), static_cast<long long>(f.last_copy_ended), f.copies);
    }
    std::fclose(out);
}

}  // namespace

extern "C" int SDL_Flip(SDL_Surface* surface)
{
    static const auto flip = real<int (*)(SDL_Surface*)>("SDL_Flip");
    const std::int64_t called = now();
    const int result = flip(surface);
    counting_copies = frame_count < MOST_FRAMES;
    if (counting_copies) {
        frames[frame_count] = Frame{called, now(), 0, 0};
        ++frame_count;
    }
    return result;
}

extern "C" int SDL_UpperBlit(SDL_Surface* src, SDL_Rect* srcrect, SDL_Surface* dst, SDL_Rect* dstrect)
{
    static const auto blit = real<int (*)(SDL_Surface*, SDL_Rect*, SDL_Surface*, SDL_Rect*)>("SDL_UpperBlit");
    const int result = blit(src, srcrect, dst, dstrect);
    if (counting_copies) {
        Frame& f = frames[frame_count - 1];
        f.last_copy_ended = now();
        ++f.copies;
    }
    return result;
}
