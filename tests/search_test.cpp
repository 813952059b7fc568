// SPDX-License-Identifier: Zlib
#include "search.h"

#include "support/cases.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <random>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

bool operator==(const SearchNode& a, const SearchNode& b)
{
    return std::tie(a.cost, a.row, a.col, a.parent_row, a.parent_col) ==
           std::tie(b.cost, b.row, b.col, b.parent_row, b.parent_col);
}

void PrintTo(const SearchNode& n, std::ostream* out)
{
    *out << "{cost " << n.cost << ", (" << n.row << ", " << n.col << ") from (" << n.parent_row << ", "
         << n.parent_col << ")}";
}

namespace {

using Cell = std::pair<int, int>;
using Cells = std::set<Cell>;

// A 10 x 10 map of plain tiles (type 3) with the named cells set.
struct Map {
    std::array<int, TOTAL_TILES> types;
    Map() { types.fill(3); }
    Map& set(int row, int col, int type)
    {
        types[size_t(row * GRID_SIZE + col)] = type;
        return *this;
    }
    Map& walls(std::initializer_list<Cell> cells)
    {
        for (const Cell& c : cells) set(c.first, c.second, TILE_WALL);
        return *this;
    }
};

// Tiles of the test's own, made from a Map, for plan_path to mark.
struct OwnTiles {
    std::array<Tile, TOTAL_TILES> storage{};
    Tile* pointers[TOTAL_TILES] = {};
    explicit OwnTiles(const Map& map)
    {
        for (int i = 0; i < TOTAL_TILES; ++i) {
            storage[size_t(i)] = Tile{map.types[size_t(i)], SDL_Rect{}, map.types[size_t(i)] != TILE_WALL};
            pointers[i] = &storage[size_t(i)];
        }
    }
    Cells rewritten(const Map& before) const
    {
        Cells cells;
        for (int i = 0; i < TOTAL_TILES; ++i) {
            if (pointers[i]->type != before.types[size_t(i)]) {
                EXPECT_EQ(pointers[i]->type, TILE_PATH) << "tile " << i;
                cells.insert({i / GRID_SIZE, i % GRID_SIZE});
            }
        }
        return cells;
    }
};

Controller searched(const Map& map, int start_row, int start_col, int goal_row, int goal_col)
{
    Controller search;
    std::copy(map.types.begin(), map.types.end(), search.grid);
    search.find_path(start_row, start_col, goal_row, goal_col);
    return search;
}

// A controller whose grid is all plain cells; a new one holds start-type zeros.
Controller plain_controller()
{
    Controller search;
    std::fill(std::begin(search.grid), std::end(search.grid), 3);
    return search;
}

Map example_1()
{
    return Map().set(0, 0, TILE_START).set(2, 2, TILE_GOAL).walls({{1, 1}});
}

Map example_2()
{
    return Map().set(2, 2, TILE_START).set(0, 0, TILE_GOAL).walls({{0, 1}, {1, 1}});
}

// ---- The cell rule --------------------------------------------------------------

TEST(AddCell, IgnoresCellsOutsideTheGridAndWalls)
{
    Controller search = plain_controller();
    search.grid[5] = TILE_WALL;
    for (Cell outside : {Cell{-1, 0}, Cell{0, -1}, Cell{10, 0}, Cell{0, 10}, Cell{-1, 10}}) {
        search.add_cell(outside.first, outside.second);
    }
    search.add_cell(0, 5);
    search.add_cell(0, 5);
    EXPECT_TRUE(search.open_list.empty());
    EXPECT_FALSE(search.is_listed(0, 5));
    search.add_cell(9, 9);
    ASSERT_EQ(search.open_list.size(), 1u);
    EXPECT_EQ(search.open_list[0].row, 9);
    EXPECT_EQ(search.open_list[0].col, 9);
}

TEST(AddCell, CostIsTheManhattanDistanceAndTheParentTheNodeLastClosed)
{
    Controller search = plain_controller();
    search.goal_row = 7;
    search.goal_col = 2;
    search.closed_list.push_back({4, 3, 3, 3, 3});
    search.add_cell(4, 4);  // plain
    search.add_cell(7, 2);  // the goal itself
    search.add_cell(1, 8);  // any type but 0 and 2 is plain
    search.grid[1 * GRID_SIZE + 9] = TILE_START;
    search.add_cell(1, 9);  // start-type: a root
    search.grid[2 * GRID_SIZE + 9] = TILE_GOAL;
    search.add_cell(2, 9);  // goal-type cell that is not the goal
    const NodeList expected = {
        {5, 4, 4, 3, 3}, {0, 7, 2, 3, 3}, {12, 1, 8, 3, 3}, {0, 1, 9, 1, 9}, {12, 2, 9, 3, 3}};
    EXPECT_EQ(search.open_list, expected);
}

TEST(AddCell, NeverChangesAListedCell)
{
    Controller search = plain_controller();
    search.goal_row = 0;
    search.goal_col = 0;
    search.closed_list.push_back({9, 9, 9, 9, 9});
    search.add_cell(5, 5);
    search.closed_list.push_back({0, 5, 4, 5, 4});  // a later, nearer parent
    search.add_cell(5, 5);
    search.add_cell(5, 4);  // already closed
    EXPECT_EQ(search.open_list, (NodeList{{10, 5, 5, 9, 9}}));
}

TEST(AddCell, PlainCellWithNothingClosedIsItsOwnParent)
{
    Controller search = plain_controller();
    search.goal_row = 2;
    search.goal_col = 3;
    search.add_cell(4, 4);
    EXPECT_EQ(search.open_list, (NodeList{{3, 4, 4, 4, 4}}));
}

TEST(IsListed, LooksAtBothListsAndOnlyAtTheCell)
{
    Controller search;
    EXPECT_FALSE(search.is_listed(0, 0));
    search.open_list.push_back({7, 1, 2, 0, 0});
    search.closed_list.push_back({7, 3, 4, 0, 0});
    EXPECT_TRUE(search.is_listed(1, 2));
    EXPECT_TRUE(search.is_listed(3, 4));
    EXPECT_FALSE(search.is_listed(2, 1));
    EXPECT_FALSE(search.is_listed(0, 0));  // a parent cell is not a listed cell
}

TEST(WithoutNode, DropsOnlyTheFirstMatchAndKeepsTheOrder)
{
    const NodeList list = {{1, 0, 0, 0, 0}, {2, 0, 1, 0, 0}, {3, 0, 1, 9, 9}, {4, 0, 2, 0, 0}};
    EXPECT_EQ(Controller::without_node(list, 5, 5), list);
    EXPECT_EQ(Controller::without_node(list, 0, 0), (NodeList{list[1], list[2], list[3]}));
    EXPECT_EQ(Controller::without_node(list, 0, 1), (NodeList{list[0], list[2], list[3]}));
    EXPECT_EQ(Controller::without_node(list, 0, 2), (NodeList{list[0], list[1], list[2]}));
    EXPECT_EQ(Controller::without_node({}, 0, 0), NodeList{});
}

// ---- The search -------------------------------------------------------------------

TEST(FindPath, WorkedExampleOne)
{
    const Controller search = searched(example_1(), 0, 0, 2, 2);
    EXPECT_EQ(search.closed_list, (NodeList{{0, 0, 0, 0, 0}, {3, 0, 1, 0, 0}, {1, 1, 2, 0, 1}, {0, 2, 2, 1, 2}}));
    EXPECT_EQ(search.open_list,
              (NodeList{{3, 1, 0, 0, 0}, {2, 0, 2, 0, 1}, {3, 0, 3, 1, 2}, {2, 1, 3, 1, 2}, {1, 2, 1, 1, 2},
                        {1, 2, 3, 1, 2}}));
    EXPECT_EQ(search.collect_path(), (NodeList{{1, 1, 2, 0, 1}, {3, 0, 1, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}}));
    EXPECT_EQ(search.goal_row, 2);
    EXPECT_EQ(search.goal_col, 2);
}

TEST(FindPath, WorkedExampleTwo)
{
    const Controller search = searched(example_2(), 2, 2, 0, 0);
    EXPECT_EQ(search.closed_list, (NodeList{{0, 2, 2, 2, 2}, {3, 1, 2, 2, 2}, {2, 0, 2, 1, 2}, {3, 2, 1, 2, 2},
                                            {1, 1, 0, 2, 1}, {0, 0, 0, 1, 0}}));
    EXPECT_EQ(search.collect_path(), (NodeList{{1, 1, 0, 2, 1}, {3, 2, 1, 2, 2}, {0, 2, 2, 2, 2}, {3, 1, 2, 2, 2},
                                               {0, 2, 2, 2, 2}, {0, 2, 2, 2, 2}}));
}

TEST(FindPath, StartEqualToGoalClosesOnlyTheStart)
{
    const Controller search = searched(Map().set(4, 4, TILE_START), 4, 4, 4, 4);
    EXPECT_EQ(search.closed_list, (NodeList{{0, 4, 4, 4, 4}}));
    EXPECT_TRUE(search.open_list.empty());
}

TEST(FindPath, WalledInGoalExpandsTheWholeReachableRegion)
{
    const Map map = Map().set(0, 0, TILE_START).set(9, 9, TILE_GOAL).walls({{8, 8}, {8, 9}, {9, 8}});
    const Controller search = searched(map, 0, 0, 9, 9);
    EXPECT_TRUE(search.open_list.empty());
    EXPECT_EQ(search.closed_list.size(), 96u);
    EXPECT_FALSE(search.is_listed(9, 9));
    EXPECT_FALSE(search.is_listed(8, 8));
}

TEST(FindPath, StartThatCannotEnterLeavesBothListsEmpty)
{
    for (Cell start : {Cell{-1, 3}, Cell{3, 10}, Cell{5, 5}}) {
        const Controller search = searched(Map().walls({{5, 5}}), start.first, start.second, 0, 0);
        EXPECT_TRUE(search.open_list.empty());
        EXPECT_TRUE(search.closed_list.empty());
    }
}

TEST(FindPath, WallAsGoalIsNeverEnteredSoTheSearchRunsDry)
{
    const Controller search = searched(Map().set(0, 0, TILE_START).walls({{5, 5}}), 0, 0, 5, 5);
    EXPECT_TRUE(search.open_list.empty());
    EXPECT_EQ(search.closed_list.size(), 99u);
}

TEST(FindPath, DiagonalBetweenTwoWallsIsEntered)
{
    const Map map = Map().set(0, 0, TILE_START).set(2, 2, TILE_GOAL).walls({{0, 1}, {1, 0}});
    const Controller search = searched(map, 0, 0, 2, 2);
    EXPECT_EQ(search.closed_list, (NodeList{{0, 0, 0, 0, 0}, {2, 1, 1, 0, 0}, {0, 2, 2, 1, 1}}));
}

TEST(FindPath, CornerNodesOfferNoCellOutsideTheGrid)
{
    // From (9, 9) only three neighbours exist; with two of them walls, the
    // search has one way out and must take it.
    const Map map = Map().set(9, 9, TILE_START).set(9, 7, TILE_GOAL).walls({{8, 8}, {8, 9}});
    const Controller search = searched(map, 9, 9, 9, 7);
    EXPECT_EQ(search.closed_list, (NodeList{{0, 9, 9, 9, 9}, {1, 9, 8, 9, 9}, {0, 9, 7, 9, 8}}));
}

TEST(FindPath, AnotherStartTypeCellIsARootOfCostZeroExpandedFirst)
{
    // Start (5, 0); a second start-type cell at (4, 1) beside it; goal far right.
    const Map map = Map().set(4, 1, TILE_START).set(5, 0, TILE_START).set(5, 9, TILE_GOAL);
    const Controller search = searched(map, 5, 0, 5, 9);
    ASSERT_GE(search.closed_list.size(), 2u);
    EXPECT_EQ(search.closed_list[1], (SearchNode{0, 4, 1, 4, 1}));
}

TEST(FindPath, NodesAreNeverReopenedForACheaperWay)
{
    // Example 1: (0, 2) entered from (0, 1) keeps that parent although (1, 2),
    // expanded later, is beside it too.
    const Controller search = searched(example_1(), 0, 0, 2, 2);
    EXPECT_EQ(search.open_list[1], (SearchNode{2, 0, 2, 0, 1}));
}

// ---- Collection and marking ---------------------------------------------------------

struct MarkCase : NamedCase {
    Map map;
    Cells marked;
};

class Marking : public testing::TestWithParam<MarkCase> {};

TEST_P(Marking, RewritesExactlyTheExpectedTiles)
{
    const MarkCase& c = GetParam();
    OwnTiles own(c.map);
    Controller search;
    plan_path(search, own.pointers);
    EXPECT_EQ(own.rewritten(c.map), c.marked);
    for (int i = 0; i < TOTAL_TILES; ++i) EXPECT_EQ(search.grid[i], c.map.types[size_t(i)]) << "grid keeps the map";
}

INSTANTIATE_TEST_SUITE_P(
    Maps, Marking,
    testing::Values(
        MarkCase{"worked_example_1", example_1(), {{1, 2}, {0, 1}}},
        MarkCase{"worked_example_2", example_2(), {{1, 0}, {2, 1}, {2, 2}, {1, 2}}},
        MarkCase{"goal_beside_start", Map().set(3, 3, TILE_START).set(4, 4, TILE_GOAL), {}},
        MarkCase{"start_walled_in",
                 Map().set(0, 0, TILE_START).set(9, 9, TILE_GOAL).walls({{0, 1}, {1, 0}, {1, 1}}), {}},
        MarkCase{"no_start", Map().set(5, 5, TILE_GOAL), {}},
        MarkCase{"no_goal", Map().set(5, 5, TILE_START), {}},
        MarkCase{"diagonal_between_walls",
                 Map().set(0, 0, TILE_START).set(2, 2, TILE_GOAL).walls({{0, 1}, {1, 0}}), {{1, 1}}},
        // From (3, 0), the later start, the search closes (3, 0), (2, 1),
        // (1, 2), (0, 3); from (0, 0) it would mark (0, 1) and (0, 2).
        MarkCase{"two_starts_later_one_used",
                 Map().set(0, 0, TILE_START).set(3, 0, TILE_START).set(0, 3, TILE_GOAL), {{2, 1}, {1, 2}}},
        // (0, 4) and (0, 6) tie at cost 10; the west one is offered first, so
        // the search goes round the wall on the west side.
        MarkCase{"west_before_east_round_a_wall",
                 Map().set(0, 5, TILE_START).set(9, 5, TILE_GOAL).walls({{1, 4}, {1, 5}, {1, 6}}),
                 {{0, 5}, {0, 4}, {1, 3}, {2, 4}, {3, 5}, {4, 5}, {5, 5}, {6, 5}, {7, 5}, {8, 5}}},
        // The goal tile beside the start comes first in reading order; the
        // search goes to the later one at (9, 9).
        MarkCase{"several_goals_last_one_used",
                 Map().set(4, 1, TILE_GOAL).set(5, 0, TILE_START).set(9, 9, TILE_GOAL),
                 {{6, 1}, {7, 2}, {8, 3}, {9, 4}, {9, 5}, {9, 6}, {9, 7}, {9, 8}}},
        // From (9, 0) up the diagonal; (4, 4) enters as a root of its own, so
        // (5, 4), from which it was entered, is nobody's parent.
        MarkCase{"three_starts_last_one_used",
                 Map().set(0, 0, TILE_START).set(4, 4, TILE_START).set(9, 0, TILE_START).set(0, 9, TILE_GOAL),
                 {{8, 1}, {7, 2}, {6, 3}, {4, 4}, {3, 5}, {2, 6}, {1, 7}, {0, 8}}},
        // Goal walled in: every closed node from the third on still marks its parent.
        MarkCase{"unreachable_goal_marks_all_the_same",
                 Map().set(0, 0, TILE_START).set(0, 9, TILE_GOAL).walls({{0, 8}, {1, 8}, {1, 9}})
                     .walls({{2, 0}, {2, 1}, {2, 2}, {2, 3}, {2, 4}, {2, 5}, {2, 6}, {2, 7}, {2, 8}, {2, 9}}),
                 // Rows 0 and 1 are closed along row 0 first, so only row 0
                 // cells are parents; (0, 7) is closed but lists nothing new.
                 {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {0, 6}}}),
    CaseName());

// ---- An independent reference, for random maps --------------------------------------

// The search and the marking written out plainly, apart from Controller: a
// flag per listed cell, an open queue in order of entry, and the rules as the
// program defines them. Its closed nodes come out as the Controller's should.
struct Reference {
    NodeList closed;
    Cells marked;
    bool reached = false;  // the goal was closed
};

Reference reference_plan(const Map& map)
{
    const auto type_at = [&](int row, int col) { return map.types[size_t(row * GRID_SIZE + col)]; };
    int start_row = -1, start_col = -1, goal_row = -1, goal_col = -1;
    for (int row = 0; row < GRID_SIZE; ++row) {
        for (int col = 0; col < GRID_SIZE; ++col) {
            if (type_at(row, col) == TILE_START) start_row = row, start_col = col;
            if (type_at(row, col) == TILE_GOAL) goal_row = row, goal_col = col;
        }
    }
    Reference result;
    if (start_row < 0 || goal_row < 0) return result;

    bool listed[GRID_SIZE][GRID_SIZE] = {};
    NodeList open;
    const auto offer = [&](int row, int col, int from_row, int from_col) {
        if (row < 0 || row >= GRID_SIZE || col < 0 || col >= GRID_SIZE) return;
        if (listed[row][col] || type_at(row, col) == TILE_WALL) return;
        listed[row][col] = true;
        if (type_at(row, col) == TILE_START) {
            open.push_back({0, row, col, row, col});
        } else {
            open.push_back({std::abs(row - goal_row) + std::abs(col - goal_col), row, col, from_row, from_col});
        }
    };
    offer(start_row, start_col, start_row, start_col);
    while (!open.empty()) {
        size_t best = 0;
        for (size_t i = 1; i < open.size(); ++i) {
            if (open[i].cost < open[best].cost) best = i;
        }
        const SearchNode expanded = open[best];
        open.erase(open.begin() + long(best));
        result.closed.push_back(expanded);
        if (expanded.row == goal_row && expanded.col == goal_col) {
            result.reached = true;
            break;
        }
        const int neighbours[8][2] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 1}, {1, -1}, {1, 0}, {1, 1}};
        for (const auto& step : neighbours) {
            offer(expanded.row + step[0], expanded.col + step[1], expanded.row, expanded.col);
        }
    }
    // Every closed node's parent is closed, once, so the marked cells are the
    // parents of the closed nodes from the third on.
    for (size_t k = 2; k < result.closed.size(); ++k) {
        result.marked.insert({result.closed[k].parent_row, result.closed[k].parent_col});
    }
    return result;
}

// A random map: mostly plain tiles and walls, with one to three start tiles
// and one to three goal tiles, so that the last of each decides.
Map random_map(std::mt19937& random)
{
    Map map;
    const auto any = [&](int below) { return int(random() % unsigned(below)); };
    for (int& type : map.types) {
        type = 2 + any(5);
        if (type == TILE_PATH && any(2) == 0) type = TILE_WALL;  // more walls, fewer paths
    }
    for (int kind : {TILE_START, TILE_GOAL}) {
        for (int n = 1 + any(3); n > 0; --n) map.types[size_t(any(TOTAL_TILES))] = kind;
    }
    return map;
}

TEST(Marking, RandomMapsSearchAndMarkAsAPlainReferenceDoes)
{
    std::mt19937 random(20261218);
    int reached = 0;
    for (int round = 0; round < 400; ++round) {
        const Map map = random_map(random);
        const Reference expected = reference_plan(map);

        OwnTiles own(map);
        Controller search;
        plan_path(search, own.pointers);

        ASSERT_EQ(search.closed_list, expected.closed) << "round " << round;
        // A marked tile that already was a path tile does not show as rewritten.
        Cells changing;
        for (const Cell& c : expected.marked) {
            if (map.types[size_t(c.first * GRID_SIZE + c.second)] != TILE_PATH) changing.insert(c);
        }
        ASSERT_EQ(own.rewritten(map), changing) << "round " << round;
        reached += expected.reached;
    }
    EXPECT_GT(reached, 200) << "most maps should let the search reach its goal";
}

// Leaves the global controller and tiles as a new program has them.
class GlobalPlan : public testing::Test {
protected:
    void TearDown() override
    {
        controller = Controller();
        std::fill(std::begin(tiles), std::end(tiles), nullptr);
    }
};

TEST_F(GlobalPlan, WorksOnTheGlobalControllerAndTiles)
{
    const Map map = example_1();
    OwnTiles own(map);
    std::copy(std::begin(own.pointers), std::end(own.pointers), tiles);
    plan_path();
    EXPECT_EQ(own.rewritten(map), (Cells{{1, 2}, {0, 1}}));
    EXPECT_EQ(controller.closed_list.size(), 4u);
}

}  // namespace
