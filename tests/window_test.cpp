// SPDX-License-Identifier: Zlib
// The whole program in a real window on an X server of its own: real key
// presses, real pixels, the real close request.
#include "support/cases.h"
#include "support/process.h"
#include "support/scratch.h"
#include "support/sheets.h"
#include "support/views.h"
#include "support/xsession.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <set>
#include <thread>

namespace {

const Milliseconds SHOWN = patience(SCREEN_SHOWS);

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
        run->janitor.remove_if_abandoned(scene->dir.path());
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

struct ViewCase : NamedCase {
    Types map;
    Types marked;  // the map as the marking leaves it, worked out by hand
};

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
    CaseName());

// ---- Scrolling ----------------------------------------------------------------------------

TEST_F(InWindow, ScrollsToEachCornerAndStopsThere)
{
    start(patterned_map());
    ASSERT_TRUE(shows_view(run->wait_for_screen([&](const Picture& s) { return shows_view(s, shown, 0, 0); }, SHOWN),
                           shown, 0, 0));
    // 320 pixels at one a frame take 11 s.
    const Milliseconds long_hold = patience(Milliseconds(25000));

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

// One pixel a frame at most, with frames of at least 33 ms; a busy machine
// may only make it slower.
TEST_F(InWindow, ScrollsAtMostAbout30PixelsASecond)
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
    EXPECT_GT(speed, 0.0);
    EXPECT_LT(speed, 34.0);
    EXPECT_EQ(last->y, 0);
}

// Holds the program still (SIGSTOP) while it lives and lets it go on
// (SIGCONT) when it ends, on every path out of a test. Its main thread, which
// reads the events and draws the frames, is seen stopped before it returns.
class HeldStill {
public:
    explicit HeldStill(const Process& program) : program_(program)
    {
        program_.signal(SIGSTOP);
        wait_until([&] { return process_state(program_.pid()) == 'T'; }, PROGRAM_ENDS, "the program to stop");
    }
    ~HeldStill() { program_.signal(SIGCONT); }
    HeldStill(const HeldStill&) = delete;
    HeldStill& operator=(const HeldStill&) = delete;

private:
    const Process& program_;
};

// A tap takes the X server microseconds, but a busy machine can hand the
// program the press and the release in two frames; the program is held still
// while each tap reaches it, so that both come between the same two frames.
TEST_F(InWindow, AKeyPressedAndReleasedBetweenFramesChangesNothing)
{
    start(patterned_map());
    run->wait_for_screen([&](const Picture& s) { return shows_view(s, shown, 0, 0); }, SHOWN);
    for (unsigned long keysym : {XK_Right, XK_Down, XK_d, XK_s}) {
        {
            HeldStill between_frames(*run->program);
            run->desktop.tap(keysym);
        }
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
    run->janitor.remove_if_abandoned(scene->dir.path());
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

TEST_F(InWindow, TheCloseRequestEndsTheRunWithStatusZero)
{
    start(patterned_map());
    run->wait_for_screen([&](const Picture& s) { return shows_view(s, shown, 0, 0); }, SHOWN);
    run->desktop.request_close(run->window);
    ASSERT_TRUE(run->program->wait_for_exit(SHOWN));
    EXPECT_EQ(run->program->status(), 0);
}

TEST_F(InWindow, SigtermEndsTheRunWithStatusZero)
{
    start(patterned_map());
    run->wait_for_screen([&](const Picture& s) { return shows_view(s, shown, 0, 0); }, SHOWN);
    run->program->signal(SIGTERM);
    ASSERT_TRUE(run->program->wait_for_exit(SHOWN));
    EXPECT_EQ(run->program->status(), 0);
}

// ---- Signals and a lost server, the bare program -------------------------------------

// The bare program on a server of its own, as a user's session runs it: the
// test's connection, opened first as a desktop's clients are, keeps the
// server from resetting under the program's.
struct BareRun {
    Janitor janitor;
    XServer server;
    std::unique_ptr<XDesktop> desktop = std::make_unique<XDesktop>(server.display());
    Scene scene{patterned_map()};
    FileWatch watch{scene.dir.path()};
    Process program{program_path(), scene.dir.path(),
                    std::vector<std::string>{"DISPLAY=" + server.display(), "SDL_VIDEODRIVER=x11",
                                             "SDL_AUDIODRIVER=dummy"}};
    BareRun()
    {
        janitor.kill_if_abandoned(program.pid());
        janitor.remove_if_abandoned(scene.dir.path());
    }
};

// Classic SDL's parachute shut SDL down inside the handler and could hang
// in Xlib there; SIGQUIT now ends the program at once, at any stage.
struct QuitCase : NamedCase {
    bool window_shown;  // sent once the window is there, else as the sheet is opened
};

class Sigquit : public testing::TestWithParam<QuitCase> {};

TEST_P(Sigquit, EndsTheProgramByItsDefaultAction)
{
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    BareRun run;
    if (GetParam().window_shown) {
        ASSERT_NE(run.desktop->wait_for_window("Norvale", patience(PROGRAM_UP)), 0u);
    } else {
        ASSERT_TRUE(run.watch.wait_for_open("tiles.png", patience(PROGRAM_UP)));
    }
    run.program.signal(SIGQUIT);
    ASSERT_TRUE(run.program.wait_for_exit(patience(PROGRAM_ENDS)));
    EXPECT_EQ(run.program.status(), 128 + SIGQUIT);
}

INSTANTIATE_TEST_SUITE_P(Moments, Sigquit,
                         testing::Values(QuitCase{"as_it_opens_the_sheet", false}, QuitCase{"in_its_window", true}),
                         CaseName());

// A server shut down (SIGTERM) closes its clients' connections itself; one
// killed has the kernel close them. Either way Xlib ends the program with
// status 1, which it once could not do on sdl12-compat: SDL was shut down in
// an exit handler, inside Xlib's error path, and spun there.
class LostServer : public testing::TestWithParam<int> {};

TEST_P(LostServer, EndsTheProgramWithStatusOne)
{
    BareRun run;
    const Window window = run.desktop->wait_for_window("Norvale", patience(PROGRAM_UP));
    ASSERT_NE(window, 0u);
    // In the frame loop: the first view drawn and presented.
    ASSERT_TRUE(wait_until([&] { return shows_view(run.desktop->screenshot(window), patterned_map(), 0, 0); },
                           SCREEN_SHOWS, "the first view"));
    run.desktop.reset();  // Xlib would end the test too
    run.server.end(GetParam());
    ASSERT_TRUE(run.program.wait_for_exit(patience(PROGRAM_ENDS)));
    EXPECT_EQ(run.program.status(), 1);
}

INSTANTIATE_TEST_SUITE_P(Servers, LostServer, testing::Values(SIGTERM, SIGKILL),
                         [](const testing::TestParamInfo<int>& info) {
                             return info.param == SIGTERM ? std::string("shut_down") : std::string("killed");
                         });

// ---- The harness itself ---------------------------------------------------------------

// sdl12-compat makes and destroys two windows before its real one; a window
// that goes between being listed and being asked about must not end the test.
TEST(Harness, LooksPastWindowsThatVanishWhileItLooks)
{
    XServer server;
    XDesktop desktop(server.display());
    const int errors_before = XDesktop::errors_let_pass();
    {
        VanishingWindows churn(server.display());
        EXPECT_EQ(desktop.window_within("Norvale", Milliseconds(3000)), 0u);
    }
    EXPECT_GT(XDesktop::errors_let_pass(), errors_before) << "no window vanished while it looked: nothing was tried";
}

struct Death : NamedCase {
    void (*die)();
};

// What a window test leaves when it dies in each of these ways: nothing, not
// even the socket file and lock of its killed X server.
class HarnessDeath : public testing::TestWithParam<Death> {};

// Whether `pid` has ended; ended processes that came to this one are reaped.
bool ended(pid_t pid, std::set<pid_t>& reaped)
{
    for (pid_t child; (child = waitpid(-1, nullptr, WNOHANG)) > 0;) reaped.insert(child);
    return reaped.count(pid) > 0 || kill(pid, 0) != 0;
}

TEST_P(HarnessDeath, LeavesNoServerNoProgramAndNoDirectory)
{
    // Orphans of the dying test come here, to be seen ending and reaped.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t test = fork();
    ASSERT_GE(test, 0);
    if (test == 0) {  // plays a window test that dies half-way
        close(report[0]);
        try {
            Scene scene(patterned_map());
            WindowRun run(scene.dir.path());
            run.janitor.remove_if_abandoned(scene.dir.path());
            const std::string left = std::to_string(run.server.pid()) + " " + std::to_string(run.program->pid()) +
                                     " " + run.server.display() + " " + scene.dir.path() + "\n";
            if (run.window == 0 || write(report[1], left.data(), left.size()) != ssize_t(left.size())) _exit(2);
            GetParam().die();
        } catch (...) {
        }
        _exit(3);
    }
    close(report[1]);
    std::string left;
    char c;
    while (read(report[0], &c, 1) == 1 && c != '\n') left += c;
    close(report[0]);
    std::set<pid_t> reaped;
    wait_until([&] { return ended(test, reaped); }, PROGRAM_ENDS, "the dying test to end");
    ASSERT_FALSE(left.empty()) << "the dying test never had its window";
    pid_t server = 0, program = 0;
    char display[64] = "", dir[4096] = "";
    ASSERT_EQ(std::sscanf(left.c_str(), "%d %d %63s %4095s", &server, &program, display, dir), 4);
    const auto cleared = [&] {
        return ended(server, reaped) && ended(program, reaped) && !std::filesystem::exists(dir) &&
               !x_server_files_left(display, server);
    };
    wait_until(cleared, PROGRAM_ENDS, "the janitor to clear up");
    EXPECT_TRUE(ended(server, reaped)) << "Xvfb is left";
    EXPECT_TRUE(ended(program, reaped)) << "the program is left";
    EXPECT_FALSE(std::filesystem::exists(dir)) << dir << " is left";
    EXPECT_FALSE(x_server_files_left(display, server)) << "the socket file or lock of " << display << " is left";
    if (!ended(server, reaped)) kill(server, SIGKILL);
    if (!ended(program, reaped)) kill(program, SIGKILL);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, HarnessDeath,
    testing::Values(Death{"exit_as_xlib_does_when_its_display_goes", [] { std::exit(1); }},
                    Death{"sigkill_as_ctest_sends_at_a_timeout", [] { raise(SIGKILL); }},
                    Death{"abort_as_a_failed_check_does", [] { std::abort(); }}),
    CaseName());

}  // namespace
