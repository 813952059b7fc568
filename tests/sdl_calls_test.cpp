// SPDX-License-Identifier: Zlib
// The real program, headless, with the recorder (support/sdl_recorder.cpp)
// preloaded: the order in which it sets the caption, makes its tiles,
// presents, draws, frees and shuts down, the state of the sheet when the
// frames begin, and what each frame draws where; for a quit request in some
// frame, a key held, a failed flip and each failure of start-up.
#include "support/cases.h"
#include "support/process.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

const int PLAIN[3] = {3, 5, 6};

// Plain tiles of all three kinds, the start at (0, 0), the goal at (2, 2) and
// a wall at (1, 1) between them. The search marks (0, 1) and (1, 2).
int map_type(int row, int col)
{
    if (row == 0 && col == 0) return 0;
    if (row == 2 && col == 2) return 1;
    if (row == 1 && col == 1) return 2;
    return PLAIN[(row + col) % 3];
}

int marked_type(int row, int col)
{
    const bool marked = (row == 0 && col == 1) || (row == 1 && col == 2);
    return marked ? 4 : map_type(row, col);
}

std::string map_text()
{
    std::string text;
    for (int row = 0; row < 10; ++row) {
        for (int col = 0; col < 10; ++col) text += std::to_string(map_type(row, col)) + (col == 9 ? "\n" : " ");
    }
    return text;
}

// The copies of one frame with the camera at (x, 0): every tile that
// overlaps the view, at its place on the screen, from its type's cell of the
// sheet; sorted.
Lines view_at(int x)
{
    const int cell[7][2] = {{0, 80}, {80, 80}, {160, 80}, {160, 0}, {0, 0}, {80, 0}, {0, 160}};
    Lines draws;
    for (int row = 0; row < 6; ++row) {
        for (int col = x / 80; col * 80 < x + 640; ++col) {
            const int type = marked_type(row, col);
            std::ostringstream line;
            line << "draw " << col * 80 - x << " " << row * 80 << " from " << cell[type][0] << " " << cell[type][1]
                 << " 80 80";
            draws.push_back(line.str());
        }
    }
    std::sort(draws.begin(), draws.end());
    return draws;
}

Lines lines_of(const std::string& text)
{
    Lines lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

bool starts_with(const std::string& text, const std::string& start)
{
    return text.compare(0, start.size(), start) == 0;
}

// The calls with runs of one kind counted ("draw x48") and the positions of
// the copies left out. Dropped: the keying calls, since what counts is the
// sheet as the first flip finds it; and the freeing of surfaces other than
// the sheet (the decoded image, any working copy of the sheet), which the
// memory checks follow. A shutdown from an exit handler stays in: there is
// none.
Lines calls_of(const Lines& log)
{
    Lines calls;
    std::string last;
    int run = 0;
    const auto end_run = [&] {
        if (run > 0) calls.push_back(run == 1 ? last : last + " x" + std::to_string(run));
    };
    for (const std::string& line : log) {
        if (line == "free other" || starts_with(line, "key ")) continue;
        const bool same_format = line.find("other-format") == std::string::npos;
        const std::string kind = !starts_with(line, "draw ") ? line : same_format ? "draw" : "draw other-format";
        if (kind == last) {
            ++run;
            continue;
        }
        end_run();
        last = kind;
        run = 1;
    }
    end_run();
    return calls;
}

// The copies after each flip, sorted, one entry per frame that drew.
std::vector<Lines> frames_of(const Lines& log)
{
    std::vector<Lines> frames;
    for (const std::string& line : log) {
        if (starts_with(line, "flip") && line != "flip failed") frames.emplace_back();
        if (starts_with(line, "draw ") && !frames.empty()) {
            frames.back().push_back(line.substr(0, line.find(" other-format")));
        }
    }
    for (Lines& frame : frames) std::sort(frame.begin(), frame.end());
    return frames;
}

struct CallCase : NamedCase {
    Lines settings;
    int status;
    Lines calls;
    int step = 0;  // how far right the camera has moved in each frame, from frame 1 on
    std::string map = map_text();
    bool sheet = true;
    bool sdl_started = true;
};

const std::string CAPTION = "caption Norvale icon null";
// Start-up up to the first flip: the caption, the tiles made, and the sheet
// in the display's format with a plain colour key for cyan.
const Lines STARTED = {CAPTION, "new tile x100", "sheet flags=0x1000 cyan display-format"};
const Lines FRAME = {"flip", "draw x48"};
const Lines CLEAN_UP = {"free sheet", "delete tile x100", "quit"};
// A failure shuts SDL down and frees nothing.
const Lines QUIT = {"quit"};

Lines joined(std::initializer_list<Lines> parts)
{
    Lines all;
    for (const Lines& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

class SdlCalls : public testing::TestWithParam<CallCase> {};

TEST_P(SdlCalls, ComeInTheProgramsOrder)
{
    const CallCase& c = GetParam();
    ScratchDir dir;
    ScratchDir logs;
    if (c.sheet) dir.copy_in(data_dir() + "/tiles.png", "tiles.png");
    dir.write("tile.map", c.map);
    // The sanitizer runtime would insist on coming first among the libraries.
    Lines settings = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "LD_PRELOAD=" NORVALE_SDL_RECORDER,
                      "NORVALE_SDL_LOG=" + logs.file("calls"), "ASAN_OPTIONS=verify_asan_link_order=0:exitcode=86"};
    settings.insert(settings.end(), c.settings.begin(), c.settings.end());

    Process program(program_path(), dir.path(), settings, logs.file("output"));
    ASSERT_TRUE(program.wait_for_exit(patience(PROGRAM_ENDS))) << "the program did not end";
    EXPECT_EQ(program.status(), c.status);
    EXPECT_EQ(read_file(logs.file("output")), "") << "the program prints nothing";

    const Lines log = lines_of(read_file(logs.file("calls")));
    EXPECT_EQ(calls_of(log), c.calls);
    if (c.sdl_started) {
        EXPECT_TRUE(!log.empty() && log.back() == "quit") << "the program shuts SDL down at the end, whatever the status";
    } else {
        EXPECT_EQ(log, Lines{}) << "SDL never started, so nothing shuts it down";
    }
    const std::vector<Lines> frames = frames_of(log);
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i], view_at(int(i + 1) * c.step)) << "frame " << i + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, SdlCalls,
    testing::Values(
        // A quit already queued when the loop starts: one whole frame, the
        // flip first, then clean_up.
        CallCase{"quit_queued_before_the_first_frame", {"NORVALE_QUIT_IN_FRAME=1"}, 0,
                 joined({STARTED, FRAME, CLEAN_UP})},
        // Key events around the quit leave the queue in the same frame.
        CallCase{"quit_in_the_third_frame", {"NORVALE_QUIT_IN_FRAME=3"}, 0,
                 joined({STARTED, FRAME, FRAME, FRAME, CLEAN_UP})},
        // Right held from the start: the camera moves before the flip, and
        // the drawing follows it in the same frame.
        CallCase{"right_held", {"NORVALE_QUIT_IN_FRAME=3", "NORVALE_HOLD_KEY=275"}, 0,
                 joined({STARTED, {"flip", "draw x54", "flip", "draw x54", "flip", "draw x54"}, CLEAN_UP}), 1},
        // A failed flip ends the run at once: nothing drawn after it, nothing freed.
        CallCase{"first_flip_fails", {"NORVALE_FAIL_FLIP=1"}, 4, joined({STARTED, {"flip failed"}, QUIT})},
        CallCase{"third_flip_fails", {"NORVALE_FAIL_FLIP=3"}, 4,
                 joined({STARTED, FRAME, FRAME, {"flip failed"}, QUIT})},
        CallCase{"flip_fails_in_the_quit_frame", {"NORVALE_QUIT_IN_FRAME=2", "NORVALE_FAIL_FLIP=2"}, 4,
                 joined({STARTED, FRAME, {"flip failed"}, QUIT})},
        // A map cut short: the tiles made and the sheet stay to the end.
        CallCase{"map_cut_after_60_values", {"NORVALE_QUIT_IN_FRAME=1"}, 3, {CAPTION, "new tile x60", "quit"}, 0,
                 map_text().substr(0, 120) + "x"},
        CallCase{"no_sheet", {"NORVALE_QUIT_IN_FRAME=1"}, 2, {CAPTION, "quit"}, 0, map_text(), false},
        // Without SDL or a video mode nothing else happens: no caption, no sheet.
        CallCase{"video_mode_refused", {"NORVALE_QUIT_IN_FRAME=1", "NORVALE_FAIL_VIDEO_MODE=1"}, 1, QUIT},
        CallCase{"sdl_refuses_to_start", {"NORVALE_QUIT_IN_FRAME=1", "NORVALE_FAIL_INIT=1"}, 1, {}, 0, map_text(),
                 true, false}),
    CaseName());

}  // namespace
