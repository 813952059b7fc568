// SPDX-License-Identifier: Zlib
// The program runs on the SDL 1.2 it was built against: the system's SDL 1.2
// in the main build (classic SDL 1.2, or sdl12-compat on SDL2 where that is
// all there is, as on Debian 13), sdl12-compat in the compat one. A build that
// took one runtime's headers and the other's library would pass everything
// else. Which runtime it is, the runtime itself says.
#include "support/process.h"
#include "support/scratch.h"

#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <cstdlib>

namespace {

std::string real_path(const std::string& path)
{
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) != nullptr ? resolved : path;
}

// sdl12-compat numbers its releases from 1.2.50; classic SDL 1.2 ended at 1.2.15.
bool runs_on_sdl12_compat()
{
    return SDL_Linked_Version()->patch >= 50;
}

TEST(Runtime, TheLinkedVersionIsTheOneCompiledAgainst)
{
    SDL_version compiled;
    SDL_VERSION(&compiled);
    const SDL_version* linked = SDL_Linked_Version();
    EXPECT_EQ(linked->major, compiled.major);
    EXPECT_EQ(linked->minor, compiled.minor);
    EXPECT_EQ(linked->patch, compiled.patch);
#ifdef NORVALE_COMPAT_SUITE
    EXPECT_TRUE(runs_on_sdl12_compat()) << "the compat build is made against sdl12-compat";
#endif
}

TEST(Runtime, TheProgramLoadsTheLibraryItWasLinkedWith)
{
    ScratchDir dir;
    dir.copy_in(data_dir() + "/tiles.png", "tiles.png");
    dir.copy_in(data_dir() + "/tile.map", "tile.map");
    FileWatch watch(dir.path());
    Process program(program_path(), dir.path(), headless());
    ASSERT_TRUE(watch.wait_for_close("tile.map", patience(PROGRAM_UP)));
    const std::string maps = read_file("/proc/" + std::to_string(program.pid()) + "/maps");
    EXPECT_NE(maps.find(real_path(NORVALE_LINKED_SDL)), std::string::npos) << maps;
    if (runs_on_sdl12_compat())
        EXPECT_NE(maps.find("libSDL2-2.0.so"), std::string::npos) << "sdl12-compat runs on SDL2";
    else
        EXPECT_EQ(maps.find("libSDL2"), std::string::npos) << "classic SDL 1.2 needs no SDL2";
    program.signal(SIGTERM);
    ASSERT_TRUE(program.wait_for_exit(patience(PROGRAM_ENDS)));
    EXPECT_EQ(program.status(), 0);
}

}  // namespace
