// SPDX-License-Identifier: Zlib
#include "patience.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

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

// The state letter of /proc/PID/stat: the field after the command's closing parenthesis.
std::string state_of(pid_t pid)
{
    const std::string stat = first_line("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ? "?" : stat.substr(close + 2, 1);
}

// The threads' stacks, from gdb in batch mode, bounded in time; "" without gdb.
std::string stacks_of(pid_t pid)
{
    if (std::system("command -v gdb >/dev/null 2>&1") != 0) return "";
    const std::string command = "timeout 20 gdb -nx -batch -p " + std::to_string(pid) +
                                " -ex 'thread apply all bt 25' 2>/dev/null | grep -E '^(Thread|#)'";
    std::FILE* gdb = popen(command.c_str(), "r");
    if (gdb == nullptr) return "";
    std::string text;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, gdb) != nullptr) text += buffer;
    pclose(gdb);
    return text;
}

}  // namespace

Milliseconds patience(Milliseconds usual)
{
    return Milliseconds(static_cast<long long>(static_cast<double>(usual.count()) * patience_factor()));
}

std::string what_it_is_doing(pid_t pid)
{
    const std::string proc = "/proc/" + std::to_string(pid);
    if (access(proc.c_str(), F_OK) != 0) return "process " + std::to_string(pid) + " has ended";
    std::ostringstream out;
    out << "process " << pid << " (" << first_line(proc + "/comm") << "), state " << state_of(pid)
        << ", waiting in " << first_line(proc + "/wchan") << "\n"
        << stacks_of(pid);
    return out.str();
}
