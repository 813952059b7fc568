// SPDX-License-Identifier: Zlib
// Preloaded into the program by a test: its first SDL_Flip commits the fault
// that NORVALE_FAULT names, as a bug in the program or a library would:
//   segv   a write through a null pointer
//   fpe    an integer division by zero
//   bus    a read from a mapped file past its end
// Without NORVALE_FAULT the flip is SDL's own.
#include <SDL/SDL.h>

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

void commit(const char* fault)
{
    if (std::strcmp(fault, "segv") == 0) {
        *static_cast<volatile int*>(nullptr) = 1;
    } else if (std::strcmp(fault, "fpe") == 0) {
        // Both volatile: the compiler turns 1 / x into a comparison.
        volatile int dividend = 7, zero = 0;
        volatile int quotient = dividend / zero;
        (void)quotient;
    } else if (std::strcmp(fault, "bus") == 0) {
        // An empty file mapped a page long: its first byte lies past its end.
        const int file = memfd_create("norvale-empty", 0);
        void* page = mmap(nullptr, 4096, PROT_READ, MAP_SHARED, file, 0);
        if (page != MAP_FAILED) (void)*static_cast<volatile char*>(page);
    }
}

}  // namespace

extern "C" int SDL_Flip(SDL_Surface* screen)
{
    if (const char* fault = std::getenv("NORVALE_FAULT")) commit(fault);
    using Flip = int (*)(SDL_Surface*);
    static const auto real = reinterpret_cast<Flip>(dlsym(RTLD_NEXT, "SDL_Flip"));
    return real != nullptr ? real(screen) : -1;
}
