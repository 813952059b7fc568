# SPDX-License-Identifier: Zlib
# make run   installs what is missing, builds, and opens the window on the sample data
# make test  the same set-up plus what the tests need, then every test through CTest,
#            against the system's SDL 1.2 and (on Debian) against sdl12-compat as well
# make web   the browser build into build-web/, with Debian's Emscripten
# make serve that build (made first if it is not there) served on 127.0.0.1:8000 (SERVE_PORT=...)
# make deb   the Debian package, build-deb/norvale_VERSION-RELEASE_ARCH.deb

BUILD := build
JOBS := $(shell nproc 2>/dev/null || sysctl -n hw.ncpu 2>/dev/null || echo 2)

# The browser build is a CMake project of its own (web/), outside the desktop
# configuration. Emscripten's node tools need Debian's acorn, which NodeSource's
# node does not look for by itself.
WEB_BUILD := build-web
EMSCRIPTEN_ENV := NODE_PATH=/usr/share/nodejs

.PHONY: run test build clean web serve deb

run:
	scripts/install-packages run
	cmake -S . -B $(BUILD)
	cmake --build $(BUILD) -j $(JOBS) --target norvale
	scripts/run-norvale $(BUILD)

test:
	scripts/install-packages test
	scripts/unpack-sdl12-compat $(BUILD)/sdl12-compat
	$(MAKE) web web/tests/node_modules/.package-lock.json
	cmake -S . -B $(BUILD) -DNORVALE_TESTS=ON
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

web:
	scripts/install-packages web
	$(EMSCRIPTEN_ENV) emcmake cmake -S web -B $(WEB_BUILD)
	$(EMSCRIPTEN_ENV) cmake --build $(WEB_BUILD) -j $(JOBS)

# The page must come from a server: opened as a file it can fetch nothing,
# not even its own program. Python's own server, for this machine only.
SERVE_PORT := 8000

serve:
	test -f $(WEB_BUILD)/norvale.html || $(MAKE) web
	@echo "Norvale's page: open http://127.0.0.1:$(SERVE_PORT)/norvale.html (Ctrl+C stops the server)"
	python3 -m http.server --bind 127.0.0.1 --directory $(WEB_BUILD) $(SERVE_PORT)

# The web tests' driver of Chromium and Firefox ESR (puppeteer-core, as locked);
# puppeteer-core downloads no browser, and the tests use Debian's.
web/tests/node_modules/.package-lock.json: web/tests/package.json web/tests/package-lock.json
	cd web/tests && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund

# Built apart from build/, with Debian's own compiler flags (packaging/make-deb).
DEB_BUILD := build-deb

deb:
	scripts/install-packages run
	scripts/install-packages deb
	packaging/make-deb $(DEB_BUILD)

clean:
	rm -rf $(BUILD) $(WEB_BUILD) $(DEB_BUILD)
