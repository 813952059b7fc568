// SPDX-License-Identifier: Zlib
// Sheets that once cost the decoder seconds to minutes of CPU, or gigabytes,
// are refused with status 2 before they are decoded, and legitimate sheets at
// each of the guard's bounds still load. The real program, headless; the time
// limits are generous, for a busy machine: the figures are measured by
// scripts/measure-sheets, never asserted here.
#include "support/process.h"
#include "support/scratch.h"
#include "support/sheet_files.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <memory>
#include <thread>

namespace {

// Time enough for a loaded machine under a sanitizer; the decoder alone takes
// seconds to minutes over most of these.
const Milliseconds GENEROUS = patience(Milliseconds(60000));

struct SheetRun {
    ScratchDir dir;
    std::unique_ptr<FileWatch> watch;
    std::unique_ptr<Process> program;

    explicit SheetRun(const SheetFile& sheet)
    {
        dir.write("tiles.png", sheet.contents);
        dir.copy_in(data_dir() + "/tile.map", "tile.map");
        watch = std::make_unique<FileWatch>(dir.path());
        program = std::make_unique<Process>(program_path(), dir.path(), headless(), dir.file("output"));
    }
};

TEST(SheetBombs, EachIsRefusedWithStatusTwo)
{
    const ScratchDir work;
    for (const SheetFile& sheet : bomb_sheets(work.path())) {
        SheetRun run(sheet);
        ASSERT_TRUE(run.program->wait_for_exit(GENEROUS)) << sheet.name << " still decoding";
        EXPECT_EQ(run.program->status(), 2) << sheet.name;
        EXPECT_EQ(read_file(run.dir.file("output")), "") << sheet.name;
    }
}

TEST(SheetBombs, SheetsAtTheBoundsAreTaken)
{
    const ScratchDir work;
    for (const SheetFile& sheet : edge_sheets(work.path())) {
        SheetRun run(sheet);
        // Still running after the map was read: the sheet was taken. A quit
        // request then ends it with 0.
        const bool up = run.watch->wait_for_close("tile.map", GENEROUS) && run.program->running();
        EXPECT_TRUE(up) << sheet.name << " ended with " << run.program->status();
        if (!up) continue;
        run.program->signal(SIGTERM);
        ASSERT_TRUE(run.program->wait_for_exit(GENEROUS)) << sheet.name;
        EXPECT_EQ(run.program->status(), 0) << sheet.name;
    }
}

// The sheet is read once: the guard judges what was read and the decoder
// decodes just that. The file grows by 200,000 scans as soon as the program
// has opened it; read again by the decoder after the guard, those would take
// minutes. The program either read it before it grew and takes it, or after
// and refuses it, and decides at once either way.
TEST(SheetBombs, AFileThatGrowsWhileTheProgramStartsIsDecodedAsItWasRead)
{
    const ScratchDir work;
    const GrowingSheet sheet = growing_sheet(work.path());
    SheetRun run({"growing", sheet.start});
    while (!run.watch->opened("tiles.png") && run.program->running()) std::this_thread::sleep_for(Milliseconds(1));
    std::ofstream(run.dir.file("tiles.png"), std::ios::binary | std::ios::app) << sheet.growth;
    const auto deadline = std::chrono::steady_clock::now() + GENEROUS;
    bool up = false;
    while (!up && run.program->running() && std::chrono::steady_clock::now() < deadline) {
        up = run.watch->wait_for_close("tile.map", Milliseconds(10));
    }
    ASSERT_TRUE(up || !run.program->running()) << "still decoding; " << what_it_is_doing(run.program->pid());
    if (!up) {
        EXPECT_EQ(run.program->status(), 2) << "refused as it had grown";
        return;
    }
    run.program->signal(SIGTERM);
    ASSERT_TRUE(run.program->wait_for_exit(GENEROUS));
    EXPECT_EQ(run.program->status(), 0);
}

}  // namespace
