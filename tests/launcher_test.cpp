// SPDX-License-Identifier: Zlib
// The way in: the launcher that `cmake --install` installs as `norvale` and
// that scripts/run-norvale runs from the build tree, and the decisions of
// scripts/install-packages. A fake program, which writes down the video driver
// and the directory it got, shows the launcher's choices in any environment;
// the real program shows what a user sees.
#include "support/cases.h"
#include "support/pictures.h"
#include "support/process.h"
#include "support/socket.h"
#include "support/scratch.h"
#include "support/xsession.h"

#include <SDL/SDL.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

// "instance class" of `window` on `display` (launcher_window_class.cpp).
std::string window_class(const std::string& display, unsigned long window);
// Whether this system's X library reaches the live server of `display` by
// that name (launcher_window_class.cpp): libxcb 1.17 no longer reads "unix:N".
bool x_library_reaches(const std::string& display);

namespace {

const std::string SOURCE = NORVALE_SOURCE_DIR;
const std::string LAUNCHER = std::string(NORVALE_BUILD_DIR) + "/launcher/norvale";

// A command run to its end: its status and everything it wrote.
struct Outcome {
    // The exit status as the process reports it, or -1 when the time ran out. No test here expects
    // -1, so a command that hangs fails its status check while the output so far can still be
    // shown.
    int status;
    std::string output;
};

Outcome run_to_end(const std::vector<std::string>& command, const std::string& dir,
                   const std::vector<std::string>& settings)
{
    ScratchDir logs;
    Process process(command, dir, settings, logs.file("output"));
    if (!process.wait_for_exit(patience(PROGRAM_ENDS))) return {-1, read_file(logs.file("output"))};
    return {process.status(), read_file(logs.file("output"))};
}

void make_executable(const std::string& path, const std::string& text)
{
    // The stream is a temporary, so the file is written out and closed at the end of this
    // statement. That matters because Linux refuses to execute a file that is still open for
    // writing.
    std::ofstream(path) << text;
    chmod(path.c_str(), 0755);
}

// The version as the repository writes it.
std::string version()
{
    std::string text = read_file(SOURCE + "/VERSION");
    // The first line without its newline. When the file has no newline, find gives npos and substr
    // takes the whole text.
    return text.substr(0, text.find('\n'));
}

// A local X display number with no server: no socket, no abstract socket,
// no lock. Tests running at once start from numbers of their own.
std::string absent_display()
{
    // The kernel's list of Unix sockets, where an abstract name is written with a leading @. It is
    // read once, before the search, so a server that starts during the loop is noticed by its
    // files but not by this list.
    const std::string sockets = read_file("/proc/net/unix");
    // Process ids spread the starting points over 59 to 458: process 1234 starts at 59 + 34 = 93.
    // The number is not reserved, so a caller should use it soon. The loop has no upper end and
    // goes on until a number is free.
    for (int number = 59 + getpid() % 400;; ++number) {
        const std::string n = std::to_string(number);
        if (!std::filesystem::exists("/tmp/.X11-unix/X" + n) && !std::filesystem::exists("/tmp/.X" + n + "-lock") &&
            sockets.find("@/tmp/.X11-unix/X" + n + "\n") == std::string::npos) {
            return ":" + n;
        }
    }
}

// ---- The launcher's choices, on a fake program ----------------------------------------

// Stand-ins for DISPLAY in a test's settings, each replaced by a display of
// the test's own: a stand-in X server that lets clients in, one that refuses
// them, a display with no server, and, over TCP as a remote or forwarded
// display is reached, a server that lets clients in and one that never answers.
const std::string ANSWERING = "DISPLAY=@answering";
const std::string REFUSING = "DISPLAY=@refusing";
const std::string NO_SERVER = "DISPLAY=@no-server";
const std::string REMOTE = "DISPLAY=@remote";
const std::string STALLED = "DISPLAY=@stalled";
const std::string RESETTING = "DISPLAY=@resetting";  // closes the first connection unanswered
const std::string NO_SERVER_SCREEN = "DISPLAY=@no-server.0";            // ":N.0"
const std::string NO_SERVER_UNIX_SCREEN = "DISPLAY=unix@no-server.0";  // "unix:N.0"

// A scratch home for the launcher: a fake program, a sample directory, a
// runtime directory with a listening Wayland socket, a log, and the X
// servers that its settings ask for.
struct FakeSetting {
    ScratchDir root;
    std::string program = root.file("program");
    std::string sample = root.file("sample");
    std::string runtime = root.file("runtime");
    std::string log = root.file("log");
    std::unique_ptr<ListeningSocket> compositor;
    std::vector<std::unique_ptr<FakeXServer>> servers;

    FakeSetting()
    {
        // Exits 1 for the Wayland driver when the runtime has none, like
        // classic SDL 1.2; otherwise with FAKE_STATUS. (bash, which keeps
        // the signal mask it was given; dash clears it.)
        make_executable(program, "#!/bin/bash\n"
                                 "printf '%s %s\\n' \"$SDL_VIDEODRIVER\" \"$(pwd)\" > \"$FAKE_LOG\"\n"
                                 "printf '%s\\n' \"$SDL_VIDEO_X11_WMCLASS\" > \"$FAKE_LOG.class\"\n"
                                 "ls -l /proc/$$/fd > \"$FAKE_LOG.fds\"\n"
                                 "[ \"$SDL_VIDEODRIVER\" = wayland ] && [ -n \"$FAKE_NO_WAYLAND\" ] && exit 1\n"
                                 "[ -n \"$FAKE_WAIT\" ] && while [ ! -e \"$FAKE_WAIT\" ]; do sleep 0.05; done\n"
                                 "grep -E '^Sig(Blk|Ign):' /proc/self/status > \"$FAKE_LOG.signals\"\n"
                                 "[ -n \"$FAKE_CORE\" ] && ulimit -c \"$(ulimit -H -c)\" || ulimit -c 0\n"
                                 "[ -n \"$FAKE_SIGNAL\" ] && kill -s \"$FAKE_SIGNAL\" $$\n"
                                 "exit ${FAKE_STATUS:-0}\n");
        std::filesystem::create_directory(sample);
        std::filesystem::create_directory(runtime);
        compositor = std::make_unique<ListeningSocket>(runtime + "/wayland-7");
    }
    std::vector<std::string> settings(std::vector<std::string> more)
    {
        std::vector<std::string> all = {"NORVALE_PROGRAM=" + program, "NORVALE_SAMPLE=" + sample,
                                        "FAKE_LOG=" + log,           "XDG_RUNTIME_DIR=" + runtime,
                                        "SDL_VIDEODRIVER=",          "DISPLAY=",
                                        "WAYLAND_DISPLAY="};
        for (std::string& setting : more) setting = with_display(setting);
        all.insert(all.end(), more.begin(), more.end());
        return all;
    }
    // `setting` with a stand-in replaced by its display.
    std::string with_display(const std::string& setting)
    {
        const auto served = [&](FakeXServer::Answer answer, FakeXServer::Reach reach) {
            servers.push_back(std::make_unique<FakeXServer>(answer, reach));
            return "DISPLAY=" + servers.back()->display();
        };
        if (setting == ANSWERING) return served(FakeXServer::ACCEPTS, FakeXServer::LOCAL);
        if (setting == REFUSING) return served(FakeXServer::REFUSES, FakeXServer::LOCAL);
        if (setting == REMOTE) return served(FakeXServer::ACCEPTS, FakeXServer::TCP);
        if (setting == STALLED) return served(FakeXServer::NEVER_ANSWERS, FakeXServer::TCP);
        if (setting == RESETTING) return served(FakeXServer::RESETS_FIRST, FakeXServer::LOCAL);
        if (setting == NO_SERVER) return "DISPLAY=" + absent_display();
        if (setting == NO_SERVER_SCREEN) return "DISPLAY=" + absent_display() + ".0";
        if (setting == NO_SERVER_UNIX_SCREEN) return "DISPLAY=unix" + absent_display() + ".0";
        return setting;
    }
    // "DRIVER DIR" as the program got them; empty when it never ran.
    std::string seen() const { return read_file(log); }
    // The program's blocked and ignored signals, as /proc's masks.
    unsigned long long mask(const std::string& field) const
    {
        const std::string lines = read_file(log + ".signals");
        const size_t at = lines.find(field + ":");
        return at == std::string::npos ? 0 : std::stoull(lines.substr(at + field.size() + 1), nullptr, 16);
    }
};

// Why a program's core dump cannot be shown here without leaving a core file
// behind; "" when it can: the hard limit lets a core of a shell be written,
// and the core goes to the dumping process's directory (a scratch one).
std::string why_no_core_dump_here()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_CORE, &limit) != 0) return "the core size limit cannot be read";
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < (rlim_t(64) << 20)) {
        return "the hard core size limit is " + std::to_string(limit.rlim_max) + " bytes";
    }
    const std::string pattern = read_file("/proc/sys/kernel/core_pattern");
    if (pattern.empty() || pattern[0] == '|' || pattern[0] == '/') {
        return "core dumps go to \"" + pattern.substr(0, pattern.find('\n')) + "\", outside the test's directories";
    }
    return "";
}

struct DriverCase {
    const char* name;
    std::vector<std::string> settings;  // with a stand-in for DISPLAY
    const char* driver;                 // what the program gets; "" when it is never started
    int status;
    const char* message;  // the one line said, or "" for silence
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DriverCase. Without it a failure would print the bytes of the struct instead of the name of the
// case.
void PrintTo(const DriverCase& c, std::ostream* out)
{
    *out << c.name;
}

class DriverChoice : public testing::TestWithParam<DriverCase> {};

TEST_P(DriverChoice, GivesTheProgramAWindowOrSaysWhyNot)
{
    FakeSetting fake;
    ScratchDir cwd;
    for (const std::string& setting : GetParam().settings) {
        if (setting == "FAKE_CORE=1" && !why_no_core_dump_here().empty()) GTEST_SKIP() << why_no_core_dump_here();
    }
    const Outcome outcome = run_to_end({LAUNCHER}, cwd.path(), fake.settings(GetParam().settings));
    EXPECT_EQ(outcome.status, GetParam().status);
    const std::string driver = GetParam().driver;
    EXPECT_EQ(fake.seen(), driver.empty() ? "" : driver + " " + fake.sample + "\n");
    const std::string message = GetParam().message;
    if (message.empty()) {
        EXPECT_EQ(outcome.output, "");
    } else {
        EXPECT_NE(outcome.output.find(message), std::string::npos) << outcome.output;
        EXPECT_EQ(outcome.output.find('\n'), outcome.output.size() - 1) << "one line: " << outcome.output;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, DriverChoice,
    testing::Values(
        DriverCase{"x11_when_display_is_set", {ANSWERING}, "x11", 0, ""},
        DriverCase{"x11_when_wayland_has_xwayland", {ANSWERING, "WAYLAND_DISPLAY=wayland-7"}, "x11", 0, ""},
        DriverCase{"wayland_where_the_runtime_has_it", {"WAYLAND_DISPLAY=wayland-7"}, "wayland", 0, ""},
        DriverCase{"wayland_where_the_runtime_has_none",
                   {"WAYLAND_DISPLAY=wayland-7", "FAKE_NO_WAYLAND=1"},
                   "wayland",
                   1,
                   "has no Wayland driver: start Norvale from an X11 or XWayland session"},
        DriverCase{"wayland_with_no_compositor",
                   {"WAYLAND_DISPLAY=wayland-8", "FAKE_STATUS=1"},
                   "wayland",
                   1,
                   "cannot open Wayland display wayland-8"},
        DriverCase{"no_display_at_all", {}, "", 1,
                   "no display to open a window on (neither DISPLAY nor WAYLAND_DISPLAY is set) (exit status 1)"},
        // Without a server, or one that lets it in, the program is never started.
        DriverCase{"x_display_with_no_server", {NO_SERVER}, "", 1, ": no X server there (exit status 1)"},
        DriverCase{"x_screen_with_no_server", {NO_SERVER_SCREEN}, "", 1, ": no X server there (exit status 1)"},
        // libxcb 1.17 (Debian 13) does not read "unix:N" at all (XDisplay below).
        DriverCase{"unix_x_screen_with_no_server", {NO_SERVER_UNIX_SCREEN}, "", 1, " (exit status 1)"},
        DriverCase{"x_display_that_refuses", {REFUSING}, "", 1,
                   ": its X server refused the connection (Authorization required, but no authorization protocol "
                   "specified) (exit status 1)"},
        // A server that resets as its last client leaves closes the connections
        // that came meanwhile, and is back a moment later.
        DriverCase{"x_display_that_resets_as_it_is_reached", {RESETTING}, "x11", 0, ""},
        DriverCase{"x_display_that_never_answers", {STALLED}, "", 1,
                   ": its X server did not answer within 5 s (exit status 1)"},
        DriverCase{"remote_x_display_but_no_window", {REMOTE, "FAKE_STATUS=1"}, "x11", 1,
                   "could not open a 640 x 480 window on display 127.0.0.1:"},
        // No X connection is made for another driver.
        DriverCase{"the_users_own_driver_is_kept", {"SDL_VIDEODRIVER=dummy", NO_SERVER}, "dummy", 0, ""},
        DriverCase{"the_users_own_driver_failing_is_explained", {"SDL_VIDEODRIVER=dummy", "FAKE_STATUS=1"}, "dummy",
                   1, "norvale: SDL's video driver dummy or the 640 x 480 video mode could not start (exit status 1)"},
        DriverCase{"the_sheet_status_is_explained", {ANSWERING, "FAKE_STATUS=2"}, "x11", 2,
                   " is missing, not an image, or damaged (exit status 2)"},
        DriverCase{"the_map_status_is_explained", {ANSWERING, "FAKE_STATUS=3"}, "x11", 3,
                   "tile.map in "},
        DriverCase{"the_screen_status_is_explained", {ANSWERING, "FAKE_STATUS=4"}, "x11", 4,
                   "norvale: the screen could not be updated (exit status 4)"},
        DriverCase{"an_unknown_status_is_reported", {ANSWERING, "FAKE_STATUS=139"}, "x11", 139,
                   "ended abnormally (exit status 139)"},
        DriverCase{"a_crash_names_its_signal", {ANSWERING, "FAKE_SIGNAL=SEGV"}, "x11", 139,
                   "norvale: the program was killed by SIGSEGV (segmentation fault) (exit status 139)"},
        DriverCase{"a_core_dump_is_said", {ANSWERING, "FAKE_SIGNAL=SEGV", "FAKE_CORE=1"}, "x11", 139,
                   "norvale: the program was killed by SIGSEGV (segmentation fault), core dumped (exit status 139)"},
        DriverCase{"a_kill_names_its_signal", {ANSWERING, "FAKE_SIGNAL=KILL"}, "x11", 137,
                   "norvale: the program was killed by SIGKILL (killed) (exit status 137)"}),
    [](const testing::TestParamInfo<DriverCase>& info) { return std::string(info.param.name); });

TEST(DirectoryChoice, TheWorkingDirectoryWhenItHoldsBothFilesElseTheSample)
{
    FakeSetting fake;
    ScratchDir both, only_map, only_sheet;
    both.write("tile.map", "");
    both.write("tiles.png", "");
    only_map.write("tile.map", "");
    only_sheet.write("tiles.png", "");
    EXPECT_EQ(run_to_end({LAUNCHER}, both.path(), fake.settings({ANSWERING})).status, 0);
    EXPECT_EQ(fake.seen(), "x11 " + both.path() + "\n");
    EXPECT_EQ(run_to_end({LAUNCHER}, only_map.path(), fake.settings({ANSWERING})).status, 0);
    EXPECT_EQ(fake.seen(), "x11 " + fake.sample + "\n");
    EXPECT_EQ(run_to_end({LAUNCHER}, only_sheet.path(), fake.settings({ANSWERING})).status, 0);
    EXPECT_EQ(fake.seen(), "x11 " + fake.sample + "\n");
}

// As some daemons and shells leave a child: SIGCHLD ignored, which would have
// the program reaped unseen, SIGHUP ignored (nohup) and a signal blocked. The
// program gets the caller's mask and ignored signals, and its end is told.
TEST(Caller, WhatItIgnoresOrBlocksReachesTheProgramWhoseEndIsStillSeen)
{
    FakeSetting fake;
    ScratchDir cwd;
    const std::vector<std::string> command = {"env", "--ignore-signal=CHLD", "--ignore-signal=HUP",
                                              "--block-signal=USR1", LAUNCHER};
    const Outcome failed = run_to_end(command, cwd.path(), fake.settings({ANSWERING, "FAKE_STATUS=3"}));
    EXPECT_EQ(failed.status, 3);
    EXPECT_EQ(failed.output, "norvale: tile.map in " + fake.sample + " is missing or not a valid map (exit status 3)\n");
    EXPECT_NE(fake.mask("SigIgn") & 1ULL << (SIGHUP - 1), 0U) << "SIGHUP ignored as the caller had it";
    EXPECT_NE(fake.mask("SigBlk") & 1ULL << (SIGUSR1 - 1), 0U) << "SIGUSR1 blocked as the caller had it";
    const Outcome killed = run_to_end(command, cwd.path(), fake.settings({ANSWERING, "FAKE_SIGNAL=KILL"}));
    EXPECT_EQ(killed.status, 137);
    EXPECT_EQ(killed.output, "norvale: the program was killed by SIGKILL (killed) (exit status 137)\n");
}

TEST(DirectoryChoice, AGivenDirectoryWinsAndAMissingOneIsNamed)
{
    FakeSetting fake;
    ScratchDir cwd, own;
    cwd.write("tile.map", "");
    cwd.write("tiles.png", "");
    EXPECT_EQ(run_to_end({LAUNCHER, own.path()}, cwd.path(), fake.settings({ANSWERING})).status, 0);
    EXPECT_EQ(fake.seen(), "x11 " + own.path() + "\n");

    std::filesystem::remove(fake.log);
    const Outcome missing = run_to_end({LAUNCHER, own.file("nowhere")}, cwd.path(), fake.settings({ANSWERING}));
    EXPECT_EQ(missing.status, 64);
    EXPECT_EQ(missing.output, "norvale: " + own.file("nowhere") + " is not a directory\n");
    EXPECT_EQ(run_to_end({LAUNCHER, own.path(), own.path()}, cwd.path(), fake.settings({ANSWERING})).status, 64);
    EXPECT_EQ(fake.seen(), "") << "the program never ran";
}

// Names that a shell's cd takes for options, and names that echo or a
// terminal would take for commands.
struct NameCase {
    const char* name;
    std::string dir;
    std::string shown;  // as the one line writes it
};

void PrintTo(const NameCase& c, std::ostream* out)
{
    *out << c.name;
}

// How the name of `c` is shown as a directory in `parent`, a path that needs no quoting.
std::string shown_within(const std::string& parent, const NameCase& c)
{
    // A name shown bare stays bare behind its parent, since the parent needs no quoting either.
    if (c.shown == c.dir) return parent + "/" + c.dir;
    // The quotes go round the whole path, so the parent is slipped in right after the first one.
    // With parent /tmp/p, 'my maps' becomes '/tmp/p/my maps', and $'x\ny' becomes $'/tmp/p/x\ny',
    // where the first quote is at index 1 and the $ stays in front.
    const size_t quote = c.shown.find('\'');
    return c.shown.substr(0, quote + 1) + parent + "/" + c.shown.substr(quote + 1);
}

class DirectoryNames : public testing::TestWithParam<NameCase> {};

TEST_P(DirectoryNames, AnyNameIsRunInAndShownEscapedInOneLine)
{
    FakeSetting fake;
    ScratchDir cwd;
    const std::string dir = GetParam().dir;
    const Outcome missing = run_to_end({LAUNCHER, dir}, cwd.path(), fake.settings({ANSWERING}));
    EXPECT_EQ(missing.status, 64);
    EXPECT_EQ(missing.output, "norvale: " + GetParam().shown + " is not a directory\n");
    EXPECT_EQ(fake.seen(), "") << "the program never ran";

    std::filesystem::create_directory(cwd.file(dir));
    const Outcome ran = run_to_end({LAUNCHER, dir}, cwd.path(), fake.settings({ANSWERING}));
    EXPECT_EQ(ran.status, 0);
    EXPECT_EQ(ran.output, "");
    EXPECT_EQ(fake.seen(), "x11 " + cwd.file(dir) + "\n");

    // The line that names the directory in which the program failed.
    const Outcome failed = run_to_end({LAUNCHER, dir}, cwd.path(), fake.settings({ANSWERING, "FAKE_STATUS=3"}));
    EXPECT_EQ(failed.output, "norvale: tile.map in " + shown_within(cwd.path(), GetParam()) +
                                 " is missing or not a valid map (exit status 3)\n");
}

// The c1_control name is written as two literals because a hex escape takes in every hex digit
// that follows: "\x9b31m" in one piece would be read as the single escape \x9b31. The character is
// valid UTF-8 but a control, so it is escaped, whereas the letters of utf8_letters are left
// readable.
INSTANTIATE_TEST_SUITE_P(
    Names, DirectoryNames,
    testing::Values(NameCase{"dash", "-", "-"}, NameCase{"dash_P", "-P", "-P"}, NameCase{"dash_L", "-L", "-L"},
                    NameCase{"dash_foo", "-foo", "-foo"},
                    NameCase{"backslash_c", "a\\cb", "'a\\cb'"}, NameCase{"backslash_n", "x\\ny", "'x\\ny'"},
                    NameCase{"backslash_octal", "o\\0101", "'o\\0101'"},
                    NameCase{"newline", "x\ny", "$'x\\ny'"}, NameCase{"quote", "it's", "'it'\\''s'"},
                    NameCase{"space", "my maps", "'my maps'"},
                    NameCase{"terminal_escape", "\x1b]0;owned\x07", "$'\\x1b]0;owned\\x07'"},
                    NameCase{"tab_and_backslash", "a\t\\", "$'a\\t\\\\'"},
                    NameCase{"c1_control", "a\xc2\x9b" "31m", "$'a\\xc2\\x9b31m'"},
                    NameCase{"invalid_utf8", "a\xff", "$'a\\xff'"},
                    NameCase{"utf8_letters", "Grüße", "'Grüße'"}),
    [](const testing::TestParamInfo<NameCase>& info) { return std::string(info.param.name); });

TEST(DirectoryNames, AnEmptyNameIsShownAsOne)
{
    FakeSetting fake;
    ScratchDir cwd;
    const Outcome outcome = run_to_end({LAUNCHER, ""}, cwd.path(), fake.settings({ANSWERING}));
    EXPECT_EQ(outcome.status, 64);
    EXPECT_EQ(outcome.output, "norvale: '' is not a directory\n");
}

TEST(DirectoryNames, OptionsAreTakenAsDirectoriesAfterTwoDashes)
{
    FakeSetting fake;
    ScratchDir cwd;
    // Two dashes alone end the options and name no directory.
    EXPECT_EQ(run_to_end({LAUNCHER, "--"}, cwd.path(), fake.settings({ANSWERING})).status, 0);
    EXPECT_EQ(fake.seen(), "x11 " + fake.sample + "\n");
    for (const char* name : {"--version", "--help", "-h", "--"}) {
        std::filesystem::create_directory(cwd.file(name));
        const Outcome outcome = run_to_end({LAUNCHER, "--", name}, cwd.path(), fake.settings({ANSWERING}));
        EXPECT_EQ(outcome.status, 0) << name;
        EXPECT_EQ(fake.seen(), "x11 " + cwd.file(name) + "\n");
    }
}

// ---- A refused sheet, named ------------------------------------------------------------

struct SheetCase {
    const char* name;
    std::string contents;  // of tiles.png
    const char* said;      // what the line says after "tiles.png in DIR "
};

TEST(RefusedSheet, IsNamedWithWhatToConvertItTo)
{
    const std::string tiff_zstd = std::string("II*\0\x08\0\0\0\x01\0\x03\x01\x03\0\x01\0\0\0\x50\xC3\0\0\0\0\0\0", 26);
    const std::string arithmetic = std::string("\xFF\xD8\xFF\xC9\0\x0B\x08\x08\0\x08\0\x01\x01\x11\0", 15);
    const SheetCase cases[] = {
        {"empty", "", "is empty"},
        {"text", "not a picture\n", "is missing, not an image, or damaged"},
        {"cut PNG", std::string("\x89PNG\r\n\x1a\n\0\0", 10),
         "is a PNG picture, but damaged, larger than 2048 x 2048 pixels, or too costly to decode"},
        {"XCF", std::string("gimp xcf file\0", 14), "is an XCF picture (GIMP's own); save it as PNG"},
        {"XPM", "/* XPM */\nstatic char *sheet[] = {\n", "is an XPM picture; save it as PNG"},
        {"LBM", std::string("FORM\0\0\0\x28ILBMBMHD", 16), "is an LBM picture; save it as PNG"},
        {"Zstd TIFF", tiff_zstd,
         "is a TIFF picture in Zstd compression; save it as PNG, or as TIFF with Deflate or LZW"},
        {"lossless WebP", std::string("RIFF\x1a\0\0\0WEBPVP8L\x0d\0\0\0\x2f", 21),
         "is a lossless WebP picture; save it as PNG, or as lossy WebP"},
        {"large arithmetic JPEG", arithmetic,
         "is an arithmetic-coded JPEG picture larger than 1024 x 1024; save it as PNG"},
        {"QOI", "qoif\0\0\0\x10", "is a QOI picture; save it as PNG"},
        {"SVG", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>\n", "is an SVG drawing; save it as PNG"},
    };
    FakeSetting fake;
    ScratchDir cwd;
    for (const SheetCase& c : cases) {
        ScratchDir dir;
        dir.write("tiles.png", c.contents);
        const Outcome outcome = run_to_end({LAUNCHER, dir.path()}, cwd.path(), fake.settings({ANSWERING, "FAKE_STATUS=2"}));
        EXPECT_EQ(outcome.output, "norvale: tiles.png in " + dir.path() + " " + c.said + " (exit status 2)\n") << c.name;
    }
    ScratchDir dir;
    const Outcome missing = run_to_end({LAUNCHER, dir.path()}, cwd.path(), fake.settings({ANSWERING, "FAKE_STATUS=2"}));
    EXPECT_EQ(missing.output,
              "norvale: tiles.png in " + dir.path() + " is missing, not an image, or damaged (exit status 2)\n");
    std::filesystem::create_directory(dir.file("tiles.png"));
    const Outcome directory = run_to_end({LAUNCHER, dir.path()}, cwd.path(), fake.settings({ANSWERING, "FAKE_STATUS=2"}));
    EXPECT_EQ(directory.output, "norvale: tiles.png in " + dir.path() + " is not a regular file (exit status 2)\n");
}

// `norvale .` in a working directory that was deleted: the line keeps its
// name and says that it was deleted. (The real program, headless: a shell
// script would complain of the directory itself.)
TEST(DirectoryChoice, ADeletedWorkingDirectoryIsNamedAndSaidToBeDeleted)
{
    ScratchDir parent;
    const std::string gone = parent.file("gone");
    std::filesystem::create_directory(gone);
    const Outcome outcome = run_to_end({"/bin/sh", "-c", "cd \"$1\" && rmdir \"$1\" && exec \"$2\" .", "sh", gone, LAUNCHER},
                                       parent.path(), {"NORVALE_PROGRAM=" + program_path(), "SDL_VIDEODRIVER=dummy",
                                                       "SDL_AUDIODRIVER=dummy"});
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.output,
              "norvale: tiles.png in " + gone + " (deleted) is missing, not an image, or damaged (exit status 2)\n");
}

TEST(Version, IsPrintedFromTheRepositorysVersionFile)
{
    ScratchDir cwd;
    EXPECT_EQ(version(), "1.0.0");
    const Outcome outcome = run_to_end({LAUNCHER, "--version"}, cwd.path(), {});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.output, "norvale " + version() + "\n");
    for (const char* option : {"--help", "-h"}) {
        const Outcome help = run_to_end({LAUNCHER, option}, cwd.path(), {});
        EXPECT_EQ(help.status, 0) << option;
        EXPECT_NE(help.output.find("norvale --version"), std::string::npos) << option << ": " << help.output;
    }
}

// Every wrong command line gets the text of --help, as the one line of a failure.
TEST(Usage, IsTheSameForHelpAndEveryWrongCommandLine)
{
    ScratchDir cwd;
    const Outcome help = run_to_end({LAUNCHER, "-h"}, cwd.path(), {});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.output.rfind("usage: norvale ", 0), 0U) << help.output;
    for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{
             {"a", "b"}, {"--", "a", "b"}, {"--help", "a"}, {"--version", "--help"}}) {
        std::vector<std::string> command = {LAUNCHER};
        command.insert(command.end(), words.begin(), words.end());
        const Outcome wrong = run_to_end(command, cwd.path(), {});
        EXPECT_EQ(wrong.status, 64) << words[0] << " " << words[1];
        EXPECT_EQ(wrong.output, "norvale: " + help.output) << words[0] << " " << words[1];
    }
}

TEST(WindowClass, IsNorvaleUnlessTheUserChoseOne)
{
    FakeSetting fake;
    ScratchDir cwd;
    run_to_end({LAUNCHER}, cwd.path(), fake.settings({ANSWERING, "SDL_VIDEO_X11_WMCLASS="}));
    EXPECT_EQ(read_file(fake.log + ".class"), "norvale\n");
    run_to_end({LAUNCHER}, cwd.path(), fake.settings({ANSWERING, "SDL_VIDEO_X11_WMCLASS=mine"}));
    EXPECT_EQ(read_file(fake.log + ".class"), "mine\n");
}

// ---- The launcher's own X connection ---------------------------------------------------

// Every name of a live server's screen reaches it, as far as the system's X
// library reads the name; a name it does not read is said as such, and the
// program is not started.
TEST(XDisplay, AServerIsSeenWhateverTheScreenNumber)
{
    FakeSetting fake;
    ScratchDir cwd;
    XServer server;
    // A desktop is there, as in a user's session, so that the server does not
    // reset when the launcher leaves and then fail this test's own look.
    XDesktop desktop(server.display());
    for (const std::string& display : {server.display(), server.display() + ".0", "unix" + server.display() + ".0"}) {
        const Outcome outcome = run_to_end({LAUNCHER}, cwd.path(), fake.settings({"DISPLAY=" + display, "FAKE_STATUS=1"}));
        EXPECT_EQ(outcome.status, 1);
        const std::string expected =
            x_library_reaches(display)
                ? "SDL could not open a 640 x 480 window on display " + display
                : "cannot open display " + display + ": this system's X library does not read that name; " +
                      display.substr(4) + " names the same display";
        EXPECT_EQ(outcome.output, "norvale: " + expected + " (exit status 1)\n");
    }
    FakeSetting unread;
    const Outcome outcome = run_to_end({LAUNCHER}, cwd.path(), unread.settings({"DISPLAY=no-colon"}));
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.output,
              "norvale: cannot open display no-colon: this system's X library does not read that name (exit status 1)\n");
    EXPECT_EQ(unread.seen(), "") << "the program never ran";
}

TEST(XDisplay, AStaleSocketFileIsNoServer)
{
    FakeSetting fake;
    ScratchDir cwd;
    const std::string display = absent_display();
    const std::string stale = "/tmp/.X11-unix/X" + display.substr(1);
    std::filesystem::create_directories("/tmp/.X11-unix");
    { ListeningSocket gone(stale); }  // bound, then closed: the file stays, nothing listens
    const Outcome outcome = run_to_end({LAUNCHER}, cwd.path(), fake.settings({"DISPLAY=" + display, "FAKE_STATUS=1"}));
    std::filesystem::remove(stale);
    EXPECT_EQ(outcome.output, "norvale: cannot open display " + display + ": no X server there (exit status 1)\n");
    EXPECT_EQ(fake.seen(), "") << "the program never ran";
}

// The connection is held while the program runs, and its end tells a server
// that went away from one that is still there: one gone before the program
// ends, and one whose end reaches the launcher's connection half a second
// after the program has ended (a server closes its clients' connections one
// after another).
TEST(XDisplay, AServerThatGoesWhileTheProgramRunsIsNamed)
{
    for (const bool after_the_end : {false, true}) {
        FakeSetting fake;
        ScratchDir cwd, logs;
        Process launcher({LAUNCHER}, cwd.path(),
                         fake.settings({ANSWERING, "FAKE_STATUS=1", "FAKE_WAIT=" + cwd.file("go")}), logs.file("output"));
        ASSERT_TRUE(wait_until([&] { return !fake.seen().empty(); }, PROGRAM_UP, "the fake program to start"));
        const std::string display = fake.servers.back()->display();
        if (!after_the_end) fake.servers.back()->go_away();
        cwd.write("go", "");
        if (after_the_end) {
            const std::string children =
                "/proc/" + std::to_string(launcher.pid()) + "/task/" + std::to_string(launcher.pid()) + "/children";
            ASSERT_TRUE(wait_until([&] { return read_file(children).empty(); }, PROGRAM_ENDS, "the fake program to end"));
            std::this_thread::sleep_for(Milliseconds(500));
            fake.servers.back()->go_away();
        }
        ASSERT_TRUE(launcher.wait_for_exit(patience(PROGRAM_ENDS)));
        EXPECT_EQ(launcher.status(), 1);
        EXPECT_EQ(read_file(logs.file("output")), "norvale: lost the X server of display " + display +
                                                      ": it went away while Norvale ran (exit status 1)\n")
            << (after_the_end ? "lost half a second after the program ended" : "lost before the program ended");
    }
}

// The program opens a connection of its own; none of the launcher's reaches it.
TEST(XDisplay, TheLaunchersConnectionIsNotPassedOnToTheProgram)
{
    FakeSetting fake;
    ScratchDir cwd;
    ASSERT_EQ(run_to_end({LAUNCHER}, cwd.path(), fake.settings({ANSWERING})).status, 0);
    const std::string descriptors = read_file(fake.log + ".fds");
    EXPECT_NE(descriptors, "");
    EXPECT_EQ(descriptors.find("socket:"), std::string::npos) << descriptors;
}

// ---- The real program through the launcher -----------------------------------------------

std::vector<std::string> real(std::vector<std::string> settings)
{
    // The real program and the real sample, with silent audio. The video driver and both displays
    // are emptied so that the launcher has to choose, and each test adds just the session it is
    // about.
    std::vector<std::string> all = {"NORVALE_PROGRAM=" + program_path(), "NORVALE_SAMPLE=" + data_dir(),
                                    "SDL_AUDIODRIVER=dummy", "SDL_VIDEODRIVER=", "DISPLAY=", "WAYLAND_DISPLAY="};
    all.insert(all.end(), settings.begin(), settings.end());
    return all;
}

TEST(RealProgram, AnXDisplayWithNoServerIsNamed)
{
    ScratchDir cwd;
    const std::string display = absent_display();
    const Outcome outcome = run_to_end({LAUNCHER}, cwd.path(), real({"DISPLAY=" + display}));
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.output, "norvale: cannot open display " + display + ": no X server there (exit status 1)\n");
}

// Left alone, classic SDL would draw in the terminal (text-mode driver), and
// sdl12-compat would run with no window at all (offscreen driver).
TEST(RealProgram, AWaylandSessionWithNoCompositorGetsOneLineAndNoWindowlessRun)
{
    ScratchDir cwd, runtime;
    const Outcome outcome =
        run_to_end({LAUNCHER}, cwd.path(), real({"WAYLAND_DISPLAY=wayland-9", "XDG_RUNTIME_DIR=" + runtime.path()}));
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.output, "norvale: cannot open Wayland display wayland-9: no compositor there (exit status 1)\n");
}

#ifndef NORVALE_COMPAT_SUITE
// Classic SDL 1.2 has no Wayland driver. (SDL2 would wait for ever on a
// socket that never answers, so this runs on the classic build only.)
TEST(RealProgram, ClassicSdlOnAWaylandOnlySessionSaysToUseX11)
{
    // The system's SDL 1.2 may itself be sdl12-compat (release 1.2.50 on), as on Debian 13.
    if (SDL_Linked_Version()->patch >= 50) GTEST_SKIP() << "the system's SDL 1.2 is sdl12-compat on SDL2";
    ScratchDir cwd, runtime;
    ListeningSocket compositor(runtime.file("wayland-7"));
    const Outcome outcome =
        run_to_end({LAUNCHER}, cwd.path(), real({"WAYLAND_DISPLAY=wayland-7", "XDG_RUNTIME_DIR=" + runtime.path()}));
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.output, "norvale: this SDL 1.2 has no Wayland driver: start Norvale from an X11 or XWayland "
                              "session (exit status 1)\n");
}
#endif

// Whether `pid` has a handler for SIGTERM, as SDL installs once it is up.
bool handles_sigterm(pid_t pid)
{
    // For a process that is gone the file cannot be read; the text is then empty, the search finds
    // nothing and the answer is no.
    const std::string status = read_file("/proc/" + std::to_string(pid) + "/status");
    const size_t at = status.find("SigCgt:");
    // The mask is hexadecimal, with signal n at bit n - 1; the 7 skips "SigCgt:" and stoull skips
    // the tab. SIGTERM is 15, so bit 14 counts: a mask of 4002 has bits 14 and 1 set, which means
    // handlers for SIGTERM and SIGINT.
    return at != std::string::npos && (std::stoull(status.substr(at + 7), nullptr, 16) >> (SIGTERM - 1) & 1) != 0;
}

// The program that `launcher` started, once SDL is up in it; 0 if that never came.
pid_t program_started_by(pid_t launcher)
{
    const std::string children = "/proc/" + std::to_string(launcher) + "/task/" + std::to_string(launcher) + "/children";
    pid_t child = 0;
    const bool up = wait_until(
        [&] {
            child = pid_t(std::atol(read_file(children).c_str()));
            return child > 0 && handles_sigterm(child);
        },
        PROGRAM_UP, "the program to start SDL");
    return up ? child : 0;
}

std::string working_directory(pid_t pid)
{
    return std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/cwd").string();
}

TEST(RealProgram, ASignalToTheLauncherEndsTheProgramWithStatusZero)
{
    for (int number : {SIGTERM, SIGINT}) {
        ScratchDir cwd, logs;
        Process launcher({LAUNCHER}, cwd.path(), real({"SDL_VIDEODRIVER=dummy"}), logs.file("output"));
        const pid_t program = program_started_by(launcher.pid());
        ASSERT_GT(program, 0);
        launcher.signal(number);
        ASSERT_TRUE(launcher.wait_for_exit(patience(PROGRAM_ENDS))) << "signal " << number;
        EXPECT_EQ(launcher.status(), 0) << "signal " << number;
        EXPECT_NE(kill(program, 0), 0) << "the program is left running";
        EXPECT_EQ(read_file(logs.file("output")), "");
    }
}

// A copy of the sample, to run in where a signal may leave a core file.
struct SampleCopy {
    ScratchDir dir;
    SampleCopy()
    {
        dir.copy_in(data_dir() + "/tiles.png", "tiles.png");
        dir.copy_in(data_dir() + "/tile.map", "tile.map");
    }
};

// For a program that was killed, the launcher's status is 128 plus the signal's number, as a shell
// reports it: SIGHUP is 1 and gives 129, SIGQUIT is 3 and gives 131, SIGPIPE is 13 and gives 141.
struct SignalCase {
    int number;
    int status;            // the launcher's
    const char* message;   // its one line, or "" for none
};

void PrintTo(const SignalCase& c, std::ostream* out)
{
    *out << "signal " << c.number;
}

class SignalToTheLauncher : public testing::TestWithParam<SignalCase> {};

TEST_P(SignalToTheLauncher, EndsTheProgramTooAndSaysHowInOneLine)
{
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    SampleCopy sample;
    ScratchDir cwd, logs;
    FileWatch watch(sample.dir.path());
    Process launcher({LAUNCHER}, cwd.path(), real({"SDL_VIDEODRIVER=dummy", "NORVALE_SAMPLE=" + sample.dir.path()}),
                     logs.file("output"));
    const pid_t program = program_started_by(launcher.pid());
    ASSERT_GT(program, 0);
    // Once it runs: the program's statuses are those of a run.
    ASSERT_TRUE(watch.wait_for_close("tile.map", patience(PROGRAM_UP)));
    launcher.signal(GetParam().number);
    ASSERT_TRUE(launcher.wait_for_exit(patience(PROGRAM_ENDS)));
    EXPECT_EQ(launcher.status(), GetParam().status);
    EXPECT_NE(kill(program, 0), 0) << "the program is left running";
    const std::string message = GetParam().message;
    EXPECT_EQ(read_file(logs.file("output")), message.empty() ? "" : "norvale: " + message + "\n");
}

// SDL turns SIGINT and SIGTERM into a quit request; the others end the
// program as they would have ended it run by hand. (Classic SDL ignores
// SIGALRM: passed on, it ends neither.)
INSTANTIATE_TEST_SUITE_P(
    Endings, SignalToTheLauncher,
    testing::Values(SignalCase{SIGTERM, 0, ""}, SignalCase{SIGINT, 0, ""},
                    SignalCase{SIGHUP, 129, "the program was killed by SIGHUP (hangup) (exit status 129)"},
                    SignalCase{SIGQUIT, 131, "the program was killed by SIGQUIT (quit) (exit status 131)"},
                    SignalCase{SIGUSR1, 138, "the program was killed by SIGUSR1 (user signal 1) (exit status 138)"},
                    SignalCase{SIGUSR2, 140, "the program was killed by SIGUSR2 (user signal 2) (exit status 140)"},
                    SignalCase{SIGPIPE, 141, "the program was killed by SIGPIPE (broken pipe) (exit status 141)"}),
    [](const testing::TestParamInfo<SignalCase>& info) { return "signal_" + std::to_string(info.param.number); });

// Not even SIGKILL, which the launcher cannot catch, leaves the program behind.
TEST(RealProgram, TheProgramDoesNotOutliveAKilledLauncher)
{
    ScratchDir cwd;
    Process launcher({LAUNCHER}, cwd.path(), real({"SDL_VIDEODRIVER=dummy"}), "");
    const pid_t program = program_started_by(launcher.pid());
    ASSERT_GT(program, 0);
    launcher.signal(SIGKILL);
    ASSERT_TRUE(launcher.wait_for_exit(patience(PROGRAM_ENDS)));
    EXPECT_TRUE(wait_until(
        [&] {
            const std::string status = read_file("/proc/" + std::to_string(program) + "/status");
            return status.empty() || status.find("State:\tZ") != std::string::npos;
        },
        PROGRAM_ENDS, "the program to end with its launcher"))
        << "the program is left running";
}

// A mask in /proc's SigIgn or SigBlk form, as a number.
unsigned long long signal_mask(pid_t pid, const std::string& field)
{
    const std::string status = read_file("/proc/" + std::to_string(pid) + "/status");
    const size_t at = status.find(field + ":");
    // When the process or the field is missing, every bit is set. The callers want certain bits to
    // be clear, so a program that has died fails their checks instead of passing them by accident.
    return at == std::string::npos ? ~0ULL : std::stoull(status.substr(at + field.size() + 1), nullptr, 16);
}

// As it would be run by hand: SIGINT and SIGQUIT neither ignored nor
// blocked, so that kill -INT to the program itself closes its window.
TEST(RealProgram, TheProgramGetsSigintAsTheUserWould)
{
    ScratchDir cwd, logs;
    Process launcher({LAUNCHER}, cwd.path(), real({"SDL_VIDEODRIVER=dummy"}), logs.file("output"));
    const pid_t program = program_started_by(launcher.pid());
    ASSERT_GT(program, 0);
    const unsigned long long interrupt = 1ULL << (SIGINT - 1), quit = 1ULL << (SIGQUIT - 1);
    EXPECT_EQ(signal_mask(program, "SigIgn") & (interrupt | quit), 0U);
    // SDL2 blocks signals for a moment while it starts a thread; a mask the
    // program was given stays.
    EXPECT_TRUE(wait_until([&] { return (signal_mask(program, "SigBlk") & (interrupt | quit)) == 0; }, PROGRAM_UP,
                           "SIGINT and SIGQUIT to be unblocked in the program"))
        << "SIGINT or SIGQUIT blocked in the program";
    kill(program, SIGINT);
    ASSERT_TRUE(launcher.wait_for_exit(patience(PROGRAM_ENDS)));
    EXPECT_EQ(launcher.status(), 0);
    EXPECT_EQ(read_file(logs.file("output")), "");
}

// Ctrl-C in a terminal: the signal goes to the launcher and the program at once.
TEST(RealProgram, ATerminalsInterruptToBothEndsWithStatusZero)
{
    ScratchDir cwd, logs;
    Process launcher({LAUNCHER}, cwd.path(), real({"SDL_VIDEODRIVER=dummy"}), logs.file("output"));
    ASSERT_GT(program_started_by(launcher.pid()), 0);
    launcher.signal_group(SIGINT);
    ASSERT_TRUE(launcher.wait_for_exit(patience(PROGRAM_ENDS)));
    EXPECT_EQ(launcher.status(), 0);
    EXPECT_EQ(read_file(logs.file("output")), "");
}

TEST(RealWindow, CarriesTheWindowClassOfTheDesktopEntry)
{
    XServer server;
    XDesktop desktop(server.display());
    ScratchDir cwd;
    Process launcher({LAUNCHER}, cwd.path(), real({"DISPLAY=" + server.display(), "SDL_VIDEO_X11_WMCLASS="}), "");
    const Window window = desktop.wait_for_window("Norvale", patience(PROGRAM_UP));
    ASSERT_NE(window, 0U);
    EXPECT_EQ(window_class(server.display(), window), "norvale norvale");
    launcher.signal(SIGTERM);
    ASSERT_TRUE(launcher.wait_for_exit(patience(PROGRAM_ENDS)));
    EXPECT_EQ(launcher.status(), 0);
}

// Xlib ends the program with status 1 when its server goes, as SDL does when
// it cannot open the display at all; the launcher tells the two apart by its
// own connection. A server shut down (SIGTERM) closes its clients'
// connections itself; one killed has the kernel close them.
class LostServer : public testing::TestWithParam<int> {};

TEST_P(LostServer, IsNamedInOneLineAndEndsTheProgram)
{
    Janitor janitor;
    XServer server;
    const std::string display = server.display();
    std::unique_ptr<XDesktop> desktop = std::make_unique<XDesktop>(display);
    ScratchDir cwd, logs;
    Process launcher({LAUNCHER}, cwd.path(), real({"DISPLAY=" + display}), logs.file("output"));
    janitor.kill_if_abandoned(launcher.pid());
    const pid_t program = program_started_by(launcher.pid());
    const Window window = desktop->wait_for_window("Norvale", patience(PROGRAM_UP));
    ASSERT_NE(window, 0U);
    // In the frame loop: a drawn frame presented.
    ASSERT_TRUE(wait_until([&] { return !all_black(desktop->screenshot(window)); }, SCREEN_SHOWS, "a drawn frame"));
    desktop.reset();  // Xlib would end the test too
    server.end(GetParam());
    EXPECT_FALSE(x_server_files_left(display, server.pid())) << "the test leaves the server's files in /tmp";
    ASSERT_TRUE(launcher.wait_for_exit(patience(PROGRAM_ENDS)));
    EXPECT_EQ(launcher.status(), 1);
    EXPECT_NE(kill(program, 0), 0) << "the program is left running";
    const std::string output = read_file(logs.file("output"));
    const std::string line = "norvale: lost the X server of display " + display +
                             ": it went away while Norvale ran (exit status 1)\n";
    ASSERT_GE(output.size(), line.size()) << output;
    EXPECT_EQ(output.substr(output.size() - line.size()), line) << output;
    EXPECT_EQ(output.find("norvale:"), output.size() - line.size()) << "one line of its own: " << output;
}

INSTANTIATE_TEST_SUITE_P(Servers, LostServer, testing::Values(SIGTERM, SIGKILL),
                         [](const testing::TestParamInfo<int>& info) {
                             return info.param == SIGTERM ? std::string("shut_down") : std::string("killed");
                         });

// Users' X servers reset when their last client leaves: xinit's, xvfb-run's,
// a kiosk's, CI's. SDL 1.2 opens a connection to see whether X is there and
// closes it before it opens the one it keeps; were the program the only
// client, that close would reset the server under the second, and so would
// another client that comes and goes (a panel, a screen reader, a script
// with xdotool). The launcher's own connection keeps the server from
// resetting. STARTS starts show a failure that comes one time in 30, missing
// it with a chance of about 1 in 160; they come in BATCHES tests of their
// own, each on a server of its own, so that CTest runs them side by side.
const int STARTS = 150;
const int BATCHES = 3;

struct ResetCase : NamedCase {
    bool tree_walked;  // another client walks the window tree meanwhile
};

class OnAServerThatResets : public testing::TestWithParam<ResetCase> {};

TEST_P(OnAServerThatResets, TheProgramStartsEveryTime)
{
    XServer server;
    std::unique_ptr<WindowTreeWalker> walker;
    if (GetParam().tree_walked) walker = std::make_unique<WindowTreeWalker>(server.display());
    SampleCopy sample;
    ScratchDir cwd;
    int failures = 0;
    std::string first;
    for (int start = 1; start <= STARTS / BATCHES; ++start) {
        ScratchDir logs;
        FileWatch watch(sample.dir.path());
        Process launcher({LAUNCHER}, cwd.path(),
                         real({"DISPLAY=" + server.display(), "NORVALE_SAMPLE=" + sample.dir.path()}),
                         logs.file("output"));
        const bool up = wait_until([&] { return watch.closed("tile.map") || !launcher.running(); }, PROGRAM_UP,
                                   "the program to read its map");
        if (launcher.running()) launcher.signal(SIGTERM);
        const bool ended = launcher.wait_for_exit(patience(PROGRAM_ENDS));
        if (up && ended && launcher.status() == 0) continue;
        if (++failures == 1) {
            first = "start " + std::to_string(start) + " ended with " + std::to_string(launcher.status()) + ": " +
                    read_file(logs.file("output"));
        }
    }
    EXPECT_EQ(failures, 0) << "of " << STARTS / BATCHES << " starts; the first: " << first;
}

INSTANTIATE_TEST_SUITE_P(Starts, OnAServerThatResets,
                         testing::Values(ResetCase{"alone_1", false}, ResetCase{"alone_2", false},
                                         ResetCase{"alone_3", false}, ResetCase{"tree_walked_1", true},
                                         ResetCase{"tree_walked_2", true}, ResetCase{"tree_walked_3", true}),
                         CaseName());

TEST(RealProgram, RunNorvaleRunsTheBuildOnTheSampleData)
{
    ScratchDir cwd;
    Process run({SOURCE + "/scripts/run-norvale", NORVALE_BUILD_DIR}, cwd.path(),
                {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "NORVALE_PROGRAM=", "NORVALE_SAMPLE="}, "");
    const pid_t program = program_started_by(run.pid());
    ASSERT_GT(program, 0);
    EXPECT_EQ(working_directory(program), data_dir());
    EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(program) + "/exe").string(),
              std::string(NORVALE_BUILD_DIR) + "/norvale");
    run.signal(SIGTERM);
    ASSERT_TRUE(run.wait_for_exit(patience(PROGRAM_ENDS)));
    EXPECT_EQ(run.status(), 0);
}

// The launcher in the build tree runs the build's program on the sample by
// itself, and scripts/run-norvale runs it on a directory given.
TEST(RealProgram, TheBuildsLauncherRunsTheBuildsProgram)
{
    ScratchDir cwd, own;
    own.copy_in(data_dir() + "/tiles.png", "tiles.png");
    own.copy_in(data_dir() + "/tile.map", "tile.map");
    const std::vector<std::string> settings = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "NORVALE_PROGRAM=",
                                               "NORVALE_SAMPLE="};
    const std::vector<std::vector<std::string>> commands = {
        {LAUNCHER}, {SOURCE + "/scripts/run-norvale", NORVALE_BUILD_DIR, own.path()}};
    const std::vector<std::string> dirs = {data_dir(), own.path()};
    for (size_t i = 0; i < commands.size(); ++i) {
        Process run(commands[i], cwd.path(), settings, "");
        const pid_t program = program_started_by(run.pid());
        ASSERT_GT(program, 0);
        EXPECT_EQ(working_directory(program), dirs[i]);
        EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(program) + "/exe").string(),
                  std::string(NORVALE_BUILD_DIR) + "/norvale");
        run.signal(SIGTERM);
        ASSERT_TRUE(run.wait_for_exit(patience(PROGRAM_ENDS)));
        EXPECT_EQ(run.status(), 0);
    }
}

// A directory of mode 0 that the launcher may not enter. An ordinary user
// runs the launcher as it is; root, who may enter any directory, runs it as
// nobody through setpriv. The mode is given back on every path, so that the
// scratch directory can be removed.
TEST(DirectoryChoice, ADirectoryThatCannotBeEnteredIsNamedInOneLine)
{
    const bool root = geteuid() == 0;
    if (root && access("/usr/bin/setpriv", X_OK) != 0) {
        GTEST_SKIP() << "root may enter any directory, and there is no setpriv to run the launcher as another user";
    }
    FakeSetting fake;
    ScratchDir place;
    const std::string locked = place.file("locked");
    std::filesystem::create_directory(locked);
    struct Unlock {
        std::string dir;
        ~Unlock() { chmod(dir.c_str(), 0700); }
    } unlock{locked};
    chmod(place.path().c_str(), 0755);
    chmod(fake.root.path().c_str(), 0755);
    chmod(locked.c_str(), 0);
    if (!root && access(locked.c_str(), X_OK) == 0) {
        GTEST_SKIP() << "this user may enter a directory of mode 0 (CAP_DAC_READ_SEARCH), and cannot switch users";
    }
    std::vector<std::string> command = {LAUNCHER, locked};
    if (root) command.insert(command.begin(), {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    const Outcome outcome = run_to_end(command, "/", fake.settings({ANSWERING}));
    if (root && outcome.output.rfind("setpriv:", 0) == 0) GTEST_SKIP() << "cannot switch users: " << outcome.output;
    EXPECT_EQ(outcome.status, 64);
    EXPECT_EQ(outcome.output, "norvale: cannot enter " + locked + ": Permission denied (exit status 64)\n");
    EXPECT_EQ(fake.seen(), "");
}

#ifndef NORVALE_COMPAT_SUITE
// ---- cmake --install ------------------------------------------------------------------
// (The compat build's program would lose its path to sdl12-compat on install.)

class Installed : public testing::Test {
protected:
    // Runs once for the whole suite: one installation is shared by its tests, which read from it
    // and must not change it. When the installation fails, its output is shown.
    static void SetUpTestSuite()
    {
        prefix = std::make_unique<ScratchDir>();
        const Outcome install =
            run_to_end({NORVALE_CMAKE, "--install", NORVALE_BUILD_DIR, "--prefix", prefix->path()}, "/", {});
        ASSERT_EQ(install.status, 0) << install.output;
    }
    // Removes the installation as soon as the suite is done, and not when the static pointer is
    // destroyed at the end of the process.
    static void TearDownTestSuite() { prefix.reset(); }
    static std::string norvale() { return prefix->file("bin/norvale"); }
    static std::string sample() { return prefix->file("share/norvale"); }

    // Runs the installed launcher in `cwd` until `dir` has had its map read.
    static int run_until_read(const std::vector<std::string>& command, const std::string& cwd, const std::string& dir)
    {
        FileWatch watch(dir);
        Process launcher(command, cwd, {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "NORVALE_PROGRAM=",
                                         "NORVALE_SAMPLE="}, "");
        if (!watch.wait_for_close("tile.map", patience(PROGRAM_UP))) return -1;
        launcher.signal(SIGTERM);
        if (!launcher.wait_for_exit(patience(PROGRAM_ENDS))) return -2;
        return launcher.status();
    }

    // Static because SetUpTestSuite fills it before any test object exists and each test gets an
    // object of its own.
    static std::unique_ptr<ScratchDir> prefix;
};

std::unique_ptr<ScratchDir> Installed::prefix;

TEST_F(Installed, PutsTheLauncherTheProgramAndTheSampleInPlace)
{
    EXPECT_EQ(access(norvale().c_str(), X_OK), 0);
    EXPECT_EQ(access(prefix->file("libexec/norvale/norvale").c_str(), X_OK), 0);
    EXPECT_EQ(read_file(sample() + "/tile.map"), read_file(data_dir() + "/tile.map"));
    EXPECT_EQ(read_file(sample() + "/tiles.png"), read_file(data_dir() + "/tiles.png"));
}

TEST_F(Installed, RunsTheSampleFromAnyDirectory)
{
    ScratchDir elsewhere;
    EXPECT_EQ(run_until_read({norvale()}, elsewhere.path(), sample()), 0);
    // Also through a link to it, as from a directory on PATH.
    std::filesystem::create_symlink(norvale(), elsewhere.file("norvale"));
    // The link lies in a directory with no libexec or share beside it, so the launcher cannot go
    // by the path it was called with.
    EXPECT_EQ(run_until_read({elsewhere.file("norvale")}, elsewhere.path(), sample()), 0);
}

// Called by a relative path, as `cd PREFIX && bin/norvale` does, the
// launcher still finds the program once it has changed directory.
TEST_F(Installed, RunsWhenCalledByARelativePath)
{
    EXPECT_EQ(run_until_read({"bin/norvale"}, prefix->path(), sample()), 0);
    EXPECT_EQ(run_until_read({"./norvale"}, prefix->file("bin"), sample()), 0);
}

TEST_F(Installed, RunsThroughAHardLinkOrACopy)
{
    ScratchDir elsewhere;
    // Unlike a symbolic link, a hard link or a copy does not lead back to the installation, so the
    // launcher has to know its place some other way. A hard link also needs both scratch
    // directories on one file system; elsewhere the call throws.
    std::filesystem::create_hard_link(norvale(), elsewhere.file("linked"));
    EXPECT_EQ(run_until_read({elsewhere.file("linked")}, elsewhere.path(), sample()), 0);
    std::filesystem::copy_file(norvale(), elsewhere.file("copied"));
    EXPECT_EQ(run_until_read({elsewhere.file("copied")}, elsewhere.path(), sample()), 0);
}

TEST_F(Installed, PrintsTheVersion)
{
    const Outcome outcome = run_to_end({norvale(), "--version"}, "/", {});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.output, "norvale " + version() + "\n");
}

TEST_F(Installed, RunsOnTheMapAndSheetOfAGivenOrTheWorkingDirectory)
{
    ScratchDir own, cwd;
    // Both directories get a complete set, so in the first run below the given directory has to
    // win over a working directory that would do just as well.
    for (const ScratchDir* dir : {&own, &cwd}) {
        dir->copy_in(data_dir() + "/tiles.png", "tiles.png");
        dir->write("tile.map", read_file(data_dir() + "/tile.map"));
    }
    EXPECT_EQ(run_until_read({norvale(), own.path()}, cwd.path(), own.path()), 0);
    EXPECT_EQ(run_until_read({norvale()}, cwd.path(), cwd.path()), 0);

    // Three values where the map needs 100, so the real program turns it down. This shows that its
    // status 3 and the launcher's words for it agree, which the fake program cannot show.
    own.write("tile.map", "3 3 3");
    const Outcome refused = run_to_end({norvale(), own.path()}, cwd.path(), {"SDL_VIDEODRIVER=dummy",
                                                                              "SDL_AUDIODRIVER=dummy"});
    EXPECT_EQ(refused.status, 3);
    EXPECT_EQ(refused.output, "norvale: tile.map in " + own.path() + " is missing or not a valid map (exit status 3)\n");
}

// ---- install-packages -------------------------------------------------------------------

// A PATH of its own: the real build tools, but no dpkg-query, apt-get or
// sudo; `fake` adds scripts by name, which write their arguments to a log.
struct ToolPath {
    ScratchDir bin;
    std::string log = bin.file("calls");

    ToolPath()
    {
        for (const char* tool : {"cmake", "make", "c++", "pkg-config", "uname", "id", "sed", "tr", "grep", "cat", "awk",
                                 "wc", "env"}) {
            const std::string found = locate(tool);
            if (!found.empty()) std::filesystem::create_symlink(found, bin.file(tool));
        }
    }
    static std::string locate(const std::string& tool)
    {
        for (const char* dir : {"/usr/local/bin", "/usr/bin", "/bin"})
            if (access((std::string(dir) + "/" + tool).c_str(), X_OK) == 0) return std::string(dir) + "/" + tool;
        return "";
    }
    void fake(const std::string& name, const std::string& body = "exit 0")
    {
        std::filesystem::remove(bin.file(name));
        make_executable(bin.file(name), "#!/bin/sh\necho \"" + name + " $*\" >> " + log + "\n" + body + "\n");
    }
    std::string calls() const { return read_file(log); }
};

// How install-packages is run: with no terminal (a session of its own, as
// in CI), or in a terminal of its own (script(1)), where sudo could ask for
// a password.
enum class Terminal : unsigned char { NONE, OWN };

Outcome install_packages(const ToolPath& path, const std::string& release, std::vector<std::string> more = {},
                         Terminal terminal = Terminal::NONE)
{
    ScratchDir cwd;
    cwd.write("os-release", release);
    std::vector<std::string> settings = {"PATH=" + path.bin.path(), "NORVALE_OS_RELEASE=" + cwd.file("os-release"),
                                         "CXX="};
    settings.insert(settings.end(), more.begin(), more.end());
    const std::string script = SOURCE + "/scripts/install-packages";
    if (terminal == Terminal::NONE) return run_to_end({"/usr/bin/setsid", "--wait", script, "run"}, cwd.path(), settings);
    Outcome outcome = run_to_end({"/usr/bin/script", "--quiet", "--return", "--command", script + " run", "/dev/null"},
                                 cwd.path(), settings);
    outcome.output.erase(std::remove(outcome.output.begin(), outcome.output.end(), '\r'), outcome.output.end());
    return outcome;
}

// The first line on Debian, before anything is run or asked for.
const std::string MISSING_LINE =
    "norvale: to build and run Norvale, these packages are missing: libsdl1.2-dev libsdl-image1.2-dev libxcb1-dev\n";

// This variable replaces pkg-config's default directories. Pointed at one that does not exist, it
// makes SDL look missing on a machine that has it, as a machine that builds these tests does.
const std::string NO_SDL = "PKG_CONFIG_LIBDIR=/nonexistent";

TEST(InstallPackages, BuildsWhereEverythingIsThereWithoutAskingAnyPackageManager)
{
    ToolPath path;
    const Outcome outcome = install_packages(path, "ID=fedora\n");
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.output, "");
}

// What the system's release file holds and a part of the line the script must say about it. The
// table covers a match by ID, one by ID_LIKE alone, and values in quotes.
struct ReleaseCase {
    const char* name;
    const char* release;
    const char* says;
};

void PrintTo(const ReleaseCase& c, std::ostream* out)
{
    *out << c.name;
}

class MissingPackages : public testing::TestWithParam<ReleaseCase> {};

TEST_P(MissingPackages, AreNamedInOneLineForTheSystemAndNothingIsRun)
{
    ToolPath path;
    const Outcome outcome = install_packages(path, GetParam().release, {NO_SDL});
    EXPECT_NE(outcome.status, 0);
    EXPECT_NE(outcome.output.find(GetParam().says), std::string::npos) << outcome.output;
    EXPECT_EQ(outcome.output.find('\n'), outcome.output.size() - 1) << "one line: " << outcome.output;
    // No apt-get is on PATH here, so advice that mentions it would be of no use to the user.
    EXPECT_EQ(outcome.output.find("apt"), std::string::npos) << outcome.output;
}

INSTANTIATE_TEST_SUITE_P(
    Systems, MissingPackages,
    testing::Values(
        ReleaseCase{"fedora", "ID=fedora\n", "sudo dnf install sdl12-compat-devel SDL_image-devel"},
        ReleaseCase{"arch", "ID=arch\n", "sudo pacman -S --needed sdl12-compat sdl_image"},
        ReleaseCase{"manjaro", "ID=manjaro\nID_LIKE=arch\n", "pacman -S --needed sdl12-compat sdl_image"},
        ReleaseCase{"opensuse", "ID=\"opensuse-tumbleweed\"\nID_LIKE=\"opensuse suse\"\n",
                    "sudo zypper install sdl12_compat-devel libSDL_image-devel"},
        ReleaseCase{"unknown", "ID=plan9\n",
                    "Fedora: dnf install sdl12-compat-devel SDL_image-devel libxcb-devel; Arch: pacman -S "
                    "sdl12-compat sdl_image libxcb; openSUSE: zypper install sdl12_compat-devel libSDL_image-devel "
                    "libxcb-devel; macOS: brew install sdl12-compat sdl_image libxcb"}),
    [](const testing::TestParamInfo<ReleaseCase>& info) { return std::string(info.param.name); });

TEST(InstallPackages, NamesHomebrewsPackagesOnMacOs)
{
    ToolPath path;
    // Replaces the link to the real uname. The log line goes to the file and "Darwin" alone to the
    // output, so the script takes the machine for a Mac.
    path.fake("uname", "echo Darwin");
    const Outcome outcome = install_packages(path, "", {NO_SDL});
    EXPECT_NE(outcome.status, 0);
    EXPECT_NE(outcome.output.find("brew install sdl12-compat sdl_image"), std::string::npos) << outcome.output;
}

// On Debian too nothing is installed when pkg-config and PATH find it all,
// whatever dpkg would say of a package that is only provided (Debian 13).
TEST(InstallPackages, LeavesAptAloneOnDebianWhereEverythingIsThere)
{
    ToolPath path;
    // Placed there to be seen not being called: a script that reached for apt-get as soon as it
    // found it would leave a line in the log.
    path.fake("apt-get");
    const Outcome outcome = install_packages(path, "ID=debian\n");
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(path.calls(), "") << "no apt-get call";
}

// A fake apt-get that lists two downloads, of 1.5 and 2.5 MiB, for
// --print-uris, and three packages to install for a simulated run; a fake
// apt-cache that knows every name and gives the three 5 MiB unpacked.
const std::string APT_GET = "case \"$*\" in *--print-uris*)\n"
                            "  echo \"'http://deb.example/a.deb' a.deb 1572864 SHA256:aa\"\n"
                            "  echo \"'http://deb.example/b.deb' b.deb 2621440 SHA256:bb\" ;;\n"
                            "*' -s '*) for p in a b c; do echo \"Inst $p (1 Debian:13 [amd64])\"; done ;;\n"
                            "esac";
const std::string APT_CACHE = "case \"$*\" in *--no-all-versions*)\n"
                              "  printf 'Package: a\\nInstalled-Size: 1024\\n\\nPackage: b\\nInstalled-Size: 2048\\n\\n"
                              "Package: c\\nInstalled-Size: 2048\\n' ;;\n"
                              "esac";

TEST(InstallPackages, InstallsWhatIsMissingWithAptOnDebianShowingItsProgress)
{
    ToolPath path;
    path.fake("apt-get", APT_GET);
    path.fake("apt-cache", APT_CACHE);
    path.fake("id", "echo 0");  // as root
    const Outcome outcome = install_packages(path, "ID=debian\n", {NO_SDL});
    const std::string calls = path.calls();
    EXPECT_NE(calls.find("apt-get update\n"), std::string::npos) << calls;
    EXPECT_NE(calls.find("apt-get install -y libsdl1.2-dev libsdl-image1.2-dev libxcb1-dev\n"), std::string::npos) << calls;
    // What is missing and why, then what it takes, said before apt-get starts.
    EXPECT_EQ(outcome.output.find(MISSING_LINE + "norvale: installing libsdl1.2-dev libsdl-image1.2-dev libxcb1-dev with apt-get: "
                                                 "3 packages, about 4 MB to fetch, about 5 MB of disk\n"),
              0U)
        << outcome.output;
    // This apt-get installs nothing, so the check after it still fails.
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.output.find("still missing after apt-get: libsdl1.2-dev libsdl-image1.2-dev libxcb1-dev"),
              std::string::npos)
        << outcome.output;
}

TEST(InstallPackages, LeavesOutANameThatAptDoesNotKnow)
{
    ToolPath path;
    path.fake("apt-get", APT_GET);
    path.fake("apt-cache", "[ \"$2\" = libsdl1.2-dev ] && exit 100; exit 0");
    path.fake("id", "echo 0");
    install_packages(path, "ID=debian\n", {NO_SDL});
    const std::string calls = path.calls();
    EXPECT_NE(calls.find("apt-get install -y libsdl-image1.2-dev libxcb1-dev\n"), std::string::npos) << calls;
    EXPECT_EQ(calls.find("apt-get install -y libsdl1.2-dev"), std::string::npos) << calls;
}

// Apt is used where it is on PATH, whatever the distribution calls itself.
TEST(InstallPackages, UsesAptWhereverItIsOnPath)
{
    ToolPath path;
    path.fake("apt-get", APT_GET);
    path.fake("apt-cache");
    path.fake("id", "echo 0");
    install_packages(path, "ID=neverheardof\n", {NO_SDL});
    EXPECT_NE(path.calls().find("apt-get install -y libsdl1.2-dev libsdl-image1.2-dev libxcb1-dev\n"), std::string::npos)
        << path.calls();
}

// A user who is not root: sudo is used when it works without asking, or
// when there is a terminal to ask for the password on and sudo takes it;
// else one line says how to get the packages installed, and nothing runs.
struct SudoCase {
    const char* name;
    const char* sudo;   // how the fake sudo answers `-n true` and `-v`; nullptr: there is no sudo
    Terminal terminal;  // whether there is a terminal to ask on
    bool installs;      // whether apt-get runs
    std::string says;   // what follows the first line: all of it when nothing is installed, else its start
};

void PrintTo(const SudoCase& c, std::ostream* out)
{
    *out << c.name;
}

// A fake sudo whose status for `-n true` (without asking) is the first word of
// `answers`, and for `-v` (asking for the password) the second; any other
// command it runs.
std::string fake_sudo(const std::string& answers)
{
    const std::string without_asking = answers.substr(0, answers.find(' '));
    const std::string after_asking = answers.substr(answers.find(' ') + 1);
    return "case $1 in -n) exit " + without_asking + " ;; -v) exit " + after_asking + " ;; esac\n\"$@\"";
}

const std::string HOW_AS_ROOT = "su -c 'apt-get install libsdl1.2-dev libsdl-image1.2-dev libxcb1-dev' as root, or ask an "
                                "administrator to install them\n";

class SudoUse : public testing::TestWithParam<SudoCase> {};

TEST_P(SudoUse, AsksOnlyWhereItCanAndElseSaysHowInOneLine)
{
    const SudoCase& c = GetParam();
    ToolPath path;
    path.fake("apt-get", APT_GET);
    path.fake("apt-cache");
    path.fake("id", "echo 1000");
    if (c.sudo != nullptr) path.fake("sudo", fake_sudo(c.sudo));
    const Outcome outcome = install_packages(path, "ID=debian\n", {NO_SDL}, c.terminal);
    const std::string calls = path.calls();
    EXPECT_EQ(outcome.output.find(MISSING_LINE + c.says), 0U) << outcome.output;
    if (c.installs) {
        EXPECT_NE(calls.find("sudo apt-get update\n"), std::string::npos) << calls;
        EXPECT_NE(calls.find("sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y libsdl1.2-dev "
                             "libsdl-image1.2-dev libxcb1-dev\n"),
                  std::string::npos)
            << calls;
        EXPECT_EQ(outcome.status, 1) << "this apt-get installs nothing";
    } else {
        EXPECT_EQ(calls.find("apt-get"), std::string::npos) << calls;
        EXPECT_EQ(outcome.status, 77);
        EXPECT_EQ(outcome.output, MISSING_LINE + c.says);
    }
    if (c.terminal == Terminal::NONE) {
        EXPECT_EQ(calls.find("sudo -v"), std::string::npos) << "asked with no terminal";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Users, SudoUse,
    testing::Values(
        SudoCase{"sudo_without_asking", "0 1", Terminal::NONE, true, "norvale: installing"},
        SudoCase{"sudo_asks_with_no_terminal", "1 0", Terminal::NONE, false,
                 "norvale: cannot install them: sudo wants a password and there is no terminal to ask on; run sudo "
                 "apt-get install libsdl1.2-dev libsdl-image1.2-dev libxcb1-dev in a terminal, or " + HOW_AS_ROOT},
        SudoCase{"sudo_asks_in_a_terminal", "1 0", Terminal::OWN, true,
                 "norvale: sudo asks for your password to install them\nnorvale: installing"},
        SudoCase{"sudo_refuses_in_a_terminal", "1 1", Terminal::OWN, false,
                 "norvale: sudo asks for your password to install them\n"
                 "norvale: cannot install them: sudo refused; install them with " + HOW_AS_ROOT},
        SudoCase{"no_sudo", nullptr, Terminal::NONE, false,
                 "norvale: cannot install them: you are not root and there is no sudo; install them with " +
                     HOW_AS_ROOT}),
    [](const testing::TestParamInfo<SudoCase>& info) { return std::string(info.param.name); });
#endif

}  // namespace
