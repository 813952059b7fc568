// SPDX-License-Identifier: Zlib
// The signals whose default action ends a process with a core dump: SIGQUIT
// sent from outside, and SIGSEGV, SIGBUS and SIGFPE from a fault. Headless,
// at each stage of a run, each ends the program by that default action, at
// once, with nothing printed, and with SDL never shut down inside a signal
// handler (classic SDL's parachute does that, and can hang there). The
// recorder (support/sdl_recorder.cpp) sees any SDL_Quit.
#include "support/cases.h"
#include "support/process.h"
#include "support/scratch.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <sstream>

namespace {

struct FatalCase : NamedCase {
    int number;
    const char* fault;  // committed in the first flip (support/fault_in_flip.cpp); "" for none
    enum Moment : unsigned char { AT_ONCE, SHEET_OPENED, RUNNING } moment;  // when it is sent from outside
};

// Whether the recorder's `log` holds a call of SDL_Quit, from anywhere.
bool sdl_was_shut_down(const std::string& log)
{
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        if (line.compare(0, 4, "quit") == 0) return true;
    }
    return false;
}

class FatalSignal : public testing::TestWithParam<FatalCase> {};

TEST_P(FatalSignal, EndsTheProgramByItsDefaultAction)
{
    const FatalCase& c = GetParam();
    // Each of these signals dumps core by default; none is kept.
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    ScratchDir dir, logs;
    dir.copy_in(data_dir() + "/tiles.png", "tiles.png");
    dir.copy_in(data_dir() + "/tile.map", "tile.map");
    std::vector<std::string> settings = headless();
    settings.insert(settings.end(), {"LD_PRELOAD=" NORVALE_FAULT_IN_FLIP ":" NORVALE_SDL_RECORDER,
                                     "NORVALE_SDL_LOG=" + logs.file("calls"), std::string("NORVALE_FAULT=") + c.fault});
    FileWatch watch(dir.path());
    Process program(program_path(), dir.path(), settings, logs.file("output"));
    if (*c.fault == '\0') {
        if (c.moment == FatalCase::SHEET_OPENED) {
            ASSERT_TRUE(watch.wait_for_open("tiles.png", patience(PROGRAM_UP)));
        }
        if (c.moment == FatalCase::RUNNING) {
            ASSERT_TRUE(watch.wait_for_close("tile.map", patience(PROGRAM_UP)));
            ASSERT_TRUE(wait_until([&] { return read_file(logs.file("calls")).find("flip\n") != std::string::npos; },
                                   PROGRAM_UP, "the first frame"));
        }
        program.signal(c.number);
    }
    ASSERT_TRUE(program.wait_for_exit(patience(PROGRAM_ENDS)));
    EXPECT_EQ(program.status(), 128 + c.number);
    EXPECT_FALSE(sdl_was_shut_down(read_file(logs.file("calls")))) << read_file(logs.file("calls"));
    EXPECT_EQ(read_file(logs.file("output")), "");
}

INSTANTIATE_TEST_SUITE_P(
    Signals, FatalSignal,
    testing::Values(FatalCase{"sigquit_as_it_starts", SIGQUIT, "", FatalCase::AT_ONCE},
                    FatalCase{"sigquit_as_it_opens_the_sheet", SIGQUIT, "", FatalCase::SHEET_OPENED},
                    FatalCase{"sigquit_while_it_runs", SIGQUIT, "", FatalCase::RUNNING},
                    FatalCase{"sigsegv_sent_while_it_runs", SIGSEGV, "", FatalCase::RUNNING},
                    FatalCase{"sigsegv_from_a_null_pointer", SIGSEGV, "segv", FatalCase::AT_ONCE},
                    FatalCase{"sigfpe_from_a_division_by_zero", SIGFPE, "fpe", FatalCase::AT_ONCE},
                    FatalCase{"sigbus_from_a_read_past_a_mapped_file", SIGBUS, "bus", FatalCase::AT_ONCE}),
    CaseName());

// A SIGQUIT that the program's caller ignores stays ignored, as it would
// without SDL; SIGTERM still closes the window.
TEST(FatalSignals, AnIgnoredSigquitStaysIgnored)
{
    ScratchDir dir;
    dir.copy_in(data_dir() + "/tiles.png", "tiles.png");
    dir.copy_in(data_dir() + "/tile.map", "tile.map");
    FileWatch watch(dir.path());
    struct sigaction ignore {}, before {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGQUIT, &ignore, &before);
    Process program(program_path(), dir.path(), headless());
    sigaction(SIGQUIT, &before, nullptr);
    ASSERT_TRUE(watch.wait_for_close("tile.map", patience(PROGRAM_UP)));
    program.signal(SIGQUIT);
    program.signal(SIGTERM);
    ASSERT_TRUE(program.wait_for_exit(patience(PROGRAM_ENDS)));
    EXPECT_EQ(program.status(), 0);
}

}  // namespace
