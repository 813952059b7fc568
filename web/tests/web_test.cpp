// SPDX-License-Identifier: Zlib
// The browser build in headless Chromium, against the desktop program in a
// window under Xvfb: the same map and sheet on both, compared pixel for pixel
// on the first frame and at each corner of the level; and what the page says
// when the program ends.
#include "browser.h"
#include "search.h"
#include "support/png_chunks.h"
#include "support/process.h"
#include "support/scratch.h"
#include "support/sheets.h"
#include "support/views.h"
#include "support/xsession.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>
#include <tuple>

namespace {

// Chromium run by an ordinary user needs user namespaces for its sandbox;
// where it can have none, each test here says so and is skipped.
#define SKIP_WHERE_CHROMIUM_HAS_NO_SANDBOX() \
    if (const auto why = chromium_sandbox_missing()) GTEST_SKIP() << *why

const Milliseconds SHOWN = patience(Milliseconds(15000));
const Milliseconds ENDED = patience(Milliseconds(10000));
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
    // The map as the solid sheet shows it, where nothing is marked or see-through.
    std::optional<Types> shown = std::nullopt;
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

// The solid sheet as RGBA, with rows of every alpha from see-through to
// opaque in every cell: the desktop's display format drops alpha and draws
// every such pixel in its own colour, cyan ones keyed out.
std::function<void(const ScratchDir&)> with_alpha(const Types& map)
{
    return [map](const ScratchDir& dir) {
        dir.write("tile.map", map_text(map));
        const Picture sheet = solid_sheet();
        std::vector<std::uint8_t> rgba;
        for (int y = 0; y < sheet.height; ++y)
            for (int x = 0; x < sheet.width; ++x) {
                const Rgb p = sheet.at(x, y);
                const int row = y % 80;
                const bool cyan = row >= 50 && row < 60 && x % 80 < 40;
                rgba.insert(rgba.end(), {cyan ? std::uint8_t(0) : p.r, cyan ? std::uint8_t(255) : p.g,
                                         cyan ? std::uint8_t(255) : p.b,
                                         std::uint8_t(row < 10 ? 0 : row < 40 ? (x % 80) * 3 + 7 : row < 60 ? 0 : 255)});
            }
        png_image image;
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
        image.width = png_uint_32(sheet.width);
        image.height = png_uint_32(sheet.height);
        image.format = PNG_FORMAT_RGBA;
        ASSERT_TRUE(png_image_write_to_file(&image, dir.file("tiles.png").c_str(), 0, rgba.data(), 0, nullptr));
    };
}

// A small sheet from the decoders' own test files, on a map of path tiles:
// each tile shows what of the sheet's top-left 80 x 80 the sheet has.
std::function<void(const ScratchDir&)> small_sheet(const std::string& file)
{
    return [file](const ScratchDir& dir) {
        std::string map;
        for (int i = 0; i < 100; ++i) map += i % 10 == 9 ? "4\n" : "4 ";
        dir.write("tile.map", map);
        dir.copy_in(NORVALE_TESTS_DIR "/fuzz/corpus/tile_sheet/" + file, "tiles.png");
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
    {"patterned", solid(patterned_map()), patterned_map()},
    // The search marks its start and an abandoned cell too.
    {"two_walls", solid(plain_map({{2, 2, 0}, {0, 0, 1}, {0, 1, 2}, {1, 1, 2}}))},
    // Start and goal far apart, round a wall.
    {"long_way_round", solid(plain_map({{5, 0, 0}, {4, 9, 1}, {2, 4, 2}, {3, 4, 2}, {4, 4, 2}, {5, 4, 2}, {6, 4, 2}}))},
    // No start: nothing is searched or marked.
    {"no_start", solid(plain_map({{9, 9, 1}, {0, 5, 6}, {3, 3, 5}}))},
    {"cyan_holes", holed(plain_map({{0, 0, 0}, {2, 2, 1}, {1, 1, 2}, {4, 4, 5}, {5, 1, 6}}))},
    {"alpha_channel", with_alpha(patterned_map())},
    {"palette_png", small_sheet("small_palette.png")},
    {"grey4_interlaced_png", small_sheet("small_interlaced.png")},
    {"jpeg", small_sheet("small.jpg")},
};

// ---- The first frame --------------------------------------------------------------------

class FirstFrame : public testing::TestWithParam<SceneCase> {};

TEST_P(FirstFrame, IsTheDesktopWindowPixelForPixel)
{
    SKIP_WHERE_CHROMIUM_HAS_NO_SANDBOX();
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
    SKIP_WHERE_CHROMIUM_HAS_NO_SANDBOX();
    ScratchDir dir;
    holed(plain_map({}))(dir);
    Browser browser(dir.path());
    browser.open(SCENE_PAGE);
    const Picture page = settled([&] { return browser.shot(); }, SHOWN);
    for (int tile = 0; tile < 48; ++tile) {
        const int left = tile % 8 * 80, top = tile / 8 * 80;
        // (30, 30) is inside the cyan square of type 3's cell, (5, 5) outside it.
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
    const char* corner;
    CameraAt camera;  // there
};

using Tour = std::array<Leg, 4>;

// Down the left edge, right along the bottom, up the right edge, left along
// the top: once with one half of the keys, once with the other.
const Tour TOUR = {{{XK_Down, "ArrowDown", 320, "bottom left", {0, 320}},
                    {XK_d, "d", 160, "bottom right", {160, 320}},
                    {XK_w, "w", 320, "top right", {160, 0}},
                    {XK_Left, "ArrowLeft", 160, "top left", {0, 0}}}};
const Tour OTHER_KEYS_TOUR = {{{XK_s, "s", 320, "bottom left", {0, 320}},
                               {XK_Right, "ArrowRight", 160, "bottom right", {160, 320}},
                               {XK_Up, "ArrowUp", 320, "top right", {160, 0}},
                               {XK_a, "a", 160, "top left", {0, 0}}}};

struct CornersCase {
    SceneCase scene;
    const Tour* tour;
};

void PrintTo(const CornersCase& c, std::ostream* out)
{
    *out << c.scene.name;
}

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

class Corners : public testing::TestWithParam<CornersCase> {};

TEST_P(Corners, EachIsTheDesktopWindowPixelForPixel)
{
    SKIP_WHERE_CHROMIUM_HAS_NO_SANDBOX();
    const SceneCase& scene = GetParam().scene;
    BothSides both(scene);
    Holder desktop{[&] { return both.desktop(); }, nullptr};
    Holder page{[&] { return both.page(); }, nullptr};
    const Picture first_desktop = settled(desktop.look, SHOWN);
    const Picture first_page = settled(page.look, SHOWN);
    ASSERT_TRUE(first_page.pixels == first_desktop.pixels) << "first frame: " << difference(first_page, first_desktop);

    Picture previous = first_desktop;
    for (const Leg& leg : *GetParam().tour) {
        desktop.hold = [&](bool down) {
            if (down) both.window().desktop.press(leg.keysym);
            else both.window().desktop.release(leg.keysym);
        };
        page.hold = [&](bool down) {
            if (down) both.browser().down(leg.key);
            else both.browser().up(leg.key);
        };
        travel(leg, desktop, page);
        ASSERT_TRUE(desktop.done && page.done) << leg.corner << ": a view never stopped";
        ASSERT_FALSE(desktop.last.pixels == previous.pixels) << leg.corner << ": the window's view did not move";
        if (scene.shown) {
            const auto at = camera_of(desktop.last, *scene.shown);
            ASSERT_TRUE(at.has_value()) << leg.corner;
            EXPECT_EQ(at->x, leg.camera.x) << leg.corner;
            EXPECT_EQ(at->y, leg.camera.y) << leg.corner;
        }
        EXPECT_TRUE(page.last.pixels == desktop.last.pixels) << leg.corner << ": " << difference(page.last, desktop.last);
        previous = desktop.last;
    }
    EXPECT_EQ(both.browser().exit_status(), std::nullopt) << both.browser().status_text();
}

// The cyan holes show what earlier frames left on the screen, so there the
// views at the corners depend on every frame drawn on the way.
const CornersCase CORNER_SCENES[] = {
    {SCENES[0], &TOUR}, {SCENES[1], &OTHER_KEYS_TOUR}, {{"cyan_holes", holed(patterned_map())}, &TOUR}};

INSTANTIATE_TEST_SUITE_P(Scenes, Corners, testing::ValuesIn(CORNER_SCENES),
                         [](const testing::TestParamInfo<CornersCase>& info) { return std::string(info.param.scene.name); });


// ---- How a run ends ------------------------------------------------------------------

std::string hundred(const std::string& type)
{
    std::string text;
    for (int i = 0; i < 100; ++i) text += type + (i % 10 == 9 ? "\n" : " ");
    return text;
}

// One browser on one scene directory, for many runs of the page, each on
// files of its own in the directory.
class PageRuns : public testing::Test {
protected:
    // Writes the map and the sheet (either left out when null), opens the
    // page on them and waits for the program to end.
    std::optional<int> run(const std::string* map, const std::string* sheet, Milliseconds timeout = ENDED)
    {
        const std::string name = "run" + std::to_string(++runs_);
        if (map != nullptr) dir_.write(name + ".map", *map);
        if (sheet != nullptr) dir_.write(name + ".png", *sheet);
        browser_->open("/norvale.html?map=/scene/" + name + ".map&sheet=/scene/" + name + ".png");
        return browser_->wait_for_exit(timeout);
    }
    std::string said() { return browser_->status_text(); }

    void SetUp() override
    {
        SKIP_WHERE_CHROMIUM_HAS_NO_SANDBOX();
        browser_ = std::make_unique<Browser>(dir_.path());
    }

    ScratchDir dir_;
    std::unique_ptr<Browser> browser_;
    const std::string sample_map_ = read_file(data_dir() + "/tile.map");
    const std::string sample_sheet_ = read_file(data_dir() + "/tiles.png");

private:
    int runs_ = 0;
};

TEST_F(PageRuns, AMissingOrBadMapEndsWithThreeAndThePageSaysWhatThatMeans)
{
    const std::string bad[] = {"", "3 3 3", hundred("7"), "3,3,3", hundred("-1")};
    std::vector<const std::string*> maps = {nullptr};
    for (const std::string& map : bad) maps.push_back(&map);
    for (const std::string* map : maps) {
        const std::string name = map ? "\"" + map->substr(0, 12) + "\"" : "(missing)";
        EXPECT_EQ(run(map, &sample_sheet_), 3) << name;
        const std::string text = said();
        EXPECT_NE(text.find("the map is missing or not a valid map"), std::string::npos) << name << ": " << text;
        EXPECT_NE(text.find("(exit status 3)"), std::string::npos) << name << ": " << text;
    }
}

TEST_F(PageRuns, AMissingSheetEndsWithTwoAndThePageSaysWhatThatMeans)
{
    EXPECT_EQ(run(&sample_map_, nullptr), 2);
    const std::string text = said();
    EXPECT_NE(text.find("the tile sheet is missing, not an image, or damaged"), std::string::npos) << text;
    EXPECT_NE(text.find("(exit status 2)"), std::string::npos) << text;
    EXPECT_NE(text.find("could not be loaded (HTTP 404)"), std::string::npos) << text;
}

// Where the chunk of `type` begins, at its length, and how long its data is.
std::pair<size_t, size_t> chunk(const std::string& png, const std::string& type, bool last = false)
{
    const size_t at = (last ? png.rfind(type) : png.find(type)) - 4;
    size_t length = 0;
    for (size_t i = 0; i < 4; ++i) length = (length << 8) | std::uint8_t(png[at + i]);
    return {at, length};
}

// `png` with the CRC of the chunk at `at` made right for its contents.
std::string with_right_crc(std::string png, std::pair<size_t, size_t> at)
{
    const auto* body = reinterpret_cast<const Bytef*>(png.data() + at.first + 4);
    const auto crc = std::uint32_t(crc32(0, body, uInt(at.second + 4)));
    for (size_t i = 0; i < 4; ++i) png[at.first + 8 + at.second + i] = char(crc >> (24 - 8 * i));
    return png;
}

const Milliseconds RUNS_ON = patience(Milliseconds(3000));

// How the desktop program, headless, ends on each sheet with the sample map:
// its status, or none when it runs on. All run at once.
std::vector<std::optional<int>> desktop_outcomes(const std::vector<std::pair<std::string, std::string>>& sheets)
{
    std::vector<std::unique_ptr<ScratchDir>> dirs;
    std::vector<std::unique_ptr<Process>> runs;
    for (const auto& sheet : sheets) {
        dirs.push_back(std::make_unique<ScratchDir>());
        dirs.back()->copy_in(data_dir() + "/tile.map", "tile.map");
        dirs.back()->write("tiles.png", sheet.second);
        runs.push_back(std::make_unique<Process>(program_path(), dirs.back()->path(), headless()));
    }
    std::vector<std::optional<int>> outcomes;
    const auto deadline = Clock::now() + RUNS_ON;
    for (auto& run : runs) {
        const auto left = std::chrono::duration_cast<Milliseconds>(deadline - Clock::now());
        outcomes.push_back(run->ended_within(std::max(left, Milliseconds(0))) ? std::optional<int>(run->status())
                                                                              : std::nullopt);
    }
    return outcomes;
}

// Each sheet, damaged or only unusual, ends the page's run, or lets it run
// on, as it does the desktop program's.
TEST_F(PageRuns, ASheetEndsTheRunOrNotAsOnTheDesktop)
{
    const std::string& sample = sample_sheet_;
    std::vector<std::pair<std::string, std::string>> sheets = {{"empty", ""}, {"text", "not a picture\n"}};
    for (size_t cut : cut_points(sample)) sheets.emplace_back("cut at " + std::to_string(cut), sample.substr(0, cut));
    std::string corrupt = sample;
    corrupt[corrupt.find("IDAT") + 100] ^= 0x55;
    sheets.emplace_back("image data that fails its CRC", corrupt);
    for (const char* type : {"IHDR", "IDAT", "IEND"}) {
        std::string bad = sample;
        const auto at = chunk(bad, type);
        bad[at.first + 8 + at.second] ^= 0x01;
        sheets.emplace_back(std::string(type) + " with a wrong CRC", bad);
    }
    const std::string annotated = with_chunk_after_header(sample, "tEXt", std::string("Comment\0tiles", 13));
    sheets.emplace_back("an ancillary chunk", annotated);
    std::string bad_text = annotated;
    bad_text[chunk(bad_text, "tEXt").first + 8 + 13] ^= 0x01;
    sheets.emplace_back("an ancillary chunk with a wrong CRC", bad_text);
    sheets.emplace_back("an unknown critical chunk", with_chunk_after_header(sample, "NVLE", "1234"));
    // The image data's own checksum, at the end of its zlib stream, wrong,
    // with a right CRC over it.
    std::string bad_adler = sample;
    const auto last_data = chunk(bad_adler, "IDAT", true);
    bad_adler[last_data.first + 8 + last_data.second - 1] ^= 0x01;
    sheets.emplace_back("a wrong zlib checksum", with_right_crc(bad_adler, last_data));
    sheets.emplace_back("bytes after IEND", sample + "trailing");
    const std::string gif = read_file(NORVALE_TESTS_DIR "/fuzz/corpus/tile_sheet/small.gif");
    ASSERT_FALSE(gif.empty());
    sheets.emplace_back("gif", gif);

    const std::vector<std::optional<int>> desktop = desktop_outcomes(sheets);
    for (size_t i = 0; i < sheets.size(); ++i) {
        EXPECT_EQ(run(&sample_map_, &sheets[i].second, desktop[i] ? ENDED : RUNS_ON), desktop[i]) << sheets[i].first;
    }
}

// What Emscripten's stb_image (2.08) reads: PNG of up to 8 bits a channel,
// JPEG, BMP and PNM (GIF too, which the guard refuses on both). A sheet in
// another format, which the desktop may read, ends the page's run with 2.
bool readable_in_the_browser(const std::string& name, const std::string& bytes)
{
    const std::string kind = std::filesystem::path(name).extension().string();
    if (kind == ".png") return bytes.size() > 24 && std::uint8_t(bytes[24]) <= 8;
    return kind == ".jpg" || kind == ".bmp" || kind == ".pnm" || kind == ".gif";
}

TEST_F(PageRuns, EachSheetFormatRunsOrEndsAsOnTheDesktop)
{
    std::vector<std::pair<std::string, std::string>> sheets;
    for (const auto& entry : std::filesystem::directory_iterator(NORVALE_TESTS_DIR "/fuzz/corpus/tile_sheet")) {
        sheets.emplace_back(entry.path().filename().string(), read_file(entry.path().string()));
    }
    ASSERT_GE(sheets.size(), 8u);
    const std::vector<std::optional<int>> desktop = desktop_outcomes(sheets);
    for (size_t i = 0; i < sheets.size(); ++i) {
        if (readable_in_the_browser(sheets[i].first, sheets[i].second)) {
            EXPECT_EQ(run(&sample_map_, &sheets[i].second, desktop[i] ? ENDED : RUNS_ON), desktop[i])
                << sheets[i].first;
        } else {
            EXPECT_EQ(run(&sample_map_, &sheets[i].second), 2) << sheets[i].first;
        }
    }
}

// A map or sheet from another site, or no address at all, is not fetched:
// the page says so, and the program finds no file.
TEST_F(PageRuns, FetchesNothingFromAnotherSite)
{
    dir_.write("tiles.png", sample_sheet_);
    for (const std::string map : {"http://127.0.0.2:9/tile.map", "http://[nowhere/tile.map"}) {
        browser_->open("/norvale.html?map=" + map + "&sheet=/scene/tiles.png");
        EXPECT_EQ(browser_->wait_for_exit(ENDED), 3) << map;
        const std::string text = said();
        EXPECT_NE(text.find(map + " is not on this site, so it was not loaded."), std::string::npos) << text;
    }
}

// The program prints nothing, the page passes nothing on to the console, and
// the browser has nothing to warn about (such as reading canvases back
// without saying so).
TEST_F(PageRuns, NothingReachesTheConsole)
{
    const std::string bad_map = hundred("9");
    EXPECT_EQ(run(&bad_map, &sample_sheet_), 3);
    std::vector<std::string> messages = browser_->console_messages();
    browser_->open("/norvale.html");
    std::this_thread::sleep_for(Milliseconds(2000));
    EXPECT_EQ(browser_->exit_status(), std::nullopt);
    for (const std::string& message : browser_->console_messages()) messages.push_back(message);
    for (const std::string& message : messages) ADD_FAILURE() << message;
}

// One pixel a frame at about 30 frames a second.
TEST_F(PageRuns, ScrollsAbout30PixelsASecond)
{
    const Types map = patterned_map();
    dir_.write("tile.map", map_text(map));
    ASSERT_TRUE(write_solid_sheet(dir_.file("tiles.png")));
    browser_->open(SCENE_PAGE);
    const auto at_camera = [&] { return camera_of(browser_->shot(), map); };
    const auto deadline = Clock::now() + SHOWN;
    while (at_camera() == std::nullopt && Clock::now() < deadline) std::this_thread::sleep_for(Milliseconds(50));
    browser_->down("ArrowRight");
    std::optional<CameraAt> first;
    while (!(first = at_camera()) || first->x == 0) {
        ASSERT_LT(Clock::now(), deadline + SHOWN) << "the view did not move";
    }
    const auto began = Clock::now();
    std::this_thread::sleep_for(Milliseconds(3000));
    const auto last = at_camera();
    const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
    browser_->up("ArrowRight");
    ASSERT_TRUE(last.has_value());
    const double speed = (last->x - first->x) / seconds;
    RecordProperty("pixels_a_second", std::to_string(speed));
    EXPECT_GT(speed, 20.0);
    EXPECT_LT(speed, 34.0);
    EXPECT_EQ(last->y, 0);
}

// ---- Sheets and maps at the desktop's bounds ---------------------------------------------

std::string padded(const std::string& sheet, size_t size)
{
    return sheet + std::string(size - sheet.size(), '\0');
}

// A PNG of `side` x `side` with the solid sheet in its top-left corner.
std::string big_sheet(const ScratchDir& dir, int side)
{
    const Picture small = solid_sheet();
    Picture big(side, side, {40, 40, 40});
    for (int y = 0; y < small.height; ++y)
        for (int x = 0; x < small.width; ++x) big.at(x, y) = small.at(x, y);
    const std::string path = dir.file("big-" + std::to_string(side) + ".png");
    EXPECT_TRUE(write_png(path, big));
    return read_file(path);
}

// The sheets the desktop takes at its bounds run in the page, as those just
// past them end both with 2: memory grows, and the sheet is read up to one
// byte past the desktop's bound.
TEST_F(PageRuns, SheetsAtTheBoundsRunOrEndAsOnTheDesktop)
{
    const size_t largest = 24u << 20;
    const std::vector<std::pair<std::string, std::string>> sheets = {
        {"1000 x 1000", big_sheet(dir_, 1000)},
        {"2048 x 2048", big_sheet(dir_, 2048)},
        {"2049 x 2049", big_sheet(dir_, 2049)},
        {"the sample and 4 MiB after it", padded(sample_sheet_, sample_sheet_.size() + (4u << 20))},
        {"24 MiB", padded(sample_sheet_, largest)},
        {"one byte more than 24 MiB", padded(sample_sheet_, largest + 1)},
    };
    const std::vector<std::optional<int>> desktop = desktop_outcomes(sheets);
    EXPECT_EQ(desktop[1], std::nullopt) << "the desktop refused a sheet at its bound";
    EXPECT_EQ(desktop[4], std::nullopt) << "the desktop refused a sheet at its bound";
    for (size_t i = 0; i < sheets.size(); ++i) {
        EXPECT_EQ(run(&sample_map_, &sheets[i].second, desktop[i] ? ENDED : RUNS_ON), desktop[i])
            << sheets[i].first << ": " << said();
    }
}

// A map of 1 GB whose first hundred values are the sample's runs as the
// sample does, and the page stops reading it soon after the hundredth value.
TEST_F(PageRuns, AHugeMapIsReadOnlyUpToWhatTheProgramReads)
{
    dir_.write("tiles.png", sample_sheet_);
    browser_->open("/norvale.html?map=%2Fendless-map%3Fbytes%3D1073741824&sheet=/scene/tiles.png");
    EXPECT_EQ(browser_->wait_for_exit(RUNS_ON), std::nullopt) << said();
    std::this_thread::sleep_for(Milliseconds(1000));
    const long served = std::stol(browser_->ask("served-bytes"));
    EXPECT_LT(served, 64L << 20) << "bytes of the map sent";
    EXPECT_NE(said().find("The search marked"), std::string::npos) << said();
}

// ---- Nothing leaves the site ------------------------------------------------------------

// A map from the same host on another port or scheme, or through a redirect
// to another site, is not fetched: the other server hears nothing, and the
// page says why the map was not loaded.
TEST_F(PageRuns, NothingIsFetchedFromAnotherPortSchemeOrThroughARedirect)
{
    dir_.write("tiles.png", sample_sheet_);
    dir_.write("tile.map", sample_map_);
    const std::string elsewhere = browser_->ask("elsewhere");
    const std::string port = elsewhere.substr(elsewhere.rfind(':') + 1);
    struct Case {
        std::string map;
        std::string words;
    };
    const std::vector<Case> cases = {
        {elsewhere + "/tile.map", " is not on this site, so it was not loaded."},
        {"http://localhost:" + port + "/tile.map", " is not on this site, so it was not loaded."},
        {"/redirect?to=" + elsewhere + "/tile.map", " answered with a redirect, which the page does not follow"},
        {"/redirect?to=/scene/tile.map", " answered with a redirect, which the page does not follow"},
    };
    for (const Case& c : cases) {
        std::string encoded;
        for (char ch : c.map) encoded += ch == '?' ? "%3F" : ch == '=' ? "%3D" : ch == '&' ? "%26" : std::string(1, ch);
        browser_->open("/norvale.html?map=" + encoded + "&sheet=/scene/tiles.png");
        EXPECT_EQ(browser_->wait_for_exit(ENDED), 3) << c.map;
        EXPECT_NE(said().find(c.map.substr(0, 59) + (c.map.size() > 60 ? "…" : "")), std::string::npos) << said();
        EXPECT_NE(said().find(c.words), std::string::npos) << c.map << ": " << said();
    }
    EXPECT_EQ(browser_->ask("elsewhere-hits"), "0");
}

// The same host and port with the other scheme is another site too.
TEST_F(PageRuns, TheSameHostAndPortWithAnotherSchemeIsNotFetched)
{
    dir_.write("tiles.png", sample_sheet_);
    browser_->open("/norvale.html");
    const std::string here = browser_->ask("origin");
    const std::string other = "https" + here.substr(4) + "/scene/tiles.png";
    browser_->open("/norvale.html?sheet=" + other);
    EXPECT_EQ(browser_->wait_for_exit(ENDED), 2);
    EXPECT_NE(said().find(other + " is not on this site, so it was not loaded."), std::string::npos) << said();
}

// A site that never answers ends the run with the status of the file it did
// not send, and the page says that the site did not answer; one that is slow
// but steady, sending the file in pieces over 5 s, is waited for, since every
// piece renews the time-out.
TEST_F(PageRuns, ASiteIsGivenUpOnOnlyWhenItFallsSilent)
{
    dir_.write("tile.map", sample_map_);
    dir_.write("tiles.png", sample_sheet_);
    struct Case {
        std::string query;
        const char* trickled;  // the file sent in pieces, if any
        std::optional<int> status;
    };
    const Case cases[] = {{"map=/silent&sheet=/scene/tiles.png", nullptr, 3},
                          {"map=/scene/tile.map&sheet=/silent", nullptr, 2},
                          {"map=/scene/tile.map&sheet=/scene/tiles.png", "/scene/tile.map", std::nullopt},
                          {"map=/scene/tile.map&sheet=/scene/tiles.png", "/scene/tiles.png", std::nullopt}};
    for (const Case& c : cases) {
        if (c.trickled) browser_->ask(std::string("fault ") + c.trickled + " trickle");
        browser_->open("/norvale.html?timeout=2&" + c.query);
        if (c.status) {
            EXPECT_EQ(browser_->wait_for_exit(ENDED), c.status) << c.query;
            EXPECT_NE(said().find("/silent: the site did not answer within 2 s, so it was not loaded."),
                      std::string::npos)
                << said();
        } else {
            const auto deadline = Clock::now() + SHOWN;
            while (browser_->ask("outcome") == "none" && !browser_->exit_status() && Clock::now() < deadline) {
                std::this_thread::sleep_for(Milliseconds(200));
            }
            EXPECT_EQ(browser_->exit_status(), std::nullopt) << c.trickled << ": " << said();
            EXPECT_NE(said().find("The search marked"), std::string::npos) << c.trickled << ": " << said();
            browser_->ask(std::string("fault ") + c.trickled + " none");
        }
    }
}

// 3,000 characters of address come out as a line or two.
TEST_F(PageRuns, ALongAddressIsCutInTheStatus)
{
    const std::string name = "/scene/" + std::string(3000, 'x') + ".map";
    dir_.write("tiles.png", sample_sheet_);
    browser_->open("/norvale.html?sheet=/scene/tiles.png&map=" + name);
    EXPECT_EQ(browser_->wait_for_exit(ENDED), 3);
    const std::string text = said();
    EXPECT_LT(text.size(), 400u) << text;
    EXPECT_NE(text.find("/scene/xxxx"), std::string::npos) << text;
    EXPECT_LE(std::stoi(browser_->ask("layout")), 1000) << "the page is wider than the window";
}

void age(const std::string& path)
{
    const auto then = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
    std::filesystem::last_write_time(path, then);
}

// A file edited on a server that lets browsers cache (as python3 -m
// http.server does: Last-Modified, no Cache-Control) is read as it is now.
TEST_F(PageRuns, AFileEditedOnTheServerIsReadAsItIsNow)
{
    dir_.write("tile.map", sample_map_);
    dir_.write("tiles.png", sample_sheet_);
    age(dir_.file("tile.map"));
    age(dir_.file("tiles.png"));
    browser_->open(SCENE_PAGE);
    ASSERT_EQ(browser_->wait_for_exit(RUNS_ON), std::nullopt) << said();
    dir_.write("tile.map", hundred("9"));
    browser_->open(SCENE_PAGE);
    EXPECT_EQ(browser_->wait_for_exit(ENDED), 3) << "the map came from the cache";

    dir_.write("tile.map", sample_map_);
    age(dir_.file("tile.map"));
    browser_->open(SCENE_PAGE);
    ASSERT_EQ(browser_->wait_for_exit(RUNS_ON), std::nullopt) << said();
    dir_.write("tiles.png", "not a picture\n");
    browser_->open(SCENE_PAGE);
    EXPECT_EQ(browser_->wait_for_exit(ENDED), 2) << "the sheet came from the cache";
}

// ---- What the page says, and to whom ---------------------------------------------------------

// What the desktop's own search marks on `map`: the tiles it rewrites to
// the path type.
int marked_by_the_search(const Types& map)
{
    Tile* tiles_read[TOTAL_TILES] = {};
    std::istringstream text(map_text(map));
    EXPECT_TRUE(read_tile_map(text, tiles_read));
    Controller search;
    plan_path(search, tiles_read);
    int marked = 0;
    for (int i = 0; i < TOTAL_TILES; ++i) {
        marked += tiles_read[i]->type == TILE_PATH && map[size_t(i)] != TILE_PATH;
        delete tiles_read[i];
    }
    return marked;
}

Types sample_types()
{
    Types types{};
    std::istringstream text(read_file(data_dir() + "/tile.map"));
    for (int& type : types) text >> type;
    return types;
}

TEST_F(PageRuns, AfterTheSearchThePageSaysWhatItDid)
{
    struct Case {
        const char* name;
        Types map;
        std::string words;
    };
    const Types walls = plain_map({{2, 2, 0}, {0, 0, 1}, {0, 1, 2}, {1, 1, 2}});
    const Types far = plain_map({{5, 0, 0}, {4, 9, 1}, {2, 4, 2}, {3, 4, 2}, {4, 4, 2}, {5, 4, 2}, {6, 4, 2}});
    const Types next_door = plain_map({{5, 5, 0}, {5, 6, 1}, {1, 1, 4}});
    const auto count = [](const Types& map) {
        const int n = marked_by_the_search(map);
        return "The search marked " + std::to_string(n) + (n == 1 ? " tile" : " tiles") + " as path.";
    };
    const Case cases[] = {
        {"sample", sample_types(), count(sample_types())},
        {"two walls", walls, count(walls)},
        {"long way round", far, count(far)},
        {"next door, a path tile in the map", next_door, count(next_door)},
        {"no start", plain_map({{9, 9, 1}}), "The map has no start tile (0), so nothing was searched."},
        {"no goal", plain_map({{9, 9, 0}}), "The map has no goal tile (1), so nothing was searched."},
    };
    for (const Case& c : cases) {
        const std::string map = map_text(c.map);
        EXPECT_EQ(run(&map, &sample_sheet_, RUNS_ON), std::nullopt) << c.name;
        EXPECT_EQ(browser_->ask("outcome"), c.words) << c.name;
        EXPECT_EQ(said(), "Running. " + c.words) << c.name;
    }
    EXPECT_NE(browser_->ask("canvas-name").find("Norvale"), std::string::npos) << "the canvas has no name";
}

// The page shows the version, from VERSION.
TEST_F(PageRuns, ShowsTheVersion)
{
    std::string version = read_file(NORVALE_TESTS_DIR "/../VERSION");
    version.erase(version.find_last_not_of("\n\r ") + 1);
    ASSERT_FALSE(version.empty());
    browser_->open("/norvale.html");
    EXPECT_EQ(browser_->ask("text footer"), "Norvale " + version);
}

// While the program runs, the page takes the arrows and W, A, S, D and no
// other key; once it has ended, none. The wheel is always the page's.
TEST_F(PageRuns, TakesOnlyTheScrollingKeysAndNoneAfterTheEnd)
{
    browser_->open("/norvale.html");
    ASSERT_EQ(browser_->wait_for_exit(Milliseconds(1500)), std::nullopt) << said();
    for (const char* key : {"ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight", "w", "a", "s", "d", "W"}) {
        EXPECT_EQ(browser_->ask(std::string("cancelled ") + key), "yes") << key << " while running";
    }
    for (const char* key : {"Space", "PageDown", "PageUp", "Home", "End", "Enter", "Escape", "x", "F1", "Tab"}) {
        EXPECT_EQ(browser_->ask(std::string("cancelled ") + key), "no") << key << " while running";
    }
    EXPECT_EQ(browser_->ask("cancelled-with Control d"), "no") << "Ctrl+D while running";
    EXPECT_EQ(browser_->ask("wheel-scrolls"), "yes") << "the wheel over the canvas while running";
    browser_->open("/norvale.html");
    EXPECT_EQ(browser_->ask("focus-moves"), "yes") << "Tab while running";

    EXPECT_EQ(browser_->ask("touch-action"), "none") << "a finger on the canvas scrolls the page while running";

    const std::string bad_map = hundred("9");
    EXPECT_EQ(run(&bad_map, &sample_sheet_), 3);
    EXPECT_EQ(browser_->ask("touch-action"), "auto") << "a finger on the canvas does not scroll the page after the end";
    EXPECT_EQ(browser_->ask("focus-moves"), "yes") << "Tab after the end";
    EXPECT_EQ(browser_->ask("wheel-scrolls"), "yes") << "the wheel over the canvas after the end";
    for (const char* key : {"ArrowUp", "ArrowDown", "w", "s", "Space", "PageDown", "Tab"}) {
        EXPECT_EQ(browser_->ask(std::string("cancelled ") + key), "no") << key << " after the end";
    }
}

// ---- Phones, fingers and buttons -----------------------------------------------------------

// Whether the canvas shows something other than `before` within SHOWN.
bool canvas_changes_from(Browser& browser, const std::string& before)
{
    const auto deadline = Clock::now() + SHOWN;
    while (Clock::now() < deadline) {
        if (browser.ask("canvas-digest") != before) return true;
        std::this_thread::sleep_for(Milliseconds(100));
    }
    return false;
}

// On a phone held either way round, the whole canvas and the arrow buttons
// are on the screen, nothing scrolls sideways, the canvas is scaled evenly
// and crisp and the text large enough to read; and a drag or a button
// scrolls the level.
TEST_F(PageRuns, FitsEveryPhoneBothWaysRound)
{
    dir_.write("tile.map", map_text(patterned_map()));
    ASSERT_TRUE(write_solid_sheet(dir_.file("tiles.png")));
    for (const auto& [width, height] : {std::pair{390, 844}, std::pair{844, 390}, std::pair{360, 640},
                                        std::pair{640, 360}}) {
        const std::string size = std::to_string(width) + " x " + std::to_string(height);
        browser_->ask("viewport " + std::to_string(width) + " " + std::to_string(height) + " touch");
        browser_->open(SCENE_PAGE);
        EXPECT_EQ(browser_->ask("fits"), "") << size;
        std::istringstream layout(browser_->ask("layout"));
        int page_width = 0;
        double canvas_width = 0, canvas_height = 0, font = 0;
        std::string rendering;
        layout >> page_width >> canvas_width >> canvas_height >> font >> rendering;
        EXPECT_GE(canvas_width, 300) << size;
        EXPECT_NEAR(canvas_height, canvas_width * 3 / 4, 1.0) << size << ": the canvas is not scaled evenly";
        EXPECT_GE(font, 14) << size << ": the text is too small to read";
        EXPECT_EQ(rendering, "pixelated") << size;

        const auto deadline = Clock::now() + SHOWN;
        while (browser_->ask("outcome") == "none" && Clock::now() < deadline) {
            std::this_thread::sleep_for(Milliseconds(100));
        }
        std::this_thread::sleep_for(Milliseconds(500));  // the first frame, shown at the second flip
        std::string before = browser_->ask("canvas-digest");
        browser_->ask("press-button down");
        EXPECT_TRUE(canvas_changes_from(*browser_, before)) << size << ": the down button did not scroll";
        browser_->ask("release-button down");
        std::this_thread::sleep_for(Milliseconds(500));
        before = browser_->ask("canvas-digest");
        browser_->ask("touch-start 100 100");
        browser_->ask("touch-move 140 140");
        EXPECT_TRUE(canvas_changes_from(*browser_, before)) << size << ": a drag did not scroll";
        browser_->ask("touch-end");
    }
}

// Where the camera is, or none while the view is not a whole one.
std::optional<CameraAt> camera_now(Browser& browser, const Types& map)
{
    return camera_of(browser.shot(), map);
}

// Holds something for `hold` seconds and says how far the camera went, in
// pixels a second, once it began to move; none when it did not.
std::optional<std::pair<double, double>> speed_while(Browser& browser, const Types& map,
                                                     const std::function<void()>& begin,
                                                     const std::function<void()>& end)
{
    const auto deadline = Clock::now() + SHOWN;
    std::optional<CameraAt> start;
    while (!(start = camera_now(browser, map)) && Clock::now() < deadline) std::this_thread::sleep_for(Milliseconds(50));
    if (!start) return std::nullopt;
    begin();
    std::optional<CameraAt> first;
    while (Clock::now() < deadline) {
        first = camera_now(browser, map);
        if (first && (first->x != start->x || first->y != start->y)) break;
    }
    const auto began = Clock::now();
    std::this_thread::sleep_for(Milliseconds(2500));
    const auto last = camera_now(browser, map);
    const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
    end();
    if (!first || !last) return std::nullopt;
    std::this_thread::sleep_for(Milliseconds(500));
    const auto after_end = camera_now(browser, map);
    std::this_thread::sleep_for(Milliseconds(700));
    const auto later = camera_now(browser, map);
    if (!after_end || !later || after_end->x != later->x || after_end->y != later->y) return std::nullopt;
    return std::make_pair((last->x - first->x) / seconds, (last->y - first->y) / seconds);
}

// A finger dragged on the canvas holds the arrow keys of the direction
// dragged, and the level moves one pixel a frame, as with a held key; it
// stops when the finger lifts.
TEST_F(PageRuns, AFingerDraggedOnTheCanvasScrollsTheLevelAsAHeldKey)
{
    const Types map = patterned_map();
    dir_.write("tile.map", map_text(map));
    ASSERT_TRUE(write_solid_sheet(dir_.file("tiles.png")));
    browser_->ask("viewport 1000 900 touch");
    browser_->open(SCENE_PAGE);
    struct Drag {
        const char* name;
        int to_x, to_y;
        double x_speed, y_speed;  // pixels a second, about
    };
    for (const Drag& drag : {Drag{"right", 260, 200, 30, 0}, Drag{"down", 200, 260, 0, 30},
                             Drag{"up and left", 100, 100, -30, -30}}) {
        const auto speed = speed_while(
            *browser_, map,
            [&] {
                browser_->ask("touch-start 200 200");
                browser_->ask("touch-move " + std::to_string((200 + drag.to_x) / 2) + " " +
                             std::to_string((200 + drag.to_y) / 2));
                browser_->ask("touch-move " + std::to_string(drag.to_x) + " " + std::to_string(drag.to_y));
            },
            [&] { browser_->ask("touch-end"); });
        ASSERT_TRUE(speed.has_value()) << drag.name << ": the view did not move, or did not stop; " << said();
        EXPECT_NEAR(speed->first, drag.x_speed, 10) << drag.name;
        EXPECT_NEAR(speed->second, drag.y_speed, 10) << drag.name;
    }
    // The drags are measured with screenshots; one that resized the viewport
    // would have the browser see a finger that moved then far from where it is.
    const std::string seen = browser_->ask("seen");
    EXPECT_NE(seen.find("\"resized\":0"), std::string::npos) << "the viewport changed during the drags: " << seen;
    EXPECT_EQ(browser_->exit_status(), std::nullopt) << said();
}

// The on-screen arrows do the same for a mouse, or a finger.
TEST_F(PageRuns, AnArrowButtonHeldScrollsTheLevelAsAHeldKey)
{
    const Types map = patterned_map();
    dir_.write("tile.map", map_text(map));
    ASSERT_TRUE(write_solid_sheet(dir_.file("tiles.png")));
    browser_->open(SCENE_PAGE);
    for (const auto& [button, x_speed, y_speed] : {std::tuple{"down", 0.0, 30.0}, std::tuple{"right", 30.0, 0.0}}) {
        const auto speed = speed_while(
            *browser_, map, [&, b = button] { browser_->ask(std::string("press-button ") + b); },
            [&, b = button] { browser_->ask(std::string("release-button ") + b); });
        ASSERT_TRUE(speed.has_value()) << button << ": the view did not move, or did not stop";
        EXPECT_NEAR(speed->first, x_speed, 10) << button;
        EXPECT_NEAR(speed->second, y_speed, 10) << button;
    }
}

// ---- Your own files -----------------------------------------------------------------------------

// Files chosen or dropped run as the same files from the site do: the same
// status and words, or the same picture.
TEST_F(PageRuns, ChosenOrDroppedFilesRunAsFromTheSite)
{
    ScratchDir own;
    const Types map = plain_map({{2, 2, 0}, {7, 7, 1}, {4, 4, 2}});
    own.write("tile.map", map_text(map));
    ASSERT_TRUE(write_solid_sheet(own.file("tiles.png")));
    own.write("bad.map", hundred("7"));
    own.write("bad.png", "not a picture\n");
    dir_.write("tile.map", map_text(map));
    ASSERT_TRUE(write_solid_sheet(dir_.file("tiles.png")));
    browser_->open(SCENE_PAGE);
    const Picture from_site = settled([&] { return browser_->shot(); }, SHOWN);
    const std::string site_words = said();

    for (const char* how : {"choose", "drop"}) {
        browser_->ask(std::string(how) + " " + own.file("tile.map") + " " + own.file("tiles.png"));
        const Picture own_shot = settled([&] { return browser_->shot(); }, SHOWN);
        EXPECT_TRUE(own_shot.pixels == from_site.pixels) << how << ": " << difference(own_shot, from_site);
        EXPECT_EQ(said(), site_words) << how;

        browser_->ask(std::string(how) + " " + own.file("bad.map") + " " + own.file("tiles.png"));
        EXPECT_EQ(browser_->wait_for_exit(ENDED), 3) << how;
        EXPECT_NE(said().find("the map is missing or not a valid map. (exit status 3)"), std::string::npos) << said();

        browser_->ask(std::string(how) + " " + own.file("tile.map") + " " + own.file("bad.png"));
        EXPECT_EQ(browser_->wait_for_exit(ENDED), 2) << how;
        EXPECT_NE(said().find("the tile sheet is missing, not an image, or damaged. (exit status 2)"),
                  std::string::npos)
            << said();
    }
}

// ---- Hosts, loads that fail, and coming back ----------------------------------------------------

// Under the strict policy that the driver's server sends with every answer
// (docs/browser.md), nothing of the page is refused, and it runs.
TEST_F(PageRuns, UnderAStrictContentSecurityPolicyNothingIsRefused)
{
    browser_->open("/norvale.html");
    EXPECT_EQ(browser_->wait_for_exit(RUNS_ON), std::nullopt) << said();
    EXPECT_NE(said().find("The search marked"), std::string::npos) << said();
    const std::string seen = browser_->ask("seen");
    EXPECT_NE(seen.find("\"violations\":[]"), std::string::npos) << seen;
}

std::string visible_status(Browser& browser)
{
    return browser.ask("visible-status");
}

// Waits until the status line, as shown, says every one of `words`; what it says then.
std::string wait_for_words(Browser& browser, const std::vector<std::string>& words, Milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        const std::string text = visible_status(browser);
        const bool all = std::all_of(words.begin(), words.end(),
                                     [&](const std::string& word) { return text.find(word) != std::string::npos; });
        if (all || Clock::now() >= deadline) return text;
        std::this_thread::sleep_for(Milliseconds(200));
    }
}

struct LoadFault {
    const char* path;  // on the site
    const char* kind;  // as the driver's fault command takes it
    std::vector<std::string> words;
};

// Every way the page's own files can fail to load ends in one line that names
// the file and the HTTP status, the network error or what came instead; none
// leaves "Loading…".
TEST_F(PageRuns, EveryLoadThatFailsEndsInALineThatNamesIt)
{
    // The page's own script first, before the browser has a copy of it that
    // it could run without asking the site (as it may, for a while, with
    // files that python3 -m http.server sends).
    const LoadFault faults[] = {
        {"/norvale-page.js", "missing", {"norvale-page.js, did not run: it is missing from the site"}},
        {"/norvale.js", "missing", {"norvale.js could not be loaded (HTTP 404)."}},
        {"/norvale.js", "short", {"norvale.js did not run: ", "SyntaxError", "(it came as text/javascript"}},
        {"/norvale.js", "cut", {"norvale.js was cut short: the connection ended after ", " bytes ("}},
        {"/norvale.js", "plain", {"norvale.js was refused by the browser: the site sent it as text/plain"}},
        {"/norvale.js", "stalled", {"norvale.js: the site stopped sending after 1024 of ", "silent for 2 s"}},
        {"/norvale.wasm", "missing", {"norvale.wasm could not be loaded (HTTP 404)."}},
        {"/norvale.wasm", "short", {"norvale.wasm is damaged, or not the one for this norvale.js: ", "CompileError"}},
        {"/norvale.wasm", "cut", {"norvale.wasm was cut short: the connection ended after "}},
        {"/norvale.wasm", "html", {"norvale.wasm is not WebAssembly: the site sent text/html"}},
        {"/norvale.wasm", "stalled", {"norvale.wasm: the site stopped sending after 1024 of ", "silent for 2 s"}},
    };
    for (const LoadFault& fault : faults) {
        const std::string name = std::string(fault.path) + " " + fault.kind;
        browser_->ask(std::string("fault ") + fault.path + " " + fault.kind);
        browser_->open("/norvale.html?timeout=2");
        const std::string text = wait_for_words(*browser_, fault.words, SHOWN);
        for (const std::string& word : fault.words) EXPECT_NE(text.find(word), std::string::npos) << name << ": " << text;
        EXPECT_EQ(text.find("Loading"), std::string::npos) << name << ": " << text;
        EXPECT_EQ(text.find('\n'), std::string::npos) << name << ": not one line: " << text;
        browser_->ask(std::string("fault ") + fault.path + " none");
    }
    // Opened from its file, the page says to serve its folder, and how.
    browser_->ask("open-file");
    const std::string text = wait_for_words(*browser_, {"make serve", "python3 -m http.server"}, SHOWN);
    EXPECT_NE(text.find("serve this folder"), std::string::npos) << text;
    EXPECT_EQ(browser_->ask("failed"), "file");
}

// The page adds no unload listener, so the back-forward cache keeps it:
// coming back finds the program running where it was, and the keys scroll on.
TEST_F(PageRuns, ComingBackToThePageFindsItRunningAsItWas)
{
    const Types map = patterned_map();
    dir_.write("tile.map", map_text(map));
    ASSERT_TRUE(write_solid_sheet(dir_.file("tiles.png")));
    browser_->open(SCENE_PAGE);
    const auto deadline = Clock::now() + SHOWN;
    while (!camera_of(browser_->shot(), map) && Clock::now() < deadline) std::this_thread::sleep_for(Milliseconds(100));
    browser_->down("ArrowDown");
    std::this_thread::sleep_for(Milliseconds(1000));
    browser_->up("ArrowDown");
    std::this_thread::sleep_for(Milliseconds(300));
    const auto left_at = camera_of(browser_->shot(), map);
    ASSERT_TRUE(left_at.has_value());
    const std::string seen = browser_->ask("seen");
    EXPECT_EQ(seen.find("\"unload\""), std::string::npos) << seen;
    EXPECT_EQ(seen.find("\"beforeunload\""), std::string::npos) << seen;

    browser_->ask("away");
    browser_->ask("back");
    EXPECT_NE(browser_->ask("seen").find("\"restored\":1"), std::string::npos)
        << "the page did not come back from the back-forward cache: " << browser_->ask("seen");
    EXPECT_EQ(browser_->exit_status(), std::nullopt) << said();
    const auto back_at = camera_of(browser_->shot(), map);
    ASSERT_TRUE(back_at.has_value());
    EXPECT_EQ(back_at->y, left_at->y) << "the view is not where it was left";
    browser_->down("ArrowDown");
    std::this_thread::sleep_for(Milliseconds(1000));
    browser_->up("ArrowDown");
    const auto moved_to = camera_of(browser_->shot(), map);
    ASSERT_TRUE(moved_to.has_value());
    EXPECT_GT(moved_to->y, back_at->y) << "the keys do not scroll after coming back";
}

// ---- Accessible -------------------------------------------------------------------------------------

// Every text stands out at 4.5:1 or more, the arrow buttons have names, and
// the automated audit (axe-core) finds nothing serious or critical.
TEST_F(PageRuns, PassesTheAccessibilityChecks)
{
    browser_->open("/norvale.html");
    EXPECT_EQ(browser_->wait_for_exit(RUNS_ON), std::nullopt) << said();
    EXPECT_EQ(browser_->ask("contrast"), "");
    EXPECT_EQ(browser_->ask("axe"), "");
    const std::string names = browser_->ask("buttons");
    for (const char* name : {"Scroll up", "Scroll left", "Scroll down", "Scroll right"}) {
        EXPECT_NE(names.find(name), std::string::npos) << names;
    }
    const std::string bad_map = hundred("9");
    EXPECT_EQ(run(&bad_map, &sample_sheet_), 3);
    EXPECT_EQ(browser_->ask("contrast"), "") << "after the end";
}

// The arrow buttons are in the Tab order, and Enter or Space held on one
// scrolls the level as the held key does.
TEST_F(PageRuns, TheArrowButtonsAreReachedWithTabAndHeldWithEnterOrSpace)
{
    const Types map = patterned_map();
    dir_.write("tile.map", map_text(map));
    ASSERT_TRUE(write_solid_sheet(dir_.file("tiles.png")));
    browser_->open(SCENE_PAGE);
    const std::string order = browser_->ask("tab-order 6");
    EXPECT_NE(order.find("up left down right"), std::string::npos) << order;
    for (const auto& [button, key, x_speed, y_speed] :
         {std::tuple{"down", "Enter", 0.0, 30.0}, std::tuple{"right", "Space", 30.0, 0.0}}) {
        const auto speed = speed_while(
            *browser_, map,
            [&, b = button, k = key] {
                browser_->ask(std::string("focus ") + b);
                browser_->down(k);
            },
            [&, k = key] { browser_->up(k); });
        ASSERT_TRUE(speed.has_value()) << button << " with " << key << ": the view did not move, or did not stop";
        EXPECT_NEAR(speed->first, x_speed, 10) << button << " with " << key;
        EXPECT_NEAR(speed->second, y_speed, 10) << button << " with " << key;
    }
}

// ---- Installable and offline ---------------------------------------------------------------------------

void wait_until_kept_offline(Browser& browser)
{
    const auto deadline = Clock::now() + SHOWN;
    while (browser.ask("offline-ready") != "ready" && Clock::now() < deadline) {
        std::this_thread::sleep_for(Milliseconds(200));
    }
    ASSERT_EQ(browser.ask("offline-ready"), "ready") << "the service worker did not keep the page";
}

// After one visit the page can be installed, and runs as it did with the
// site out of reach.
TEST_F(PageRuns, InstallsAndRunsOfflineAfterTheFirstVisit)
{
    browser_->open("/norvale.html");
    wait_until_kept_offline(*browser_);
    EXPECT_EQ(browser_->ask("installable"), "");
    const Picture online = settled([&] { return browser_->shot(); }, SHOWN);
    const std::string words = said();

    browser_->ask("offline on");
    browser_->open("/norvale.html");
    const Picture offline = settled([&] { return browser_->shot(); }, SHOWN);
    EXPECT_TRUE(offline.pixels == online.pixels) << difference(offline, online);
    EXPECT_EQ(said(), words);
    browser_->ask("offline off");
}

// A new version on the site is what the next visit gets, and what is kept for
// offline use; a failed answer (an error status, a body cut short, an HTML
// page in place of the program) never replaces the copy kept.
TEST(Offline, ANewVersionIsPickedUpOnTheNextVisitAndAFailedAnswerIsNeverKept)
{
    SKIP_WHERE_CHROMIUM_HAS_NO_SANDBOX();
    ScratchDir scene, site;
    // Files a day old, which a browser may keep for hours without asking
    // the site again, as python3 -m http.server lets it.
    for (const auto& entry : std::filesystem::directory_iterator(web_build_dir())) {
        if (!entry.is_regular_file()) continue;
        site.copy_in(entry.path().string(), entry.path().filename().string());
        age(site.file(entry.path().filename().string()));
    }
    Browser browser(scene.path(), site.path());
    browser.open("/norvale.html");
    wait_until_kept_offline(browser);
    const std::string first = browser.ask("text footer");

    std::string page = read_file(site.file("norvale.html"));
    const size_t at = page.find(first);
    ASSERT_NE(at, std::string::npos) << first;
    page.replace(at, first.size(), first + " (next)");
    site.write("norvale.html", page);
    browser.open("/norvale.html");
    EXPECT_EQ(browser.ask("text footer"), first + " (next)") << "the next visit got the version before";

    for (const char* kind : {"missing", "cut", "html"}) {
        browser.ask(std::string("fault /norvale.wasm ") + kind);
        browser.open("/norvale.html");
        EXPECT_NE(wait_for_words(browser, {"norvale.wasm"}, SHOWN).find("norvale.wasm"), std::string::npos) << kind;
        browser.ask("fault /norvale.wasm none");
    }
    browser.ask("offline on");
    browser.open("/norvale.html");
    EXPECT_EQ(browser.ask("text footer"), first + " (next)") << "offline, the version before";
    EXPECT_NE(wait_for_words(browser, {"The search marked"}, SHOWN).find("The search marked"), std::string::npos)
        << "offline, the kept program does not run";
    EXPECT_EQ(browser.exit_status(), std::nullopt) << browser.status_text();
    browser.ask("offline off");
}

}  // namespace
