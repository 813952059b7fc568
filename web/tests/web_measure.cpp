// SPDX-License-Identifier: Zlib
// Measures, in one run, the CPU that the page costs in the browser against the
// desktop program in a window under Xvfb, both on the sample data at the same
// time, idle and while both scroll: the figures of docs/performance.md
// (scripts/measure-web). Each side counts everything it keeps busy: the page
// every process of the browser (its renderer, GPU, browser and helper
// processes), the program itself and its X server.
//
//     web_measure [SECONDS]      (each span; at most 10, the level's height at 30 px/s)
#include "browser.h"
#include "support/process.h"
#include "support/scratch.h"
#include "support/xsession.h"

#include <X11/keysym.h>
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// A file that cannot be opened, such as that of a process which has just ended, gives an empty
// string; callers then find no ")" in it and skip the entry.
std::string read_text(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> entries(const std::string& dir)
{
    std::vector<std::string> names;
    DIR* listing = opendir(dir.c_str());
    if (listing == nullptr) return names;
    while (const dirent* entry = readdir(listing)) {
        if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
    }
    closedir(listing);
    return names;
}

// The time every thread of `pid` has run on a CPU, in seconds, as the
// scheduler counts it to the nanosecond (the first schedstat field).
double cpu_seconds(pid_t pid)
{
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    double total = 0;
    for (const std::string& id : entries(tasks)) {
        std::istringstream fields(read_text(tasks + "/" + id + "/schedstat"));
        unsigned long long nanoseconds = 0;
        fields >> nanoseconds;
        total += double(nanoseconds) / 1e9;
    }
    return total;
}

pid_t parent_of(pid_t pid)
{
    const std::string stat = read_text("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(stat.substr(close + 2));
    std::string state;
    pid_t parent = 0;
    fields >> state >> parent;
    return parent;
}

// What a process of the browser is for, from its command line: Chromium's
// --type= (none: the browser process), Firefox's last word after
// -contentproc ("tab" for a page, "gpu", "socket", "rdd", ...).
std::string kind_of(pid_t pid, const std::string& engine)
{
    // Chromium's children rewrite their command line as one string with spaces.
    std::string command = read_text("/proc/" + std::to_string(pid) + "/cmdline");
    std::replace(command.begin(), command.end(), '\0', ' ');
    std::vector<std::string> words;
    std::istringstream in(command);
    for (std::string word; in >> word;) words.push_back(word);
    if (engine == "firefox") {
        if (std::find(words.begin(), words.end(), "-contentproc") == words.end()) return "browser";
        const std::string last = words.empty() ? "" : words.back();
        return last == "tab" ? "renderer" : last == "gpu" ? "gpu" : "helpers";
    }
    for (const std::string& word : words) {
        if (word.rfind("--type=", 0) != 0) continue;
        const std::string type = word.substr(7);
        return type == "renderer" ? "renderer" : type == "gpu-process" ? "gpu" : "helpers";
    }
    return "browser";
}

// The CPU seconds of `root` and of every process below it, by process.
std::map<pid_t, double> tree_cpu(pid_t root)
{
    std::map<pid_t, pid_t> parents;
    for (const std::string& name : entries("/proc")) {
        const pid_t pid = pid_t(std::atoi(name.c_str()));
        if (pid > 0) parents[pid] = parent_of(pid);
    }
    std::map<pid_t, double> tree;
    for (const auto& [pid, parent] : parents) {
        for (pid_t at = pid; at > 1;) {
            if (at == root) {
                tree[pid] = cpu_seconds(pid);
                break;
            }
            const auto up = parents.find(at);
            at = up == parents.end() ? 0 : up->second;
        }
    }
    return tree;
}

// The CPU seconds of each thread of `pid`, by name and id.
std::map<std::string, double> thread_cpu(pid_t pid)
{
    std::map<std::string, double> threads;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const std::string& id : entries(tasks)) {
        std::string name = read_text(tasks + "/" + id + "/comm");
        name.erase(name.find_last_not_of('\n') + 1);
        std::istringstream fields(read_text(tasks + "/" + id + "/schedstat"));
        unsigned long long nanoseconds = 0;
        fields >> nanoseconds;
        threads[name + " " + id] = double(nanoseconds) / 1e9;
    }
    return threads;
}

// Where each process of the browser that is busy spends its CPU, thread by
// thread, over `seconds`.
void show_threads(pid_t browser, const std::string& engine, int seconds)
{
    std::map<pid_t, std::map<std::string, double>> before;
    for (const auto& [pid, cpu] : tree_cpu(browser)) before[pid] = thread_cpu(pid);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    for (const auto& [pid, threads] : before) {
        std::vector<std::pair<double, std::string>> spent;
        for (const auto& [name, cpu] : thread_cpu(pid)) {
            const auto was = threads.find(name);
            spent.emplace_back(100 * (cpu - (was == threads.end() ? 0 : was->second)) / seconds, name);
        }
        std::sort(spent.rbegin(), spent.rend());
        if (spent.empty() || spent[0].first < 0.2) continue;
        std::printf("  %s %d:\n", kind_of(pid, engine).c_str(), int(pid));
        for (size_t i = 0; i < spent.size() && i < 6 && spent[i].first >= 0.05; ++i)
            std::printf("    %5.2f %%  %s\n", spent[i].first, spent[i].second.c_str());
    }
}

// One span's CPU, as % of one core, by what it went to.
struct Span {
    std::map<std::string, double> page;  // renderer, gpu, browser, helpers
    double program = 0, x_server = 0;
    double page_total() const
    {
        double total = 0;
        for (const auto& [kind, cpu] : page) total += cpu;
        return total;
    }
    double desktop_total() const { return program + x_server; }
};

struct Sides {
    pid_t program, x_server, browser;
    std::string engine;
};

Span measure(const Sides& sides, int seconds)
{
    const auto before_program = tree_cpu(sides.program);
    const double before_server = cpu_seconds(sides.x_server);
    const auto before_browser = tree_cpu(sides.browser);
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const auto after_program = tree_cpu(sides.program);
    const double after_server = cpu_seconds(sides.x_server);
    const auto after_browser = tree_cpu(sides.browser);
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const auto spent = [](const std::map<pid_t, double>& from, pid_t pid, double now) {
        const auto was = from.find(pid);
        return now - (was == from.end() ? 0 : was->second);
    };
    Span span;
    for (const auto& [pid, cpu] : after_program) span.program += 100 * spent(before_program, pid, cpu) / wall;
    span.x_server = 100 * (after_server - before_server) / wall;
    for (const char* kind : {"renderer", "gpu", "browser", "helpers"}) span.page[kind] = 0;
    for (const auto& [pid, cpu] : after_browser) {
        span.page[kind_of(pid, sides.engine)] += 100 * spent(before_browser, pid, cpu) / wall;
    }
    return span;
}

void report(const std::string& name, const Span& span)
{
    std::printf("| %s | %.2f %% | %.2f %% | %.2f %% | %.2f %% | %.2f %% | %.2f %% | %.2f %% | %.2f %% | %.2f | %.2f |\n",
                name.c_str(), span.program, span.x_server, span.desktop_total(), span.page.at("renderer"),
                span.page.at("gpu"), span.page.at("browser"), span.page.at("helpers"), span.page_total(),
                span.page.at("renderer") / span.desktop_total(), span.page_total() / span.desktop_total());
}

// The median and the range of the page's whole cost against the desktop's, round by round.
void summary(const std::vector<Span>& rounds)
{
    std::vector<double> ratios, renderer;
    for (const Span& span : rounds) {
        ratios.push_back(span.page_total() / span.desktop_total());
        renderer.push_back(span.page.at("renderer") / span.desktop_total());
    }
    std::sort(ratios.begin(), ratios.end());
    std::sort(renderer.begin(), renderer.end());
    std::printf("\nscrolling, the page's every process / the program and its X server: %.2f (%.2f to %.2f); "
                "the renderer alone: %.2f (%.2f to %.2f)\n",
                ratios[ratios.size() / 2], ratios.front(), ratios.back(), renderer[renderer.size() / 2],
                renderer.front(), renderer.back());
}

}  // namespace

int main(int argc, char** argv)
{
    const int seconds = std::clamp(argc > 1 ? std::atoi(argv[1]) : 8, 1, 10);
    ScratchDir scene;
    WindowRun window(data_dir());
    if (window.window == 0) {
        std::fprintf(stderr, "web_measure: the program's window did not come\n");
        return 1;
    }
    window.desktop.focus(window.window);
    Browser browser(scene.path());
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const Sides sides{window.program->pid(), window.server.pid(), pid_t(std::stoi(browser.ask("browser-pid"))),
                      Browser::engine()};

    std::printf("browser: %s %s; each span %d s, both sides at once; CPU as %% of one core\n\n",
                Browser::engine().c_str(), browser.ask("browser-version").c_str(), seconds);
    std::printf("| span | program | its X server | desktop | page's renderer | GPU process | browser process "
                "| helpers | page | renderer / desktop | page / desktop |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|---|\n");
    // The browser on its empty first tab: what it costs before the page.
    report("blank tab, desktop idle", measure(sides, seconds));
    browser.open("/norvale.html");
    std::this_thread::sleep_for(std::chrono::seconds(3));
    report("idle", measure(sides, seconds));
    // Down, up and down again, as far as the level goes in each span.
    std::vector<Span> rounds;
    const std::pair<unsigned long, const char*> keys[] = {{XK_Down, "ArrowDown"}, {XK_Up, "ArrowUp"},
                                                          {XK_Down, "ArrowDown"}};
    for (const auto& [keysym, key] : keys) {
        window.desktop.press(keysym);
        browser.down(key);
        std::this_thread::sleep_for(Milliseconds(200));
        rounds.push_back(measure(sides, seconds));
        report(std::string("scrolling ") + (keysym == XK_Down ? "down" : "up"), rounds.back());
        if (std::getenv("NORVALE_MEASURE_THREADS") != nullptr && rounds.size() == 1) {
            std::printf("\nthe browser's threads, scrolling on:\n");
            show_threads(sides.browser, sides.engine, 2);
            std::printf("\n");
        }
        window.desktop.release(keysym);
        browser.up(key);
    }
    summary(rounds);
    if (browser.exit_status()) std::printf("the page ended: %s\n", browser.status_text().c_str());
    return 0;
}
