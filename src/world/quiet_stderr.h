// The program prints nothing, but the libraries under it do: libpng warns
// about a damaged sheet, and ALSA complains at start-up on a machine without
// a sound card. A QuietStderr sends the process's stderr to /dev/null for as
// long as it lives.
//
// A sanitizer's report is no library chatter: in an instrumented build, the
// reports raised meanwhile go to the stderr that was there before.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define NORVALE_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
#define NORVALE_SANITIZED 1
#endif
#endif

#ifdef NORVALE_SANITIZED
#include <dlfcn.h>
#include <link.h>

#include <cstdint>

// Points the reports of every sanitizer runtime in the process at `fd`. GCC
// loads UBSan's runtime beside ASan's, and each keeps a report file of its own,
// so each is set through its own copy of the call.
inline void set_sanitizer_report_fd(int fd)
{
    dl_iterate_phdr(
        [](dl_phdr_info* object, size_t, void* report_fd) {
            void* handle = dlopen(object->dlpi_name[0] != '\0' ? object->dlpi_name : nullptr, RTLD_LAZY | RTLD_NOLOAD);
            if (handle == nullptr) return 0;
            using SetReportFd = void (*)(void*);
            auto set = reinterpret_cast<SetReportFd>(dlsym(handle, "__sanitizer_set_report_fd"));
            // NOLINTNEXTLINE(performance-no-int-to-ptr): the runtime takes a descriptor as a pointer
            if (set != nullptr) set(reinterpret_cast<void*>(std::intptr_t(*static_cast<int*>(report_fd))));
            dlclose(handle);
            return 0;
        },
        &fd);
}
#else
inline void set_sanitizer_report_fd(int) {}
#endif

class QuietStderr {
public:
    // When stderr cannot be moved aside, it stays where it is.
    QuietStderr() : saved_(fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0))
    {
        const int null_device = open("/dev/null", O_WRONLY | O_CLOEXEC);
        quiet_ = saved_ >= 0 && null_device >= 0 && dup2(null_device, STDERR_FILENO) >= 0;
        if (null_device >= 0) close(null_device);
        if (quiet_) set_sanitizer_report_fd(saved_);
    }
    ~QuietStderr()
    {
        if (quiet_) {
            dup2(saved_, STDERR_FILENO);
            set_sanitizer_report_fd(STDERR_FILENO);
        }
        if (saved_ >= 0) close(saved_);
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int saved_;
    bool quiet_ = false;
};
