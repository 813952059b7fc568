// SPDX-License-Identifier: Zlib
// The settings the program makes before SDL_Init, so that sdl12-compat draws
// into the window surface as classic SDL does: set where the user has not,
// kept where the user has; and in a real window, no OpenGL in the process.
// The window tests compare the pixels themselves, on both runtimes.
#include "app.h"

#include "support/process.h"
#include "support/scratch.h"
#include "support/xsession.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <ostream>
#include <optional>
#include <string>
#include <vector>

namespace {

const char* const RENDER_DRIVER = "SDL_RENDER_DRIVER";
const char* const FRAMEBUFFER = "SDL_FRAMEBUFFER_ACCELERATION";

std::optional<std::string> variable(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

// The two variables as the user left them, put back after the test.
class SdlEnvironment : public testing::Test {
protected:
    void SetUp() override
    {
        saved_render_ = variable(RENDER_DRIVER);
        saved_framebuffer_ = variable(FRAMEBUFFER);
        unsetenv(RENDER_DRIVER);
        unsetenv(FRAMEBUFFER);
    }
    void TearDown() override
    {
        restore(RENDER_DRIVER, saved_render_);
        restore(FRAMEBUFFER, saved_framebuffer_);
    }

private:
    static void restore(const char* name, const std::optional<std::string>& value)
    {
        if (value) {
            setenv(name, value->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }
    std::optional<std::string> saved_render_, saved_framebuffer_;
};

TEST_F(SdlEnvironment, BothAreSetWhereTheUserSetNeither)
{
    prefer_window_surface();
    EXPECT_EQ(variable(RENDER_DRIVER), "software");
    EXPECT_EQ(variable(FRAMEBUFFER), "0");
}

struct UserSetting {
    const char* name;
    const char* render_driver;  // nullptr: left unset
    const char* framebuffer;
};

void PrintTo(const UserSetting& user, std::ostream* out)
{
    *out << user.name;
}

class WhatTheUserSet : public SdlEnvironment, public testing::WithParamInterface<UserSetting> {};

// Each value the user gave is kept as it is, an empty one too; the other is still set.
TEST_P(WhatTheUserSet, IsKept)
{
    const UserSetting& user = GetParam();
    if (user.render_driver != nullptr) setenv(RENDER_DRIVER, user.render_driver, 1);
    if (user.framebuffer != nullptr) setenv(FRAMEBUFFER, user.framebuffer, 1);
    prefer_window_surface();
    EXPECT_EQ(variable(RENDER_DRIVER), user.render_driver != nullptr ? user.render_driver : "software");
    EXPECT_EQ(variable(FRAMEBUFFER), user.framebuffer != nullptr ? user.framebuffer : "0");
}

INSTANTIATE_TEST_SUITE_P(
    SdlEnvironment, WhatTheUserSet,
    testing::Values(UserSetting{"RenderDriverOpengl", "opengl", nullptr}, UserSetting{"RenderDriverEmpty", "", nullptr},
                    UserSetting{"FramebufferOn", nullptr, "1"}, UserSetting{"FramebufferEmpty", nullptr, ""},
                    UserSetting{"Both", "opengl", "1"}),
    [](const testing::TestParamInfo<UserSetting>& info) { return std::string(info.param.name); });

// ---- The real program, headless -------------------------------------------------------

// What SDL_Init found in the program's environment, from the preloaded probe,
// the run ended by SIGTERM; empty when the program never got there.
std::string seen_by_sdl_init(const std::vector<std::string>& user_settings, int& status)
{
    ScratchDir dir;
    dir.copy_in(data_dir() + "/tiles.png", "tiles.png");
    dir.copy_in(data_dir() + "/tile.map", "tile.map");
    std::vector<std::string> settings = headless();
    for (const std::string& setting : {std::string("LD_PRELOAD=" NORVALE_ENVIRONMENT_PROBE),
                                       "NORVALE_ENVIRONMENT_PROBE=" + dir.file("seen"),
                                       std::string(RENDER_DRIVER) + "=", std::string(FRAMEBUFFER) + "="}) {
        settings.push_back(setting);
    }
    settings.insert(settings.end(), user_settings.begin(), user_settings.end());
    FileWatch watch(dir.path());
    Process program(program_path(), dir.path(), settings);
    EXPECT_TRUE(watch.wait_for_close("tile.map", patience(PROGRAM_UP)));
    program.signal(SIGTERM);
    status = program.wait_for_exit(patience(PROGRAM_ENDS)) ? program.status() : -1;
    return read_file(dir.file("seen"));
}

struct RunCase {
    const char* name;
    std::vector<std::string> user_settings;
    const char* seen;
};

void PrintTo(const RunCase& c, std::ostream* out)
{
    *out << c.name;
}

class SdlInitSees : public testing::TestWithParam<RunCase> {};

// SDL_Init comes after the settings, on either runtime, and the run ends as before.
TEST_P(SdlInitSees, TheSettingsAndTheUsersOwn)
{
    int status = -1;
    EXPECT_EQ(seen_by_sdl_init(GetParam().user_settings, status), GetParam().seen);
    EXPECT_EQ(status, 0);
}

INSTANTIATE_TEST_SUITE_P(
    SdlEnvironment, SdlInitSees,
    testing::Values(
        RunCase{"NeitherSet", {}, "SDL_RENDER_DRIVER=software\nSDL_FRAMEBUFFER_ACCELERATION=0\n"},
        RunCase{"RenderDriverSet", {"SDL_RENDER_DRIVER=opengl"},
                "SDL_RENDER_DRIVER=opengl\nSDL_FRAMEBUFFER_ACCELERATION=0\n"},
        RunCase{"FramebufferSet", {"SDL_FRAMEBUFFER_ACCELERATION=1"},
                "SDL_RENDER_DRIVER=software\nSDL_FRAMEBUFFER_ACCELERATION=1\n"}),
    [](const testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

// ---- The real program in a window ---------------------------------------------------

// What the program loaded, once its window is up; and whether it closes with 0.
struct Loaded {
    std::string maps;
    int status = -1;
    bool runs_on_sdl2() const { return maps.find("libSDL2-2.0.so") != std::string::npos; }
    bool draws_through_opengl() const
    {
        for (const char* library : {"libGL.so", "libGLX", "libEGL", "swrast_dri", "libgallium", "libLLVM"}) {
            if (maps.find(library) != std::string::npos) return true;
        }
        return false;
    }
};

Loaded run_in_window(const std::vector<std::string>& user_settings)
{
    ScratchDir dir;
    dir.copy_in(data_dir() + "/tiles.png", "tiles.png");
    dir.copy_in(data_dir() + "/tile.map", "tile.map");
    Janitor janitor;
    janitor.remove_if_abandoned(dir.path());
    XServer server;
    XDesktop desktop(server.display());
    std::vector<std::string> settings{"DISPLAY=" + server.display(), "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy",
                                      std::string(RENDER_DRIVER) + "=", std::string(FRAMEBUFFER) + "="};
    settings.insert(settings.end(), user_settings.begin(), user_settings.end());
    Process program(program_path(), dir.path(), settings);
    janitor.kill_if_abandoned(program.pid());
    Loaded loaded;
    const Window window = desktop.wait_for_window("Norvale", patience(PROGRAM_UP));
    EXPECT_NE(window, 0u) << "no window titled Norvale";
    loaded.maps = read_file("/proc/" + std::to_string(program.pid()) + "/maps");
    if (window != 0) desktop.request_close(window);
    if (program.wait_for_exit(patience(PROGRAM_ENDS))) loaded.status = program.status();
    return loaded;
}

TEST(SdlEnvironmentInWindow, TheProgramDrawsWithoutOpenGl)
{
    const Loaded loaded = run_in_window({});
    EXPECT_FALSE(loaded.draws_through_opengl()) << (loaded.runs_on_sdl2() ? "sdl12-compat" : "classic SDL") << "\n"
                                                << loaded.maps;
    EXPECT_EQ(loaded.status, 0);
}

// The user's choice of OpenGL is the user's: sdl12-compat then loads it, and
// classic SDL, which reads neither variable, still does not.
TEST(SdlEnvironmentInWindow, TheUsersRendererIsTheOneUsed)
{
    void* gl = dlopen("libGL.so.1", RTLD_LAZY | RTLD_LOCAL);
    if (gl == nullptr) GTEST_SKIP() << "no libGL.so.1 here for SDL2 to use";
    dlclose(gl);
    const Loaded loaded = run_in_window({std::string(RENDER_DRIVER) + "=opengl"});
    EXPECT_EQ(loaded.draws_through_opengl(), loaded.runs_on_sdl2()) << loaded.maps;
    EXPECT_EQ(loaded.status, 0);
}

}  // namespace
