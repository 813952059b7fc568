// The real program, run headless on SDL's dummy drivers in a scratch directory.
#include "support/png_chunks.h"
#include "support/process.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <memory>

namespace {

const Milliseconds START_UP(10000);

std::string hundred(const std::string& type)
{
    std::string text;
    for (int i = 0; i < 100; ++i) text += type + (i % 10 == 9 ? "\n" : " ");
    return text;
}

// A scratch directory with the sample sheet and map unless told otherwise.
struct ProgramRun {
    ScratchDir dir;
    ScratchDir logs;  // outside the watched directory
    std::unique_ptr<FileWatch> watch;
    std::unique_ptr<Process> program;

    explicit ProgramRun(bool with_sheet = true, bool with_map = true)
    {
        if (with_sheet) dir.copy_in(data_dir() + "/tiles.png", "tiles.png");
        if (with_map) dir.copy_in(data_dir() + "/tile.map", "tile.map");
    }
    void start(std::vector<std::string> settings = headless())
    {
        watch = std::make_unique<FileWatch>(dir.path());
        program = std::make_unique<Process>(program_path(), dir.path(), settings, logs.file("output"));
    }
    // The status of a run that ends by itself.
    int status(Milliseconds timeout = START_UP)
    {
        if (!program->wait_for_exit(timeout)) return -1;
        return program->status();
    }
    // Waits until the map has been read, when SDL is up and handles signals.
    bool up() { return watch->wait_for_close("tile.map", START_UP) && program->running(); }
    std::string output() const { return read_file(logs.file("output")); }
};

// ---- Exit statuses -----------------------------------------------------------------

TEST(ExitStatus, OneWhenTheVideoDriverCannotStart)
{
    for (const char* driver : {"no_such_driver", "x11"}) {
        ProgramRun run;
        run.start({"SDL_VIDEODRIVER=" + std::string(driver), "DISPLAY=:59999", "SDL_AUDIODRIVER=dummy"});
        EXPECT_EQ(run.status(), 1) << driver;
        EXPECT_FALSE(run.watch->opened("tiles.png")) << "no file is read";
        EXPECT_EQ(run.output(), "");
    }
}

TEST(ExitStatus, TwoWhenTheSheetIsMissingAndTheMapIsNeverOpened)
{
    ProgramRun run(false, true);
    run.start();
    EXPECT_EQ(run.status(), 2);
    EXPECT_FALSE(run.watch->opened("tile.map"));
    EXPECT_EQ(run.output(), "");
}

TEST(ExitStatus, ThreeWhenTheMapIsMissingOrBad)
{
    const char* const maps[] = {nullptr, "", "3 3 3", "7", "3,3,3"};
    for (const char* map : maps) {
        ProgramRun run(true, false);
        if (map != nullptr) run.dir.write("tile.map", map == std::string("7") ? hundred("7") : map);
        run.start();
        EXPECT_EQ(run.status(), 3) << (map ? map : "(missing)");
        EXPECT_TRUE(run.watch->opened("tiles.png")) << "the sheet is loaded first";
        EXPECT_EQ(run.output(), "");
    }
}

TEST(ExitStatus, ZeroWhenARunningProgramIsAskedToQuit)
{
    for (int signal : {SIGTERM, SIGINT}) {
        ProgramRun run;
        run.start();
        ASSERT_TRUE(run.up());
        run.program->signal(signal);
        EXPECT_EQ(run.status(Milliseconds(3000)), 0) << "signal " << signal;
        EXPECT_EQ(run.output(), "");
    }
}

TEST(ExitStatus, FourWhenTheFirstFlipFails)
{
    ProgramRun run;
    // The sanitizer runtime would insist on coming first among the libraries.
    run.start({"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "LD_PRELOAD=" NORVALE_SDL_RECORDER,
               "NORVALE_FAIL_FLIP=1", "ASAN_OPTIONS=verify_asan_link_order=0:exitcode=86"});
    EXPECT_EQ(run.status(), 4);
    EXPECT_EQ(run.output(), "");
}

TEST(ExitStatus, MapWithoutStartOrGoalRunsOn)
{
    ProgramRun run(true, false);
    run.dir.write("tile.map", hundred("5"));
    run.start();
    ASSERT_TRUE(run.up());
    run.program->signal(SIGTERM);
    EXPECT_EQ(run.status(Milliseconds(3000)), 0);
}

// ---- Damaged sheets ------------------------------------------------------------------

// Every one of these ends with status 2 at once, without opening the map, and
// without a word from the decoders.
TEST(DamagedSheet, EveryCutAndEveryNonImageGivesTwoWithinASecond)
{
    const std::string sample = read_file(data_dir() + "/tiles.png");
    ASSERT_FALSE(sample.empty());
    // Ancillary chunks before the image data, as other tools write them.
    std::string annotated = with_chunk_after_header(sample, "tEXt", std::string("Comment\0tiles", 13));
    annotated = with_chunk_after_header(annotated, "cHRM", std::string(32, '\1'));
    annotated = with_chunk_after_header(annotated, "gAMA", std::string("\0\0\xb1\x8f", 4));

    std::vector<std::pair<std::string, std::string>> sheets = {{"empty", ""}, {"text", "not a picture\n"}};
    for (const std::string* whole : {&sample, static_cast<const std::string*>(&annotated)}) {
        for (size_t cut : cut_points(*whole)) {
            sheets.emplace_back((whole == &sample ? "sample cut at " : "annotated cut at ") + std::to_string(cut),
                                whole->substr(0, cut));
        }
    }
    sheets.emplace_back("sample cut at 60", sample.substr(0, 60));
    // Whole chunks, but image data that fails its CRC: libpng's own complaint is not printed.
    std::string corrupt = sample;
    corrupt[corrupt.find("IDAT") + 100] ^= 0x55;
    sheets.emplace_back("sample with damaged image data", corrupt);
    // SDL_image's GIF decoder hangs and crashes on damaged files, so no GIF is read.
    const std::string gif = read_file(NORVALE_TESTS_DIR "/fuzz/corpus/tile_sheet/small.gif");
    ASSERT_FALSE(gif.empty());
    sheets.emplace_back("whole gif", gif);
    for (size_t cut : {6, 13, 40, 60}) sheets.emplace_back("gif cut at " + std::to_string(cut), gif.substr(0, cut));
    // Nor any PCX: its decoder trusts the sizes in the header.
    std::string pcx(128, '\0');
    pcx[0] = 10, pcx[1] = 5, pcx[2] = 1, pcx[3] = 8;
    pcx[6] = 0x2a;  // a top edge below the bottom one
    sheets.emplace_back("pcx", pcx + std::string(64, '\x07'));

    std::vector<std::unique_ptr<ProgramRun>> runs;
    for (const auto& sheet : sheets) {
        runs.push_back(std::make_unique<ProgramRun>(false, true));
        runs.back()->dir.write("tiles.png", sheet.second);
        runs.back()->start();
    }
    for (size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(runs[i]->status(Milliseconds(1000)), 2) << sheets[i].first;
        EXPECT_FALSE(runs[i]->watch->opened("tile.map")) << sheets[i].first;
        EXPECT_EQ(runs[i]->output(), "") << sheets[i].first;
    }
}

TEST(DamagedSheet, TheWholeAnnotatedSheetStillLoads)
{
    const std::string sample = read_file(data_dir() + "/tiles.png");
    ProgramRun run(false, true);
    run.dir.write("tiles.png", with_chunk_after_header(sample, "cHRM", std::string(32, '\1')));
    run.start();
    ASSERT_TRUE(run.up());
    run.program->signal(SIGTERM);
    EXPECT_EQ(run.status(Milliseconds(3000)), 0);
}

}  // namespace
