// SPDX-License-Identifier: Zlib
#include "supervise.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

namespace {

// Kept for the child, since a blocked signal stays blocked across exec.
sigset_t original_mask;
sigset_t passed_on;

std::vector<int> ending_signals()
{
    std::vector<int> numbers = {SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM, SIGUSR1, SIGUSR2,
                                SIGPIPE, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ};
#ifdef SIGRTMIN
    for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) numbers.push_back(number);
#endif
    return numbers;
}

bool ignored(int number)
{
    struct sigaction current;
    // With no new action given, sigaction only reads. A signal ignored by the caller, as SIGHUP
    // under nohup, is left alone, and the program inherits that through exec.
    return sigaction(number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

void no_op(int) {}

// The child: the caller's mask back, and the program in place of this copy.
// Only async-signal-safe calls here. An exec failure goes up the pipe.
[[noreturn]] void become(const std::string& program, int report)
{
    signal(SIGCHLD, SIG_DFL);
    sigprocmask(SIG_SETMASK, &original_mask, nullptr);
    char* const argv[] = {const_cast<char*>(program.c_str()), nullptr};
    execv(program.c_str(), argv);
    // Saved at once, since write may change errno.
    const int error = errno;
    if (write(report, &error, sizeof error) < 0) _exit(127);
    _exit(127);
}

Ending ended(int wait_status)
{
    Ending ending;
    if (WIFSIGNALED(wait_status)) {
        ending.signal = WTERMSIG(wait_status);
        // As shells count it: SIGKILL, 9, gives 137.
        ending.status = 128 + ending.signal;
#ifdef WCOREDUMP
        ending.core_dumped = WCOREDUMP(wait_status);
#endif
    } else {
        ending.status = WEXITSTATUS(wait_status);
    }
    return ending;
}

// The errno of a failed exec, or 0 once the program runs.
int exec_error(int report)
{
    int error = 0;
    ssize_t got;
    do got = read(report, &error, sizeof error);
    while (got < 0 && errno == EINTR);
    // A successful exec closes the child's end of the pipe, so the read gets 0 bytes.
    return got == sizeof error ? error : 0;
}

Ending wait_passing_signals_on(pid_t child)
{
    sigset_t awaited = passed_on;
    sigaddset(&awaited, SIGCHLD);
    for (;;) {
        int number = 0;
        if (sigwait(&awaited, &number) != 0 || number == SIGCHLD) {
            int wait_status;
            // SIGCHLD may also mean that the child stopped or continued; WNOHANG then gives 0 and
            // the loop goes on.
            const pid_t done = waitpid(child, &wait_status, WNOHANG);
            if (done == child) return ended(wait_status);
            if (done < 0 && errno != EINTR) return Ending{127, 0, false, std::strerror(errno)};
            continue;
        }
        // The child has not been reaped yet, so its process number cannot belong to another
        // process.
        kill(child, number);
    }
}

}  // namespace

void block_ending_signals()
{
    sigprocmask(SIG_SETMASK, nullptr, &original_mask);
    sigemptyset(&passed_on);
    for (const int number : ending_signals()) {
        if (!ignored(number)) sigaddset(&passed_on, number);
    }
    // SIGCHLD too, with a handler of its own: a SIGCHLD ignored by the caller
    // would have the child reaped unseen.
    sigset_t blocked = passed_on;
    sigaddset(&blocked, SIGCHLD);
    sigprocmask(SIG_BLOCK, &blocked, nullptr);
    struct sigaction noted {};
    noted.sa_handler = no_op;
    sigaction(SIGCHLD, &noted, nullptr);
}

Ending supervise(const std::string& program)
{
    int report[2];
    if (pipe(report) != 0) return Ending{127, 0, false, std::strerror(errno)};
    // Without this flag on the writing end, the running program would hold the pipe open and the
    // launcher's read would not return.
    fcntl(report[0], F_SETFD, FD_CLOEXEC);
    fcntl(report[1], F_SETFD, FD_CLOEXEC);
    const pid_t launcher = getpid();
    const pid_t child = fork();
    if (child < 0) return Ending{127, 0, false, std::strerror(errno)};
    if (child == 0) {
        close(report[0]);
#ifdef __linux__
        prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
        // The launcher may have died before the death signal was asked for.
        if (getppid() != launcher) _exit(127);
        become(program, report[1]);
    }
    // Must come before the read: while this copy is open, the pipe has no end of file.
    close(report[1]);
    const int error = exec_error(report[0]);
    close(report[0]);
    // Needed after a failed exec too, to reap the child. Signals held back until now are taken
    // here.
    Ending ending = wait_passing_signals_on(child);
    if (error != 0) {
        // The shell's convention: 127 when nothing is there, 126 when it cannot be run, as with
        // EACCES.
        ending.status = error == ENOENT ? 127 : 126;
        ending.failure = std::strerror(error);
    }
    return ending;
}
