// SPDX-License-Identifier: Zlib
// Preloaded into the program by sdl_environment_test: writes down, as SDL_Init
// is called, what SDL will read of the two variables, to the file named by
// NORVALE_ENVIRONMENT_PROBE, one "NAME=value" line each ("NAME" alone: unset).
#include <SDL/SDL.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>

extern "C" int SDL_Init(Uint32 flags)
{
    static const auto init = reinterpret_cast<int (*)(Uint32)>(dlsym(RTLD_NEXT, "SDL_Init"));
    if (const char* path = std::getenv("NORVALE_ENVIRONMENT_PROBE")) {
        if (std::FILE* out = std::fopen(path, "w")) {
            for (const char* name : {"SDL_RENDER_DRIVER", "SDL_FRAMEBUFFER_ACCELERATION"}) {
                const char* value = std::getenv(name);
                if (value != nullptr) {
                    std::fprintf(out, "%s=%s\n", name, value);
                } else {
                    std::fprintf(out, "%s\n", name);
                }
            }
            std::fclose(out);
        }
    }
    return init(flags);
}
