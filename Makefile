# Sky Chain: `make run` plays, `make test` builds and runs every test.
JOBS ?= $(shell nproc)
DEV := build/dev
REL := build/release

.PHONY: all deps configure build run test bench bench-micro package clean asan tsan fuzz-build fuzz-short fuzz soak ci

all: build

deps:
	@bash scripts/install-deps.sh

$(DEV)/build.ninja: CMakeLists.txt CMakePresets.json | deps
	@cmake --preset dev >/dev/null

$(REL)/build.ninja: CMakeLists.txt CMakePresets.json | deps
	@cmake --preset release >/dev/null

configure: deps $(DEV)/build.ninja

build: configure
	@cmake --build $(DEV) -j $(JOBS)

# Plays in a window; with no display it says so and lets the bot play headless.
run: deps $(REL)/build.ninja
	@cmake --build $(REL) -j $(JOBS) --target skychain
	@if [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ]; then \
	  $(REL)/src/skychain play; \
	else \
	  echo "make run: no display found; the bot plays three levels headless instead (skychain sim --autoplay)"; \
	  $(REL)/src/skychain sim --autoplay --levels 3 --report -; \
	fi

test: build
	@cd $(DEV) && ctest -j $(JOBS) --output-on-failure

# The bench table: each program here appends its rows (figure, floor measured in the same run,
# ratio) to one file given by --table; scripts/bench-table.py prints them and writes bench.json.
BENCH_TABLE ?= level_sim chain_workload
BENCH_ROUNDS ?= 5
bench: deps $(REL)/build.ninja
	@cmake --build $(REL) -j $(JOBS)
	@rm -f $(REL)/bench-rows.jsonl
	@for b in $(BENCH_TABLE); do \
	  echo "bench: $$b"; $(REL)/bench/$$b --table $(REL)/bench-rows.jsonl --rounds $(BENCH_ROUNDS) || exit 1; \
	done
	@echo
	@python3 scripts/bench-table.py $(REL)/bench-rows.jsonl --json $(REL)/bench.json

# The micro-benchmarks (Google Benchmark) and the chain workload's stage breakdown, in full.
bench-micro: deps $(REL)/build.ninja
	@cmake --build $(REL) -j $(JOBS)
	@for b in $(REL)/bench/*_bench; do [ -x "$$b" ] && "$$b" --benchmark_min_time=0.2; done; true
	@$(REL)/bench/chain_workload --breakdown

# The .deb of the release build (install it with apt-get install ./build/release/skychain_*.deb).
package: deps $(REL)/build.ninja
	@cmake --build $(REL) -j $(JOBS) --target skychain sky_desktop_files
	@cd $(REL) && cpack --config CPackConfig.cmake >/dev/null
	@ls $(REL)/skychain_*.deb

clean:
	@rm -rf build

# The sanitizer and fuzz stages of CI (.ci/run runs `make ci`: test, then these).
ASAN := build/asan
TSAN := build/tsan
FUZZ := build/fuzz
# Tests that run worker threads: asynchronous calls, reachability, remote configuration, uploads.
TSAN_TESTS ?= PendingCall*:Device*:AnalyticsUpload*:AnalyticsLog*:RemoteConfigDataStore*:SimRemoteConfig*
FUZZ_SECONDS ?= 300
SAN_ENV := UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

# Every test and 50 bot levels under AddressSanitizer and UndefinedBehaviorSanitizer.
asan: deps
	@cmake --preset asan >/dev/null
	@cmake --build $(ASAN) -j $(JOBS)
	@cd $(ASAN) && $(SAN_ENV) ctest -j $(JOBS) --output-on-failure -LE package
	@rm -rf $(ASAN)/bot-user
	@$(SAN_ENV) $(ASAN)/src/skychain sim --autoplay --levels 50 --user-dir $(ASAN)/bot-user --report $(ASAN)/bot-levels.jsonl
	@echo "asan: $$(wc -l < $(ASAN)/bot-levels.jsonl) bot levels, no finding"

# The tests that use worker threads, under ThreadSanitizer.
tsan: deps
	@cmake --preset tsan >/dev/null
	@cmake --build $(TSAN) -j $(JOBS) --target platform_tests services_tests app_tests
	@for t in platform services app; do \
	  $(SAN_ENV) SDL_AUDIODRIVER=dummy $(TSAN)/tests/$${t}_tests --gtest_filter='$(TSAN_TESTS)' --gtest_brief=1 || exit 1; \
	done

# The fuzz targets, built with clang 14 and libFuzzer; fuzz-short is what CI runs (10 s each).
fuzz-build: deps
	@cmake --preset fuzz >/dev/null
	@cmake --build $(FUZZ) -j $(JOBS) --target $$(cd tests/fuzz && ls Fuzz*.cpp | sed 's/Fuzz\(.*\)\.cpp/fuzz_\1/' | tr A-Z a-z)

fuzz-short: fuzz-build
	@cd $(FUZZ) && ctest -j $(JOBS) --output-on-failure -L fuzz

# Each target for FUZZ_SECONDS (300 by default); new inputs stay in build/fuzz/fuzz-corpus.
fuzz: fuzz-build
	@cd $(FUZZ) && cmake -DSKY_FUZZ_SECONDS=$(FUZZ_SECONDS) . >/dev/null && ctest -j $(JOBS) --output-on-failure -L fuzz; \
	  rc=$$?; cmake -DSKY_FUZZ_SECONDS=10 . >/dev/null; exit $$rc

# 200 SIGKILLs during bot play, then a 1,000-level run in one process whose memory must stay flat.
soak: build
	@rm -rf $(DEV)/soak-crash $(DEV)/soak-memory
	@$(DEV)/tests/soak crash $(DEV)/src/skychain $(DEV)/soak-crash 200
	@$(DEV)/tests/soak memory $(DEV)/src/skychain $(DEV)/soak-memory 1000

ci: test asan tsan fuzz-short
