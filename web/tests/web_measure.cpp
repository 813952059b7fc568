// SPDX-License-Identifier: Zlib
// Measures, in one run, the CPU that the page takes in the browser against the
// desktop program in a window under Xvfb, both on the sample data, idle and
// while both scroll: the figures of docs/browser.md (scripts/measure-web).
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

struct ProcessInfo {
    pid_t parent = 0;
    double cpu = 0;  // seconds, user and system
    std::string command;
};

std::string read_text(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every process now, by id.
std::map<pid_t, ProcessInfo> processes()
{
    std::map<pid_t, ProcessInfo> all;
    DIR* dir = opendir("/proc");
    if (dir == nullptr) return all;
    const double tick = double(sysconf(_SC_CLK_TCK));
    while (const dirent* entry = readdir(dir)) {
        const pid_t pid = pid_t(std::atoi(entry->d_name));
        if (pid <= 0) continue;
        const std::string stat = read_text("/proc/" + std::to_string(pid) + "/stat");
        const size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream fields(stat.substr(close + 2));
        std::string field;
        ProcessInfo info;
        long utime = 0, stime = 0;
        for (int i = 3; i <= 15 && fields >> field; ++i) {
            if (i == 4) info.parent = pid_t(std::atoi(field.c_str()));
            if (i == 14) utime = std::atol(field.c_str());
            if (i == 15) stime = std::atol(field.c_str());
        }
        info.cpu = double(utime + stime) / tick;
        std::string command = read_text("/proc/" + std::to_string(pid) + "/cmdline");
        std::replace(command.begin(), command.end(), '\0', ' ');
        info.command = command;
        all[pid] = info;
    }
    closedir(dir);
    return all;
}

// The CPU seconds of `root` and everything below it, and of each of them.
std::map<pid_t, double> tree_cpu(pid_t root)
{
    const std::map<pid_t, ProcessInfo> all = processes();
    std::map<pid_t, double> tree;
    for (const auto& [pid, info] : all) {
        for (pid_t at = pid; at > 1;) {
            if (at == root) {
                tree[pid] = info.cpu;
                break;
            }
            const auto up = all.find(at);
            if (up == all.end()) break;
            at = up->second.parent;
        }
    }
    return tree;
}

// The CPU seconds of each thread of `pid`, by name and id.
std::map<std::string, double> thread_cpu(pid_t pid)
{
    std::map<std::string, double> threads;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (dir == nullptr) return threads;
    const double tick = double(sysconf(_SC_CLK_TCK));
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        const std::string stat = read_text(tasks + "/" + entry->d_name + "/stat");
        const size_t open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        std::istringstream fields(stat.substr(close + 2));
        std::string field;
        long used = 0;
        for (int i = 3; i <= 15 && fields >> field; ++i)
            if (i == 14 || i == 15) used += std::atol(field.c_str());
        threads[stat.substr(open + 1, close - open - 1) + " " + entry->d_name] = double(used) / tick;
    }
    closedir(dir);
    return threads;
}

// Where the busiest process of the browser spends its CPU, thread by thread.
void show_threads(pid_t pid, int seconds)
{
    const auto before = thread_cpu(pid);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const auto after = thread_cpu(pid);
    std::vector<std::pair<double, std::string>> spent;
    for (const auto& [name, cpu] : after) {
        const auto was = before.find(name);
        spent.emplace_back(100 * (cpu - (was == before.end() ? 0 : was->second)) / seconds, name);
    }
    std::sort(spent.rbegin(), spent.rend());
    for (size_t i = 0; i < spent.size() && i < 6 && spent[i].first > 0; ++i)
        std::printf("    %5.1f %%  %s\n", spent[i].first, spent[i].second.c_str());
}

struct Span {
    double desktop;   // % of a core
    double browser;   // the whole browser, % of a core
    double busiest;   // its busiest process (the page's renderer), % of a core
    pid_t busiest_pid;
};

Span measure(pid_t desktop, pid_t browser, int seconds)
{
    const auto before_desktop = tree_cpu(desktop);
    const auto before_browser = tree_cpu(browser);
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const auto after_desktop = tree_cpu(desktop);
    const auto after_browser = tree_cpu(browser);
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const auto used = [](const std::map<pid_t, double>& from, const std::map<pid_t, double>& to, double& most,
                         pid_t& busiest) {
        double total = 0;
        for (const auto& [pid, cpu] : to) {
            const auto was = from.find(pid);
            const double spent = cpu - (was == from.end() ? 0 : was->second);
            total += spent;
            if (spent > most) {
                most = spent;
                busiest = pid;
            }
        }
        return total;
    };
    double most = 0, ignored = 0;
    pid_t busiest = 0, none = 0;
    const double desktop_cpu = used(before_desktop, after_desktop, ignored, none);
    const double browser_cpu = used(before_browser, after_browser, most, busiest);
    return {100 * desktop_cpu / wall, 100 * browser_cpu / wall, 100 * most / wall, busiest};
}

void report(const char* name, const Span& span)
{
    std::printf("%-10s desktop %5.1f %%   page's renderer %5.1f %% (%.2fx)   whole browser %5.1f %% (%.2fx)\n", name,
                span.desktop, span.busiest, span.busiest / span.desktop, span.browser, span.browser / span.desktop);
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
    browser.open("/norvale.html");
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const pid_t browser_pid = pid_t(std::stoi(browser.ask("browser-pid")));
    const pid_t desktop_pid = window.program->pid();

    std::printf("browser: %s; each span %d s, both at once\n", Browser::engine().c_str(), seconds);
    report("idle", measure(desktop_pid, browser_pid, seconds));
    window.desktop.press(XK_Down);
    browser.down("ArrowDown");
    std::this_thread::sleep_for(Milliseconds(200));
    const Span scrolling = measure(desktop_pid, browser_pid, seconds);
    report("scrolling", scrolling);
    if (std::getenv("NORVALE_MEASURE_THREADS") != nullptr) {
        std::printf("  the busiest process's threads, scrolling on:\n");
        show_threads(scrolling.busiest_pid, 2);
    }
    window.desktop.release(XK_Down);
    browser.up("ArrowDown");
    if (browser.exit_status()) std::printf("the page ended: %s\n", browser.status_text().c_str());
    return 0;
}
