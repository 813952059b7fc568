// SPDX-License-Identifier: Zlib
// What the page reads of the program's state to say in words what the search
// did; the program itself stays silent. Browser build only.
#ifdef __EMSCRIPTEN__

#include "world.h"

#include <emscripten/emscripten.h>

// The type of tile `index` (0 to 99, row-major) as the program holds it now;
// -1 before the map is loaded. The search has run by the time the page can
// ask, since main does not yield to the browser before its first frame.
extern "C" EMSCRIPTEN_KEEPALIVE int norvale_tile_type(int index)
{
    if (index < 0 || index >= TOTAL_TILES || tiles[index] == nullptr) return -1;
    return tiles[index]->type;
}

#endif  // __EMSCRIPTEN__
