// SPDX-License-Identifier: Zlib
// How long the tests wait. Every wait of the suite that can run out goes
// through patience(): it is written as a generous bound for an ordinary
// machine running the suite, and scaled by NORVALE_TEST_PATIENCE, a factor
// for a slower or busier one (1 by default; docs/testing.md). A wait that
// runs out says what the test's processes were doing.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>

using Milliseconds = std::chrono::milliseconds;

// `usual` scaled by NORVALE_TEST_PATIENCE; a factor that is missing, not a
// number or below 1 counts as 1.
Milliseconds patience(Milliseconds usual);

// The usual bounds, before patience() scales them.
inline constexpr Milliseconds SERVER_UP{20000};      // an X server listens
inline constexpr Milliseconds PROGRAM_UP{20000};     // the program has its window, or has read its map
inline constexpr Milliseconds PROGRAM_ENDS{10000};   // it ends once told to, or once it has failed
inline constexpr Milliseconds SCREEN_SHOWS{10000};   // a frame shows what the test waits for

// A point patience(usual) from now.
class Deadline {
public:
    explicit Deadline(Milliseconds usual);
    bool passed() const;
    Milliseconds left() const;  // 0 once passed
    Milliseconds allowed() const { return allowed_; }

private:
    std::chrono::steady_clock::time_point end_;
    Milliseconds allowed_;
};

// Polls `done` until it holds or patience(usual) has passed; whether it held.
// When it runs out, says so on stderr as say_wait_ran_out() does, naming `what`.
bool wait_until(const std::function<bool()>& done, Milliseconds usual, const std::string& what);

// What process `pid` is doing, in a few lines for a failure message: its
// command, state and the kernel function it waits in (from /proc), and its
// main thread's stack where gdb is installed; "process PID has ended" when
// it is gone.
std::string what_it_is_doing(pid_t pid);

// The state letter of process `pid`'s main thread in /proc ('R' running,
// 'S' sleeping, 'T' stopped, ...); '\0' once it has ended.
char process_state(pid_t pid);

// The process groups whose members a wait that runs out reports on; every
// Process adds the group that its child leads while it lives.
void report_on_group(pid_t group);
void stop_reporting_on_group(pid_t group);

// Writes to stderr that the wait for `what` ran out after `waited`, and what
// every process of `group` is doing, or of every group reported on when it is 0.
void say_wait_ran_out(const std::string& what, Milliseconds waited, pid_t group = 0);
