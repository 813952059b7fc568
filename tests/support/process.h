// SPDX-License-Identifier: Zlib
// Runs the real program as a child process, for the black-box tests.
#pragma once

#include "patience.h"

#include <sys/types.h>

#include <string>
#include <vector>

// The program under test: $NORVALE_PROGRAM when set, else the build's norvale.
std::string program_path();

// The sample data directory of the source tree.
std::string data_dir();

class Process {
public:
    // Starts `program` in `dir` with the test's environment plus `settings`
    // ("NAME=value"; "NAME=" alone removes NAME); its standard output and
    // error go to `output` when that is given. The child leads a process
    // group of its own, so that what it starts in turn ends with it.
    Process(const std::string& program, const std::string& dir, const std::vector<std::string>& settings,
            const std::string& output = "")
        : Process(std::vector<std::string>{program}, dir, settings, output)
    {
    }
    // The same with a whole command line, the program first.
    Process(const std::vector<std::string>& command, const std::string& dir, const std::vector<std::string>& settings,
            const std::string& output);
    ~Process();  // kills what is left of the child's process group
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t pid() const { return pid_; }
    // Waits up to `timeout` (a patience()) for the child to end; true when it
    // has. When it runs out, says what the child's group is doing.
    bool wait_for_exit(Milliseconds timeout);
    // Whether the child ends within `period`, for a test that asks whether
    // it runs on: the same wait, without a word when it does not end.
    bool ended_within(Milliseconds period);
    // The exit status, or 128 + the signal that ended it; -1 while it runs.
    int status() const { return status_; }
    bool running();
    void signal(int number) const;
    // Sends `number` to the child's whole process group, as a terminal does.
    void signal_group(int number) const;

private:
    pid_t pid_ = -1;
    int status_ = -1;
    std::string name_;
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

    // True once `name` has been opened, or closed after reading, since the watch began.
    bool opened(const std::string& name);
    bool closed(const std::string& name);
    // Waits up to `timeout` (a patience()) for `name` to be opened, or to be
    // closed after reading; true when it was. When it runs out, says what the
    // processes of the test are doing.
    bool wait_for_open(const std::string& name, Milliseconds timeout);
    bool wait_for_close(const std::string& name, Milliseconds timeout);

private:
    void read_events(int timeout_ms);
    bool wait_for(const std::vector<std::string>& seen, const std::string& name, const std::string& what,
                  Milliseconds timeout);
    int fd_ = -1;
    std::vector<std::string> opened_;
    std::vector<std::string> closed_;
};

// A helper process that cleans up after a test that cannot: when the test
// process ends without having said it is done (killed at CTest's timeout,
// or ended by exit() inside a library, as Xlib does when its display goes),
// the janitor kills the process groups and removes the directories it was
// told of. Once told that the test is done, it goes without touching either.
class Janitor {
public:
    Janitor();
    ~Janitor();  // the test got this far: done
    Janitor(const Janitor&) = delete;
    Janitor& operator=(const Janitor&) = delete;

    void kill_if_abandoned(pid_t group);
    void remove_if_abandoned(const std::string& dir);

private:
    void tell(const std::string& line);
    int pipe_ = -1;
    pid_t pid_ = -1;
};
