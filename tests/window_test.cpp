// The whole program in a real window on an X server of its own: real key
// presses, real pixels, the real close request.
#include "support/process.h"
#include "support/scratch.h"
#include "support/sheets.h"
#include "support/xsession.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <optional>
#include <random>
#include <thread>

namespace {

using Types = std::array<int, 100>;

constexpr int VIEW_W = 640;
constexpr int VIEW_H = 480;
const Milliseconds SHOWN(5000);

// A map of plain tiles with the named cells set.
Types plain_map(std::initializer_list<std::array<int, 3>> cells)
{
    Types types;
    types.fill(3);
    for (const auto& c : cells) types[size_t(c[0] * 10 + c[1])] = c[2];
    return types;
}

// Tiles 1 to 6 in no pattern, and no start: nothing is searched or marked,
// and every view position looks different.
Types patterned_map()
{
    std::mt19937 random(7);
    Types types;
    for (int& type : types) type = std::uniform_int_distribution<int>(1, 6)(random);
    return types;
}

std::string map_text(const Types& types)
{
    std::string text;
    for (size_t i = 0; i < types.size(); ++i) text += std::to_string(types[i]) + (i % 10 == 9 ? "\n" : " ");
    return text;
}

Rgb expected_pixel(const Types& types, int camera_x, int camera_y, int x, int y)
{
    return type_colour(types[size_t((y + camera_y) / 80 * 10 + (x + camera_x) / 80)]);
}

// True when the screenshot is, pixel for pixel, the view at the camera.
bool shows_view(const Picture& shot, const Types& types, int camera_x, int camera_y)
{
    if (shot.width != VIEW_W || shot.height != VIEW_H) return false;
    for (int y = 0; y < VIEW_H; ++y)
        for (int x = 0; x < VIEW_W; ++x)
            if (shot.at(x, y) != expected_pixel(types, camera_x, camera_y, x, y)) return false;
    return true;
}

struct CameraAt {
    int x, y;
};

// The one camera position whose view the screenshot is; none for a screen
// that is no whole view, such as the black first frame.
std::optional<CameraAt> camera_of(const Picture& shot, const Types& types)
{
    for (int cy = 0; cy <= 320; ++cy)
        for (int cx = 0; cx <= 160; ++cx) {
            bool fits = true;
            for (int probe = 0; probe < 48 && fits; ++probe) {
                const int x = (probe % 8) * 80 + 37, y = (probe / 8) * 80 + 41;
                fits = shot.at(x, y) == expected_pixel(types, cx, cy, x, y);
            }
            if (fits && shows_view(shot, types, cx, cy)) return CameraAt{cx, cy};
        }
    return std::nullopt;
}

// A scratch directory with the solid-colour sheet and a map.
struct Scene {
    ScratchDir dir;
    explicit Scene(const Types& types)
    {
        EXPECT_TRUE(write_solid_sheet(dir.file("tiles.png")));
        dir.write("tile.map", map_text(types));
    }
};

class InWindow : public testing::Test {
protected:
    void start(const Types& types)
    {
        shown = types;
        scene = std::make_unique<Scene>(types);
        run = std::make_unique<WindowRun>(scene->dir.path());
        ASSERT_NE(run->window, 0u) << "no window titled Norvale";
        run->desktop.focus(run->window);
    }
    std::optional<CameraAt> camera_now() { return camera_of(run->desktop.screenshot(run->window), shown); }
    // Holds `keysym` until the view reaches the camera, then a little longer.
    std::optional<CameraAt> hold_until(unsigned long keysym, CameraAt target, Milliseconds timeout)
    {
        run->desktop.press(keysym);
        run->wait_for_screen([&](const Picture& shot) { return shows_view(shot, shown, target.x, target.y); }, timeout);
        std::this_thread::sleep_for(Milliseconds(300));  // held on past the edge
        run->desktop.release(keysym);
        std::this_thread::sleep_for(Milliseconds(150));
        return camera_now();
    }

    Types shown{};
    std::unique_ptr<Scene> scene;
    std::unique_ptr<WindowRun> run;
};

TEST_F(InWindow, IsTitledNorvaleAndSized640By480)
{
    start(patterned_map());
    EXPECT_EQ(run->desktop.title(run->window), "Norvale");
    EXPECT_EQ(run->desktop.width(run->window), 640);
    EXPECT_EQ(run->desktop.height(run->window), 480);
}

// ---- The first view, path tiles included ---------------------------------------------

struct ViewCase {
    const char* name;
    Types map;
    Types marked;  // the map as the marking leaves it, worked out by hand
};

void PrintTo(const ViewCase& c, std::ostream* out)
{
    *out << c.name;
}

class FirstView : public InWindow, public testing::WithParamInterface<ViewCase> {};

TEST_P(FirstView, ShowsEveryTileInTheColourOfItsType)
{
    start(GetParam().map);
    const Picture shot = run->wait_for_screen(
        [&](const Picture& s) { return shows_view(s, GetParam().marked, 0, 0); }, SHOWN);
    EXPECT_TRUE(shows_view(shot, GetParam().marked, 0, 0));
}

INSTANTIATE_TEST_SUITE_P(
    Maps, FirstView,
    testing::Values(
        // Start (0, 0), goal (2, 2), wall (1, 1): closes (0,0) (0,1) (1,2) (2,2);
        // marks the parents of the last two, (0, 1) and (1, 2).
        ViewCase{"one_wall", plain_map({{0, 0, 0}, {2, 2, 1}, {1, 1, 2}}),
                 plain_map({{0, 0, 0}, {2, 2, 1}, {1, 1, 2}, {0, 1, 4}, {1, 2, 4}})},
        // Start (2, 2), goal (0, 0), walls (0, 1) and (1, 1): the start itself
        // and the abandoned (1, 2) are marked too.
        ViewCase{"two_walls", plain_map({{2, 2, 0}, {0, 0, 1}, {0, 1, 2}, {1, 1, 2}}),
                 plain_map({{2, 2, 4}, {0, 0, 1}, {0, 1, 2}, {1, 1, 2}, {1, 0, 4}, {2, 1, 4}, {1, 2, 4}})},
        // The goal beside the start: two closed nodes, nothing marked.
        ViewCase{"goal_beside_start", plain_map({{3, 3, 0}, {4, 4, 1}, {5, 5, 6}}),
                 plain_map({{3, 3, 0}, {4, 4, 1}, {5, 5, 6}})},
        // Walls on both sides of the first diagonal step: (1, 1) is entered anyway.
        ViewCase{"diagonal_between_walls", plain_map({{0, 0, 0}, {2, 2, 1}, {0, 1, 2}, {1, 0, 2}}),
                 plain_map({{0, 0, 0}, {2, 2, 1}, {0, 1, 2}, {1, 0, 2}, {1, 1, 4}})}),
    [](const testing::TestParamInfo<ViewCase>& info) { return std::string(info.param.name); });

// ---- Scrolling ----------------------------------------------------------------------------

TEST_F(InWindow, ScrollsToEachCornerAndStopsThere)
{
    start(patterned_map());
    ASSERT_TRUE(shows_view(run->wait_for_screen([&](const Picture& s) { return shows_view(s, shown, 0, 0); }, SHOWN),
                           shown, 0, 0));
    const Milliseconds long_hold(25000);

    auto at = hold_until(XK_Down, {0, 320}, long_hold);
    ASSERT_TRUE(at.has_value());
    EXPECT_EQ(at->x, 0);
    EXPECT_EQ(at->y, 320);

    at = hold_until(XK_Right, {160, 320}, long_hold);
    ASSERT_TRUE(at.has_value());
    EXPECT_EQ(at->x, 160);
    EXPECT_EQ(at->y, 320);

    at = hold_until(XK_Up, {160, 0}, long_hold);
    ASSERT_TRUE(at.has_value());
    EXPECT_EQ(at->x, 160);
    EXPECT_EQ(at->y, 0);
}

TEST_F(InWindow, ScrollsAbout30PixelsASecond)
{
    start(patterned_map());
    run->wait_for_screen([&](const Picture& s) { return shows_view(s, shown, 0, 0); }, SHOWN);
    run->desktop.press(XK_d);
    std::optional<CameraAt> first;
    run->wait_for_screen([&](const Picture& s) { first = camera_of(s, shown); return first && first->x > 0; }, SHOWN);
    ASSERT_TRUE(first.has_value());
    const auto began = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(Milliseconds(3000));
    const auto last = camera_now();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    run->desktop.release(XK_d);
    ASSERT_TRUE(last.has_value());
    const double speed = (last->x - first->x) / seconds;
    EXPECT_GT(speed, 20.0);
    EXPECT_LT(speed, 34.0);
    EXPECT_EQ(last->y, 0);
}

TEST_F(InWindow, AKeyPressedAndReleasedBetweenFramesChangesNothing)
{
    start(patterned_map());
    run->wait_for_screen([&](const Picture& s) { return shows_view(s, shown, 0, 0); }, SHOWN);
    for (unsigned long keysym : {XK_Right, XK_Down, XK_d, XK_s}) {
        run->desktop.tap(keysym);
        std::this_thread::sleep_for(Milliseconds(120));
    }
    std::this_thread::sleep_for(Milliseconds(200));
    const auto at = camera_now();
    ASSERT_TRUE(at.has_value());
    EXPECT_EQ(at->x, 0);
    EXPECT_EQ(at->y, 0);
}

// ---- The colour key -------------------------------------------------------------------

TEST_F(InWindow, CyanPixelsOfTheSheetShowTheBlackOfTheFreshScreen)
{
    scene = std::make_unique<Scene>(plain_map({}));
    ASSERT_TRUE(write_solid_sheet(scene->dir.file("tiles.png"), [](Picture& sheet) {
        for (int y = 20; y < 40; ++y)
            for (int x = 160 + 20; x < 160 + 40; ++x) sheet.at(x, y) = {0, 255, 255};  // in the type 3 cell
        sheet.at(160 + 50, 50) = {0, 254, 255};
    }));
    shown = plain_map({});
    run = std::make_unique<WindowRun>(scene->dir.path());
    ASSERT_NE(run->window, 0u);
    const Picture shot = run->wait_for_screen(
        [](const Picture& s) { return s.at(0, 0) == type_colour(3) && s.at(639, 479) == type_colour(3); }, SHOWN);
    for (int tile = 0; tile < 48; ++tile) {
        const int left = tile % 8 * 80, top = tile / 8 * 80;
        EXPECT_EQ(shot.at(left + 25, top + 25), (Rgb{0, 0, 0})) << "tile " << tile;
        EXPECT_EQ(shot.at(left + 50, top + 50), (Rgb{0, 254, 255})) << "tile " << tile;
        EXPECT_EQ(shot.at(left + 10, top + 10), type_colour(3)) << "tile " << tile;
    }
}

// ---- Ending the run -------------------------------------------------------------------

TEST_F(InWindow, TheCloseRequestEndsTheRunWithStatusZeroWithinASecond)
{
    start(patterned_map());
    run->wait_for_screen([&](const Picture& s) { return shows_view(s, shown, 0, 0); }, SHOWN);
    run->desktop.request_close(run->window);
    ASSERT_TRUE(run->program->wait_for_exit(Milliseconds(1000)));
    EXPECT_EQ(run->program->status(), 0);
}

TEST_F(InWindow, SigtermEndsTheRunWithStatusZeroWithinASecond)
{
    start(patterned_map());
    run->wait_for_screen([&](const Picture& s) { return shows_view(s, shown, 0, 0); }, SHOWN);
    run->program->signal(SIGTERM);
    ASSERT_TRUE(run->program->wait_for_exit(Milliseconds(1000)));
    EXPECT_EQ(run->program->status(), 0);
}

}  // namespace
