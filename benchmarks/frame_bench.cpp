// Google Benchmark figures for the frame's drawing and the path planning.
//
//     build/benchmarks/norvale_bench
//
// show_tiles is set beside a plain memcpy of one whole 640 x 480 x 4 frame,
// the physical limit of copying a screen's worth of pixels; the ratio is
// printed at the end.
#include "search.h"
#include "world.h"

#include "support/scene.h"
#include "support/scratch.h"
#include "support/sheets.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <vector>

namespace {

// ---- Drawing ----------------------------------------------------------------------

struct DrawingScene {
    OwnLevel own{};
    ScratchDir dir;

    DrawingScene()
    {
        if (!start_dummy_video()) std::abort();
        write_solid_sheet(dir.file("tiles.png"));
        tile_sheet = load_image(dir.file("tiles.png"));
        screen = software_screen();
        set_clips();
        use_level(own);
    }
};

DrawingScene& scene()
{
    static DrawingScene one;
    return one;
}

void show_tiles_at(benchmark::State& state)
{
    scene();
    camera.x = Sint16(state.range(0));
    camera.y = Sint16(state.range(1));
    for (auto _ : state) {
        show_tiles();
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * SCREEN_WIDTH * SCREEN_HEIGHT * 4);
}
BENCHMARK(show_tiles_at)->Args({0, 0})->Args({1, 1})->ArgNames({"camera_x", "camera_y"});

void memcpy_one_frame(benchmark::State& state)
{
    std::vector<unsigned char> from(SCREEN_WIDTH * SCREEN_HEIGHT * 4, 7), to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(from.size()));
}
BENCHMARK(memcpy_one_frame);

// ---- Path planning ---------------------------------------------------------------------

std::array<int, TOTAL_TILES> sample_map()
{
    std::array<int, TOTAL_TILES> types{};
    std::ifstream in(NORVALE_SOURCE_DIR "/data/tile.map");
    for (int& type : types) in >> type;
    return types;
}

// The start in one corner and the goal walled into the other: every
// reachable cell is expanded before the search gives up.
std::array<int, TOTAL_TILES> walled_in_goal()
{
    std::array<int, TOTAL_TILES> types;
    types.fill(3);
    types[0] = TILE_START;
    types[99] = TILE_GOAL;
    types[88] = types[89] = types[98] = TILE_WALL;
    return types;
}

void plan_path_on(benchmark::State& state, const std::array<int, TOTAL_TILES>& types)
{
    std::array<Tile, TOTAL_TILES> own{};
    Tile* map[TOTAL_TILES];
    size_t closed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int t = 0; t < TOTAL_TILES; ++t) {
            own[size_t(t)] = Tile{types[size_t(t)], {}, types[size_t(t)] != TILE_WALL};
            map[t] = &own[size_t(t)];
        }
        Controller search;
        state.ResumeTiming();
        plan_path(search, map);
        closed = search.closed_list.size();
        benchmark::DoNotOptimize(closed);
    }
    state.counters["closed_nodes"] = double(closed);
}
BENCHMARK_CAPTURE(plan_path_on, sample_map, sample_map())->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(plan_path_on, walled_in_goal, walled_in_goal())->Unit(benchmark::kMicrosecond);

// Prints the runs as usual and keeps their times, for the ratio at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) nanoseconds[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    std::map<std::string, double> nanoseconds;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto copy = reporter.nanoseconds.find("memcpy_one_frame");
    for (const char* name : {"show_tiles_at/camera_x:0/camera_y:0", "show_tiles_at/camera_x:1/camera_y:1"}) {
        const auto frame = reporter.nanoseconds.find(name);
        if (frame != reporter.nanoseconds.end() && copy != reporter.nanoseconds.end()) {
            std::printf("%s takes %.2f times a memcpy of one frame\n", name, frame->second / copy->second);
        }
    }
    benchmark::Shutdown();
    return 0;
}
