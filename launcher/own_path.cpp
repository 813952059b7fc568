// SPDX-License-Identifier: Zlib
#include "own_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>

// Finds the launcher's own file and works out from it where installed files lie. The system's
// answer for the running file is preferred, and a search of PATH stands in for it. The resulting
// path is cut back two levels to reach the install tree; if the wanted file is not there, the
// prefix is read from the tail of the launcher's own file. The newline that opens this record ties
// it to the start of a line.
const char* const PREFIX_RECORD = "\nnorvale-installed-prefix=";

namespace {

std::string canonical(const std::string& path)
{
    char buffer[PATH_MAX];
    return realpath(path.c_str(), buffer) == nullptr ? "" : buffer;
}

std::string parent(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool exists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// argv[0] as a shell found it: a path when it holds a slash, else a name on PATH.
std::string found_on_path(const std::string& argv0)
{
    if (argv0.find('/') != std::string::npos) return argv0;
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path == nullptr ? "" : path);
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        // An empty entry, as in "/bin::/usr/bin", stands for the working directory.
        std::string candidate = (dir.empty() ? "." : dir) + "/" + argv0;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

// The prefix recorded at the end of `launcher`'s file, or "".
std::string recorded_prefix(const std::string& launcher)
{
    std::ifstream file(launcher, std::ios::binary);
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    const std::streamoff tail = size < 4096 ? size : 4096;
    // A file that did not open or is empty ends here, before a negative or zero tail is used as a
    // size.
    if (!file || tail <= 0) return "";
    file.seekg(size - tail);
    std::string end(static_cast<size_t>(tail), '\0');
    file.read(&end[0], static_cast<std::streamsize>(tail));
    // The last match counts, so a record appended later overrides an earlier one or the same text
    // within the program's own data.
    const size_t record = end.rfind(PREFIX_RECORD);
    if (record == std::string::npos) return "";
    const size_t start = record + std::string(PREFIX_RECORD).size();
    const size_t stop = end.find('\n', start);
    // Without its closing newline the record is taken as absent, not as a shortened prefix.
    return stop == std::string::npos ? "" : end.substr(start, stop - start);
}

}  // namespace

std::string own_file(const std::string& argv0)
{
    std::string from_system = canonical("/proc/self/exe");
    if (!from_system.empty()) return from_system;
    const std::string found = found_on_path(argv0);
    return found.empty() ? "" : canonical(found);
}

std::string own_file_at(const std::string& path)
{
    return canonical(path);
}

std::string installed_file(const std::string& launcher, const std::string& relative)
{
    // For /opt/n/bin/norvale and "share/norvale" this gives /opt/n/share/norvale.
    std::string beside = parent(parent(launcher)) + "/" + relative;
    if (exists(beside)) return beside;
    const std::string prefix = recorded_prefix(launcher);
    if (!prefix.empty() && exists(prefix + "/" + relative)) return prefix + "/" + relative;
    // Found in neither place: the caller still gets a path that it can name in its message.
    return beside;
}

std::string absolute(const std::string& path)
{
    if (!path.empty() && path[0] == '/') return path;
    char buffer[PATH_MAX];
    if (getcwd(buffer, sizeof buffer) == nullptr) return path;
    return std::string(buffer) + "/" + path;
}
