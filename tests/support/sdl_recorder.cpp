// SPDX-License-Identifier: Zlib
// Preloaded into the real program by the tests. It writes down, one line
// each, the calls that the program's own code makes to present, draw, key,
// free and shut down, and the tiles it makes and deletes; calls that SDL and
// the other libraries make among themselves are left out. On request it also
// makes SDL's start or a flip fail, holds a key down, or queues a quit
// request, as a missing display, a lost one, a finger or a closed window
// would. Its settings, all optional:
//
//   NORVALE_SDL_LOG=PATH        where the lines go (appended); nothing is written without it
//   NORVALE_FAIL_INIT=1         SDL_Init reports failure (-1) without starting anything
//   NORVALE_FAIL_VIDEO_MODE=1   SDL_SetVideoMode returns no surface
//   NORVALE_FAIL_FLIP=N         the Nth SDL_Flip reports failure (-1) without presenting
//   NORVALE_QUIT_IN_FRAME=N     frame N's first poll finds a key press, a quit request
//                               and a key release waiting in the queue
//   NORVALE_HOLD_KEY=K          SDL's keyboard state shows key symbol K held from the
//                               first poll on, as if a finger stayed on it
//
// The lines:
//   caption TITLE icon ICON|null
//   key sheet|other flags=0xF cyan|not-cyan display-format|other-format
//   sheet flags=0xF cyan|not-cyan display-format|other-format    the sheet as the first
//                                flip finds it; flags are its key, run-length and alpha flags
//   no sheet keyed               the same when the program never keyed a surface
//   new tile / delete tile
//   flip / flip failed / flip with N events queued
//   draw X Y from SX SY SW SH [other-format]      a copy onto the screen, of the
//                                pixels that the sheet holds at SX SY, whichever
//                                surface they were copied from
//   draw X Y from pixels not in the sheet [other-format]
//   free sheet|other
//   quit                         SDL_Quit from the program
//   quit from outside the program  SDL_Quit from an exit handler or a library
// "sheet" is the first surface that the program gives a source colour key.
#include "world.h"

#include <SDL/SDL.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

namespace {

// ---- Which code is calling --------------------------------------------------------

struct Range {
    ElfW(Addr) begin, end;
};
Range program_code[8];
int program_ranges = 0;

int note_program_code(dl_phdr_info* info, size_t, void*)
{
    // The first object is the program itself.
    for (int i = 0; i < info->dlpi_phnum && program_ranges < 8; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type == PT_LOAD && (segment.p_flags & PF_X)) {
            const ElfW(Addr) begin = info->dlpi_addr + segment.p_vaddr;
            program_code[program_ranges++] = {begin, begin + segment.p_memsz};
        }
    }
    return 1;
}

__attribute__((constructor)) void find_program_code()
{
    dl_iterate_phdr(note_program_code, nullptr);
}

bool from_program(const void* return_address)
{
    const auto at = reinterpret_cast<ElfW(Addr)>(return_address);
    for (int i = 0; i < program_ranges; ++i) {
        if (at >= program_code[i].begin && at < program_code[i].end) return true;
    }
    return false;
}

#define CALLED_FROM_PROGRAM from_program(__builtin_return_address(0))

// ---- Settings and the log -------------------------------------------------------------

long setting(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? std::strtol(value, nullptr, 10) : 0;
}

__attribute__((format(printf, 1, 2))) void note(const char* format, ...)
{
    static const int log = [] {
        const char* path = std::getenv("NORVALE_SDL_LOG");
        return path != nullptr ? open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644) : -1;
    }();
    if (log < 0) return;
    char line[256];
    va_list arguments;
    va_start(arguments, format);
    int length = std::vsnprintf(line, sizeof line - 1, format, arguments);
    va_end(arguments);
    if (length < 0) return;
    if (length > int(sizeof line) - 2) length = int(sizeof line) - 2;
    line[length++] = '\n';
    // One write per line, so that a line is whole whatever happens next.
    if (write(log, line, size_t(length)) != length) return;
}

template <typename Function>
Function next(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// ---- What the program holds ------------------------------------------------------------

SDL_Surface* sheet = nullptr;
int flips = 0;

const char* surface_name(const SDL_Surface* surface)
{
    return surface == sheet ? "sheet" : "other";
}

bool same_format(const SDL_PixelFormat* a, const SDL_PixelFormat* b)
{
    return a->BitsPerPixel == b->BitsPerPixel && a->BytesPerPixel == b->BytesPerPixel && a->Rmask == b->Rmask &&
           a->Gmask == b->Gmask && a->Bmask == b->Bmask && a->Amask == b->Amask;
}

// The tiles are the objects of a Tile's size that the program allocates.
void* tiles_made[2 * TOTAL_TILES];
int tiles_count = 0;

bool forget_tile(void* pointer)
{
    for (int i = 0; i < tiles_count; ++i) {
        if (tiles_made[i] == pointer) {
            tiles_made[i] = tiles_made[--tiles_count];
            return true;
        }
    }
    return false;
}

void note_new(void* pointer, std::size_t size, bool from_program_code)
{
    if (pointer != nullptr && from_program_code && size == sizeof(Tile) && tiles_count < 2 * TOTAL_TILES) {
        tiles_made[tiles_count++] = pointer;
        note("new tile");
    }
}

void note_delete(void* pointer, bool from_program_code)
{
    if (pointer != nullptr && from_program_code && forget_tile(pointer)) note("delete tile");
}

const char* format_name(const SDL_Surface* surface)
{
    const SDL_Surface* display = SDL_GetVideoSurface();
    return display != nullptr && same_format(surface->format, display->format) ? "display-format" : "other-format";
}

const char* key_name(const SDL_Surface* surface, Uint32 key)
{
    return key == SDL_MapRGB(surface->format, 0, 255, 255) ? "cyan" : "not-cyan";
}

void note_sheet()
{
    if (sheet == nullptr) {
        note("no sheet keyed");
        return;
    }
    const Uint32 flags = sheet->flags & (SDL_SRCCOLORKEY | SDL_RLEACCELOK | SDL_RLEACCEL | SDL_SRCALPHA);
    note("sheet flags=0x%x %s %s", unsigned(flags), key_name(sheet, sheet->format->colorkey), format_name(sheet));
}

}  // namespace

// ---- The calls ------------------------------------------------------------------------------

extern "C" int SDL_Init(Uint32 flags)
{
    static const auto real = next<int (*)(Uint32)>("SDL_Init");
    if (CALLED_FROM_PROGRAM && setting("NORVALE_FAIL_INIT") == 1) return -1;
    return real(flags);
}

extern "C" SDL_Surface* SDL_SetVideoMode(int width, int height, int bpp, Uint32 flags)
{
    static const auto real = next<SDL_Surface* (*)(int, int, int, Uint32)>("SDL_SetVideoMode");
    if (CALLED_FROM_PROGRAM && setting("NORVALE_FAIL_VIDEO_MODE") == 1) return nullptr;
    return real(width, height, bpp, flags);
}

extern "C" void SDL_WM_SetCaption(const char* title, const char* icon)
{
    static const auto real = next<void (*)(const char*, const char*)>("SDL_WM_SetCaption");
    if (CALLED_FROM_PROGRAM) note("caption %s icon %s", title != nullptr ? title : "null", icon != nullptr ? icon : "null");
    real(title, icon);
}

extern "C" int SDL_SetColorKey(SDL_Surface* surface, Uint32 flags, Uint32 key)
{
    static const auto real = next<int (*)(SDL_Surface*, Uint32, Uint32)>("SDL_SetColorKey");
    if (CALLED_FROM_PROGRAM && surface != nullptr) {
        if (sheet == nullptr && (flags & SDL_SRCCOLORKEY)) sheet = surface;
        note("key %s flags=0x%x %s %s", surface_name(surface), unsigned(flags), key_name(surface, key),
             format_name(surface));
    }
    return real(surface, flags, key);
}

extern "C" int SDL_Flip(SDL_Surface* surface)
{
    static const auto real = next<int (*)(SDL_Surface*)>("SDL_Flip");
    if (!CALLED_FROM_PROGRAM) return real(surface);
    if (++flips == 1) note_sheet();
    if (flips == setting("NORVALE_FAIL_FLIP")) {
        note("flip failed");
        return -1;
    }
    const int queued = SDL_PeepEvents(nullptr, 64, SDL_PEEKEVENT, SDL_ALLEVENTS);
    if (queued > 0) {
        note("flip with %d events queued", queued);
    } else {
        note("flip");
    }
    return real(surface);
}

extern "C" int SDL_PollEvent(SDL_Event* event)
{
    static const auto real = next<int (*)(SDL_Event*)>("SDL_PollEvent");
    static int queued_in_frame = 0;
    const int frame = flips + 1;
    const long held = setting("NORVALE_HOLD_KEY");
    if (CALLED_FROM_PROGRAM && held > 0 && held < SDLK_LAST) SDL_GetKeyState(nullptr)[held] = 1;
    if (CALLED_FROM_PROGRAM && frame == setting("NORVALE_QUIT_IN_FRAME") && queued_in_frame != frame) {
        queued_in_frame = frame;
        for (Uint8 type : {Uint8(SDL_KEYDOWN), Uint8(SDL_QUIT), Uint8(SDL_KEYUP)}) {
            SDL_Event pushed{};
            pushed.type = type;
            SDL_PushEvent(&pushed);
        }
    }
    return real(event);
}

namespace {

bool inside(const SDL_Surface* surface, const SDL_Rect& rect)
{
    return rect.x >= 0 && rect.y >= 0 && rect.x + rect.w <= surface->w && rect.y + rect.h <= surface->h;
}

bool same_pixels(const SDL_Surface* a, const SDL_Rect& in_a, const SDL_Surface* b, const SDL_Rect& in_b)
{
    const int bytes = a->format->BytesPerPixel;
    for (int y = 0; y < in_a.h; ++y) {
        const auto* row_a = static_cast<const Uint8*>(a->pixels) + (in_a.y + y) * a->pitch + in_a.x * bytes;
        const auto* row_b = static_cast<const Uint8*>(b->pixels) + (in_b.y + y) * b->pitch + in_b.x * bytes;
        if (std::memcmp(row_a, row_b, size_t(in_a.w * bytes)) != 0) return false;
    }
    return true;
}

// Where in the sheet the copied pixels are: the rectangle itself for a copy
// from the sheet; for a copy from another surface (a working copy of the
// sheet, say), the first sheet cell of the same size that holds the same
// pixels. False when none does.
bool sheet_rect_of(const SDL_Surface* source, const SDL_Rect& rect, SDL_Rect* found)
{
    if (source == sheet) {
        *found = rect;
        return true;
    }
    if (sheet == nullptr || rect.w == 0 || rect.h == 0 || !inside(source, rect) ||
        !same_format(source->format, sheet->format)) {
        return false;
    }
    for (int y = 0; y + rect.h <= sheet->h; y += rect.h) {
        for (int x = 0; x + rect.w <= sheet->w; x += rect.w) {
            const SDL_Rect cell = {Sint16(x), Sint16(y), rect.w, rect.h};
            if (same_pixels(source, rect, sheet, cell)) {
                *found = cell;
                return true;
            }
        }
    }
    return false;
}

void note_draw(SDL_Surface* source, const SDL_Rect* from, SDL_Surface* target, const SDL_Rect* at)
{
    if (target == nullptr || target != SDL_GetVideoSurface() || source == nullptr) return;
    const SDL_Rect whole = {0, 0, Uint16(source->w), Uint16(source->h)};
    const SDL_Rect& clip = from != nullptr ? *from : whole;
    const int x = at != nullptr ? at->x : 0;
    const int y = at != nullptr ? at->y : 0;
    const char* format = same_format(source->format, target->format) ? "" : " other-format";
    SDL_Rect in_sheet;
    if (sheet_rect_of(source, clip, &in_sheet)) {
        note("draw %d %d from %d %d %d %d%s", x, y, in_sheet.x, in_sheet.y, in_sheet.w, in_sheet.h, format);
    } else {
        note("draw %d %d from pixels not in the sheet%s", x, y, format);
    }
}

}  // namespace

extern "C" int SDL_UpperBlit(SDL_Surface* source, SDL_Rect* from, SDL_Surface* target, SDL_Rect* at)
{
    static const auto real = next<int (*)(SDL_Surface*, SDL_Rect*, SDL_Surface*, SDL_Rect*)>("SDL_UpperBlit");
    if (CALLED_FROM_PROGRAM) note_draw(source, from, target, at);
    return real(source, from, target, at);
}

extern "C" int SDL_LowerBlit(SDL_Surface* source, SDL_Rect* from, SDL_Surface* target, SDL_Rect* at)
{
    static const auto real = next<int (*)(SDL_Surface*, SDL_Rect*, SDL_Surface*, SDL_Rect*)>("SDL_LowerBlit");
    if (CALLED_FROM_PROGRAM) note_draw(source, from, target, at);
    return real(source, from, target, at);
}

extern "C" void SDL_FreeSurface(SDL_Surface* surface)
{
    static const auto real = next<void (*)(SDL_Surface*)>("SDL_FreeSurface");
    // Freeing null does nothing, so it is not worth a line.
    if (CALLED_FROM_PROGRAM && surface != nullptr) note("free %s", surface_name(surface));
    real(surface);
}

extern "C" void SDL_Quit(void)
{
    static const auto real = next<void (*)()>("SDL_Quit");
    note(CALLED_FROM_PROGRAM ? "quit" : "quit from outside the program");
    real();
}

// ---- The tiles ----------------------------------------------------------------------------------

namespace {

// The mangled names of the allocation functions that take a size_t, which is
// mangled as the type it is here: unsigned long ("m") on 64-bit Linux,
// unsigned int ("j") on 32-bit systems.
constexpr bool SIZE_IS_INT = std::is_same_v<std::size_t, unsigned int>;
const char* const NEW_NAME = SIZE_IS_INT ? "_Znwj" : "_Znwm";
const char* const SIZED_DELETE_NAME = SIZE_IS_INT ? "_ZdlPvj" : "_ZdlPvm";

}  // namespace

void* operator new(std::size_t size)
{
    static const auto real = next<void* (*)(std::size_t)>(NEW_NAME);
    void* pointer = real(size);
    note_new(pointer, size, CALLED_FROM_PROGRAM);
    return pointer;
}

void operator delete(void* pointer) noexcept
{
    static const auto real = next<void (*)(void*)>("_ZdlPv");
    note_delete(pointer, CALLED_FROM_PROGRAM);
    real(pointer);
}

void operator delete(void* pointer, std::size_t size) noexcept
{
    static const auto real = next<void (*)(void*, std::size_t)>(SIZED_DELETE_NAME);
    note_delete(pointer, CALLED_FROM_PROGRAM);
    real(pointer, size);
}
