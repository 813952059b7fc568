#include "browser.h"

#include <fcntl.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace {

const Milliseconds DRIVER_START(60000);
const Milliseconds COMMAND(30000);

void close_fd(int& fd)
{
    if (fd >= 0) close(fd);
    fd = -1;
}

}  // namespace

std::string web_build_dir()
{
    return NORVALE_WEB_BUILD;
}

Browser::Browser(const std::string& scene_dir)
{
    if (!std::filesystem::exists(web_build_dir() + "/norvale.html")) {
        throw std::runtime_error(web_build_dir() + "/norvale.html is missing: run `make web` first");
    }
    // A driver that has died must fail the call that finds it so, not end the tests.
    std::signal(SIGPIPE, SIG_IGN);
    const std::string profile = work_.file("profile");
    std::filesystem::create_directory(profile);

    int to_child[2], from_child[2];
    if (pipe2(to_child, O_CLOEXEC) != 0 || pipe2(from_child, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        // A process group of its own, so that the destructor can end the
        // driver with everything it started; and it ends with the test.
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        dup2(to_child[0], 0);
        dup2(from_child[1], 1);
        execlp("node", "node", NORVALE_WEB_DRIVER, web_build_dir().c_str(), scene_dir.c_str(), profile.c_str(),
               static_cast<char*>(nullptr));
        _exit(127);
    }
    setpgid(pid_, pid_);  // also here, so that it holds before the child runs
    close(to_child[0]);
    close(from_child[1]);
    to_driver_ = to_child[1];
    from_driver_ = from_child[0];
    std::string first;
    try {
        first = read_line(DRIVER_START);
    } catch (const std::runtime_error& failure) {
        first = failure.what();
    }
    if (first != "ready") {
        stop();  // no destructor runs for a constructor that throws
        throw std::runtime_error("the browser driver did not start (" + first +
                                 "); it needs node, web/node_modules (npm ci in web/) and chromium");
    }
}

Browser::~Browser()
{
    stop();
}

void Browser::stop()
{
    if (to_driver_ >= 0) {
        const char quit[] = "quit\n";
        (void)!write(to_driver_, quit, sizeof quit - 1);
    }
    close_fd(to_driver_);  // the driver also ends when its stdin closes
    close_fd(from_driver_);
    if (pid_ <= 0) return;
    const auto deadline = std::chrono::steady_clock::now() + Milliseconds(10000);
    while (waitpid(pid_, nullptr, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(-pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for(Milliseconds(10));
    }
    kill(-pid_, SIGKILL);  // whatever of the group is left
    pid_ = -1;
}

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
        pollfd ready = {from_driver_, POLLIN, 0};
        if (left.count() <= 0 || poll(&ready, 1, int(left.count())) <= 0) {
            throw std::runtime_error("the browser driver gave no answer in time");
        }
        char buffer[4096];
        const ssize_t got = read(from_driver_, buffer, sizeof buffer);
        if (got <= 0) throw std::runtime_error("the browser driver ended");
        pending_.append(buffer, size_t(got));
    }
}

std::string Browser::call(const std::string& command, Milliseconds timeout)
{
    const std::string line = command + "\n";
    if (write(to_driver_, line.data(), line.size()) != ssize_t(line.size())) {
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
        if (auto status = exit_status()) return status;
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(Milliseconds(50));
    }
}

std::vector<std::string> Browser::console_messages()
{
    const std::string all = call("messages", COMMAND);
    std::vector<std::string> messages;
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
    image.format = PNG_FORMAT_RGB;
    Picture picture(int(image.width), int(image.height), {0, 0, 0});
    if (!png_image_finish_read(&image, nullptr, picture.pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return Picture(0, 0, {});
    }
    return picture;
}
