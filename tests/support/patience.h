// SPDX-License-Identifier: Zlib
// How long the tests wait. Every wait of the suite is written as the time it
// takes on an idle machine and goes through patience(), which scales it by
// NORVALE_TEST_PATIENCE, a factor for a slow or busy machine (1 by default;
// docs/testing.md). A wait that runs out says what the process it waited on
// was doing.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>

using Milliseconds = std::chrono::milliseconds;

// `usual` scaled by NORVALE_TEST_PATIENCE; a factor that is missing, not a
// number or below 1 counts as 1.
Milliseconds patience(Milliseconds usual);

// What process `pid` is doing, in a few lines for a failure message: its
// state and the kernel function it waits in (from /proc), and its threads'
// stacks where gdb is installed; "process PID has ended" when it is gone.
std::string what_it_is_doing(pid_t pid);
