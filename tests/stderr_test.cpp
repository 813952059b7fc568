// SPDX-License-Identifier: Zlib
// What the libraries write to stderr is kept quiet only while SDL starts and
// while the sheet is decoded: afterwards stderr is the program's own again,
// so that Xlib's fatal message on a lost X server still reaches the user.
#include "support/process.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

TEST(Stderr, IsGivenBackAfterStartUp)
{
    const ScratchDir dir;
    const ScratchDir logs;
    dir.copy_in(data_dir() + "/tiles.png", "tiles.png");
    dir.copy_in(data_dir() + "/tile.map", "tile.map");
    std::vector<std::string> settings = headless();
    // The sanitizer runtime would insist on coming first among the libraries.
    settings.insert(settings.end(), {"LD_PRELOAD=" NORVALE_STDERR_SPEAKER,
                                     "ASAN_OPTIONS=verify_asan_link_order=0:exitcode=86"});
    Process program(program_path(), dir.path(), settings, logs.file("output"));
    const std::string line = "heard after start-up\n";
    wait_until([&] { return read_file(logs.file("output")) == line || !program.running(); }, PROGRAM_UP,
               "the line after start-up");
    EXPECT_EQ(read_file(logs.file("output")), line);
    program.signal(SIGTERM);
    EXPECT_TRUE(program.wait_for_exit(patience(PROGRAM_ENDS)));
    EXPECT_EQ(program.status(), 0);
}

}  // namespace
