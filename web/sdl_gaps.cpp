// SPDX-License-Identifier: Zlib
// What Emscripten's SDL 1.2 (its JavaScript library, 3.1.6) lacks and the
// program needs, supplied for the browser build only. Each surface there is a
// canvas; its `pixels` hold the canvas's RGBA bytes between SDL_LockSurface
// and SDL_UnlockSurface, and a copy onto the screen is the canvas's drawImage,
// which leaves the screen pixel under a pixel of alpha 0 as it was and puts a
// pixel of alpha 255 there unchanged. A function defined here takes the place
// of the library's own of the same name.
#ifdef __EMSCRIPTEN__

#include "sdl_gaps_surfaces.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// ---- Reading through stdio --------------------------------------------------------

// An SDL_RWops over a stdio stream, as SDL 1.2 makes them.
struct FileOps {
    SDL_RWops ops;  // first, so that the callbacks find the rest from it
    FILE* file;
    bool autoclose;
};

FileOps* file_ops(SDL_RWops* context)
{
    return reinterpret_cast<FileOps*>(context);
}

long seek_file(SDL_RWops* context, long offset, int whence)
{
    FILE* file = file_ops(context)->file;
    return std::fseek(file, offset, whence) == 0 ? std::ftell(file) : -1;
}

size_t read_file(SDL_RWops* context, void* into, size_t size, size_t count)
{
    return std::fread(into, size, count, file_ops(context)->file);
}

size_t write_file(SDL_RWops* context, const void* from, size_t size, size_t count)
{
    return std::fwrite(from, size, count, file_ops(context)->file);
}

int close_file(SDL_RWops* context)
{
    FileOps* ops = file_ops(context);
    const int result = ops->autoclose && std::fclose(ops->file) != 0 ? -1 : 0;
    std::free(ops);
    return result;
}

// ---- Reading from memory ----------------------------------------------------------

// An SDL_RWops over bytes in memory, as SDL 1.2 makes them for SDL_RWFromConstMem.
struct MemoryOps {
    SDL_RWops ops;  // first, as above
    const unsigned char* data;
    long size;
    long at;
};

MemoryOps* memory_ops(SDL_RWops* context)
{
    return reinterpret_cast<MemoryOps*>(context);
}

long seek_memory(SDL_RWops* context, long offset, int whence)
{
    MemoryOps* ops = memory_ops(context);
    const long base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? ops->at : ops->size;
    if (offset < -base || offset > ops->size - base) return -1;
    ops->at = base + offset;
    return ops->at;
}

size_t read_memory(SDL_RWops* context, void* into, size_t size, size_t count)
{
    MemoryOps* ops = memory_ops(context);
    if (size == 0) return 0;
    const size_t whole = std::min(count, size_t(ops->size - ops->at) / size);
    std::memcpy(into, ops->data + ops->at, whole * size);
    ops->at += long(whole * size);
    return whole;
}

size_t write_memory(SDL_RWops*, const void*, size_t, size_t)
{
    return 0;
}

int close_memory(SDL_RWops* context)
{
    std::free(memory_ops(context));
    return 0;
}

}  // namespace

// The library's SDL_RWops are numbers that only its own JavaScript reads,
// and it has no SDL_RWFromFP. These are SDL 1.2's: a structure whose
// functions read through stdio, which Emscripten has.
extern "C" SDL_RWops* SDL_RWFromFP(SdlStdioStream* file, SDL_bool autoclose)
{
    if (file == nullptr) return nullptr;
    auto* ops = static_cast<FileOps*>(std::calloc(1, sizeof(FileOps)));
    if (ops == nullptr) return nullptr;
    ops->ops.seek = seek_file;
    ops->ops.read = read_file;
    ops->ops.write = write_file;
    ops->ops.close = close_file;
    ops->file = static_cast<FILE*>(file);
    ops->autoclose = autoclose == SDL_TRUE;
    return &ops->ops;
}

extern "C" SDL_RWops* SDL_RWFromFile(const char* filename, const char* mode)
{
    FILE* file = std::fopen(filename, mode);
    SDL_RWops* ops = SDL_RWFromFP(static_cast<SdlStdioStream*>(file), SDL_TRUE);
    if (ops == nullptr && file != nullptr) std::fclose(file);
    return ops;
}

// The same for the bytes of a file read once, which the guard judged and the decoder decodes.
extern "C" SDL_RWops* SDL_RWFromConstMem(const void* memory, int size)
{
    if (memory == nullptr || size < 0) return nullptr;
    auto* ops = static_cast<MemoryOps*>(std::calloc(1, sizeof(MemoryOps)));
    if (ops == nullptr) return nullptr;
    ops->ops.seek = seek_memory;
    ops->ops.read = read_memory;
    ops->ops.write = write_memory;
    ops->ops.close = close_memory;
    ops->data = static_cast<const unsigned char*>(memory);
    ops->size = size;
    return &ops->ops;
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
