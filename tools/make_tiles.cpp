// SPDX-License-Identifier: Zlib
// Draws the sample tile sheet: 3 x 3 cells of 80 x 80 pixels in the layout the
// program's clip table expects. Every picture is opaque, since nothing clears
// the screen and see-through pixels would leave trails as the view scrolls.
//
//     make_tiles data/tiles.png
#include "png_out.h"

#include <cmath>
#include <cstdio>

namespace {

// Paints seven tiles into one shared Picture, which main then hands to write_png. Each tile is
// drawn through a Cell, a view that turns positions within one square into sheet positions. The
// painters lay a speckled base first and put details over it, so later calls cover earlier ones.
// Brightness shifts and scattered details take their values from noise.
constexpr int CELL = 80;

// A fixed hash of a position, so the sheet comes out the same every time.
unsigned noise(int x, int y, unsigned seed)
{
    // Unsigned arithmetic wraps by definition, so a negative position, such as the wall's bx of
    // -1, hashes to a repeatable value too.
    unsigned h = unsigned(x) * 374761393u + unsigned(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

std::uint8_t clamp_channel(int value)
{
    // Without the limits a bright sum would wrap round to dark: a slab's red of 238 + 24 + 6 is
    // 268, which becomes 255 here instead of 12.
    return std::uint8_t(value < 0 ? 0 : value > 255 ? 255 : value);
}

Rgb shade(Rgb colour, int amount)
{
    return {clamp_channel(colour.r + amount), clamp_channel(colour.g + amount), clamp_channel(colour.b + amount)};
}

class Cell {
public:
    // Keeps a reference to the sheet, so the Picture must outlive its cells.
    Cell(Picture& sheet, int column, int row) : sheet_(sheet), left_(column * CELL), top_(row * CELL) {}
    void put(int x, int y, Rgb colour)
    {
        // Dropping what falls outside lets painters overrun the border without marking the
        // neighbouring tile.
        if (x >= 0 && x < CELL && y >= 0 && y < CELL) sheet_.at(left_ + x, top_ + y) = colour;
    }
    // Unlike put, this does not check the position: x and y must lie within 0 to CELL - 1.
    Rgb get(int x, int y) const { return sheet_.at(left_ + x, top_ + y); }

private:
    Picture& sheet_;
    int left_;
    int top_;
};

// The remainder gives 2 * spread + 1 values, so a spread of 10 shifts a pixel by -10 to 10,
// equally on all three channels.
void speckled(Cell& cell, Rgb base, int spread, unsigned seed)
{
    for (int y = 0; y < CELL; ++y)
        for (int x = 0; x < CELL; ++x) cell.put(x, y, shade(base, int(noise(x, y, seed) % unsigned(2 * spread + 1)) - spread));
}

// Each corner lies on two sides and is shaded twice: -12 along a side adds up to -24 there.
void edge(Cell& cell, int amount)
{
    for (int i = 0; i < CELL; ++i) {
        cell.put(i, 0, shade(cell.get(i, 0), amount));
        cell.put(0, i, shade(cell.get(0, i), amount));
        cell.put(i, CELL - 1, shade(cell.get(i, CELL - 1), amount));
        cell.put(CELL - 1, i, shade(cell.get(CELL - 1, i), amount));
    }
}

void disc(Cell& cell, int cx, int cy, int radius, Rgb colour)
{
    for (int y = cy - radius; y <= cy + radius; ++y)
        for (int x = cx - radius; x <= cx + radius; ++x)
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius) cell.put(x, y, colour);
}

void grass(Cell& cell, unsigned seed)
{
    speckled(cell, {70, 140, 58}, 10, seed);
    for (int blade = 0; blade < 90; ++blade) {
        const int x = int(noise(blade, 1, seed) % CELL);
        const int y = int(noise(blade, 2, seed) % CELL);
        // i / 2 runs 0, 0, 1, 1, so a blade rises four pixels and leans one to the right.
        for (int i = 0; i < 4; ++i) cell.put(x + i / 2, y - i, {44, 104, 40});
    }
    edge(cell, -12);
}

void dirt(Cell& cell)
{
    speckled(cell, {134, 94, 58}, 14, 5);
    for (int stone = 0; stone < 14; ++stone) {
        // Centres fall from 4 to 75, so a stone of radius 2 stays within 2 to 77, clear of the
        // shaded edge.
        const int x = 4 + int(noise(stone, 3, 5) % (CELL - 8));
        const int y = 4 + int(noise(stone, 4, 5) % (CELL - 8));
        disc(cell, x, y, 2, {160, 140, 120});
        cell.put(x - 1, y - 1, {196, 180, 160});
    }
    edge(cell, -16);
}

void sand(Cell& cell)
{
    speckled(cell, {218, 196, 136}, 8, 6);
    for (int y = 0; y < CELL; ++y)
        for (int x = 0; x < CELL; ++x) {
            // The inner sine bends the bands sideways as y grows; only the crests above 0.85 are
            // darkened.
            const double ripple = std::sin((x * 0.35) + std::sin(y * 0.15) * 2.0 + y * 0.9);
            if (ripple > 0.85) cell.put(x, y, shade(cell.get(x, y), -22));
        }
    edge(cell, -18);
}

// Golden paving slabs: bright enough to stand out on every kind of ground.
void path(Cell& cell)
{
    const Rgb mortar = {110, 78, 30};
    const Rgb slab = {238, 186, 56};
    speckled(cell, mortar, 6, 7);
    for (int sy = 0; sy < 2; ++sy)
        for (int sx = 0; sx < 2; ++sx)
            for (int y = 4; y < 36; ++y)
                for (int x = 4; x < 36; ++x) {
                    // Slabs span 4 to 35 in each 40-pixel quarter, so the bevel is three pixels
                    // wide: 4 to 6 light, 33 to 35 dark. Light wins where the two meet.
                    const int bevel = (x < 7 || y < 7) ? 24 : (x > 32 || y > 32) ? -28 : 0;
                    const int grain = int(noise(x + sx * 40, y + sy * 40, 8) % 13) - 6;
                    cell.put(sx * 40 + x, sy * 40 + y, shade(slab, bevel + grain));
                }
}

void wall(Cell& cell)
{
    const Rgb mortar = {58, 58, 64};
    speckled(cell, mortar, 4, 9);
    const int brick_height = 16;
    for (int course = 0; course < CELL / brick_height; ++course) {
        const int offset = (course % 2) * 20;
        // Odd courses shift by 20, so the brick at -1 covers -18 to 18 and fills the left end; put
        // cuts off the rest.
        for (int bx = -1; bx < 3; ++bx) {
            // One tone from -15 to 14 for the whole brick tells it from its neighbours, since
            // grain repeats along a course.
            const int tone = int(noise(bx, course, 10) % 30) - 15;
            for (int y = 2; y < brick_height - 1; ++y)
                for (int x = 2; x < 39; ++x) {
                    const int bevel = y < 4 ? 26 : y > brick_height - 4 ? -22 : 0;
                    const int grain = int(noise(x, y + course * 16, 11) % 11) - 5;
                    cell.put(offset + bx * 40 + x, course * brick_height + y, shade({132, 130, 136}, tone + bevel + grain));
                }
        }
    }
}

void rings(Cell& cell, const Rgb* colours, int count)
{
    // Radii shrink by 7 from 30, so the largest must come first or it would cover the others.
    for (int i = 0; i < count; ++i) disc(cell, 40, 40, 30 - i * 7, colours[i]);
}

void start(Cell& cell)
{
    grass(cell, 12);
    const Rgb colours[] = {{250, 250, 250}, {36, 96, 220}};
    rings(cell, colours, 2);
    // A white play sign: where the search sets out.
    for (int y = -12; y <= 12; ++y)
        for (int x = 0; x <= 20 - 20 * (y < 0 ? -y : y) / 12; ++x) cell.put(33 + x, 40 + y, {250, 250, 250});
}

void goal(Cell& cell)
{
    grass(cell, 13);
    const Rgb colours[] = {{250, 250, 250}, {214, 40, 40}, {250, 250, 250}, {214, 40, 40}, {250, 250, 250}};
    rings(cell, colours, 5);
    disc(cell, 40, 40, 3, {214, 40, 40});
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_tiles OUTPUT.png\n");
        return 2;
    }
    Picture sheet(3 * CELL, 3 * CELL, {24, 24, 28});  // the two unused cells stay dark
    Cell path_cell(sheet, 0, 0), dirt_cell(sheet, 1, 0), grass_cell(sheet, 2, 0);
    Cell start_cell(sheet, 0, 1), goal_cell(sheet, 1, 1), wall_cell(sheet, 2, 1);
    Cell sand_cell(sheet, 0, 2);
    path(path_cell);
    dirt(dirt_cell);
    grass(grass_cell, 3);
    start(start_cell);
    goal(goal_cell);
    wall(wall_cell);
    sand(sand_cell);
    if (!write_png(argv[1], sheet)) {
        std::fprintf(stderr, "make_tiles: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
