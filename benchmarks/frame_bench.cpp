// SPDX-License-Identifier: Zlib
// Google Benchmark figures for the frame's drawing and the path planning.
//
//     build/benchmarks/norvale_bench
//
// show_tiles draws the sample sheet as the program does, with its unkeyed
// copy, and as a plain implementation would, every tile through the keyed
// sheet; both are set beside a memcpy of one whole 640 x 480 x 4 frame, the
// physical limit of copying a screen's worth of pixels. The ratios are
// printed at the end.
#include "search.h"
#include "world.h"

#include "support/process.h"
#include "support/scene.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

// ---- Drawing ----------------------------------------------------------------------

struct DrawingScene {
    OwnLevel own{};

    DrawingScene()
    {
        if (!start_dummy_video()) std::abort();
        tile_sheet = load_image(data_dir() + "/tiles.png");
        screen = software_screen();
        if (tile_sheet == nullptr || screen == nullptr) std::abort();
        set_clips();
        use_level(own);
    }
};

void draw_frames(benchmark::State& state, bool unkeyed_copy)
{
    static DrawingScene scene;
    if (!unkeyed_copy) {
        release_tile_drawing();
    } else if (!prepare_tile_drawing()) {
        state.SkipWithError("the unkeyed copy could not be made");
        return;
    }
    camera.x = Sint16(state.range(0));
    camera.y = Sint16(state.range(1));
    for (auto _ : state) {
        show_tiles();
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * SCREEN_WIDTH * SCREEN_HEIGHT * 4);
}

// Aligned, one pixel off, halfway, off on one axis only, and the far corner.
void camera_positions(benchmark::internal::Benchmark* b)
{
    for (auto [x, y] : {std::pair{0, 0}, {1, 1}, {40, 40}, {79, 0}, {0, 79}, {160, 320}}) b->Args({x, y});
    b->ArgNames({"camera_x", "camera_y"});
}

void show_tiles_at(benchmark::State& state)
{
    draw_frames(state, true);
}
BENCHMARK(show_tiles_at)->Apply(camera_positions);

void keyed_only_at(benchmark::State& state)
{
    draw_frames(state, false);
}
BENCHMARK(keyed_only_at)->Apply(camera_positions);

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
        for (const Run& run : runs) {
            nanoseconds[run.benchmark_name()] = run.GetAdjustedRealTime();
            in_order.push_back(run.benchmark_name());
        }
    }
    std::map<std::string, double> nanoseconds;
    std::vector<std::string> in_order;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto& ns = reporter.nanoseconds;
    const auto copy = ns.find("memcpy_one_frame");
    if (copy != ns.end()) {
        std::printf("\n%-26s %12s %12s %12s %12s\n", "camera", "show_tiles", "keyed only", "keyed / it",
                    "it / memcpy");
        for (const std::string& name : reporter.in_order) {
            const std::string prefix = "show_tiles_at/";
            if (name.compare(0, prefix.size(), prefix) != 0) continue;
            const std::string at = name.substr(prefix.size());
            const auto keyed = ns.find("keyed_only_at/" + at);
            if (keyed == ns.end()) continue;
            const double time = ns.at(name);
            std::printf("%-26s %9.3f ms %9.3f ms %12.1f %12.1f\n", at.c_str(), time / 1e6, keyed->second / 1e6,
                        keyed->second / time, time / copy->second);
        }
        std::printf("memcpy of one frame: %.3f ms\n", copy->second / 1e6);
    }
    benchmark::Shutdown();
    return 0;
}
