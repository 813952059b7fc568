// SPDX-License-Identifier: Zlib
// The real program in a window under Xvfb, side by side with its floors
// (floor_loop), on classic SDL 1.2 and, where the build has its copy against
// sdl12-compat, on that as well: all on the sample data and at the same time,
// each on an Xvfb server of its own, first idle and then in three rounds
// while Down, Up and Down again are held:
//
//     build/benchmarks/live_measure [SECONDS_OF_MEMORY_WATCH]
//
// For each: the CPU time of the process itself (all its threads; the X
// server's work of presenting its frames is the server's, not counted), its
// threads and their wake-ups, its resident memory, frames a second, and, from
// frame_clock preloaded into it, the time a frame's SDL_Flip and a frame's
// drawing take. Then the ratios, as a table with a column for each runtime
// and the ratios between the runtimes; a memcpy of one frame measured in
// this run, the time from start to the first drawn frame, and the programs'
// resident memory over the watch.
#include "support/pictures.h"
#include "support/process.h"
#include "support/scratch.h"
#include "support/xsession.h"

#include <X11/keysym.h>
#include <dirent.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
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

// One build of the program and its floors, on the SDL 1.2 it was built against.
struct Runtime {
    std::string name;
    std::string program, floor_loop, frame_clock;
};

bool exists(const std::string& path)
{
    return access(path.c_str(), X_OK) == 0 || access(path.c_str(), R_OK) == 0;
}

std::vector<Runtime> runtimes()
{
    std::vector<Runtime> found{{"classic SDL", program_path(), NORVALE_FLOOR_LOOP, NORVALE_FRAME_CLOCK}};
    const std::string compat = NORVALE_COMPAT_BUILD;
    const Runtime on_compat{"sdl12-compat", compat + "/norvale", compat + "/benchmarks/floor_loop",
                            compat + "/benchmarks/libframe_clock.so"};
    if (!compat.empty() && exists(on_compat.program) && exists(on_compat.floor_loop) && exists(on_compat.frame_clock)) {
        found.push_back(on_compat);
    }
    return found;
}

// What runs on each runtime, in this order.
enum Kind { PROGRAM, KEYED, FLIPS_COPY, FLIPS_EVERYTHING, FLIPS_VIDEO, KINDS };
const char* const KIND_NAMES[KINDS] = {"the program", "keyed-only drawing", "flips and one frame copied",
                                       "flips only, every subsystem", "flips only, video alone"};

std::vector<std::string> command_of(const Runtime& runtime, Kind kind)
{
    switch (kind) {
    case PROGRAM: return {runtime.program};
    case KEYED: return {runtime.floor_loop, "keyed"};
    case FLIPS_COPY: return {runtime.floor_loop, "flips", "copy"};
    case FLIPS_EVERYTHING: return {runtime.floor_loop, "flips", "everything"};
    default: return {runtime.floor_loop, "flips", "video"};
    }
}

class Subject {
public:
    Subject(Kind kind, const Runtime& runtime, const ScratchDir& dir)
        : kind_(kind), runtime_(runtime.name), times_(dir.file(std::to_string(++made_) + ".frames")),
          desktop_(server_.display())
    {
        started_ = monotonic_seconds();
        process_ = std::make_unique<Process>(
            command_of(runtime, kind), dir.path(),
            std::vector<std::string>{"DISPLAY=" + server_.display(), "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy",
                                     "LD_PRELOAD=" + runtime.frame_clock, "NORVALE_FRAME_TIMES=" + times_},
            "");
        window_ = desktop_.wait_for_window("Norvale", Milliseconds(20000));
        if (window_ == 0) fail(name() + ": the window did not appear");
        desktop_.focus(window_);
    }

    Kind kind() const { return kind_; }
    const std::string& runtime() const { return runtime_; }
    std::string name() const { return std::string(KIND_NAMES[kind_]) + ", " + runtime_; }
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
        if (!process_->wait_for_exit(Milliseconds(5000))) fail(name() + " did not end on the close request");
        if (process_->status() != 0) fail(name() + " ended with status " + std::to_string(process_->status()));
        std::vector<Frame> frames;
        std::istringstream in(read_text(times_));
        std::string word;
        long long loaded = 0;
        if (!(in >> word >> loaded) || word != "loaded") fail(name() + ": no frame times");
        long long called, returned, ended;
        int copies;
        while (in >> called >> returned >> ended >> copies) {
            frames.push_back({double(called) / 1e9, double(returned) / 1e9, double(ended) / 1e9, copies});
        }
        return frames;
    }

private:
    static inline int made_ = 0;
    Kind kind_;
    std::string runtime_;
    std::string times_;
    XServer server_;
    XDesktop desktop_;
    std::unique_ptr<Process> process_;
    Window window_ = 0;
    double started_ = 0;
};

// The subjects, ended last one first: each one's X server has a janitor,
// and every later janitor, forked after it, holds its pipe open too.
struct Subjects : std::vector<std::unique_ptr<Subject>> {
    Subjects() = default;
    Subjects(const Subjects&) = delete;
    Subjects& operator=(const Subjects&) = delete;
    ~Subjects()
    {
        while (!empty()) pop_back();
    }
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

// Everything measured of one subject.
struct Measured {
    Span idle;
    std::vector<Span> rounds;  // of scrolling, each with the key held all through
    Span scrolling;            // from the first round's start to the last one's end
    FrameFigures frames;
    int threads = 0;
    long rss_kib = 0;  // at the end of the scrolling
    long lowest_kib = 0, highest_kib = 0, peak_kib = 0;
    double first_drawn = 0;  // programs only: seconds from start to a drawn frame on the screen
    std::vector<Frame> frame_times;
};

// The table's ratios for one runtime: the subjects of that runtime, by kind.
struct Column {
    std::string runtime;
    std::array<const Measured*, KINDS> of{};
    double scroll_cpu(Kind kind) const { return cpu_percent(of[kind]->scrolling); }
    double scroll_cpu(Kind kind, size_t round) const { return cpu_percent(of[kind]->rounds[round]); }
};

// The median of a ratio taken round by round, with its lowest and highest.
std::string over_rounds(size_t rounds, const std::function<double(size_t)>& ratio_in)
{
    std::vector<double> values;
    for (size_t round = 0; round < rounds; ++round) values.push_back(ratio_in(round));
    char text[64];
    std::snprintf(text, sizeof text, "%.2f (%.2f to %.2f)", median(values),
                  *std::min_element(values.begin(), values.end()), *std::max_element(values.begin(), values.end()));
    return text;
}

void print_row(const std::string& what, const std::vector<double>& values, const char* unit)
{
    std::printf("| %s |", what.c_str());
    for (double value : values) std::printf(" %.2f%s |", value, unit);
    std::printf("\n");
}

}  // namespace

int measure(int argc, char** argv)
{
    const int watch_seconds = argc > 1 ? std::atoi(argv[1]) : 0;
    ScratchDir dir;
    dir.copy_in(data_dir() + "/tiles.png", "tiles.png");
    dir.copy_in(data_dir() + "/tile.map", "tile.map");
    const std::vector<Runtime> found = runtimes();

    // Each program first, alone, for its way to the first drawn frame: the
    // first flip presents the blank screen, and the frame sleeps out its
    // 33 ms before the next flip presents what it drew.
    Subjects subjects;
    std::vector<Measured> measured;
    for (const Runtime& runtime : found) {
        subjects.push_back(std::make_unique<Subject>(PROGRAM, runtime, dir));
        Subject& program = *subjects.back();
        while (all_black(program.desktop().screenshot(program.window()))) {
            if (monotonic_seconds() - program.started() > 20) fail(program.name() + ": no drawn frame");
        }
        measured.emplace_back();
        measured.back().first_drawn = monotonic_seconds() - program.started();
    }
    for (const Runtime& runtime : found) {
        for (int kind = KEYED; kind < KINDS; ++kind) {
            subjects.push_back(std::make_unique<Subject>(Kind(kind), runtime, dir));
            measured.emplace_back();
        }
    }
    std::this_thread::sleep_for(Milliseconds(1000));  // past every start-up
    const size_t count = subjects.size();

    // Idle, at camera (0, 0); then the Down key held in every window, from
    // when the first program's view has moved.
    for (size_t i = 0; i < count; ++i) measured[i].idle.from = subjects[i]->sample();
    std::this_thread::sleep_for(Milliseconds(4000));
    for (size_t i = 0; i < count; ++i) measured[i].idle.to = subjects[i]->sample();

    // Rounds of scrolling, down, up and down again, 240 of the 320 pixels
    // each: a burst of other work on the machine spoils one round, not the run.
    Subject& first = *subjects.front();
    for (const unsigned long key : {XK_Down, XK_Up, XK_Down}) {
        const Picture still = first.desktop().screenshot(first.window());
        for (auto& subject : subjects) subject->desktop().press(key);
        while (first.desktop().screenshot(first.window()).pixels == still.pixels) {
        }
        std::vector<Sample> from;
        for (size_t i = 0; i < count; ++i) from.push_back(subjects[i]->sample());
        std::this_thread::sleep_for(Milliseconds(8000));
        for (size_t i = 0; i < count; ++i) measured[i].rounds.push_back(Span{from[i], subjects[i]->sample()});
        for (auto& subject : subjects) subject->desktop().release(key);
    }
    for (size_t i = 0; i < count; ++i) {
        measured[i].scrolling = Span{measured[i].rounds.front().from, measured[i].rounds.back().to};
        measured[i].rss_kib = memory_kib(subjects[i]->pid(), "VmRSS");
        measured[i].threads = subjects[i]->threads();
    }
    const size_t rounds = measured.front().rounds.size();

    for (size_t i = 0; i < count; ++i) measured[i].lowest_kib = measured[i].highest_kib = measured[i].rss_kib;
    for (int second = 0; second < watch_seconds; ++second) {
        const unsigned long key = second / 10 % 2 == 0 ? XK_Up : XK_Down;
        for (size_t i = 0; i < found.size(); ++i) subjects[i]->desktop().press(key);
        std::this_thread::sleep_for(Milliseconds(1000));
        for (size_t i = 0; i < found.size(); ++i) {
            subjects[i]->desktop().release(key);
            const long now = memory_kib(subjects[i]->pid(), "VmRSS");
            measured[i].lowest_kib = std::min(measured[i].lowest_kib, now);
            measured[i].highest_kib = std::max(measured[i].highest_kib, now);
        }
    }
    for (size_t i = 0; i < count; ++i) measured[i].peak_kib = memory_kib(subjects[i]->pid(), "VmHWM");
    for (size_t i = 0; i < count; ++i) {
        measured[i].frame_times = subjects[i]->close_and_read_frames();
        measured[i].frames = frame_figures(measured[i].frame_times, measured[i].scrolling);
    }
    const double copy_ms = memcpy_frame_ms();

    // ---- Report ------------------------------------------------------------------
    std::vector<Column> columns;
    for (const Runtime& runtime : found) columns.push_back(Column{runtime.name, {}});
    for (size_t i = 0; i < count; ++i) {
        for (Column& column : columns) {
            if (column.runtime == subjects[i]->runtime()) column.of[subjects[i]->kind()] = &measured[i];
        }
    }

    std::printf("### Ratios, side by side in one run\n\n| while scrolling, unless said |");
    for (const Column& column : columns) std::printf(" %s |", column.runtime.c_str());
    std::printf("\n|---|");
    for (size_t c = 0; c < columns.size(); ++c) std::printf("---|");
    std::printf("\n");
    const auto row = [&](const std::string& what, auto value) {
        std::vector<double> values;
        for (const Column& column : columns) values.push_back(value(column));
        print_row(what, values, "");
    };
    const auto row_by_round = [&](const std::string& what, auto ratio) {
        std::printf("| %s |", what.c_str());
        for (const Column& column : columns) {
            std::printf(" %s |", over_rounds(rounds, [&](size_t round) { return ratio(column, round); }).c_str());
        }
        std::printf("\n");
    };
    for (int kind = KEYED; kind < KINDS; ++kind) {
        row_by_round(std::string("CPU, the program / ") + KIND_NAMES[kind], [&](const Column& c, size_t round) {
            return c.scroll_cpu(PROGRAM, round) / c.scroll_cpu(Kind(kind), round);
        });
    }
    row("CPU idle, the program / keyed-only drawing",
        [](const Column& c) { return cpu_percent(c.of[PROGRAM]->idle) / cpu_percent(c.of[KEYED]->idle); });
    row("CPU above flips only, every subsystem: the program / keyed-only drawing", [](const Column& c) {
        return (c.scroll_cpu(PROGRAM) - c.scroll_cpu(FLIPS_EVERYTHING)) /
               (c.scroll_cpu(KEYED) - c.scroll_cpu(FLIPS_EVERYTHING));
    });
    row("a frame's drawing, keyed-only / the program",
        [](const Column& c) { return c.of[KEYED]->frames.drawing_ms / c.of[PROGRAM]->frames.drawing_ms; });
    row("a frame's drawing in the program / a warm memcpy of one frame",
        [&](const Column& c) { return c.of[PROGRAM]->frames.drawing_ms / copy_ms; });
    row("a frame's flip in the program / a warm memcpy of one frame",
        [&](const Column& c) { return c.of[PROGRAM]->frames.flip_ms / copy_ms; });

    if (columns.size() == 2) {
        const Column& classic = columns[0];
        const Column& compat = columns[1];
        std::printf("\n| %s / %s, the program unless said | ratio |\n|---|---|\n", compat.runtime.c_str(),
                    classic.runtime.c_str());
        const auto between = [&](const char* what, double on_compat, double on_classic) {
            std::printf("| %s | %.2f |\n", what, on_compat / on_classic);
        };
        const auto between_by_round = [&](const char* what, Kind kind) {
            std::printf("| %s | %s |\n", what, over_rounds(rounds, [&](size_t round) {
                            return compat.scroll_cpu(kind, round) / classic.scroll_cpu(kind, round);
                        }).c_str());
        };
        between_by_round("CPU while scrolling", PROGRAM);
        between("CPU idle", cpu_percent(compat.of[PROGRAM]->idle), cpu_percent(classic.of[PROGRAM]->idle));
        between("threads", compat.of[PROGRAM]->threads, classic.of[PROGRAM]->threads);
        between("resident memory", double(compat.of[PROGRAM]->rss_kib), double(classic.of[PROGRAM]->rss_kib));
        between("resident memory of flips and one frame copied, the runtime's own",
                double(compat.of[FLIPS_COPY]->rss_kib), double(classic.of[FLIPS_COPY]->rss_kib));
        between_by_round("CPU while scrolling of flips and one frame copied", FLIPS_COPY);
        between("a frame's flip", compat.of[PROGRAM]->frames.flip_ms, classic.of[PROGRAM]->frames.flip_ms);
        between("a frame's drawing", compat.of[PROGRAM]->frames.drawing_ms, classic.of[PROGRAM]->frames.drawing_ms);
    }

    std::printf("\n### The figures of this run, on this machine only\n\n");
    std::printf("| side by side, sample data | CPU idle | CPU scrolling | SDL's threads | wake-ups | threads "
                "| resident | frames/s | flip | drawing | copies |\n|---|---|---|---|---|---|---|---|---|---|---|\n");
    for (size_t i = 0; i < count; ++i) {
        const Measured& m = measured[i];
        std::printf("| %s | %.2f %% | %.2f %% | %.2f %% | %.0f/s | %d | %ld KiB | %.2f | %.3f ms | %.3f ms | %.0f |\n",
                    subjects[i]->name().c_str(), cpu_percent(m.idle), cpu_percent(m.scrolling),
                    other_threads_percent(m.scrolling), wake_ups_per_second(m.scrolling), m.threads, m.rss_kib,
                    m.frames.per_second, m.frames.flip_ms, m.frames.drawing_ms, m.frames.copies);
    }
    std::printf("\nCPU: of one core, the process alone with all its threads, the X server not counted, over %zu rounds "
                "of 8 s of scrolling (a ratio taken round by round: the median, then the lowest and the highest); "
                "flip and drawing: medians a frame while scrolling; a warm memcpy of one 640 x 480 x 4 frame: "
                "%.3f ms.\n",
                rounds, copy_ms);
    for (size_t i = 0; i < found.size(); ++i) {
        const Measured& m = measured[i];
        const std::vector<Frame>& f = m.frame_times;
        std::printf("\n%s: first drawn frame on the screen %.0f ms after start", subjects[i]->name().c_str(),
                    m.first_drawn * 1e3);
        if (f.size() >= 2) {
            std::printf(" (start-up to the first flip %.0f ms, then the blank frame's flip, drawing and sleep %.0f ms)",
                        (f[0].flip_called - subjects[i]->started()) * 1e3,
                        (f[1].flip_returned - f[0].flip_called) * 1e3);
        }
        std::printf(";\n  resident memory ");
        if (watch_seconds > 0) {
            std::printf("%ld to %ld KiB over %d s of scrolling, ", m.lowest_kib, m.highest_kib, watch_seconds);
        }
        std::printf("at most %ld KiB\n", m.peak_kib);
    }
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
