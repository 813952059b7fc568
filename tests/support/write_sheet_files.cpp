// SPDX-License-Identifier: Zlib
// Writes the hostile, the edge and the worst sheets of sheet_files.h into a
// directory, for scripts/measure-sheets:  write_sheet_files DIR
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
    // The worst taken sheet of each format, and a plain PNG of its size:
    // worst-FORMAT-N and plain-png-WxH.
    int n = 0;
    for (const WorstSheet& sheet : worst_sheets(dir)) {
        std::ofstream(dir + "/worst-" + sheet.format + "-" + std::to_string(++n), std::ios::binary) << sheet.contents;
        std::ofstream(dir + "/worst-" + sheet.format + "-" + std::to_string(n) + ".txt") << sheet.name << "\n"
                                                                                         << sheet.width << "x"
                                                                                         << sheet.height << "\n";
        const std::string plain = dir + "/plain-png-" + std::to_string(sheet.width) + "x" + std::to_string(sheet.height);
        std::ofstream(plain, std::ios::binary) << plain_png(sheet.width, sheet.height);
    }
    return 0;
}
