// SPDX-License-Identifier: Zlib
// Any bytes as the tile sheet: load_image gives a surface or null, and never
// hangs or crashes, whatever the decoder is handed. Built with
// NORVALE_FUZZ_SIGNATURE, the bytes follow that signature, so that every
// input is one format's (fuzz_gif_sheet, fuzz_pcx_sheet); a finding is then
// reproduced with the signature before it.
#include "world.h"

#include <SDL/SDL.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {
std::string sheet_dir;
std::string sheet_path;

void remove_sheet_dir()
{
    std::remove(sheet_path.c_str());
    rmdir(sheet_dir.c_str());
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    // The conversion in load_image needs a video mode to convert to.
    if (SDL_Init(SDL_INIT_VIDEO) != 0 || SDL_SetVideoMode(SCREEN_WIDTH, SCREEN_HEIGHT, SCREEN_BPP, SDL_SWSURFACE) == nullptr) {
        std::abort();
    }
    // Every input is written to a file and read back: a directory in memory
    // ($TMPDIR, which the run script points at /dev/shm) keeps the disk out
    // of it. The directory goes when the process ends.
    const char* temporary = std::getenv("TMPDIR");
    std::string dir = std::string(temporary != nullptr && *temporary != '\0' ? temporary : "/tmp") + "/norvale-fuzz-XXXXXX";
    if (mkdtemp(dir.data()) == nullptr) std::abort();
    sheet_dir = dir;
    sheet_path = dir + "/tiles.png";
    std::atexit(remove_sheet_dir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    std::FILE* file = std::fopen(sheet_path.c_str(), "wb");
    if (file == nullptr) std::abort();
#ifdef NORVALE_FUZZ_SIGNATURE
    const std::string signature(NORVALE_FUZZ_SIGNATURE, sizeof NORVALE_FUZZ_SIGNATURE - 1);
    if (std::fwrite(signature.data(), 1, signature.size(), file) != signature.size()) std::abort();
#endif
    if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
    std::fclose(file);
    SDL_Surface* sheet = load_image(sheet_path);
    if (sheet != nullptr) SDL_FreeSurface(sheet);
    return 0;
}
