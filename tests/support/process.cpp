// SPDX-License-Identifier: Zlib
#include "process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <thread>

// Starts child processes, follows them to their end and notes which files are opened and closed in
// a directory. A Process prepares its words and environment, forks, and learns of the child's end
// in running(), which its waits poll and which keeps the exit status. A Janitor is a forked helper
// that gathers orders from a pipe and acts on them when the pipe closes. A FileWatch drains
// inotify events into two growing lists, which its questions and waits then search.
extern char** environ;

std::string program_path()
{
    const char* chosen = std::getenv("NORVALE_PROGRAM");
    // A variable that is set but empty counts as unset.
    return chosen != nullptr && *chosen != '\0' ? chosen : NORVALE_BUILT_PROGRAM;
}

std::string data_dir()
{
    return NORVALE_SOURCE_DIR "/data";
}

std::vector<std::string> headless()
{
    return {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};
}

static std::vector<std::string> environment_with(const std::vector<std::string>& settings)
{
    std::vector<std::string> result;
    for (char** entry = environ; *entry != nullptr; ++entry) result.emplace_back(*entry);
    for (const std::string& setting : settings) {
        // The '=' stays part of the name, so that a setting for HOME replaces HOME=/a but leaves
        // HOMEPAGE=/b alone.
        const std::string name = setting.substr(0, setting.find('=') + 1);
        result.erase(std::remove_if(result.begin(), result.end(),
                                    [&](const std::string& e) { return e.compare(0, name.size(), name) == 0; }),
                     result.end());
        // "NAME=" is no longer than its name part, so the old entry goes and none takes its place.
        if (setting.size() > name.size()) result.push_back(setting);
    }
    return result;
}

Process::Process(const std::vector<std::string>& command, const std::string& dir,
                 const std::vector<std::string>& settings, const std::string& output)
{
    // envp and argv hold pointers into these strings, so neither vector of strings may change or
    // go before execvpe() has used them.
    std::vector<std::string> environment = environment_with(settings);
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> words = command;
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        // The group's id is thereby the child's pid, which is what lets kill() with -pid_ reach
        // the whole group.
        setpgid(0, 0);
        if (!output.empty()) {
            // Opened before chdir(), so a relative `output` is taken from the test's working
            // directory and not from `dir`.
            const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(out, 1);
            dup2(out, 2);
        }
        if (chdir(dir.c_str()) == 0) execvpe(argv[0], argv.data(), envp.data());
        // Reached when chdir() or execvpe() fails; 127 is also what a shell reports for a command
        // it cannot find.
        _exit(127);
    }
    setpgid(pid_, pid_);  // as the child does, whichever comes first
    name_ = std::filesystem::path(command[0]).filename().string();
    report_on_group(pid_);
}

Process::~Process()
{
    // The whole group, even when the child itself has ended: what it started
    // may still run. A group id is not reused while a member lives.
    kill(-pid_, SIGKILL);
    // SIGKILL does not reap the child; this wait does, so that it is not left as a zombie.
    if (running()) wait_for_exit(patience(PROGRAM_ENDS));
    stop_reporting_on_group(pid_);
}

// A child that calls exit(3) gives 3, and one ended by SIGKILL, signal 9, gives 128 + 9 = 137.
static int exit_code(int wait_status)
{
    if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
    if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
    return -1;
}

bool Process::running()
{
    // Once the child is reaped its pid may be given to another process, so later calls answer from
    // status_ and do not ask waitpid() again.
    if (status_ >= 0) return false;
    int wait_status = 0;
    if (waitpid(pid_, &wait_status, WNOHANG) == pid_) {
        status_ = exit_code(wait_status);
        return false;
    }
    return true;
}

bool Process::ended_within(Milliseconds period)
{
    const auto deadline = std::chrono::steady_clock::now() + period;
    // The child is looked at before the clock, so even a period of 0 asks once.
    while (running()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(Milliseconds(2));
    }
    return true;
}

bool Process::wait_for_exit(Milliseconds timeout)
{
    if (ended_within(timeout)) return true;
    say_wait_ran_out(name_ + " (process " + std::to_string(pid_) + ") to end", timeout, pid_);
    return false;
}

void Process::signal(int number) const
{
    kill(pid_, number);
}

void Process::signal_group(int number) const
{
    kill(-pid_, number);
}

// ---- Janitor -------------------------------------------------------------------

// The janitor's whole life: read what to clean until the pipe closes; clean
// unless the last word was "done".
[[noreturn]] static void clean_up_after(int orders)
{
    std::string text;
    char buffer[4096];
    ssize_t length;
    // read() returns 0 once the last write end is closed, which the kernel also does for a test
    // that was killed. A read interrupted by a signal is tried again.
    while ((length = read(orders, buffer, sizeof buffer)) > 0 || (length < 0 && errno == EINTR)) {
        if (length > 0) text.append(buffer, size_t(length));
    }
    // The added newline lets "done" match as a whole line even when it is the only one, while
    // "remove /tmp/done" does not match.
    const std::string last_line = "\n" + text;
    // _exit() skips the exit handlers and static destructors that the fork copied from the test.
    if (last_line.size() >= 6 && last_line.compare(last_line.size() - 6, 6, "\ndone\n") == 0) _exit(0);
    std::vector<std::string> dirs;
    // Only lines ended by a newline count, so a path cut off halfway is never removed.
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string line = text.substr(at, end - at);
        if (line.compare(0, 5, "kill ") == 0) {
            const pid_t group = pid_t(std::atol(line.c_str() + 5));
            // atol() gives 0 for text that is not a number, and kill() with 0 would hit the
            // janitor's own group.
            if (group > 0) kill(-group, SIGKILL);
        } else if (line.compare(0, 7, "remove ") == 0) {
            // Kept for later, so that every group is killed before the first directory goes,
            // whatever the order of the lines.
            dirs.push_back(line.substr(7));
        }
    }
    // The killed processes may still hold files open in the directories.
    usleep(200000);
    std::error_code ignored;
    for (const std::string& dir : dirs) std::filesystem::remove_all(dir, ignored);
    _exit(0);
}

Janitor::Janitor()
{
    int ends[2];
    // Close-on-exec, so that the processes the test starts hold no copy of
    // the pipe and its end comes with the test's own end.
    if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        // The janitor holds nothing of the test's but its orders: a copy of
        // another janitor's pipe would keep that one waiting for ever.
        const int orders = 3;
        if (ends[0] != orders && dup2(ends[0], orders) != orders) _exit(1);
        // This also closes the janitor's own copy of the write end, which would otherwise keep its
        // read() from ever seeing the end of the pipe.
        close_range(orders + 1, ~0U, 0);
        setpgid(0, 0);  // out of reach of signals meant for the test's group
        clean_up_after(orders);
    }
    close(ends[0]);
    pipe_ = ends[1];
}

Janitor::~Janitor()
{
    // "done" has to be the last line, and the pipe has to close before waitpid(): the janitor
    // reads until then, so waiting first would hang.
    tell("done");
    close(pipe_);
    waitpid(pid_, nullptr, 0);
}

void Janitor::tell(const std::string& line)
{
    const std::string text = line + "\n";
    if (write(pipe_, text.data(), text.size()) != ssize_t(text.size())) {
        throw std::runtime_error("the janitor is gone");
    }
}

void Janitor::kill_if_abandoned(pid_t group)
{
    tell("kill " + std::to_string(group));
}

void Janitor::remove_if_abandoned(const std::string& dir)
{
    tell("remove " + dir);
}

// ---- FileWatch ---------------------------------------------------------------

FileWatch::FileWatch(const std::string& dir)
{
    // Non-blocking, so that the loop in read_events() ends when the queue is empty instead of
    // waiting for another event.
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // IN_CLOSE_NOWRITE leaves out files that were open for writing, so closed_ names files that
    // were opened for reading only.
    if (fd_ < 0 || inotify_add_watch(fd_, dir.c_str(), IN_OPEN | IN_CLOSE_NOWRITE) < 0) {
        throw std::runtime_error("cannot watch " + dir);
    }
}

FileWatch::~FileWatch()
{
    close(fd_);
}

void FileWatch::read_events(int timeout_ms)
{
    pollfd ready = {fd_, POLLIN, 0};
    // A timeout of 0 merely looks for events already queued; a timeout or an error leaves both
    // lists as they were.
    if (poll(&ready, 1, timeout_ms) <= 0) return;
    alignas(inotify_event) char buffer[8192];
    ssize_t length;
    while ((length = read(fd_, buffer, sizeof buffer)) > 0) {
        for (char* at = buffer; at < buffer + length;) {
            const auto* change = reinterpret_cast<const inotify_event*>(at);
            // An event without a name concerns the watched directory itself.
            if (change->len > 0) {
                if (change->mask & IN_OPEN) opened_.emplace_back(change->name);
                if (change->mask & IN_CLOSE_NOWRITE) closed_.emplace_back(change->name);
            }
            // Events vary in size: len counts the name with its padding of null bytes, so it must
            // be added to reach the next one.
            at += sizeof(inotify_event) + change->len;
        }
    }
}

bool FileWatch::opened(const std::string& name)
{
    read_events(0);
    return std::find(opened_.begin(), opened_.end(), name) != opened_.end();
}

bool FileWatch::closed(const std::string& name)
{
    read_events(0);
    return std::find(closed_.begin(), closed_.end(), name) != closed_.end();
}

bool FileWatch::wait_for_open(const std::string& name, Milliseconds timeout)
{
    return wait_for(opened_, name, name + " to be opened", timeout);
}

bool FileWatch::wait_for_close(const std::string& name, Milliseconds timeout)
{
    return wait_for(closed_, name, name + " to be read", timeout);
}

// `seen` must refer to opened_ or closed_ itself, because read_events() adds to them while this
// loop runs. Names are kept from the start of the watch, so one seen earlier succeeds at once.
bool FileWatch::wait_for(const std::vector<std::string>& seen, const std::string& name, const std::string& what,
                         Milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (std::find(seen.begin(), seen.end(), name) != seen.end()) return true;
        // Worked out anew each round, since events for other files also end the poll. The cast
        // rounds down, so less than a millisecond left counts as none.
        const auto left = std::chrono::duration_cast<Milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            say_wait_ran_out(what, timeout);
            return false;
        }
        read_events(int(left.count()));
    }
}
