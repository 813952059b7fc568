// SPDX-License-Identifier: Zlib
#include "streams.h"

#include <fcntl.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define NORVALE_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
#define NORVALE_SANITIZED 1
#endif
#endif

#ifndef NORVALE_SANITIZED

// Descriptor 2 goes to /dev/null meanwhile, and comes back after.
QuietStderr::QuietStderr() : saved_descriptor_(fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0))
{
    const int null_device = open("/dev/null", O_WRONLY | O_CLOEXEC);
    quiet_ = saved_descriptor_ >= 0 && null_device >= 0 && dup2(null_device, STDERR_FILENO) >= 0;
    if (null_device >= 0) close(null_device);
}

QuietStderr::~QuietStderr()
{
    if (quiet_) dup2(saved_descriptor_, STDERR_FILENO);
    if (saved_descriptor_ >= 0) close(saved_descriptor_);
}

#else

// Sanitizer reports must get out, and the runtimes write them straight to
// descriptor 2 (GCC's UBSan even resets where it reports on its first
// report). So an instrumented build leaves descriptor 2 alone and swaps the C
// library's stderr stream, which the libraries write through; glibc, which
// the instrumented builds run on, lets a program assign it.
QuietStderr::QuietStderr() : saved_stream_(stderr), null_stream_(std::fopen("/dev/null", "we"))
{
    quiet_ = null_stream_ != nullptr;
    if (quiet_) stderr = null_stream_;
}

QuietStderr::~QuietStderr()
{
    if (!quiet_) return;
    stderr = saved_stream_;
    std::fclose(null_stream_);
}

#endif
