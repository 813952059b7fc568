// SPDX-License-Identifier: Zlib
// The real program under valgrind's memcheck, headless, for a few seconds of
// frames: no invalid read or write, and nothing of its own leaked.
#include "support/process.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

namespace {

// valgrind runs the program some 30 times slower.
const Milliseconds UNDER_VALGRIND(60000);

TEST(Memcheck, AFewSecondsOfFramesAreCleanAndLeakNothing)
{
    ScratchDir dir;
    ScratchDir logs;
    dir.copy_in(data_dir() + "/tiles.png", "tiles.png");
    dir.copy_in(data_dir() + "/tile.map", "tile.map");
    FileWatch watch(dir.path());
    Process valgrind({"valgrind", "--error-exitcode=99", "--leak-check=full", "--show-leak-kinds=definite,indirect",
                      "--errors-for-leak-kinds=definite,indirect", "--track-origins=yes",
                      "--suppressions=" NORVALE_TESTS_DIR "/memcheck/valgrind.supp", "--log-file=" + logs.file("log"),
                      program_path()},
                     dir.path(), headless(), logs.file("output"));
    if (!watch.wait_for_close("tile.map", patience(UNDER_VALGRIND))) {
        const std::string log = read_file(logs.file("log"));
        // valgrind 3.19 reads no DWARF 5, clang 14's default; the build asks for DWARF 4.
        if (log.find("unhandled dwarf2") != std::string::npos) {
            FAIL() << "valgrind cannot read the program's debugging information (DWARF 5?):\n" << log;
        }
        FAIL() << "the map was never read:\n" << log;
    }
    std::this_thread::sleep_for(Milliseconds(3000));
    valgrind.signal(SIGTERM);
    ASSERT_TRUE(valgrind.wait_for_exit(patience(UNDER_VALGRIND)));
    const std::string log = read_file(logs.file("log"));
    EXPECT_EQ(valgrind.status(), 0) << log;
    EXPECT_NE(log.find("ERROR SUMMARY: 0 errors"), std::string::npos) << log;
    EXPECT_EQ(read_file(logs.file("output")), "") << "the program prints nothing";
}

}  // namespace
