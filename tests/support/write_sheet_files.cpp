// SPDX-License-Identifier: Zlib
// Writes the hostile and the edge sheets of sheet_files.h into a directory,
// for scripts/measure-sheets:  write_sheet_files DIR
#include "sheet_files.h"

#include <cstdio>
#include <fstream>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_sheet_files DIR\n");
        return 1;
    }
    const std::string dir = argv[1];
    for (const auto& [kind, sheets] : {std::pair{"bomb", bomb_sheets(dir)}, std::pair{"edge", edge_sheets(dir)}}) {
        for (const SheetFile& sheet : sheets) {
            std::ofstream(dir + "/" + kind + "-" + sheet.name, std::ios::binary) << sheet.contents;
        }
    }
    return 0;
}
