// SPDX-License-Identifier: Zlib
#include "browser.h"

#include <png.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace {

// Drives a browser through a separate node process: the constructor starts it with its profile,
// log and socket in a scratch directory, connects to that socket and waits for the line "ready".
// After that each browser operation goes out as one text line through call(), which takes the next
// line from read_line() as its answer, so commands and answers alternate strictly. stop() ends the
// process, both when construction fails and on destruction. Besides this, the code chooses the
// build directory and engine, probes whether Chromium can have its sandbox, and decodes the PNG
// screenshots.
const Milliseconds DRIVER_START = patience(Milliseconds(90000));

// Connects to the driver's socket once it is there, while the driver runs.
int connect_to(const std::string& path, Process& driver, Milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // A path that exactly fills sun_path is refused too, because strcpy also writes the
    // terminating null.
    if (path.size() >= sizeof address.sun_path) throw std::runtime_error("socket path too long: " + path);
    std::strcpy(address.sun_path, path.c_str());
    while (std::chrono::steady_clock::now() < deadline && driver.running()) {
        if (std::filesystem::exists(path)) {
            // The socket file can exist before the driver listens on it, so a refused connection
            // is closed and tried again with a new descriptor.
            const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd < 0) throw std::runtime_error("socket failed");
            if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
            close(fd);
        }
        std::this_thread::sleep_for(Milliseconds(50));
    }
    // Stands for both a driver that has ended and a deadline that has passed; the constructor
    // reports either as "no connection".
    return -1;
}

}  // namespace

std::string web_build_dir()
{
    const char* chosen = std::getenv("NORVALE_WEB_BUILD");
    // A variable that is set but empty counts as unset and gives the compiled-in directory.
    return chosen != nullptr && *chosen != '\0' ? chosen : NORVALE_WEB_BUILD;
}

std::optional<std::string> chromium_sandbox_missing()
{
    if (Browser::engine() == "firefox" || geteuid() == 0) return std::nullopt;
    // A child of its own tries, so that this process stays as it is.
    const pid_t child = fork();
    // The exit status carries the result to the parent: 0 for success, otherwise errno. _exit
    // keeps the child from running the exit handlers and flushing the stdio buffers it shares by
    // copy with the parent.
    if (child == 0) _exit(unshare(CLONE_NEWUSER) == 0 ? 0 : errno);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return std::nullopt;  // cannot tell: let Chromium try
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return std::nullopt;
    // A child killed by a signal leaves no errno, so EPERM stands in for it.
    const int error = WIFEXITED(status) ? WEXITSTATUS(status) : EPERM;
    return "Chromium's sandbox needs user namespaces, and an ordinary user gets none here (unshare(CLONE_NEWUSER): " +
           std::string(std::strerror(error)) +
           "), as in many containers: allow them (kernel.unprivileged_userns_clone=1, user.max_user_namespaces above "
           "0, and no seccomp filter against them), or run the page tests as root, where Chromium runs without its "
           "sandbox. The Firefox copies (ctest -L firefox) run either way.";
}

std::string Browser::engine()
{
    const char* chosen = std::getenv("NORVALE_BROWSER");
    return chosen != nullptr && *chosen != '\0' ? chosen : "chromium";
}

Browser::Browser(const std::string& scene_dir, const std::string& page_dir)
{
    if (!std::filesystem::exists(page_dir + "/norvale.html")) {
        throw std::runtime_error(page_dir + "/norvale.html is missing: run `make web` first");
    }
    // A driver that has died must fail the call that finds it so, not end the tests.
    std::signal(SIGPIPE, SIG_IGN);
    const std::string profile = work_.file("profile");
    const std::string socket_path = work_.file("driver.socket");
    std::filesystem::create_directory(profile);
    driver_ = std::make_unique<Process>(
        std::vector<std::string>{"node", NORVALE_WEB_DRIVER, page_dir, scene_dir, profile, socket_path},
        work_.path(), std::vector<std::string>{}, work_.file("driver.log"));
    socket_ = connect_to(socket_path, *driver_, DRIVER_START);
    std::string first = "no connection";
    if (socket_ >= 0) {
        // A time-out or a closed connection becomes text in `first`, so that the branch below can
        // still stop the driver and add its log to the error.
        try {
            first = read_line(DRIVER_START);
        } catch (const std::runtime_error& failure) {
            first = failure.what();
        }
    }
    if (first != "ready") {
        const std::string log = read_file(work_.file("driver.log"));
        stop();  // no destructor runs for a constructor that throws
        throw std::runtime_error("the browser driver did not start (" + first + "): " + log.substr(0, 2000) +
                                 "; it needs node, web/tests/node_modules (npm ci in web/tests/) and " + engine());
    }
}

Browser::~Browser()
{
    stop();
}

void Browser::stop()
{
    if (socket_ >= 0) {
        // The write may fail when the driver has already gone, which does not matter here; the
        // size leaves out the terminating null.
        const char quit[] = "quit\n";
        (void)!write(socket_, quit, sizeof quit - 1);
        close(socket_);  // the driver also ends when the connection does
        socket_ = -1;
    }
    if (driver_ && !driver_->wait_for_exit(patience(Milliseconds(15000)))) driver_->signal_group(SIGKILL);
    driver_.reset();  // kills whatever of its group is left
}

// Returns the next line without its newline and keeps what follows for the next call: with "ok
// 1\nok" in pending_, it returns "ok 1" and leaves "ok". The deadline covers the whole line,
// however many reads it takes.
std::string Browser::read_line(Milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const size_t end = pending_.find('\n');
        if (end != std::string::npos) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<Milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd ready = {socket_, POLLIN, 0};
        if (left.count() <= 0 || poll(&ready, 1, int(left.count())) <= 0) {
            throw std::runtime_error("the browser driver gave no answer in time");
        }
        char buffer[4096];
        const ssize_t got = read(socket_, buffer, sizeof buffer);
        // Zero means that the other end closed the connection, a negative count that the read
        // failed.
        if (got <= 0) throw std::runtime_error("the browser driver ended");
        pending_.append(buffer, size_t(got));
    }
}

// `command` must hold no newline, or the driver would see two commands. The answer loses its "ok"
// and one space: "ok 42" gives "42", and a bare "ok" gives an empty string.
std::string Browser::call(const std::string& command, Milliseconds timeout)
{
    const std::string line = command + "\n";
    if (write(socket_, line.data(), line.size()) != ssize_t(line.size())) {
        throw std::runtime_error("cannot reach the browser driver");
    }
    std::string answer = read_line(timeout);
    if (answer.compare(0, 2, "ok") != 0) throw std::runtime_error(command + ": " + answer);
    answer.erase(0, 2);
    if (!answer.empty() && answer[0] == ' ') answer.erase(0, 1);
    return answer;
}

void Browser::open(const std::string& path)
{
    call("open " + path, COMMAND);
}

Picture Browser::shot()
{
    const std::string file = work_.file("shot-" + std::to_string(shots_++) + ".png");
    call("shot " + file, COMMAND);
    // The file is read only after the driver has answered, and removed afterwards so that
    // screenshots do not pile up in the scratch directory.
    Picture picture = read_png(file);
    std::filesystem::remove(file);
    return picture;
}

void Browser::down(const std::string& key)
{
    call("down " + key, COMMAND);
}

void Browser::up(const std::string& key)
{
    call("up " + key, COMMAND);
}

std::optional<int> Browser::exit_status()
{
    const std::string status = call("exit-status", COMMAND);
    // Only a string of digits gets through, so "3" gives 3 while "-1" gives none, and std::stoi is
    // never handed text it cannot parse.
    if (status == "none" || status.empty() || status.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    return std::stoi(status);
}

std::string Browser::status_text()
{
    return call("status-text", COMMAND);
}

std::optional<int> Browser::wait_for_exit(Milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // The status is asked for before the deadline is checked, so even a zero time-out asks
        // once.
        if (auto status = exit_status()) return status;
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(Milliseconds(50));
    }
}

std::vector<std::string> Browser::console_messages()
{
    const std::string all = call("messages", COMMAND);
    std::vector<std::string> messages;
    // A tab stands before each message, so "\ta\tb" gives "a" and "b", two tabs in a row give an
    // empty message, and an answer without a tab gives none.
    for (size_t at = all.find('\t'); at != std::string::npos;) {
        const size_t next = all.find('\t', at + 1);
        messages.push_back(all.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1));
        at = next;
    }
    return messages;
}

Picture read_png(const std::string& path)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return Picture(0, 0, {});
    // Set after the header is read, this makes libpng convert grey, palette and 16-bit images to
    // three 8-bit channels.
    image.format = PNG_FORMAT_RGB;
    Picture picture(int(image.width), int(image.height), {0, 0, 0});
    // With no background given, libpng blends see-through pixels onto what the buffer already
    // holds, here black. A row stride of 0 means rows packed without gaps.
    if (!png_image_finish_read(&image, nullptr, picture.pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return Picture(0, 0, {});
    }
    return picture;
}
