// The way in: the launcher that `cmake --install` installs as `norvale` and
// that scripts/run-norvale runs from the tree, and the decisions of
// scripts/install-packages. A fake program, which writes down the video driver
// and the directory it got, shows the launcher's choices in any environment;
// the real program shows what a user sees.
#include "support/process.h"
#include "support/scratch.h"

#include <SDL/SDL.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

namespace {

const std::string SOURCE = NORVALE_SOURCE_DIR;
const std::string LAUNCHER = SOURCE + "/launcher/norvale";
const Milliseconds ENDS(10000);

// A command run to its end: its status and everything it wrote.
struct Outcome {
    int status;
    std::string output;
};

Outcome run_to_end(const std::vector<std::string>& command, const std::string& dir,
                   const std::vector<std::string>& settings)
{
    ScratchDir logs;
    Process process(command, dir, settings, logs.file("output"));
    if (!process.wait_for_exit(ENDS)) return {-1, read_file(logs.file("output"))};
    return {process.status(), read_file(logs.file("output"))};
}

void make_executable(const std::string& path, const std::string& text)
{
    std::ofstream(path) << text;
    chmod(path.c_str(), 0755);
}

// A Unix socket that something listens on, as a compositor's is.
class ListeningSocket {
public:
    explicit ListeningSocket(const std::string& path)
    {
        fd_ = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd_, 1) != 0) {
            throw std::runtime_error("cannot listen on " + path);
        }
    }
    ~ListeningSocket() { close(fd_); }
    ListeningSocket(const ListeningSocket&) = delete;
    ListeningSocket& operator=(const ListeningSocket&) = delete;

private:
    int fd_ = -1;
};

// A local X display number with no server: no socket, no lock.
std::string absent_display()
{
    for (int number = 59;; ++number) {
        const std::string n = std::to_string(number);
        if (!std::filesystem::exists("/tmp/.X11-unix/X" + n) && !std::filesystem::exists("/tmp/.X" + n + "-lock")) {
            return ":" + n;
        }
    }
}

// ---- The launcher's choices, on a fake program ----------------------------------------

// A scratch home for the launcher: a fake program, a sample directory, a
// runtime directory with a listening Wayland socket, and a log.
struct FakeSetting {
    ScratchDir root;
    std::string program = root.file("program");
    std::string sample = root.file("sample");
    std::string runtime = root.file("runtime");
    std::string log = root.file("log");
    std::unique_ptr<ListeningSocket> compositor;

    FakeSetting()
    {
        // Exits 1 for the Wayland driver when the runtime has none, like
        // classic SDL 1.2; otherwise with FAKE_STATUS.
        make_executable(program, "#!/bin/sh\n"
                                 "echo \"$SDL_VIDEODRIVER $(pwd)\" > \"$FAKE_LOG\"\n"
                                 "[ \"$SDL_VIDEODRIVER\" = wayland ] && [ -n \"$FAKE_NO_WAYLAND\" ] && exit 1\n"
                                 "exit ${FAKE_STATUS:-0}\n");
        std::filesystem::create_directory(sample);
        std::filesystem::create_directory(runtime);
        compositor = std::make_unique<ListeningSocket>(runtime + "/wayland-7");
    }
    std::vector<std::string> settings(std::vector<std::string> more) const
    {
        std::vector<std::string> all = {"NORVALE_PROGRAM=" + program, "NORVALE_SAMPLE=" + sample,
                                        "FAKE_LOG=" + log,           "XDG_RUNTIME_DIR=" + runtime,
                                        "SDL_VIDEODRIVER=",          "DISPLAY=",
                                        "WAYLAND_DISPLAY="};
        all.insert(all.end(), more.begin(), more.end());
        return all;
    }
    // "DRIVER DIR" as the program got them; empty when it never ran.
    std::string seen() const { return read_file(log); }
};

struct DriverCase {
    const char* name;
    std::vector<std::string> settings;  // DISPLAY=@ stands for an X display with no server
    const char* driver;                 // what the program gets; "" when it is never started
    int status;
    const char* message;  // the one line said, or "" for silence
};

void PrintTo(const DriverCase& c, std::ostream* out)
{
    *out << c.name;
}

class DriverChoice : public testing::TestWithParam<DriverCase> {};

TEST_P(DriverChoice, GivesTheProgramAWindowOrSaysWhyNot)
{
    FakeSetting fake;
    ScratchDir cwd;
    std::vector<std::string> settings = GetParam().settings;
    for (std::string& s : settings)
        if (s == "DISPLAY=@") s = "DISPLAY=" + absent_display();
    const Outcome outcome = run_to_end({LAUNCHER}, cwd.path(), fake.settings(settings));
    EXPECT_EQ(outcome.status, GetParam().status);
    const std::string driver = GetParam().driver;
    EXPECT_EQ(fake.seen(), driver.empty() ? "" : driver + " " + fake.sample + "\n");
    const std::string message = GetParam().message;
    if (message.empty()) {
        EXPECT_EQ(outcome.output, "");
    } else {
        EXPECT_NE(outcome.output.find(message), std::string::npos) << outcome.output;
        EXPECT_EQ(outcome.output.find('\n'), outcome.output.size() - 1) << "one line: " << outcome.output;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, DriverChoice,
    testing::Values(
        DriverCase{"x11_when_display_is_set", {"DISPLAY=:0"}, "x11", 0, ""},
        DriverCase{"x11_when_wayland_has_xwayland", {"DISPLAY=:0", "WAYLAND_DISPLAY=wayland-7"}, "x11", 0, ""},
        DriverCase{"wayland_where_the_runtime_has_it", {"WAYLAND_DISPLAY=wayland-7"}, "wayland", 0, ""},
        DriverCase{"wayland_where_the_runtime_has_none",
                   {"WAYLAND_DISPLAY=wayland-7", "FAKE_NO_WAYLAND=1"},
                   "wayland",
                   1,
                   "has no Wayland driver: start Norvale from an X11 or XWayland session"},
        DriverCase{"wayland_with_no_compositor",
                   {"WAYLAND_DISPLAY=wayland-8", "FAKE_STATUS=1"},
                   "wayland",
                   1,
                   "cannot open Wayland display wayland-8"},
        DriverCase{"no_display_at_all", {}, "", 1, "no display to open a window on"},
        DriverCase{"x_display_with_no_server", {"DISPLAY=@", "FAKE_STATUS=1"}, "x11", 1, "cannot open display :"},
        DriverCase{"remote_x_display_but_no_window",
                   {"DISPLAY=otherhost:0", "FAKE_STATUS=1"},
                   "x11",
                   1,
                   "could not open a 640 x 480 window on display otherhost:0"},
        DriverCase{"the_users_own_driver_is_kept", {"SDL_VIDEODRIVER=dummy", "DISPLAY=:0"}, "dummy", 0, ""},
        DriverCase{"the_sheet_status_is_explained", {"DISPLAY=:0", "FAKE_STATUS=2"}, "x11", 2,
                   "tiles.png in "},
        DriverCase{"a_crash_is_reported", {"DISPLAY=:0", "FAKE_STATUS=139"}, "x11", 139,
                   "ended abnormally (exit status 139)"}),
    [](const testing::TestParamInfo<DriverCase>& info) { return std::string(info.param.name); });

TEST(DirectoryChoice, TheWorkingDirectoryWhenItHoldsBothFilesElseTheSample)
{
    FakeSetting fake;
    ScratchDir both, only_map;
    both.write("tile.map", "");
    both.write("tiles.png", "");
    only_map.write("tile.map", "");
    EXPECT_EQ(run_to_end({LAUNCHER}, both.path(), fake.settings({"DISPLAY=:0"})).status, 0);
    EXPECT_EQ(fake.seen(), "x11 " + both.path() + "\n");
    EXPECT_EQ(run_to_end({LAUNCHER}, only_map.path(), fake.settings({"DISPLAY=:0"})).status, 0);
    EXPECT_EQ(fake.seen(), "x11 " + fake.sample + "\n");
}

TEST(DirectoryChoice, AGivenDirectoryWinsAndAMissingOneIsNamed)
{
    FakeSetting fake;
    ScratchDir cwd, own;
    cwd.write("tile.map", "");
    cwd.write("tiles.png", "");
    EXPECT_EQ(run_to_end({LAUNCHER, own.path()}, cwd.path(), fake.settings({"DISPLAY=:0"})).status, 0);
    EXPECT_EQ(fake.seen(), "x11 " + own.path() + "\n");

    std::filesystem::remove(fake.log);
    const Outcome missing = run_to_end({LAUNCHER, own.file("nowhere")}, cwd.path(), fake.settings({"DISPLAY=:0"}));
    EXPECT_EQ(missing.status, 64);
    EXPECT_EQ(missing.output, "norvale: " + own.file("nowhere") + " is not a directory\n");
    EXPECT_EQ(run_to_end({LAUNCHER, own.path(), own.path()}, cwd.path(), fake.settings({"DISPLAY=:0"})).status, 64);
    EXPECT_EQ(fake.seen(), "") << "the program never ran";
}

// ---- The real program through the launcher -----------------------------------------------

std::vector<std::string> real(std::vector<std::string> settings)
{
    std::vector<std::string> all = {"NORVALE_PROGRAM=" + program_path(), "NORVALE_SAMPLE=" + data_dir(),
                                    "SDL_AUDIODRIVER=dummy", "SDL_VIDEODRIVER=", "DISPLAY=", "WAYLAND_DISPLAY="};
    all.insert(all.end(), settings.begin(), settings.end());
    return all;
}

TEST(RealProgram, AnXDisplayWithNoServerIsNamed)
{
    ScratchDir cwd;
    const std::string display = absent_display();
    const Outcome outcome = run_to_end({LAUNCHER}, cwd.path(), real({"DISPLAY=" + display}));
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.output, "norvale: cannot open display " + display + ": no X server there (exit status 1)\n");
}

// Left alone, classic SDL would draw in the terminal (text-mode driver), and
// sdl12-compat would run with no window at all (offscreen driver).
TEST(RealProgram, AWaylandSessionWithNoCompositorGetsOneLineAndNoWindowlessRun)
{
    ScratchDir cwd, runtime;
    const Outcome outcome =
        run_to_end({LAUNCHER}, cwd.path(), real({"WAYLAND_DISPLAY=wayland-9", "XDG_RUNTIME_DIR=" + runtime.path()}));
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.output, "norvale: cannot open Wayland display wayland-9: no compositor there (exit status 1)\n");
}

#ifndef NORVALE_COMPAT_SUITE
// Classic SDL 1.2 has no Wayland driver. (SDL2 would wait for ever on a
// socket that never answers, so this runs on the classic build only.)
TEST(RealProgram, ClassicSdlOnAWaylandOnlySessionSaysToUseX11)
{
    // The system's SDL 1.2 may itself be sdl12-compat (release 1.2.50 on), as on Debian 13.
    if (SDL_Linked_Version()->patch >= 50) GTEST_SKIP() << "the system's SDL 1.2 is sdl12-compat on SDL2";
    ScratchDir cwd, runtime;
    ListeningSocket compositor(runtime.file("wayland-7"));
    const Outcome outcome =
        run_to_end({LAUNCHER}, cwd.path(), real({"WAYLAND_DISPLAY=wayland-7", "XDG_RUNTIME_DIR=" + runtime.path()}));
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.output, "norvale: this SDL 1.2 has no Wayland driver: start Norvale from an X11 or XWayland "
                              "session (exit status 1)\n");
}
#endif

// Whether `pid` has a handler for SIGTERM, as SDL installs once it is up.
bool handles_sigterm(pid_t pid)
{
    const std::string status = read_file("/proc/" + std::to_string(pid) + "/status");
    const size_t at = status.find("SigCgt:");
    return at != std::string::npos && (std::stoull(status.substr(at + 7), nullptr, 16) >> (SIGTERM - 1) & 1) != 0;
}

// The program that `launcher` started, once SDL is up in it; 0 if that never came.
pid_t program_started_by(pid_t launcher)
{
    const std::string children = "/proc/" + std::to_string(launcher) + "/task/" + std::to_string(launcher) + "/children";
    for (int tries = 0; tries < 1000; ++tries) {
        const pid_t child = pid_t(std::atol(read_file(children).c_str()));
        if (child > 0 && handles_sigterm(child)) return child;
        std::this_thread::sleep_for(Milliseconds(10));
    }
    return 0;
}

std::string working_directory(pid_t pid)
{
    return std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/cwd").string();
}

TEST(RealProgram, ASignalToTheLauncherEndsTheProgramWithStatusZero)
{
    for (int number : {SIGTERM, SIGINT}) {
        ScratchDir cwd, logs;
        Process launcher({LAUNCHER}, cwd.path(), real({"SDL_VIDEODRIVER=dummy"}), logs.file("output"));
        const pid_t program = program_started_by(launcher.pid());
        ASSERT_GT(program, 0);
        launcher.signal(number);
        ASSERT_TRUE(launcher.wait_for_exit(Milliseconds(3000))) << "signal " << number;
        EXPECT_EQ(launcher.status(), 0) << "signal " << number;
        EXPECT_NE(kill(program, 0), 0) << "the program is left running";
        EXPECT_EQ(read_file(logs.file("output")), "");
    }
}

TEST(RealProgram, RunNorvaleRunsTheBuildOnTheSampleData)
{
    ScratchDir cwd;
    Process run({SOURCE + "/scripts/run-norvale", NORVALE_BUILD_DIR}, cwd.path(),
                {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "NORVALE_PROGRAM=", "NORVALE_SAMPLE="}, "");
    const pid_t program = program_started_by(run.pid());
    ASSERT_GT(program, 0);
    EXPECT_EQ(working_directory(program), data_dir());
    EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(program) + "/exe").string(),
              std::string(NORVALE_BUILD_DIR) + "/norvale");
    run.signal(SIGTERM);
    ASSERT_TRUE(run.wait_for_exit(Milliseconds(3000)));
    EXPECT_EQ(run.status(), 0);
}

#ifndef NORVALE_COMPAT_SUITE
// ---- cmake --install ------------------------------------------------------------------
// (The compat build's program would lose its path to sdl12-compat on install.)

class Installed : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        prefix = std::make_unique<ScratchDir>();
        const Outcome install =
            run_to_end({NORVALE_CMAKE, "--install", NORVALE_BUILD_DIR, "--prefix", prefix->path()}, "/", {});
        ASSERT_EQ(install.status, 0) << install.output;
    }
    static void TearDownTestSuite() { prefix.reset(); }
    static std::string norvale() { return prefix->file("bin/norvale"); }
    static std::string sample() { return prefix->file("share/norvale"); }

    // Runs the installed launcher in `cwd` until `dir` has had its map read.
    static int run_until_read(const std::vector<std::string>& command, const std::string& cwd, const std::string& dir)
    {
        FileWatch watch(dir);
        Process launcher(command, cwd, {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "NORVALE_PROGRAM=",
                                         "NORVALE_SAMPLE="}, "");
        if (!watch.wait_for_close("tile.map", ENDS)) return -1;
        launcher.signal(SIGTERM);
        if (!launcher.wait_for_exit(Milliseconds(3000))) return -2;
        return launcher.status();
    }

    static std::unique_ptr<ScratchDir> prefix;
};

std::unique_ptr<ScratchDir> Installed::prefix;

TEST_F(Installed, PutsTheLauncherTheProgramAndTheSampleInPlace)
{
    EXPECT_EQ(access(norvale().c_str(), X_OK), 0);
    EXPECT_EQ(access(prefix->file("libexec/norvale/norvale").c_str(), X_OK), 0);
    EXPECT_EQ(read_file(sample() + "/tile.map"), read_file(data_dir() + "/tile.map"));
    EXPECT_EQ(read_file(sample() + "/tiles.png"), read_file(data_dir() + "/tiles.png"));
}

TEST_F(Installed, RunsTheSampleFromAnyDirectory)
{
    ScratchDir elsewhere;
    EXPECT_EQ(run_until_read({norvale()}, elsewhere.path(), sample()), 0);
    // Also through a link to it, as from a directory on PATH.
    std::filesystem::create_symlink(norvale(), elsewhere.file("norvale"));
    EXPECT_EQ(run_until_read({elsewhere.file("norvale")}, elsewhere.path(), sample()), 0);
}

TEST_F(Installed, RunsOnTheMapAndSheetOfAGivenOrTheWorkingDirectory)
{
    ScratchDir own, cwd;
    for (const ScratchDir* dir : {&own, &cwd}) {
        dir->copy_in(data_dir() + "/tiles.png", "tiles.png");
        dir->write("tile.map", read_file(data_dir() + "/tile.map"));
    }
    EXPECT_EQ(run_until_read({norvale(), own.path()}, cwd.path(), own.path()), 0);
    EXPECT_EQ(run_until_read({norvale()}, cwd.path(), cwd.path()), 0);

    own.write("tile.map", "3 3 3");
    const Outcome refused = run_to_end({norvale(), own.path()}, cwd.path(), {"SDL_VIDEODRIVER=dummy",
                                                                              "SDL_AUDIODRIVER=dummy"});
    EXPECT_EQ(refused.status, 3);
    EXPECT_EQ(refused.output, "norvale: tile.map in " + own.path() + " is missing or not a valid map (exit status 3)\n");
}

// ---- install-packages -------------------------------------------------------------------

// A PATH of its own: the real build tools, but no dpkg-query, apt-get or
// sudo; `fake` adds scripts by name, which write their arguments to a log.
struct ToolPath {
    ScratchDir bin;
    std::string log = bin.file("calls");

    ToolPath()
    {
        for (const char* tool : {"cmake", "make", "c++", "pkg-config", "uname", "id", "sed", "tr", "grep", "cat"}) {
            const std::string found = locate(tool);
            if (!found.empty()) std::filesystem::create_symlink(found, bin.file(tool));
        }
    }
    static std::string locate(const std::string& tool)
    {
        for (const char* dir : {"/usr/local/bin", "/usr/bin", "/bin"})
            if (access((std::string(dir) + "/" + tool).c_str(), X_OK) == 0) return std::string(dir) + "/" + tool;
        return "";
    }
    void fake(const std::string& name, const std::string& body = "exit 0")
    {
        std::filesystem::remove(bin.file(name));
        make_executable(bin.file(name), "#!/bin/sh\necho \"" + name + " $*\" >> " + log + "\n" + body + "\n");
    }
    std::string calls() const { return read_file(log); }
};

Outcome install_packages(const ToolPath& path, const std::string& release, std::vector<std::string> more = {})
{
    ScratchDir cwd;
    cwd.write("os-release", release);
    std::vector<std::string> settings = {"PATH=" + path.bin.path(), "NORVALE_OS_RELEASE=" + cwd.file("os-release"),
                                         "CXX="};
    settings.insert(settings.end(), more.begin(), more.end());
    return run_to_end({SOURCE + "/scripts/install-packages", "run"}, cwd.path(), settings);
}

const std::string NO_SDL = "PKG_CONFIG_LIBDIR=/nonexistent";

TEST(InstallPackages, BuildsWhereEverythingIsThereWithoutAskingAnyPackageManager)
{
    ToolPath path;
    const Outcome outcome = install_packages(path, "ID=fedora\n");
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.output, "");
}

struct ReleaseCase {
    const char* name;
    const char* release;
    const char* says;
};

void PrintTo(const ReleaseCase& c, std::ostream* out)
{
    *out << c.name;
}

class MissingPackages : public testing::TestWithParam<ReleaseCase> {};

TEST_P(MissingPackages, AreNamedInOneLineForTheSystemAndNothingIsRun)
{
    ToolPath path;
    const Outcome outcome = install_packages(path, GetParam().release, {NO_SDL});
    EXPECT_NE(outcome.status, 0);
    EXPECT_NE(outcome.output.find(GetParam().says), std::string::npos) << outcome.output;
    EXPECT_EQ(outcome.output.find('\n'), outcome.output.size() - 1) << "one line: " << outcome.output;
    EXPECT_EQ(outcome.output.find("apt"), std::string::npos) << outcome.output;
}

INSTANTIATE_TEST_SUITE_P(
    Systems, MissingPackages,
    testing::Values(
        ReleaseCase{"fedora", "ID=fedora\n", "sudo dnf install sdl12-compat-devel SDL_image-devel"},
        ReleaseCase{"arch", "ID=arch\n", "sudo pacman -S --needed sdl12-compat sdl_image"},
        ReleaseCase{"manjaro", "ID=manjaro\nID_LIKE=arch\n", "pacman -S --needed sdl12-compat sdl_image"},
        ReleaseCase{"opensuse", "ID=\"opensuse-tumbleweed\"\nID_LIKE=\"opensuse suse\"\n",
                    "sudo zypper install sdl12_compat-devel libSDL_image-devel"},
        ReleaseCase{"unknown", "ID=plan9\n",
                    "Fedora: dnf install sdl12-compat-devel SDL_image-devel; Arch: pacman -S sdl12-compat sdl_image; "
                    "openSUSE: zypper install sdl12_compat-devel libSDL_image-devel; macOS: brew install "
                    "sdl12-compat sdl_image"}),
    [](const testing::TestParamInfo<ReleaseCase>& info) { return std::string(info.param.name); });

TEST(InstallPackages, NamesHomebrewsPackagesOnMacOs)
{
    ToolPath path;
    path.fake("uname", "echo Darwin");
    const Outcome outcome = install_packages(path, "", {NO_SDL});
    EXPECT_NE(outcome.status, 0);
    EXPECT_NE(outcome.output.find("brew install sdl12-compat sdl_image"), std::string::npos) << outcome.output;
}

// Debian 13 and Ubuntu 24.04: libsdl1.2-dev is only provided there, and
// dpkg-query calls it not installed; pkg-config finds SDL all the same.
TEST(InstallPackages, LeavesAptAloneWhereDpkgMissesAProvidedPackage)
{
    ToolPath path;
    path.fake("dpkg-query", "echo 'unknown ok not-installed'; exit 1");
    path.fake("apt-get");
    const Outcome outcome = install_packages(path, "ID=debian\n");
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(path.calls(), "") << "no dpkg-query or apt-get call";
}

TEST(InstallPackages, InstallsWhatIsMissingWithAptOnDebian)
{
    ToolPath path;
    path.fake("apt-get");
    path.fake("apt-cache");
    path.fake("id", "echo 0");  // as root
    const Outcome outcome = install_packages(path, "ID=debian\n", {NO_SDL});
    const std::string calls = path.calls();
    EXPECT_NE(calls.find("apt-get update -qq\n"), std::string::npos) << calls;
    EXPECT_NE(calls.find("apt-get install -y -qq libsdl1.2-dev libsdl-image1.2-dev\n"), std::string::npos) << calls;
    // This apt-get installs nothing, so the check after it still fails.
    EXPECT_NE(outcome.status, 0);
    EXPECT_NE(outcome.output.find("still missing after apt-get: libsdl1.2-dev libsdl-image1.2-dev"),
              std::string::npos)
        << outcome.output;
}

TEST(InstallPackages, SaysSoWhereThereIsNoSudoForANonRootUser)
{
    ToolPath path;
    path.fake("apt-get");
    path.fake("id", "echo 1000");
    const Outcome outcome = install_packages(path, "ID=debian\n", {NO_SDL});
    EXPECT_NE(outcome.status, 0);
    EXPECT_NE(outcome.output.find("there is no sudo to install them: libsdl1.2-dev libsdl-image1.2-dev"),
              std::string::npos)
        << outcome.output;
    EXPECT_EQ(path.calls().find("apt-get"), std::string::npos);
}
#endif

}  // namespace
