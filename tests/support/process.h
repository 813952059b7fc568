// Runs the real program as a child process, for the black-box tests.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

using Milliseconds = std::chrono::milliseconds;

// The program under test: $NORVALE_PROGRAM when set, else the build's norvale.
std::string program_path();

// The sample data directory of the source tree.
std::string data_dir();

class Process {
public:
    // Starts `program` in `dir` with the test's environment plus `settings`
    // ("NAME=value"; "NAME=" alone removes NAME); its standard output and
    // error go to `output` when that is given.
    Process(const std::string& program, const std::string& dir, const std::vector<std::string>& settings,
            const std::string& output = "")
        : Process(std::vector<std::string>{program}, dir, settings, output)
    {
    }
    // The same with a whole command line, the program first.
    Process(const std::vector<std::string>& command, const std::string& dir, const std::vector<std::string>& settings,
            const std::string& output);
    ~Process();  // kills the child if it still runs
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t pid() const { return pid_; }
    // Waits up to `timeout` for the child to end; true when it has.
    bool wait_for_exit(Milliseconds timeout);
    // The exit status, or 128 + the signal that ended it; -1 while it runs.
    int status() const { return status_; }
    bool running();
    void signal(int number) const;

private:
    pid_t pid_ = -1;
    int status_ = -1;
};

// The headless settings: SDL's dummy video and audio drivers.
std::vector<std::string> headless();

// Watches the files of one directory being opened and closed (inotify).
class FileWatch {
public:
    explicit FileWatch(const std::string& dir);
    ~FileWatch();
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;

    // True once `name` has been opened since the watch began.
    bool opened(const std::string& name);
    // Waits up to `timeout` for `name` to be closed after reading.
    bool wait_for_close(const std::string& name, Milliseconds timeout);

private:
    void read_events(int timeout_ms);
    int fd_ = -1;
    std::vector<std::string> opened_;
    std::vector<std::string> closed_;
};
