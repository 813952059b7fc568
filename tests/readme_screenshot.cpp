// SPDX-License-Identifier: Zlib
// Takes the README's screenshot: the real program on the sample data, in a
// window on an X server of its own.
//
//     readme_screenshot OUTPUT.png
#include "support/pictures.h"
#include "support/process.h"
#include "support/xsession.h"

#include <cstdio>
#include <thread>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: readme_screenshot OUTPUT.png\n");
        return 2;
    }
    WindowRun run(data_dir());
    if (run.window == 0) {
        std::fprintf(stderr, "readme_screenshot: the window did not appear\n");
        return 1;
    }
    // The first frame presents the black new screen; wait for a drawn one
    // that stays the same from one look to the next.
    Picture before = run.desktop.screenshot(run.window);
    Picture shot = before;
    wait_until(
        [&] {
            std::this_thread::sleep_for(Milliseconds(100));
            shot = run.desktop.screenshot(run.window);
            const bool settled = !all_black(shot) && shot.pixels == before.pixels;
            before = shot;
            return settled;
        },
        SCREEN_SHOWS, "a drawn frame that stays");
    run.desktop.request_close(run.window);
    run.program->wait_for_exit(patience(PROGRAM_ENDS));
    if (all_black(shot) || !write_png(argv[1], shot)) {
        std::fprintf(stderr, "readme_screenshot: no drawn frame to save\n");
        return 1;
    }
    return 0;
}
