// The real program in a window under Xvfb, side by side with its floors
// (floor_loop), all on the sample data and at the same time, each on an Xvfb
// server of its own, first idle and then while the Down key is held:
//
//     build/benchmarks/live_measure [SECONDS_OF_MEMORY_WATCH]
//
// For each: the CPU time of the process itself (all its threads; the X
// server's work of presenting its frames is the server's, not counted), its
// threads and their wake-ups, frames a second, and, from frame_clock
// preloaded into it, the time a frame's SDL_Flip and a frame's drawing take.
// Then the ratios, a memcpy of one frame measured in this run, the time from
// start to the first drawn frame, and the program's resident memory.
#include "support/process.h"
#include "support/scratch.h"
#include "support/xsession.h"

#include <X11/keysym.h>
#include <dirent.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <sstream>
#include <thread>
#include <vector>

namespace {

// CLOCK_MONOTONIC, the clock frame_clock writes, in seconds.
double monotonic_seconds()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Thrown, so that every program and X server started so far is ended on the way out.
[[noreturn]] void fail(const std::string& what)
{
    throw std::runtime_error(what);
}

// ---- What /proc tells of a process ------------------------------------------------

std::string read_text(const std::string& path)
{
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A number from a "Name:" line of a status file; -1 when there is none.
long status_field(const std::string& path, const std::string& name)
{
    std::istringstream lines(read_text(path));
    std::string line;
    while (std::getline(lines, line)) {
        if (line.compare(0, name.size() + 1, name + ":") == 0) return std::atol(line.c_str() + name.size() + 1);
    }
    return -1;
}

std::vector<std::string> thread_ids(pid_t pid)
{
    std::vector<std::string> ids;
    DIR* dir = opendir(("/proc/" + std::to_string(pid) + "/task").c_str());
    if (dir == nullptr) return ids;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] != '.') ids.emplace_back(entry->d_name);
    }
    closedir(dir);
    return ids;
}

// The time a thread has run on a CPU, in seconds, as the scheduler counts it
// to the nanosecond (its first schedstat field).
double thread_cpu_seconds(pid_t pid, const std::string& id)
{
    std::istringstream fields(read_text("/proc/" + std::to_string(pid) + "/task/" + id + "/schedstat"));
    unsigned long long nanoseconds = 0;
    fields >> nanoseconds;
    return double(nanoseconds) / 1e9;
}

// Every time a thread of the process went to sleep or was put aside: its wake-ups.
long context_switches(pid_t pid)
{
    long total = 0;
    for (const std::string& id : thread_ids(pid)) {
        const std::string status = "/proc/" + std::to_string(pid) + "/task/" + id + "/status";
        total += status_field(status, "voluntary_ctxt_switches") + status_field(status, "nonvoluntary_ctxt_switches");
    }
    return total;
}

long memory_kib(pid_t pid, const std::string& name)
{
    return status_field("/proc/" + std::to_string(pid) + "/status", name);
}

// ---- The programs ---------------------------------------------------------------

struct Frame {
    double flip_called, flip_returned, last_copy_ended;  // seconds, CLOCK_MONOTONIC
    int copies;
};

struct Sample {
    double at;
    double cpu;         // all threads, seconds
    double other_cpu;   // all but the main thread: SDL's own threads
    long switches;
};

struct Span {
    Sample from, to;
};

class Subject {
public:
    Subject(std::string name, std::vector<std::string> command, const ScratchDir& dir)
        : name_(std::move(name)), times_(dir.file(std::to_string(++made_) + ".frames")), desktop_(server_.display())
    {
        started_ = monotonic_seconds();
        process_ = std::make_unique<Process>(
            command, dir.path(),
            std::vector<std::string>{"DISPLAY=" + server_.display(), "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy",
                                     "LD_PRELOAD=" NORVALE_FRAME_CLOCK, "NORVALE_FRAME_TIMES=" + times_},
            "");
        window_ = desktop_.wait_for_window("Norvale", Milliseconds(20000));
        if (window_ == 0) fail(name_ + ": the window did not appear");
        desktop_.focus(window_);
    }

    const std::string& name() const { return name_; }
    pid_t pid() const { return process_->pid(); }
    double started() const { return started_; }
    XDesktop& desktop() { return desktop_; }
    Window window() const { return window_; }
    Sample sample() const
    {
        Sample s{monotonic_seconds(), 0, 0, context_switches(pid())};
        for (const std::string& id : thread_ids(pid())) {
            const double used = thread_cpu_seconds(pid(), id);
            s.cpu += used;
            if (id != std::to_string(pid())) s.other_cpu += used;
        }
        return s;
    }
    int threads() const { return int(thread_ids(pid()).size()); }

    // Closes the window as a window manager would, and reads what frame_clock wrote.
    std::vector<Frame> close_and_read_frames()
    {
        desktop_.request_close(window_);
        if (!process_->wait_for_exit(Milliseconds(5000))) fail(name_ + " did not end on the close request");
        std::vector<Frame> frames;
        std::istringstream in(read_text(times_));
        std::string word;
        long long loaded = 0;
        if (!(in >> word >> loaded) || word != "loaded") fail(name_ + ": no frame times");
        long long called, returned, ended;
        int copies;
        while (in >> called >> returned >> ended >> copies) {
            frames.push_back({double(called) / 1e9, double(returned) / 1e9, double(ended) / 1e9, copies});
        }
        return frames;
    }

private:
    static inline int made_ = 0;
    std::string name_;
    std::string times_;
    XServer server_;
    XDesktop desktop_;
    std::unique_ptr<Process> process_;
    Window window_ = 0;
    double started_ = 0;
};

// ---- Figures ----------------------------------------------------------------------

double median(std::vector<double> values)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct FrameFigures {
    double per_second = 0;
    double flip_ms = 0;     // median time inside SDL_Flip
    double drawing_ms = 0;  // median time from the flip's return to the last copy's end
    double copies = 0;      // median copies a frame
};

FrameFigures frame_figures(const std::vector<Frame>& frames, const Span& w)
{
    std::vector<double> flips, drawing, copies;
    for (const Frame& f : frames) {
        if (f.flip_returned < w.from.at || f.flip_returned > w.to.at) continue;
        flips.push_back((f.flip_returned - f.flip_called) * 1e3);
        if (f.copies > 0) drawing.push_back((f.last_copy_ended - f.flip_returned) * 1e3);
        copies.push_back(f.copies);
    }
    return {double(flips.size()) / (w.to.at - w.from.at), median(flips), median(drawing), median(copies)};
}

double cpu_percent(const Span& w)
{
    return 100.0 * (w.to.cpu - w.from.cpu) / (w.to.at - w.from.at);
}

double other_threads_percent(const Span& w)
{
    return 100.0 * (w.to.other_cpu - w.from.other_cpu) / (w.to.at - w.from.at);
}

double wake_ups_per_second(const Span& w)
{
    return double(w.to.switches - w.from.switches) / (w.to.at - w.from.at);
}

// A warm memcpy of one 640 x 480 x 4 frame, the median of many, in ms.
double memcpy_frame_ms()
{
    std::vector<unsigned char> from(640 * 480 * 4, 7), to(from.size());
    std::vector<double> times;
    for (int i = 0; i < 400; ++i) {
        const double start = monotonic_seconds();
        std::memcpy(to.data(), from.data(), from.size());
        times.push_back((monotonic_seconds() - start) * 1e3);
        from[size_t(i)] = to[size_t(i) + 1];  // so that no copy can be left out
    }
    return median(times);
}

bool all_black(const Picture& shot)
{
    return std::all_of(shot.pixels.begin(), shot.pixels.end(), [](const Rgb& p) { return p == Rgb{0, 0, 0}; });
}

template <typename Each>
void for_each_subject(std::vector<std::unique_ptr<Subject>>& subjects, Each each)
{
    for (auto& subject : subjects) each(*subject);
}

}  // namespace

int measure(int argc, char** argv)
{
    const int watch_seconds = argc > 1 ? std::atoi(argv[1]) : 0;
    ScratchDir dir;
    dir.copy_in(data_dir() + "/tiles.png", "tiles.png");
    dir.copy_in(data_dir() + "/tile.map", "tile.map");

    // The program first, alone, for its way to the first drawn frame: the
    // first flip presents the blank screen, and the frame sleeps out its
    // 33 ms before the next flip presents what it drew.
    std::vector<std::unique_ptr<Subject>> subjects;
    subjects.push_back(std::make_unique<Subject>("norvale", std::vector<std::string>{program_path()}, dir));
    Subject& program = *subjects.front();
    while (all_black(program.desktop().screenshot(program.window()))) {
        if (monotonic_seconds() - program.started() > 20) fail("no drawn frame");
    }
    const double first_drawn = monotonic_seconds() - program.started();

    subjects.push_back(
        std::make_unique<Subject>("keyed-only drawing", std::vector<std::string>{NORVALE_FLOOR_LOOP, "keyed"}, dir));
    subjects.push_back(std::make_unique<Subject>(
        "flips only, every subsystem", std::vector<std::string>{NORVALE_FLOOR_LOOP, "flips", "everything"}, dir));
    subjects.push_back(std::make_unique<Subject>(
        "flips only, video alone", std::vector<std::string>{NORVALE_FLOOR_LOOP, "flips", "video"}, dir));
    std::this_thread::sleep_for(Milliseconds(1000));  // past every start-up

    // Idle, at camera (0, 0); then the Down key held in every window.
    std::vector<Span> idle(subjects.size()), scrolling(subjects.size());
    for (size_t i = 0; i < subjects.size(); ++i) idle[i].from = subjects[i]->sample();
    std::this_thread::sleep_for(Milliseconds(4000));
    for (size_t i = 0; i < subjects.size(); ++i) idle[i].to = subjects[i]->sample();

    const Picture still = program.desktop().screenshot(program.window());
    for_each_subject(subjects, [](Subject& s) { s.desktop().press(XK_Down); });
    while (program.desktop().screenshot(program.window()).pixels == still.pixels) {
    }
    for (size_t i = 0; i < subjects.size(); ++i) scrolling[i].from = subjects[i]->sample();
    std::this_thread::sleep_for(Milliseconds(9000));  // 270 of the 320 pixels down
    for (size_t i = 0; i < subjects.size(); ++i) scrolling[i].to = subjects[i]->sample();
    for_each_subject(subjects, [](Subject& s) { s.desktop().release(XK_Down); });

    long lowest = memory_kib(program.pid(), "VmRSS"), highest = lowest;
    for (int second = 0; second < watch_seconds; ++second) {
        const unsigned long key = second / 10 % 2 == 0 ? XK_Up : XK_Down;
        program.desktop().press(key);
        std::this_thread::sleep_for(Milliseconds(1000));
        program.desktop().release(key);
        lowest = std::min(lowest, memory_kib(program.pid(), "VmRSS"));
        highest = std::max(highest, memory_kib(program.pid(), "VmRSS"));
    }
    const long peak = memory_kib(program.pid(), "VmHWM");
    std::vector<int> threads;
    for_each_subject(subjects, [&](Subject& s) { threads.push_back(s.threads()); });

    std::vector<std::vector<Frame>> frames;
    for_each_subject(subjects, [&](Subject& s) { frames.push_back(s.close_and_read_frames()); });
    const double copy_ms = memcpy_frame_ms();

    // ---- Report ------------------------------------------------------------------
    std::printf("%-28s %8s %10s %12s %9s %7s %8s %9s %9s %6s\n", "side by side, sample data", "CPU idle",
                "CPU scroll", "SDL threads", "wake-ups", "threads", "frames/s", "flip", "drawing", "copies");
    std::vector<FrameFigures> scroll_frames;
    for (size_t i = 0; i < subjects.size(); ++i) {
        const FrameFigures f = frame_figures(frames[i], scrolling[i]);
        scroll_frames.push_back(f);
        std::printf("%-28s %6.2f %% %8.2f %% %10.2f %% %7.0f/s %7d %8.2f %6.3f ms %6.3f ms %6.0f\n",
                    subjects[i]->name().c_str(), cpu_percent(idle[i]), cpu_percent(scrolling[i]),
                    other_threads_percent(scrolling[i]), wake_ups_per_second(scrolling[i]), threads[i], f.per_second,
                    f.flip_ms, f.drawing_ms, f.copies);
    }
    std::printf("(CPU: of one core, the process alone with all its threads, the X server not counted; "
                "flip and drawing: medians a frame while scrolling)\n\n");

    const double program_cpu = cpu_percent(scrolling[0]);
    const double floor_cpu = cpu_percent(scrolling[2]);
    const auto ratio = [](const std::string& what, double value) { std::printf("%-64s %6.2f\n", what.c_str(), value); };
    for (size_t i = 1; i < subjects.size(); ++i) {
        ratio("CPU while scrolling, the program / " + subjects[i]->name(), program_cpu / cpu_percent(scrolling[i]));
    }
    ratio("CPU idle, the program / keyed-only drawing", cpu_percent(idle[0]) / cpu_percent(idle[1]));
    ratio("CPU above flips only, every subsystem, the program / keyed-only",
          (program_cpu - floor_cpu) / (cpu_percent(scrolling[1]) - floor_cpu));
    ratio("a frame's drawing, keyed-only / the program", scroll_frames[1].drawing_ms / scroll_frames[0].drawing_ms);
    ratio("a frame's drawing in the program / a warm memcpy of one frame", scroll_frames[0].drawing_ms / copy_ms);
    ratio("a frame's drawing in keyed-only / a warm memcpy of one frame", scroll_frames[1].drawing_ms / copy_ms);
    std::printf("(a warm memcpy of one 640 x 480 x 4 frame, in this run: %.3f ms)\n", copy_ms);
    const std::vector<Frame>& first = frames[0];
    if (first.size() >= 2) {
        std::printf("first drawn frame:      %.0f ms after start on the screen; start-up to the first flip %.0f ms,"
                    " then the blank frame's flip, drawing and sleep %.0f ms\n",
                    first_drawn * 1e3, (first[0].flip_called - program.started()) * 1e3,
                    (first[1].flip_returned - first[0].flip_called) * 1e3);
    }
    if (watch_seconds > 0) {
        std::printf("resident memory:        %ld to %ld KiB over %d s of scrolling\n", lowest, highest, watch_seconds);
    }
    std::printf("peak resident memory:   %ld KiB\n", peak);
    return 0;
}

int main(int argc, char** argv)
{
    try {
        return measure(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "live_measure: %s\n", e.what());
        return 1;
    }
}
