// SPDX-License-Identifier: Zlib
// The frame's own work, move_camera and show_tiles, allocates nothing: every
// allocation through malloc, calloc, realloc or new is counted here.
//
// The count starts after one warm-up frame: on sdl12-compat, SDL2 allocates
// 16 bytes once, inside the first blit, and never again; classic SDL 1.2
// allocates nothing there at all. The warm-up frame is held to that.
#include "world.h"

#include "support/scene.h"
#include "support/scratch.h"
#include "support/sheets.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

extern "C" void* __libc_malloc(size_t size);
extern "C" void* __libc_calloc(size_t count, size_t size);
extern "C" void* __libc_realloc(void* block, size_t size);

namespace {
bool counting = false;
long allocations = 0;
}  // namespace

extern "C" void* malloc(size_t size)
{
    if (counting) ++allocations;
    return __libc_malloc(size);
}

extern "C" void* calloc(size_t count, size_t size)
{
    if (counting) ++allocations;
    return __libc_calloc(count, size);
}

extern "C" void* realloc(void* block, size_t size)
{
    if (counting) ++allocations;
    return __libc_realloc(block, size);
}

namespace {

TEST(FrameWork, AllocatesNothingFrameAfterFrame)
{
    ASSERT_TRUE(start_dummy_video());
    ScratchDir dir;
    ASSERT_TRUE(write_solid_sheet(dir.file("tiles.png")));
    tile_sheet = load_image(dir.file("tiles.png"));
    ASSERT_NE(tile_sheet, nullptr);
    screen = software_screen();
    ASSERT_NE(screen, nullptr);
    set_clips();
    ASSERT_TRUE(prepare_tile_drawing());  // so that the plain copies are counted too
    OwnLevel own{};
    use_level(own);
    std::array<Uint8, SDLK_LAST> keys{};
    keys[SDLK_RIGHT] = 1;
    keys[SDLK_DOWN] = 1;
    key_states = keys.data();

    counting = true;
    move_camera();  // the warm-up frame
    show_tiles();
    const long warm_up = allocations;
    allocations = 0;
    for (int frame = 1; frame < 400; ++frame) {  // across the level and into its corner
        move_camera();
        show_tiles();
    }
    counting = false;
    EXPECT_EQ(allocations, 0);
    const bool on_sdl2 = SDL_Linked_Version()->patch >= 50;  // sdl12-compat numbers from 1.2.50
    EXPECT_LE(warm_up, on_sdl2 ? 1 : 0);
    EXPECT_EQ(camera.x, 160);
    EXPECT_EQ(camera.y, 320);

    key_states = SDL_GetKeyState(nullptr);
    release_tile_drawing();
    std::fill(std::begin(tiles), std::end(tiles), nullptr);
    SDL_FreeSurface(screen);
    SDL_FreeSurface(tile_sheet);
    SDL_Quit();
}

// Keeps the optimizer from removing an allocation whose block is never used,
// as clang does with a malloc and free pair.
void escape(void* block)
{
    asm volatile("" : : "g"(block) : "memory");
}

// The counter itself works: a frame that did allocate would be seen.
TEST(FrameWork, TheCounterSeesAnAllocation)
{
    counting = true;
    void* block = std::malloc(16);
    escape(block);
    int* number = new int(3);
    escape(number);
    counting = false;
    EXPECT_EQ(allocations, 2);
    delete number;
    std::free(block);
    allocations = 0;
}

}  // namespace
