// SPDX-License-Identifier: Zlib
// The real program, run headless on SDL's dummy drivers in a scratch directory.
#include "support/png_chunks.h"
#include "support/process.h"
#include "support/scratch.h"
#include "support/sheets.h"
#include "support/socket.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <memory>

namespace {

// How long a test waits for the program to come up or to end.
const Milliseconds TIMEOUT = patience(PROGRAM_ENDS);

using Clock = std::chrono::steady_clock;

// What is left until `deadline`, for runs that are waited on in turn.
Milliseconds left_until(Clock::time_point deadline)
{
    return std::max(Milliseconds(0), std::chrono::duration_cast<Milliseconds>(deadline - Clock::now()));
}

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
    int status(Milliseconds timeout = TIMEOUT)
    {
        if (!program->wait_for_exit(timeout)) return -1;
        return program->status();
    }
    // Waits until `map` has been read, when SDL is up and handles signals,
    // asks the running program to quit with `signal`, and sees it end with status 0.
    testing::AssertionResult runs_until_told_to_quit(int signal = SIGTERM, const std::string& map = "tile.map")
    {
        if (!watch->wait_for_close(map, TIMEOUT)) return testing::AssertionFailure() << map << " was never read";
        if (!program->running()) return testing::AssertionFailure() << "ended by itself, status " << status();
        program->signal(signal);
        const int ended = status();
        if (ended != 0) return testing::AssertionFailure() << "status " << ended << " after signal " << signal;
        return testing::AssertionSuccess();
    }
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
        EXPECT_TRUE(run.runs_until_told_to_quit(signal));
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
    EXPECT_TRUE(run.runs_until_told_to_quit());
}

// ---- Damaged sheets ------------------------------------------------------------------

// Every one of these ends with status 2 at once, without opening the map, and
// without a word from the decoders.
TEST(DamagedSheet, EveryCutAndEveryNonImageGivesTwo)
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
    // SDL_image's GIF decoder hangs and crashes on damaged files, so a GIF cut short is not read.
    const std::string gif = read_file(NORVALE_TESTS_DIR "/fuzz/corpus/tile_sheet/small.gif");
    ASSERT_FALSE(gif.empty());
    for (size_t cut : {6, 13, 40, 60}) sheets.emplace_back("gif cut at " + std::to_string(cut), gif.substr(0, cut));
    // Nor any XPM (its decoder follows a null pointer on a pixel outside its
    // colours), XCF (its decoder hangs on damaged files) or LBM (its pixels
    // can lie outside its palette).
    sheets.emplace_back("xpm with a pixel outside its colours",
                        "/* XPM */\nstatic char *sheet[] = {\n\"2 1 2 1\",\n\"a c #00FFFF\",\n\"b c #000000\",\n\"az\",\n};\n");
    for (const char* whole : {"small.xpm", "small.xcf", "small.lbm"}) {
        const std::string sheet = read_file(NORVALE_TESTS_DIR "/fuzz/corpus/tile_sheet/" + std::string(whole));
        ASSERT_FALSE(sheet.empty()) << whole;
        sheets.emplace_back(std::string("whole ") + whole, sheet);
    }
    // Nor a PCX whose sizes do not fit: its decoder trusts the sizes in the header.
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
    const auto deadline = Clock::now() + TIMEOUT;
    for (size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(runs[i]->status(left_until(deadline)), 2) << sheets[i].first;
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
    EXPECT_TRUE(run.runs_until_told_to_quit());
}

// ---- Hostile files ------------------------------------------------------------------

// A sheet or map name that stands for something other than a regular file.
struct NotAFile {
    const char* what;
    void (*make)(const std::string& path);
};

void make_fifo(const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }
void make_directory(const std::string& path) { ASSERT_EQ(mkdir(path.c_str(), 0700), 0); }
void link_to(const char* target, const std::string& path) { ASSERT_EQ(symlink(target, path.c_str()), 0); }

void make_socket(const std::string& path)
{
    ListeningSocket{path};  // the name stays when it closes
}

// A symlink to a pipe, so that only the file behind the name is refused.
void link_to_fifo(const std::string& path)
{
    make_fifo(path + ".fifo");
    link_to((path + ".fifo").c_str(), path);
}

const NotAFile NOT_FILES[] = {
    {"a pipe nobody writes to", make_fifo},
    {"a symlink to a pipe", link_to_fifo},
    {"a socket", make_socket},
    {"a directory", make_directory},
    {"/dev/null", [](const std::string& path) { link_to("/dev/null", path); }},
    {"/dev/zero", [](const std::string& path) { link_to("/dev/zero", path); }},
    {"/dev/urandom", [](const std::string& path) { link_to("/dev/urandom", path); }},
};

// Each is refused at once with that file's own status, and nothing waits on it.
TEST(HostileFiles, ASheetOrMapThatIsNotARegularFileIsRefusedAtOnce)
{
    std::vector<std::pair<std::string, std::unique_ptr<ProgramRun>>> runs;
    for (const NotAFile& kind : NOT_FILES) {
        auto sheet = std::make_unique<ProgramRun>(false, true);
        kind.make(sheet->dir.file("tiles.png"));
        sheet->start();
        runs.emplace_back(std::string("sheet: ") + kind.what, std::move(sheet));
        auto map = std::make_unique<ProgramRun>(true, false);
        kind.make(map->dir.file("tile.map"));
        map->start();
        runs.emplace_back(std::string("map: ") + kind.what, std::move(map));
    }
    const auto deadline = Clock::now() + TIMEOUT;
    for (auto& [what, run] : runs) {
        const bool sheet = what.compare(0, 6, "sheet:") == 0;
        EXPECT_EQ(run->status(left_until(deadline)), sheet ? 2 : 3) << what;
        if (sheet) {
            EXPECT_FALSE(run->watch->opened("tile.map")) << what;
        }
        EXPECT_EQ(run->output(), "") << what;
    }
}

// A pipe whose writer has already put a whole map into it could be read to
// the end without waiting; it is refused all the same.
TEST(HostileFiles, APipeIsRefusedEvenWhenItHoldsAWholeMap)
{
    ProgramRun run(true, false);
    make_fifo(run.dir.file("tile.map"));
    const int writer = open(run.dir.file("tile.map").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    const std::string map = read_file(data_dir() + "/tile.map");
    EXPECT_EQ(write(writer, map.data(), map.size()), ssize_t(map.size()));
    run.start();
    EXPECT_EQ(run.status(), 3);
    close(writer);
}

TEST(HostileFiles, SymlinksToRegularFilesStillWork)
{
    ScratchDir elsewhere;
    elsewhere.copy_in(data_dir() + "/tiles.png", "sheet.png");
    ProgramRun run(false, false);
    link_to(elsewhere.file("sheet.png").c_str(), run.dir.file("tiles.png"));
    // A chain of two links to a map in the watched directory, which is where
    // its reading shows.
    run.dir.copy_in(data_dir() + "/tile.map", "level.map");
    link_to("level.map", run.dir.file("map.link"));
    link_to("map.link", run.dir.file("tile.map"));
    run.start();
    EXPECT_TRUE(run.runs_until_told_to_quit(SIGTERM, "level.map"));
}

// The map reader reads no further than it must: a map file of 8 GiB, the
// sample values and then a hole, loads as the sample does.
TEST(HostileFiles, AHugeMapFileLoadsFromItsFirstValues)
{
    ProgramRun run;
    ASSERT_EQ(truncate(run.dir.file("tile.map").c_str(), off_t(8) << 30), 0);
    run.start();
    EXPECT_TRUE(run.runs_until_told_to_quit());
}

// A whole, valid PNG of `width` x `height` grey pixels, all black: a few
// kilobytes on disk, however large the picture.
std::string black_png(std::uint32_t width, std::uint32_t height)
{
    z_stream stream{};
    EXPECT_EQ(deflateInit(&stream, 9), Z_OK);
    const std::string row(width + 1, '\0');  // filter byte, then the pixels
    std::string packed;
    unsigned char out[1 << 16];
    for (std::uint32_t y = 0; y <= height; ++y) {
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.data()));
        stream.avail_in = y < height ? uInt(row.size()) : 0;
        do {
            stream.next_out = out;
            stream.avail_out = sizeof out;
            deflate(&stream, y < height ? Z_NO_FLUSH : Z_FINISH);
            packed.append(reinterpret_cast<char*>(out), sizeof out - stream.avail_out);
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    // 8-bit grey, deflated, no interlacing.
    const std::string sides =
        png_chunk("IHDR", big_endian_32(width) + big_endian_32(height) + std::string{8, 0, 0, 0, 0});
    return std::string("\x89PNG\r\n\x1a\n", 8) + sides + png_chunk("IDAT", packed) + png_chunk("IEND", "");
}

// Sheets the decoder would take, at a cost the program cannot use, are
// refused with status 2 before they are decoded; the largest taken still loads.
TEST(HostileFiles, ASheetLargerThan2048OnASideIsRefused)
{
    const std::pair<const char*, std::string> refused[] = {
        {"10000 x 10000", black_png(10000, 10000)},
        {"2049 x 1", black_png(2049, 1)},
        {"1 x 2049", black_png(1, 2049)},
    };
    for (const auto& [what, sheet] : refused) {
        ProgramRun run(false, true);
        run.dir.write("tiles.png", sheet);
        run.start();
        EXPECT_EQ(run.status(), 2) << what;
        EXPECT_FALSE(run.watch->opened("tile.map")) << what;
    }
    ProgramRun largest(false, true);
    ASSERT_TRUE(write_solid_sheet(largest.dir.file("tiles.png"), [](Picture& sheet) {
        Picture large(2048, 2048, Rgb{0, 255, 255});
        for (int y = 0; y < sheet.height; ++y) {
            for (int x = 0; x < sheet.width; ++x) large.at(x, y) = sheet.at(x, y);
        }
        sheet = large;
    }));
    largest.start();
    EXPECT_TRUE(largest.runs_until_told_to_quit());
}

// The sample sheet with its file stretched past 24 MiB is refused; stretched
// to just that, it loads (what follows IEND is never read).
TEST(HostileFiles, ASheetFileLongerThan24MiBIsRefused)
{
    for (const off_t length : {off_t(24) << 20, (off_t(24) << 20) + 1}) {
        ProgramRun run;
        ASSERT_EQ(truncate(run.dir.file("tiles.png").c_str(), length), 0);
        run.start();
        if (length > (off_t(24) << 20)) {
            EXPECT_EQ(run.status(), 2) << length;
        } else {
            EXPECT_TRUE(run.runs_until_told_to_quit()) << length;
        }
    }
}

// ---- Silence -----------------------------------------------------------------------

// SDL's real choice of sound driver: on a machine without a sound card ALSA
// complains at start-up, and none of it may reach the output.
TEST(Silence, NothingIsPrintedOnTheRealSoundPath)
{
    ProgramRun run;
    run.start({"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER="});
    EXPECT_TRUE(run.runs_until_told_to_quit());
    EXPECT_EQ(run.output(), "");
}

// A fault inside the decoder, where the decoder's messages are kept quiet,
// still has its sanitizer report reach the output (the sanitized program only).
TEST(Silence, ASanitizerReportFromTheDecoderStillReachesTheOutput)
{
    if (program_path().find("_asan") == std::string::npos) GTEST_SKIP() << "needs the sanitized program";
    ProgramRun run;
    run.start({"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "LD_PRELOAD=" NORVALE_DECODER_FAULT,
               "ASAN_OPTIONS=verify_asan_link_order=0:exitcode=86", "UBSAN_OPTIONS=exitcode=86:halt_on_error=1"});
    EXPECT_EQ(run.status(), 86);
    const std::string output = run.output();
    EXPECT_NE(output.find("decoder_fault.cpp"), std::string::npos) << output;
    EXPECT_TRUE(output.find("AddressSanitizer") != std::string::npos || output.find("runtime error") != std::string::npos)
        << output;
}

}  // namespace
