# make run   installs what is missing, builds, and opens the window on the sample data
# make test  the same set-up plus what the tests need, then every test through CTest

BUILD := build
JOBS := $(shell nproc 2>/dev/null || echo 2)

RUN_PACKAGES := cmake make g++ pkg-config libsdl1.2-dev libsdl-image1.2-dev
TEST_PACKAGES := $(RUN_PACKAGES) libgtest-dev libbenchmark-dev libpng-dev zlib1g-dev \
	xvfb libx11-dev libxtst-dev clang libclang-rt-dev clang-tidy cppcheck valgrind

.PHONY: run test build clean

run:
	scripts/install-packages $(RUN_PACKAGES)
	cmake -S . -B $(BUILD)
	cmake --build $(BUILD) -j $(JOBS) --target norvale
	scripts/run-norvale $(BUILD)

test:
	scripts/install-packages $(TEST_PACKAGES)
	cmake -S . -B $(BUILD) -DNORVALE_TESTS=ON
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD)
