#include "app.h"
#include "world.h"

#include "support/scene.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

struct PaceCase {
    Uint32 start, now, sleep;
};

TEST(FramePacing, SleepsOutTheRestOf33Milliseconds)
{
    const PaceCase cases[] = {
        {1000, 1000, 33},              // nothing has passed
        {1000, 1001, 32},
        {1000, 1032, 1},
        {1000, 1033, 0},               // a full frame: no sleep
        {1000, 1500, 0},               // a slow frame is not made up for
        {0xFFFFFFF0u, 0x00000005u, 12},  // 21 ms across the counter's wrap
        {0xFFFFFFFFu, 0x00000020u, 0},   // 33 ms across the wrap
        {1000, 990, 33},               // never longer than a frame
    };
    for (const PaceCase& c : cases) {
        EXPECT_EQ(frame_sleep_ms(c.start, c.now), c.sleep) << c.start << " -> " << c.now;
    }
}

class Events : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(start_dummy_video()) << SDL_GetError();
    }
    static void TearDownTestSuite() { SDL_Quit(); }

    static void push(Uint8 type)
    {
        SDL_Event pushed{};
        pushed.type = type;
        ASSERT_EQ(SDL_PushEvent(&pushed), 0);
    }
};

TEST_F(Events, KeyEventsAloneAskForNothing)
{
    push(SDL_KEYDOWN);
    push(SDL_KEYUP);
    push(SDL_MOUSEMOTION);
    EXPECT_FALSE(drain_events());
    EXPECT_EQ(SDL_PollEvent(nullptr), 0) << "the queue is drained";
}

TEST_F(Events, AQuitAmongOtherEventsIsSeenAndTheQueueStillDrained)
{
    push(SDL_KEYDOWN);
    push(SDL_QUIT);
    push(SDL_KEYUP);
    push(SDL_ACTIVEEVENT);
    EXPECT_TRUE(drain_events());
    EXPECT_EQ(SDL_PollEvent(nullptr), 0);
    EXPECT_EQ(event.type, SDL_ACTIVEEVENT) << "the last event polled stays in `event`";
    EXPECT_FALSE(drain_events());
}

TEST(CleanUp, FreesTheSheetAndTheTilesThatExistAndShutsSdlDown)
{
    ASSERT_TRUE(start_dummy_video());
    tile_sheet = SDL_CreateRGBSurface(SDL_SWSURFACE, 8, 8, 32, 0, 0, 0, 0);
    for (int t = 0; t < 60; ++t) tiles[t] = new Tile{3, {0, 0, 80, 80}, true};  // a short map
    clean_up();
    EXPECT_EQ(SDL_WasInit(SDL_INIT_EVERYTHING), 0u);
    // The entries are left as they were; the program ends right after.
    std::fill(std::begin(tiles), std::end(tiles), nullptr);
    tile_sheet = nullptr;
}

}  // namespace
