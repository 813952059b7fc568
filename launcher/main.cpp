// SPDX-License-Identifier: Zlib
// norvale [DIR]: the way in. Runs the program on the map and sheet (tile.map,
// tiles.png) of DIR; without DIR, on those of the working directory when it
// holds both, else on the sample installed with the program. It chooses SDL's
// video driver, supervises the program as its parent, passes on every signal
// that would end it, and explains a failure in exactly one line on stderr.
// docs/launcher.md says what it does and why it is a program of its own.
#include "display.h"
#include "exit_status.h"
#include "names.h"
#include "own_path.h"
#include "sheet_kind.h"
#include "streams.h"
#include "supervise.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The exit statuses of the launcher's own refusals (sysexits' EX_USAGE, and
// the shell's "command not found").
const int USAGE = 64;
const int NO_PROGRAM = 127;

void say(const std::string& line)
{
    const std::string text = "norvale: " + line + "\n";
    // One write, so that the line is never interleaved with another's output.
    if (write(STDERR_FILENO, text.data(), text.size()) < 0) return;
}

std::string with_status(const std::string& line, int status)
{
    return line + " (exit status " + std::to_string(status) + ")";
}

bool is_directory(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool is_file(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string setting(const char* name)
{
    const char* value = std::getenv(name);
    return value == nullptr ? "" : value;
}

// What the command line asks for: a directory, or one of the two answers.
struct Request {
    enum Kind : unsigned char { RUN, HELP, VERSION, WRONG } kind = RUN;
    std::string dir;     // the directory given, when one is
    bool given = false;  // else the working directory's files, or the sample
};

Request read_command_line(int argc, char** argv)
{
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) words.emplace_back(argv[i]);
    Request request;
    // "--" ends the options, for a directory called like one.
    const bool ended = !words.empty() && words[0] == "--";
    if (ended) words.erase(words.begin());
    if (words.size() > 1) request.kind = Request::WRONG;
    if (words.size() != 1) return request;
    if (!ended && (words[0] == "-h" || words[0] == "--help")) request.kind = Request::HELP;
    if (!ended && words[0] == "--version") request.kind = Request::VERSION;
    request.dir = words[0];
    request.given = true;
    return request;
}

// The directory the program runs in, or "" after saying why there is none.
std::string choose_directory(const Request& request, const std::string& sample)
{
    if (request.given) {
        if (!is_directory(request.dir)) {
            say(shown(request.dir) + " is not a directory");
            return "";
        }
        return request.dir;
    }
    if (is_file("tile.map") && is_file("tiles.png")) return ".";
    return sample;
}

// Whether `launcher` is the one the build made, which runs the build's
// program on the source tree's sample; an installed one never is.
bool in_the_build(const std::string& launcher)
{
    return !launcher.empty() && launcher == own_file_at(NORVALE_BUILT_LAUNCHER);
}

// The program to run, made absolute: the working directory changes before it starts.
std::string program_path(const std::string& launcher)
{
    const std::string given = setting("NORVALE_PROGRAM");
    if (!given.empty()) return absolute(given);
    if (in_the_build(launcher)) return NORVALE_BUILT_PROGRAM;
    return installed_file(launcher, "libexec/norvale/norvale");
}

std::string sample_path(const std::string& launcher)
{
    const std::string given = setting("NORVALE_SAMPLE");
    if (!given.empty()) return absolute(given);
    if (in_the_build(launcher)) return NORVALE_SOURCE_SAMPLE;
    return installed_file(launcher, "share/norvale");
}

// What exit_status.h says `status` means, for any terminal: its "×" as "x".
std::string meaning(ExitStatus status)
{
    std::string words;
    for (const ExitStatusWords& row : EXIT_STATUS_WORDS) {
        if (row.status == status) words = row.words;
    }
    const std::string times = "×";
    for (size_t at = words.find(times); at != std::string::npos; at = words.find(times, at)) {
        words.replace(at, times.size(), "x");
    }
    return words;
}

// How long an X server has to answer the launcher's connection, and to
// finish closing its clients' connections when it goes away.
const int X_ANSWER_MS = 5000;
const int X_GOING_MS = 2000;

// Status 1: SDL or its video mode did not start, or Xlib lost its display.
// `x` is the launcher's own connection to the X display, held while the program ran.
std::string explain_no_video(const std::string& driver, XConnection& x)
{
    if (driver == "x11") {
        const std::string display = setting("DISPLAY");
        if (display.empty()) return "SDL's X11 driver has no display: DISPLAY is not set";
        if (x.lost(X_GOING_MS)) {
            return "lost the X server of display " + shown(display) + ": it went away while Norvale ran";
        }
        return "SDL could not open a 640 x 480 window on display " + shown(display);
    }
    if (driver == "wayland") {
        const std::string display = setting("WAYLAND_DISPLAY");
        if (!wayland_display_present(display)) {
            return "cannot open Wayland display " + shown(display) + ": no compositor there";
        }
        return "this SDL 1.2 has no Wayland driver: start Norvale from an X11 or XWayland session";
    }
    return "SDL's video driver " + shown(driver) + " or " + meaning(STATUS_NO_VIDEO);
}

// The one line for how the program ended; "" when it ended well. `dir` is
// the directory as shown, "(deleted)" after it when it was deleted.
std::string explain(const Ending& ending, const std::string& dir, const std::string& driver, XConnection& x)
{
    if (ending.signal != 0) {
        return with_status("the program was killed by " + signal_name(ending.signal) +
                               (ending.core_dumped ? ", core dumped" : ""),
                           ending.status);
    }
    switch (ending.status) {
    case 0: return "";
    case 1: return with_status(explain_no_video(driver, x), 1);
    case 2: {
        const std::string named = refused_sheet_line("tiles.png", dir);
        return with_status(named.empty() ? "tiles.png in " + dir + " " + meaning(STATUS_NO_SHEET) : named, 2);
    }
    case 3: return with_status("tile.map in " + dir + " " + meaning(STATUS_NO_MAP), 3);
    case 4: return with_status(meaning(STATUS_FLIP_FAILED), 4);
    default: return with_status("ended abnormally", ending.status);
    }
}

// SDL's video driver: the user's, else X11 with a display, else Wayland; "" for none.
std::string choose_driver()
{
    std::string own = setting("SDL_VIDEODRIVER");
    if (!own.empty()) return own;
    if (!setting("DISPLAY").empty()) return "x11";
    // Only sdl12-compat has a Wayland driver, where its SDL2 was built with
    // one; classic SDL 1.2 then fails to start, which is explained after.
    if (!setting("WAYLAND_DISPLAY").empty()) return "wayland";
    return "";
}

std::string physical_working_directory()
{
    char buffer[PATH_MAX];
    return getcwd(buffer, sizeof buffer) == nullptr ? "" : buffer;
}

// The working directory as the line shows it, `here` when its path could be
// had. One that was deleted keeps its name where the system still has it
// (Linux: "/proc/self/cwd", which then ends in " (deleted)"), and says so.
std::string shown_working_directory(const std::string& here, const std::string& given)
{
    if (!here.empty()) return shown(here);
    char buffer[PATH_MAX];
    const ssize_t length = readlink("/proc/self/cwd", buffer, sizeof buffer - 1);
    std::string name = length > 0 ? std::string(buffer, size_t(length)) : given;
    const std::string mark = " (deleted)";
    const bool deleted = name.size() > mark.size() && name.compare(name.size() - mark.size(), mark.size(), mark) == 0;
    if (deleted) name.erase(name.size() - mark.size());
    return shown(name) + (deleted ? mark : "");
}

int run(const Request& request, const std::string& launcher)
{
    const std::string dir = choose_directory(request, sample_path(launcher));
    if (dir.empty()) return USAGE;
    const std::string driver = choose_driver();
    if (driver.empty()) {
        say(with_status("no display to open a window on (neither DISPLAY nor WAYLAND_DISPLAY is set)", 1));
        return 1;
    }
    const std::string program = program_path(launcher);
    if (access(program.c_str(), X_OK) != 0) {
        say(with_status("the program is not at " + shown(program), NO_PROGRAM));
        return NO_PROGRAM;
    }
    if (chdir(dir.c_str()) != 0) {
        say(with_status("cannot enter " + shown(dir) + ": " + std::strerror(errno), USAGE));
        return USAGE;
    }
    const std::string here = physical_working_directory();
    setenv("PWD", here.c_str(), 1);
    setenv("SDL_VIDEODRIVER", driver.c_str(), 1);
    // The desktop entry's StartupWMClass, on classic SDL and on sdl12-compat alike.
    setenv("SDL_VIDEO_X11_WMCLASS", "norvale", 0);

    // Held until the program has ended: while it is there, the X server
    // cannot reset under the program, and its end tells that the server went.
    XConnection x;
    if (driver == "x11" && !setting("DISPLAY").empty()) {
        const std::string refused = x.open(setting("DISPLAY"), X_ANSWER_MS);
        if (!refused.empty()) {
            say(with_status(refused, 1));
            return 1;
        }
    }
    const Ending ending = supervise(program);
    if (!ending.failure.empty()) {
        say(with_status("cannot run " + shown(program) + ": " + ending.failure, ending.status));
        return ending.status;
    }
    const std::string line = explain(ending, shown_working_directory(here, dir), driver, x);
    if (!line.empty()) say(line);
    return ending.status;
}

}  // namespace

int main(int argc, char** argv)
{
    // Closed standard streams would be the program's too: its own line would
    // go to whatever file took descriptor 2.
    (void)open_standard_streams();
    // Signals that would end the launcher wait until the program runs, so
    // that none is lost between here and there; they are then passed on.
    block_ending_signals();
    const Request request = read_command_line(argc, argv);
    switch (request.kind) {
    case Request::HELP:
        std::printf("usage: norvale [[--] DIR]   (DIR holds tile.map and tiles.png)\n"
                    "       norvale --version\n");
        return 0;
    case Request::VERSION: std::printf("norvale %s\n", NORVALE_VERSION); return 0;
    case Request::WRONG: say("usage: norvale [DIR]"); return USAGE;
    case Request::RUN: break;
    }
    return run(request, own_file(argc > 0 ? argv[0] : ""));
}
