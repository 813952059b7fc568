// SPDX-License-Identifier: Zlib
#include "patience.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

namespace {

// Stretches the tests' time limits by NORVALE_TEST_PATIENCE and, when a wait runs out, describes
// the processes concerned on stderr from /proc and gdb. wait_until polls its condition against a
// Deadline and hands an expired wait to say_wait_ran_out, which looks up the members of the group
// it is given or of the groups registered beforehand. A setting that is not wholly a number, or is
// below 1, counts as 1: "2.5" gives 2.5, while "2x" and "0.5" give 1.
double patience_factor()
{
    const char* setting = std::getenv("NORVALE_TEST_PATIENCE");
    if (setting == nullptr) return 1.0;
    char* end = nullptr;
    const double factor = std::strtod(setting, &end);
    return end != setting && *end == '\0' && factor >= 1.0 ? factor : 1.0;
}

std::string first_line(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// The fields of /proc/PID/stat after the command's closing parenthesis:
// [0] is the state letter, [2] the process group.
std::vector<std::string> stat_fields(pid_t pid)
{
    const std::string stat = first_line("/proc/" + std::to_string(pid) + "/stat");
    // The command may itself hold spaces and parentheses, so the last one is sought: "7 (a) b) S 1
    // 7" yields S, 1 and 7.
    const size_t close = stat.rfind(')');
    std::vector<std::string> fields;
    if (close == std::string::npos) return fields;
    std::istringstream rest(stat.substr(close + 1));
    for (std::string field; rest >> field;) fields.push_back(field);
    return fields;
}

// The main thread's stack, from gdb in batch mode, bounded in time; "" without gdb.
std::string stack_of(pid_t pid)
{
    if (std::system("command -v gdb >/dev/null 2>&1") != 0) return "";
    const std::string command = "timeout 20 gdb -nx -batch -p " + std::to_string(pid) +
                                " -ex 'bt 30' 2>/dev/null | grep -E '^#'";
    std::FILE* gdb = popen(command.c_str(), "r");
    if (gdb == nullptr) return "";
    std::string text;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, gdb) != nullptr) text += buffer;
    pclose(gdb);
    return text;
}

// The processes whose group is `group`, from /proc.
std::vector<pid_t> members_of(pid_t group)
{
    std::vector<pid_t> members;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return members;
    while (const dirent* entry = readdir(proc)) {
        // Entries that are not processes, such as "self", convert to 0 and are skipped.
        const pid_t pid = pid_t(std::atol(entry->d_name));
        if (pid <= 0) continue;
        const std::vector<std::string> fields = stat_fields(pid);
        // A process that ended since the directory was read has no fields left, hence the size
        // check.
        if (fields.size() > 2 && std::atol(fields[2].c_str()) == group) members.push_back(pid);
    }
    closedir(proc);
    std::sort(members.begin(), members.end());
    return members;
}

std::set<pid_t>& groups_reported_on()
{
    // Built on first use, so a group can be registered even while other files' statics are being
    // initialised.
    static std::set<pid_t> groups;
    return groups;
}

}  // namespace

Milliseconds patience(Milliseconds usual)
{
    // Fractions of a millisecond are cut off: 15 ms at a factor of 1.5 gives 22.
    return Milliseconds(static_cast<long long>(static_cast<double>(usual.count()) * patience_factor()));
}

Deadline::Deadline(Milliseconds usual) : allowed_(patience(usual))
{
    end_ = std::chrono::steady_clock::now() + allowed_;
}

bool Deadline::passed() const
{
    return std::chrono::steady_clock::now() >= end_;
}

Milliseconds Deadline::left() const
{
    const auto left = std::chrono::duration_cast<Milliseconds>(end_ - std::chrono::steady_clock::now());
    // Clamped, since the difference turns negative once the end has passed.
    return std::max(left, Milliseconds(0));
}

// Takes the unscaled limit: Deadline applies the factor itself, so passing patience(x) would apply
// it twice.
bool wait_until(const std::function<bool()>& done, Milliseconds usual, const std::string& what)
{
    const Deadline deadline(usual);
    // The condition is tested before the deadline, so it is tried at least once and one that came
    // true during the last sleep still counts.
    while (!done()) {
        if (deadline.passed()) {
            say_wait_ran_out(what, deadline.allowed());
            return false;
        }
        std::this_thread::sleep_for(Milliseconds(10));
    }
    return true;
}

char process_state(pid_t pid)
{
    const std::vector<std::string> fields = stat_fields(pid);
    return fields.empty() || fields[0].empty() ? '\0' : fields[0][0];
}

std::string what_it_is_doing(pid_t pid)
{
    const std::string proc = "/proc/" + std::to_string(pid);
    const std::vector<std::string> fields = stat_fields(pid);
    if (fields.empty()) return "process " + std::to_string(pid) + " has ended\n";
    std::ostringstream out;
    out << "process " << pid << " (" << first_line(proc + "/comm") << "), state " << fields[0] << ", waiting in "
        << first_line(proc + "/wchan") << "\n"
        << stack_of(pid);
    return out.str();
}

void report_on_group(pid_t group)
{
    groups_reported_on().insert(group);
}

void stop_reporting_on_group(pid_t group)
{
    groups_reported_on().erase(group);
}

void say_wait_ran_out(const std::string& what, Milliseconds waited, pid_t group)
{
    std::ostringstream out;
    out << "patience: the wait for " << what << " ran out after " << waited.count() << " ms"
        << " (NORVALE_TEST_PATIENCE scales it)\n";
    // Group 0 stands for all the registered groups.
    const std::set<pid_t> groups = group != 0 ? std::set<pid_t>{group} : groups_reported_on();
    for (const pid_t each : groups) {
        for (const pid_t pid : members_of(each)) out << what_it_is_doing(pid);
    }
    const std::string text = out.str();
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}
