// SPDX-License-Identifier: Zlib
#include "app.h"
#include "world.h"

#include "support/cases.h"
#include "support/dummy_video.h"
#include "support/scene.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <vector>

// ---- A counter and a sleep that a test can script -------------------------------

namespace {
bool clock_scripted = false;
std::deque<Uint32> readings;  // what the counter reads next, in order; it stays at the last
std::vector<Uint32> sleeps;   // every SDL_Delay asked for
}  // namespace

extern "C" Uint32 SDL_GetTicks(void)
{
    using Ticks = Uint32 (*)();
    static const Ticks real = reinterpret_cast<Ticks>(dlsym(RTLD_NEXT, "SDL_GetTicks"));
    if (!clock_scripted) return real();
    const Uint32 now = readings.front();
    if (readings.size() > 1) readings.pop_front();
    return now;
}

extern "C" void SDL_Delay(Uint32 ms)
{
    using Delay = void (*)(Uint32);
    static const Delay real = reinterpret_cast<Delay>(dlsym(RTLD_NEXT, "SDL_Delay"));
    if (clock_scripted) {
        sleeps.push_back(ms);
    } else {
        real(ms);
    }
}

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

// The counter's readings in turn; time stands still after the last.
struct PaceFrameCase : NamedCase {
    Uint32 start;
    std::vector<Uint32> readings;
    std::vector<Uint32> sleeps;
};

class PaceFrame : public testing::TestWithParam<PaceFrameCase> {};

TEST_P(PaceFrame, SleepsWhatTheLatestReadingLeavesOfTheFrame)
{
    const PaceFrameCase& c = GetParam();
    readings.assign(c.readings.begin(), c.readings.end());
    sleeps.clear();
    clock_scripted = true;
    pace_frame(c.start);
    clock_scripted = false;
    EXPECT_EQ(sleeps, c.sleeps);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, PaceFrame,
    testing::Values(
        PaceFrameCase{"quick_frame", 1000, {1010, 1012}, {21}},
        PaceFrameCase{"nothing_passed", 1000, {1000, 1000}, {33}},
        PaceFrameCase{"full_frame", 1000, {1033}, {}},
        PaceFrameCase{"slow_frame", 1000, {1090}, {}},
        PaceFrameCase{"ran_out_before_the_second_reading", 1000, {1032, 1033}, {}},
        PaceFrameCase{"ran_well_past_before_the_second_reading", 1000, {1020, 1045}, {}},
        PaceFrameCase{"across_the_wrap", 0xFFFFFFF0u, {0x00000002u, 0x00000005u}, {12}},
        PaceFrameCase{"full_frame_across_the_wrap", 0xFFFFFFF0u, {0x00000011u}, {}}),
    CaseName());

class Events : public OnDummyVideo {
protected:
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
