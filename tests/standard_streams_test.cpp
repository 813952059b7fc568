// SPDX-License-Identifier: Zlib
// The program and the launcher started with any of the standard streams
// closed, as a daemon or a careless script may start them: each of the eight
// combinations runs in a real window on Xvfb and ends with 0 on SIGTERM, with
// a sound card and without. Nothing the program opens may land on 0, 1 or 2:
// with 1 and 2 closed and no sound card, ALSA's complaints once went into the
// X connection and the program hung; with all three closed, the sheet was
// opened as 2 and then covered by the quieting of stderr.
//
// "A sound card" is ALSA's null device as the default PCM (an asoundrc in
// XDG_CONFIG_HOME), which SDL's ALSA driver opens as it would a card; "no
// sound card" is ALSA_CARD naming a card that is not there, so that ALSA
// writes its complaints whatever the machine has. In both SDL chooses its
// driver itself, and PulseAudio is kept out of it (PULSE_SERVER names no
// server).
#include "support/process.h"
#include "support/scratch.h"
#include "support/xsession.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <fstream>
#include <memory>

namespace {

const std::string LAUNCHER = std::string(NORVALE_BUILD_DIR) + "/launcher/norvale";

// Which of 0, 1 and 2 are closed, as bits 1, 2 and 4.
std::string closed_streams(int closed)
{
    std::string names;
    for (int fd = 0; fd <= 2; ++fd) {
        if ((closed >> fd & 1) != 0) names += (names.empty() ? "" : ", ") + std::to_string(fd);
    }
    return names.empty() ? "none closed" : names + " closed";
}

// `command` started by a shell that first closes the streams of `closed`.
std::vector<std::string> with_closed(int closed, std::vector<std::string> command)
{
    std::string closing;
    for (int fd = 0; fd <= 2; ++fd) {
        if ((closed >> fd & 1) != 0) closing += std::to_string(fd) + ">&- ";
    }
    command.insert(command.begin(), {"/bin/sh", "-c", "exec " + closing + "\"$@\"", "sh"});
    return command;
}

// A sound setting: what the environment gives SDL and ALSA.
struct Sound {
    const char* name;
    bool card;
};

const Sound SOUNDS[] = {{"a sound card", true}, {"no sound card", false}};

std::vector<std::string> sound_settings(const Sound& sound, const ScratchDir& config)
{
    const std::string asoundrc = config.path() + "/alsa/asoundrc";
    mkdir((config.path() + "/alsa").c_str(), 0700);
    std::ofstream(asoundrc) << (sound.card ? "pcm.!default { type null }\n" : "");
    return {"SDL_AUDIODRIVER=", "XDG_CONFIG_HOME=" + config.path(), "PULSE_SERVER=unix:" + config.file("no-server"),
            sound.card ? "ALSA_CARD=" : "ALSA_CARD=99"};
}

// One run in a copy of the sample, its output (what reaches 1 and 2 while
// they are open) kept apart.
struct StreamsRun {
    std::string what;
    ScratchDir dir;
    ScratchDir logs;
    std::unique_ptr<FileWatch> watch;
    std::unique_ptr<Process> process;
};

struct Starter {
    const char* name;
    // The command that runs the program in `dir`.
    std::vector<std::string> (*command)(const std::string& dir);
    std::vector<std::string> settings;
};

const Starter STARTERS[] = {
    {"the program", [](const std::string&) { return std::vector<std::string>{program_path()}; },
     {"SDL_VIDEODRIVER=x11"}},
    {"the launcher", [](const std::string& dir) { return std::vector<std::string>{LAUNCHER, dir}; },
     {"SDL_VIDEODRIVER="}},
};

TEST(StandardStreams, EachCombinationRunsInAWindowAndEndsWithZero)
{
    XServer server;
    // A desktop stays connected, as a window manager does, so that the server
    // does not reset between the runs.
    XDesktop desktop(server.display());
    Janitor janitor;
    for (const Starter& starter : STARTERS) {
        for (const Sound& sound : SOUNDS) {
            const ScratchDir config;
            std::vector<std::string> settings = sound_settings(sound, config);
            settings.push_back("DISPLAY=" + server.display());
            settings.insert(settings.end(), starter.settings.begin(), starter.settings.end());
            std::vector<std::unique_ptr<StreamsRun>> runs;
            for (int closed = 0; closed < 8; ++closed) {
                auto run = std::make_unique<StreamsRun>();
                run->what = std::string(starter.name) + ", " + sound.name + ", " + closed_streams(closed);
                run->dir.copy_in(data_dir() + "/tiles.png", "tiles.png");
                run->dir.copy_in(data_dir() + "/tile.map", "tile.map");
                janitor.remove_if_abandoned(run->dir.path());
                janitor.remove_if_abandoned(run->logs.path());
                run->watch = std::make_unique<FileWatch>(run->dir.path());
                run->process = std::make_unique<Process>(with_closed(closed, starter.command(run->dir.path())),
                                                         run->dir.path(), settings, run->logs.file("output"));
                janitor.kill_if_abandoned(run->process->pid());
                runs.push_back(std::move(run));
            }
            for (const auto& run : runs) {
                // Up once the map has been read: SDL is initialised and handles SIGTERM.
                if (!run->watch->wait_for_close("tile.map", patience(Milliseconds(10000)))) {
                    if (run->process->running()) {
                        ADD_FAILURE() << run->what << ": the map was never read; "
                                      << what_it_is_doing(run->process->pid());
                    } else {
                        ADD_FAILURE() << run->what << ": ended with status " << run->process->status();
                    }
                    continue;
                }
                run->process->signal(SIGTERM);
                const bool ended = run->process->wait_for_exit(patience(Milliseconds(5000)));
                EXPECT_TRUE(ended) << run->what << ": still running after SIGTERM; "
                                   << what_it_is_doing(run->process->pid());
                if (!ended) continue;
                EXPECT_EQ(run->process->status(), 0) << run->what;
                EXPECT_EQ(read_file(run->logs.file("output")), "") << run->what;
            }
        }
    }
}

// The program the launcher starts gets 0, 1 and 2 open whatever the launcher
// got, so that not even a program that trusts them finds a file there. A
// fake program writes down which of them it found open.
TEST(StandardStreams, TheLauncherHandsTheProgramAllThreeOpen)
{
    ScratchDir root;
    root.write("program", "#!/bin/sh\n"
                          "open=\n"
                          "for fd in 0 1 2; do [ -e /proc/$$/fd/$fd ] && open=\"$open$fd\"; done\n"
                          "printf '%s\\n' \"$open\" > \"$FAKE_LOG\"\n");
    chmod(root.file("program").c_str(), 0755);
    for (int closed = 0; closed < 8; ++closed) {
        ScratchDir dir;
        Process launcher(with_closed(closed, {LAUNCHER, dir.path()}), dir.path(),
                         {"NORVALE_PROGRAM=" + root.file("program"), "FAKE_LOG=" + root.file("log"), "DISPLAY=:0",
                          "SDL_VIDEODRIVER="},
                         root.file("output"));
        ASSERT_TRUE(launcher.wait_for_exit(patience(Milliseconds(10000)))) << what_it_is_doing(launcher.pid());
        EXPECT_EQ(launcher.status(), 0) << closed_streams(closed);
        EXPECT_EQ(read_file(root.file("log")), "012\n") << closed_streams(closed);
    }
}

}  // namespace
