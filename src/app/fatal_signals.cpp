// SPDX-License-Identifier: Zlib
#include "app.h"

#include <csignal>
#include <initializer_list>

// Runs once: SA_RESETHAND has put the default action back before this is
// called, and the signal raised again takes it as soon as this returns. A
// fault then ends the process at the faulting instruction, so that a core
// dump shows the fault itself; SIGQUIT, which comes from outside and has no
// instruction to repeat, would otherwise be swallowed.
static void end_by_default_action(int number)
{
    raise(number);
}

void end_fatal_signals_by_default()
{
    for (const int number : {SIGQUIT, SIGSEGV, SIGBUS, SIGFPE}) {
        struct sigaction current {};
        // An ignored signal stays ignored, and another handler (a sanitizer's) stays too.
        if (sigaction(number, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) continue;
        struct sigaction once {};
        once.sa_handler = end_by_default_action;
        once.sa_flags = SA_RESETHAND;
        sigemptyset(&once.sa_mask);
        sigaction(number, &once, nullptr);
    }
}
