# kaz: `make play` builds everything and starts the game; `make test` builds and runs
# every test (60 s of fuzzing the relay server and 12 s each of the game's own fuzz targets
# with clang, a normal build, then one with AddressSanitizer and UBSan). Both install the
# Debian packages they need first.

BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_GAME_SECONDS ?= 12
GENERATOR  := $(shell command -v ninja >/dev/null 2>&1 && echo Ninja || echo "Unix Makefiles")
JOBS       ?= $(shell nproc)

.PHONY: all setup build web web-test-setup test test-release test-asan test-fuzz floors lint format format-fix play sim bench bench-window bench-web package clean

all: build

setup:
	@bash scripts/setup.sh

build: setup
	@cmake -S . -B $(BUILD) -G "$(GENERATOR)" -DCMAKE_BUILD_TYPE=Release -DKAZ_WERROR=ON >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

# The browser build, served by kaz-server and the game's built-in server from
# $(BUILD)/web-dist; its libraries are built once into ~/.cache/kaz-web.
web: setup
	@JOBS=$(JOBS) bash scripts/web/build.sh $(CURDIR)/$(BUILD)/web-dist

# The fuzz run goes first, so that the suite's own summary closes the output; the floors
# and format checks, which take a few seconds, and clang-tidy before it.
test: floors format lint test-fuzz web test-release test-asan

# Who may include whom (docs/architecture.md), checked from the include lines.
floors:
	@bash scripts/floors.sh --self-test
	@bash scripts/floors.sh

# The tree's C++ sources against .clang-format: `format` lists the files that differ (and
# fails when there is one), `format-fix` formats them.
format: setup
	@bash scripts/format.sh --check

format-fix:
	@bash scripts/format.sh --fix

# clang-tidy with the checks of .clang-tidy over every translation unit of the Release build
# and the tree's headers, warnings as errors.
lint: build
	@bash scripts/lint.sh $(BUILD) $(JOBS)

# The browser tests' npm package (playwright-core), installed once beside them.
web-test-setup: setup
	@bash tests/e2e/web/setup.sh

test-release: build web-test-setup
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-asan: setup
	@cmake -S . -B $(ASAN_BUILD) -G "$(GENERATOR)" -DCMAKE_BUILD_TYPE=Debug -DKAZ_WERROR=ON \
		-DKAZ_SANITIZE=ON -DKAZ_BUILD_BENCH=OFF -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	@cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
		UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS)

# The relay's fuzz target, built with clang's libFuzzer in its own build folder, then the
# game's own (received calls, chat, rich text) for a short while each.
test-fuzz: setup
	@cmake -S . -B $(FUZZ_BUILD) -G "$(GENERATOR)" -DCMAKE_BUILD_TYPE=Debug -DKAZ_WERROR=ON \
		-DCMAKE_CXX_COMPILER=clang++-14 -DKAZ_FUZZ=ON -DKAZ_BUILD_TESTS=OFF -DKAZ_BUILD_BENCH=OFF \
		-DCMAKE_CXX_FLAGS_DEBUG="-g -O1" >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target kaz-fuzz-relay kaz-fuzz-relay-seeds
	@mkdir -p $(FUZZ_BUILD)/corpus
	@$(FUZZ_BUILD)/bin/kaz-fuzz-relay-seeds $(FUZZ_BUILD)/corpus >/dev/null
	@$(FUZZ_BUILD)/bin/kaz-fuzz-relay -max_total_time=$(FUZZ_SECONDS) -max_len=4096 \
		-print_final_stats=1 $(FUZZ_BUILD)/corpus >$(FUZZ_BUILD)/fuzz.log 2>&1; \
		status=$$?; tail -n 12 $(FUZZ_BUILD)/fuzz.log; exit $$status
	@bash scripts/fuzz.sh $(FUZZ_BUILD) $(FUZZ_GAME_SECONDS)

# The Debian packages kaz and kaz-server, in $(BUILD)/packages; kaz-server carries the
# browser build.
package: build web
	@cd $(BUILD) && cpack -B packages

# The game in its window; its built-in server also serves the browser build, for friends
# who play in a browser (a failed browser build leaves the game as it is, without it).
play: build
	@$(MAKE) --no-print-directory web || echo "kaz: the browser build could not be made; the page is not served"
	@$(BUILD)/bin/kaz

# A local round at a table of four played headless and told move by move.
sim: build
	@$(BUILD)/bin/kaz-sim --rounds 1 --seats 4 --watch

# The runtime's frame, then the relay's figures with a server pinned to one core
# (bench/relay.sh; BENCH_OTHER=FOLDER takes each figure for that build folder too, in turn).
bench: build
	@$(BUILD)/bin/kaz-bench-runtime
	@bash bench/relay.sh $(BUILD) $(BENCH_OTHER)
	@bash bench/wire.sh $(BUILD)

# The window's figures under a virtual display, against a bare SDL loop; BEFORE=DIR (another
# build folder) measures that build's game too, in the same run.
bench-window: build
	@bash bench/window/figures.sh $(BUILD) $(BEFORE)

# The browser build's figures in headless chromium, beside the desktop build's.
bench-web: build web web-test-setup
	@bash bench/web/figures.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
