// The program prints nothing, but the libraries under it do: libpng warns
// about a damaged sheet, and ALSA complains at start-up on a machine without
// a sound card. A QuietStderr keeps what they write from the process's stderr
// for as long as it lives.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#if defined(__SANITIZE_ADDRESS__)
#define NORVALE_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
#define NORVALE_SANITIZED 1
#endif
#endif

#ifndef NORVALE_SANITIZED

// Descriptor 2 goes to /dev/null meanwhile, and comes back after. When it
// cannot be moved aside, it stays where it is.
class QuietStderr {
public:
    QuietStderr() : saved_(fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0))
    {
        const int null_device = open("/dev/null", O_WRONLY | O_CLOEXEC);
        quiet_ = saved_ >= 0 && null_device >= 0 && dup2(null_device, STDERR_FILENO) >= 0;
        if (null_device >= 0) close(null_device);
    }
    ~QuietStderr()
    {
        if (quiet_) dup2(saved_, STDERR_FILENO);
        if (saved_ >= 0) close(saved_);
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int saved_;
    bool quiet_ = false;
};

#else

// A sanitizer's report is no library chatter, and the runtimes write their
// reports straight to descriptor 2 (GCC's UBSan even resets where it reports
// on its first report). So an instrumented build leaves descriptor 2 alone and
// swaps the C library's stderr stream, which the libraries write through, for
// one on /dev/null; glibc, which the instrumented builds run on, lets a
// program assign it.
class QuietStderr {
public:
    QuietStderr() : saved_(stderr), null_stream_(std::fopen("/dev/null", "we"))
    {
        if (null_stream_ != nullptr) stderr = null_stream_;
    }
    ~QuietStderr()
    {
        if (null_stream_ == nullptr) return;
        stderr = saved_;
        std::fclose(null_stream_);
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    std::FILE* saved_;
    std::FILE* null_stream_;
};

#endif
