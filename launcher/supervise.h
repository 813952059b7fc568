// SPDX-License-Identifier: Zlib
// Runs the program as the launcher's child and passes signals on to it.
#pragma once

#include <string>

// Blocks every signal whose default is to end a process and that a user or
// the system sends from outside (SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1,
// SIGUSR2, SIGPIPE, SIGALRM, the timer, limit and real-time signals), except
// those ignored already, which stay ignored. Call it first in main.
void block_ending_signals();

// How the program ended.
struct Ending {
    int status = 0;           // its exit status, or 128 + the signal that killed it
    int signal = 0;           // that signal, or 0
    bool core_dumped = false;
    std::string failure;      // why it could not be started; status is then 126 or 127
};

// Starts `program` with the signal mask and dispositions that the launcher
// itself was given, and waits for it to end. Each blocked signal that comes
// meanwhile is sent on to it; should the launcher die of SIGKILL, the program
// gets SIGKILL too (on Linux).
Ending supervise(const std::string& program);
