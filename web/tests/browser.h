// SPDX-License-Identifier: Zlib
// The browser build in headless Chromium or Firefox ESR ($NORVALE_BROWSER),
// for the web tests: a driver process (driver.mjs beside this file) serves
// build-web/ and a scene directory on 127.0.0.1, and opens the page, holds
// keys and takes screenshots on request, over a Unix socket.
#pragma once

#include "png_out.h"
#include "support/process.h"
#include "support/scratch.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// The directory `make web` builds the page into, or $NORVALE_WEB_BUILD (a
// build made elsewhere, with another Emscripten); tests fail when it is not there.
std::string web_build_dir();

// Why Chromium can have no sandbox here, when it cannot: as an ordinary user
// it needs user namespaces, which a container or a kernel may deny. None for
// Firefox, and for root, where the driver runs Chromium without its sandbox.
std::optional<std::string> chromium_sandbox_missing();

class Browser {
public:
    // Serves `page_dir` at / and `scene_dir` at /scene/, and starts the
    // browser; throws when the driver is not ready in time.
    explicit Browser(const std::string& scene_dir, const std::string& page_dir = web_build_dir());
    // Ends the driver and, with it, Chromium and the server, on every path.
    ~Browser();
    Browser(const Browser&) = delete;
    Browser& operator=(const Browser&) = delete;

    // Loads the page at `path`, e.g. "/norvale.html?map=/scene/tile.map".
    void open(const std::string& path);
    // The canvas as the page shows it.
    Picture shot();
    // Holds or lets go of a key, by its Playwright name ("ArrowDown", "w").
    void down(const std::string& key);
    void up(const std::string& key);
    // The exit status the page reports; none while the program runs.
    std::optional<int> exit_status();
    // What the page's status line says.
    std::string status_text();
    // Waits up to `timeout` for the program to end; its status, or none.
    std::optional<int> wait_for_exit(Milliseconds timeout);
    // What the page has written to the browser's console since it was opened.
    std::vector<std::string> console_messages();
    // Any other command of the driver (see driver.mjs), with its answer.
    std::string ask(const std::string& command) { return call(command, COMMAND); }
    // The browser engine the tests run in: "chromium" or "firefox".
    static std::string engine();

    static constexpr Milliseconds COMMAND{30000};

private:
    // Ends the driver and everything it started; nothing when it has ended.
    void stop();
    // Sends one command line and returns the driver's answer; throws when
    // none comes within `timeout` or the command failed.
    std::string call(const std::string& command, Milliseconds timeout);
    std::string read_line(Milliseconds timeout);

    ScratchDir work_;  // the browser's profile, the socket and the screenshots
    std::unique_ptr<Process> driver_;
    int socket_ = -1;
    std::string pending_;  // read from the driver, not yet a whole line
    int shots_ = 0;
};

// A PNG file as an RGB picture; an empty picture when it cannot be read.
Picture read_png(const std::string& path);
