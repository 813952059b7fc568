# make run   installs what is missing, builds, and opens the window on the sample data
# make test  the same set-up plus what the tests need, then every test through CTest,
#            against the system's SDL 1.2 and (on Debian) against sdl12-compat as well

BUILD := build
JOBS := $(shell nproc 2>/dev/null || sysctl -n hw.ncpu 2>/dev/null || echo 2)

.PHONY: run test build clean

run:
	scripts/install-packages run
	cmake -S . -B $(BUILD)
	cmake --build $(BUILD) -j $(JOBS) --target norvale
	scripts/run-norvale $(BUILD)

test:
	scripts/install-packages test
	scripts/unpack-sdl12-compat $(BUILD)/sdl12-compat
	cmake -S . -B $(BUILD) -DNORVALE_TESTS=ON
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD)
