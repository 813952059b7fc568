// The browser build in headless Chromium, against the desktop program in a
// window under Xvfb: the same map and sheet on both, compared pixel for pixel
// on the first frame and at each corner of the level; and what the page says
// when the program ends.
#include "browser.h"
#include "support/png_chunks.h"
#include "support/process.h"
#include "support/scratch.h"
#include "support/sheets.h"
#include "support/views.h"
#include "support/xsession.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>

namespace {

const Milliseconds SHOWN(15000);
const Milliseconds ENDED(10000);
const std::string SCENE_PAGE = "/norvale.html?map=/scene/tile.map&sheet=/scene/tiles.png";

using Clock = std::chrono::steady_clock;

bool all_black(const Picture& shot)
{
    for (const Rgb& p : shot.pixels)
        if (p != Rgb{0, 0, 0}) return false;
    return true;
}

// How many pixels differ, and the first of them, for a failure message.
std::string difference(const Picture& a, const Picture& b)
{
    if (a.width != b.width || a.height != b.height) {
        return "sizes " + std::to_string(a.width) + "x" + std::to_string(a.height) + " and " +
               std::to_string(b.width) + "x" + std::to_string(b.height);
    }
    int count = 0;
    std::string first;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (a.at(x, y) != b.at(x, y) && count++ == 0) {
                const Rgb p = a.at(x, y), q = b.at(x, y);
                first = " first at (" + std::to_string(x) + ", " + std::to_string(y) + "): " + std::to_string(p.r) +
                        "," + std::to_string(p.g) + "," + std::to_string(p.b) + " against " + std::to_string(q.r) +
                        "," + std::to_string(q.g) + "," + std::to_string(q.b);
            }
    return std::to_string(count) + " pixels differ" + first;
}

// Looks until a drawn picture stays the same from one look to the next.
Picture settled(const std::function<Picture()>& look, Milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    Picture before = look();
    for (;;) {
        std::this_thread::sleep_for(Milliseconds(200));
        Picture now = look();
        if ((!all_black(now) && now.pixels == before.pixels) || Clock::now() >= deadline) return now;
        before = std::move(now);
    }
}

// ---- Scenes: one map and sheet, the same for the window and the page ------------------

struct SceneCase {
    const char* name;
    // Writes tile.map and tiles.png into the directory; null for the sample
    // data, which the page shows without a query.
    std::function<void(const ScratchDir&)> write;
};

void PrintTo(const SceneCase& c, std::ostream* out)
{
    *out << c.name;
}

std::function<void(const ScratchDir&)> solid(const Types& map)
{
    return [map](const ScratchDir& dir) {
        dir.write("tile.map", map_text(map));
        ASSERT_TRUE(write_solid_sheet(dir.file("tiles.png")));
    };
}

// The solid sheet with see-through squares of cyan in every cell that a
// tile shows, and beside each a pixel one step from cyan, which is drawn.
std::function<void(const ScratchDir&)> holed(const Types& map)
{
    return [map](const ScratchDir& dir) {
        dir.write("tile.map", map_text(map));
        ASSERT_TRUE(write_solid_sheet(dir.file("tiles.png"), [](Picture& sheet) {
            for (int cell = 0; cell < 7; ++cell) {
                const int left = cell < 3 ? cell * 80 : cell < 6 ? (cell - 3) * 80 : 0;
                const int top = cell < 3 ? 0 : cell < 6 ? 80 : 160;
                for (int y = 10 + cell * 6; y < 40 + cell * 6; ++y)
                    for (int x = 15 + cell * 4; x < 45 + cell * 4; ++x) sheet.at(left + x, top + y) = {0, 255, 255};
                sheet.at(left + 60, top + 60) = {0, 254, 255};
                sheet.at(left + 61, top + 60) = {1, 255, 255};
            }
        }));
    };
}

// Both sides of one comparison, started on the same scene.
class BothSides {
public:
    explicit BothSides(const SceneCase& scene)
    {
        if (scene.write) scene.write(dir_);
        const std::string program_dir = scene.write ? dir_.path() : data_dir();
        window_ = std::make_unique<WindowRun>(program_dir);
        if (window_->window == 0) throw std::runtime_error("no window titled Norvale");
        window_->desktop.focus(window_->window);
        browser_ = std::make_unique<Browser>(dir_.path());
        browser_->open(scene.write ? SCENE_PAGE : "/norvale.html");
    }
    Picture desktop() { return window_->desktop.screenshot(window_->window); }
    Picture page() { return browser_->shot(); }
    WindowRun& window() { return *window_; }
    Browser& browser() { return *browser_; }

private:
    ScratchDir dir_;
    std::unique_ptr<WindowRun> window_;
    std::unique_ptr<Browser> browser_;
};

const SceneCase SCENES[] = {
    {"sample", nullptr},
    {"patterned", solid(patterned_map())},
    // The search marks its start and an abandoned cell too.
    {"two_walls", solid(plain_map({{2, 2, 0}, {0, 0, 1}, {0, 1, 2}, {1, 1, 2}}))},
    // Start and goal far apart, round a wall.
    {"long_way_round", solid(plain_map({{5, 0, 0}, {4, 9, 1}, {2, 4, 2}, {3, 4, 2}, {4, 4, 2}, {5, 4, 2}, {6, 4, 2}}))},
    // No start: nothing is searched or marked.
    {"no_start", solid(plain_map({{9, 9, 1}, {0, 5, 6}, {3, 3, 5}}))},
    {"cyan_holes", holed(plain_map({{0, 0, 0}, {2, 2, 1}, {1, 1, 2}, {4, 4, 5}, {5, 1, 6}}))},
};

// ---- The first frame --------------------------------------------------------------------

class FirstFrame : public testing::TestWithParam<SceneCase> {};

TEST_P(FirstFrame, IsTheDesktopWindowPixelForPixel)
{
    BothSides both(GetParam());
    const Picture desktop = settled([&] { return both.desktop(); }, SHOWN);
    ASSERT_FALSE(all_black(desktop)) << "the window showed nothing";
    const Picture page = settled([&] { return both.page(); }, SHOWN);
    EXPECT_EQ(page.width, 640);
    EXPECT_EQ(page.height, 480);
    EXPECT_TRUE(page.pixels == desktop.pixels) << difference(page, desktop);
    EXPECT_EQ(both.browser().exit_status(), std::nullopt) << both.browser().status_text();
}

INSTANTIATE_TEST_SUITE_P(Scenes, FirstFrame, testing::ValuesIn(SCENES),
                         [](const testing::TestParamInfo<SceneCase>& info) { return std::string(info.param.name); });

// The solid sheet's colours tell what the page drew where: the cyan squares
// show the black of the new canvas, the pixels next to cyan are drawn.
TEST(ColourKey, LeavesTheCanvasUnderCyanUnchangedAndDrawsTheColoursBesideIt)
{
    BothSides both({"cyan_holes_on_plain", holed(plain_map({}))});
    const Picture page = settled([&] { return both.page(); }, SHOWN);
    for (int tile = 0; tile < 48; ++tile) {
        const int left = tile % 8 * 80, top = tile / 8 * 80;
        // Type 3's cell is the third of the solid sheet's cells.
        EXPECT_EQ(page.at(left + 30, top + 30), (Rgb{0, 0, 0})) << "tile " << tile;
        EXPECT_EQ(page.at(left + 60, top + 60), (Rgb{0, 254, 255})) << "tile " << tile;
        EXPECT_EQ(page.at(left + 61, top + 60), (Rgb{1, 255, 255})) << "tile " << tile;
        EXPECT_EQ(page.at(left + 5, top + 5), type_colour(3)) << "tile " << tile;
    }
}

// ---- Scrolling to each corner --------------------------------------------------------------

struct Leg {
    unsigned long keysym;  // for the window
    const char* key;       // for the page
    int distance;          // in pixels, to the next corner
};

// Down the left edge, right along the bottom, up the right edge, left along the top.
const Leg TOUR[] = {{XK_Down, "ArrowDown", 320}, {XK_d, "d", 160}, {XK_w, "w", 320}, {XK_Left, "ArrowLeft", 160}};

// One side of the tour: it holds a key until the view has stopped at the edge.
struct Holder {
    std::function<Picture()> look;
    std::function<void(bool)> hold;
    Picture last{0, 0, {}};
    int unchanged = 0;
    bool done = false;
};

// Holds the leg's key on both sides until each view has stopped moving; a view
// counts as stopped when the key has been held long enough for the distance at
// 30 frames a second and three looks over a second found it the same.
void travel(const Leg& leg, Holder& a, Holder& b)
{
    const auto start = Clock::now();
    const auto long_enough = start + Milliseconds(leg.distance * 33);
    const auto deadline = long_enough + Milliseconds(60000);
    for (Holder* side : {&a, &b}) {
        side->hold(true);
        side->done = false;
        side->unchanged = 0;
        side->last = Picture(0, 0, {});
    }
    while (!(a.done && b.done) && Clock::now() < deadline) {
        std::this_thread::sleep_for(Milliseconds(350));
        for (Holder* side : {&a, &b}) {
            if (side->done) continue;
            Picture now = side->look();
            side->unchanged = now.pixels == side->last.pixels ? side->unchanged + 1 : 0;
            side->last = std::move(now);
            if (Clock::now() >= long_enough && side->unchanged >= 3) {
                side->hold(false);
                side->done = true;
            }
        }
    }
    for (Holder* side : {&a, &b})
        if (!side->done) side->hold(false);
}

class Corners : public testing::TestWithParam<SceneCase> {};

TEST_P(Corners, EachIsTheDesktopWindowPixelForPixel)
{
    BothSides both(GetParam());
    Holder desktop{[&] { return both.desktop(); }, nullptr};
    Holder page{[&] { return both.page(); }, nullptr};
    const Picture first_desktop = settled(desktop.look, SHOWN);
    const Picture first_page = settled(page.look, SHOWN);
    ASSERT_TRUE(first_page.pixels == first_desktop.pixels) << "first frame: " << difference(first_page, first_desktop);

    const char* const corners[] = {"bottom left", "bottom right", "top right", "top left"};
    for (size_t i = 0; i < std::size(TOUR); ++i) {
        const Leg& leg = TOUR[i];
        desktop.hold = [&](bool down) {
            if (down) both.window().desktop.press(leg.keysym);
            else both.window().desktop.release(leg.keysym);
        };
        page.hold = [&](bool down) {
            if (down) both.browser().down(leg.key);
            else both.browser().up(leg.key);
        };
        travel(leg, desktop, page);
        ASSERT_TRUE(desktop.done && page.done) << corners[i] << ": a view never stopped";
        EXPECT_TRUE(page.last.pixels == desktop.last.pixels) << corners[i] << ": " << difference(page.last, desktop.last);
    }
}

// The cyan holes show what earlier frames left on the screen, so there the
// views at the corners depend on every frame drawn on the way.
const SceneCase CORNER_SCENES[] = {SCENES[0], SCENES[1], {"cyan_holes", holed(patterned_map())}};

INSTANTIATE_TEST_SUITE_P(Scenes, Corners, testing::ValuesIn(CORNER_SCENES),
                         [](const testing::TestParamInfo<SceneCase>& info) { return std::string(info.param.name); });

}  // namespace
