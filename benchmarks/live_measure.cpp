// The real program in a window under Xvfb, measured while a key is held:
// frames per second (from how far the view moved), CPU of one core, peak
// resident memory, and the time from start to the first drawn frame.
//
//     build/benchmarks/live_measure [SECONDS_OF_MEMORY_WATCH]
//
// With a number, it also watches the resident memory that long while the
// view goes down and up, and reports its lowest and highest.
#include "support/process.h"
#include "support/scratch.h"
#include "support/sheets.h"
#include "support/views.h"
#include "support/xsession.h"

#include <X11/keysym.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

double seconds_between(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// User plus system CPU time of a process, in seconds.
double cpu_seconds(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    unsigned long long user = 0, system = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) user = std::stoull(field);
        if (i == 15) system = std::stoull(field);
    }
    return double(user + system) / double(sysconf(_SC_CLK_TCK));
}

// A "Vm..." line of /proc/PID/status, in KiB.
long status_kib(pid_t pid, const std::string& name)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, name.size() + 1, name + ":") == 0) return std::atol(line.c_str() + name.size() + 1);
    }
    return -1;
}

void fail(const char* what)
{
    std::fprintf(stderr, "live_measure: %s\n", what);
    std::exit(1);
}

}  // namespace

int main(int argc, char** argv)
{
    const int watch_seconds = argc > 1 ? std::atoi(argv[1]) : 0;
    ScratchDir dir;
    const Types map = patterned_map();
    if (!write_solid_sheet(dir.file("tiles.png"))) fail("cannot write the sheet");
    dir.write("tile.map", map_text(map));

    XServer server;
    XDesktop desktop(server.display());
    const Clock::time_point started = Clock::now();
    Process program(program_path(), dir.path(),
                    {"DISPLAY=" + server.display(), "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy"});
    const Window window = desktop.wait_for_window("Norvale", Milliseconds(20000));
    if (window == 0) fail("the window did not appear");
    while (!shows_view(desktop.screenshot(window), map, 0, 0)) {
        if (seconds_between(started, Clock::now()) > 20) fail("no drawn frame");
    }
    const double first_frame = seconds_between(started, Clock::now());

    // Down, from the top: 320 pixels of travel, more than ten seconds at 30 a second.
    desktop.focus(window);
    desktop.press(XK_Down);
    std::optional<CameraAt> from;
    while (!(from = camera_of(desktop.screenshot(window), map)) || from->y == 0) {
    }
    const Clock::time_point began = Clock::now();
    const double cpu_began = cpu_seconds(program.pid());
    std::this_thread::sleep_for(Milliseconds(9000));
    const std::optional<CameraAt> to = camera_of(desktop.screenshot(window), map);
    const Clock::time_point ended = Clock::now();
    const double cpu_used = cpu_seconds(program.pid()) - cpu_began;
    desktop.release(XK_Down);
    if (!to) fail("cannot tell where the view is");

    const double elapsed = seconds_between(began, ended);
    std::printf("frames per second:      %.2f (the view moved %d pixels in %.2f s)\n", (to->y - from->y) / elapsed,
                to->y - from->y, elapsed);
    std::printf("CPU while scrolling:    %.1f %% of one core\n", 100.0 * cpu_used / elapsed);
    std::printf("first drawn frame:      %.0f ms after start\n", first_frame * 1000.0);

    if (watch_seconds > 0) {
        long lowest = status_kib(program.pid(), "VmRSS"), highest = lowest;
        for (int second = 0; second < watch_seconds; ++second) {
            desktop.press(second / 10 % 2 == 0 ? XK_Up : XK_Down);
            std::this_thread::sleep_for(Milliseconds(1000));
            desktop.release(second / 10 % 2 == 0 ? XK_Up : XK_Down);
            const long now = status_kib(program.pid(), "VmRSS");
            lowest = std::min(lowest, now);
            highest = std::max(highest, now);
        }
        std::printf("resident memory:        %ld to %ld KiB over %d s of scrolling\n", lowest, highest, watch_seconds);
    }
    std::printf("peak resident memory:   %ld KiB\n", status_kib(program.pid(), "VmHWM"));
    desktop.request_close(window);
    program.wait_for_exit(Milliseconds(2000));
    return 0;
}
