# Sky Chain: `make run` plays, `make test` builds and runs every test.
JOBS ?= $(shell nproc)
DEV := build/dev
REL := build/release

.PHONY: all deps deps-run deps-dev deps-web release-bench bench-deps configure build run test unit lint bench bench-micro package clean asan tsan fuzz-build fuzz-short fuzz soak ci web serve-web web-test

all: build

# What each command installs (scripts/install-deps.sh says what is in each profile): make run
# only what building and playing need, make test everything the tests run.
deps:
	@bash scripts/install-deps.sh test
deps-run:
	@bash scripts/install-deps.sh run
deps-dev:
	@bash scripts/install-deps.sh dev

# A dev tree configured with another compiler starts afresh: CMake would drop its cache and with
# it the preset's sanitizer flags.
$(DEV)/build.ninja: CMakeLists.txt CMakePresets.json | deps-dev
	@if [ -f $(DEV)/CMakeCache.txt ] && ! grep -q '^CMAKE_CXX_COMPILER:.*clang++-14$$' $(DEV)/CMakeCache.txt; then \
	  rm -rf $(DEV)/CMakeCache.txt $(DEV)/CMakeFiles; fi
	@cmake --preset dev >/dev/null

# The release tree is configured without the benchmarks (their library is not in the run
# profile); make bench and bench-micro turn them on.
$(REL)/build.ninja: | deps-run
	@cmake --preset release -DSKY_BENCH=OFF >/dev/null
release-bench: $(REL)/build.ninja
	@grep -q '^SKY_BENCH:BOOL=ON' $(REL)/CMakeCache.txt || cmake --preset release -DSKY_BENCH=ON >/dev/null

configure: deps-dev $(DEV)/build.ninja

build: configure
	@cmake --build $(DEV) -j $(JOBS)

# Plays in a window; with no display it says so and lets the bot play headless.
run: deps-run $(REL)/build.ninja
	@cmake --build $(REL) -j $(JOBS) --target skychain
	@if [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ]; then \
	  $(REL)/src/skychain play; \
	else \
	  echo "make run: no display found; the bot plays three levels headless instead (skychain sim --autoplay)"; \
	  $(REL)/src/skychain sim --autoplay --levels 3 --report -; \
	fi

# The dev build is the sanitizer build (clang, ASan + UBSan), so every test runs under both, the
# fuzz targets run briefly from their seeds, the bot plays 50 levels, and the tests that use
# worker threads run again under TSan, and clang-tidy reads src/. Any finding fails.
test: deps build
	@t=$$(date +%s); cd $(DEV) && $(SAN_ENV) ctest -j $(JOBS) --output-on-failure; \
	  rc=$$?; echo "test: ctest (every test and the short fuzz runs) took $$(( $$(date +%s) - t )) s"; \
	  $(FUZZ_EXECS) Testing/Temporary/LastTest.log; $(SKIP_REASONS) Testing/Temporary/LastTest.log; exit $$rc
	@$(MAKE) --no-print-directory asan tsan lint web-test

# The unit tests alone (every folder's test program, without the windowed, command-line, fuzz,
# package and soak tests), in the dev build: the quick check while working.
UNIT_LABELS := ^(platform|level|player|ads|services|game|tools|app)$$
unit: build
	@cd $(DEV) && $(SAN_ENV) ctest -j $(JOBS) --output-on-failure -L '$(UNIT_LABELS)' -LE '^(gui|fuzz|soak|package)$$'

# The code's habits: clang-format's layout on every C++ file and clang-tidy (.clang-tidy) on src/
# (part of make test: about 11 CPU-minutes, so under 6 minutes on two cores).
lint: configure
	@bash scripts/lint.sh $(DEV) $(JOBS)

# The browser build: build/web holds the page (index.html, the wasm, the packed data); its CMake
# tree is build/web/cmake, Bullet's and SQLite's sources are in build/web-deps.
WEB := build/web
WEB_TREE := $(WEB)/cmake
# Debian's emcc runs its JavaScript optimiser with node, which needs Debian's acorn module.
WEB_ENV := NODE_PATH=/usr/share/nodejs CCACHE_BASEDIR=$(CURDIR)
WEB_PORT ?= 8080

# The page's icons are drawn by the game itself (the Icon scene), as the desktop's are, by the
# native build. After the link, scripts/web-site.mjs names the files with the build's version key
# and writes the manifest, the service worker and the gzip and brotli copies.
WEB_ICON_SIZES := 192 512
WEB_ICONS := $(foreach s,$(WEB_ICON_SIZES),$(WEB)/icons/icon-$(s).png)

$(WEB)/icons/icon-%.png: data/scenes/Icon.json | configure
	@cmake --build $(DEV) -j $(JOBS) --target skychain
	@mkdir -p $(WEB)/icons
	@SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 \
	  $(DEV)/src/skychain preview --data data --scene Icon --size $* $@ >/dev/null

deps-web:
	@bash scripts/install-deps.sh web

web: deps-web $(WEB_ICONS)
	@[ -f $(WEB_TREE)/build.ninja ] || $(WEB_ENV) cmake --preset web >/dev/null
	@$(WEB_ENV) cmake --build $(WEB_TREE) -j $(JOBS) --target skychain_web skychain_editor_web
	@node scripts/web-site.mjs $(WEB)

# Serves the page on http://127.0.0.1:$(WEB_PORT)/ until interrupted.
serve-web: web
	@node scripts/serve-web.mjs $(WEB) $(WEB_PORT)

# The browser tests (part of make test): the stage editor's document under Node first; the game's
# page, then the stage editor's (which checks its saved file with the native validate and
# report), skipped with one line when emscripten or Chromium is missing; screenshots go to
# build/web/browser-test.
web-test:
	@node tests/web/editor_model_test.mjs >/dev/null || node tests/web/editor_model_test.mjs
	@if ! command -v emcc >/dev/null || ! command -v chromium >/dev/null; then \
	  echo "web-test: skipped (needs emscripten and chromium: scripts/install-deps.sh installs them)"; \
	else \
	  $(MAKE) --no-print-directory web && \
	  $(WEB_ENV) cmake --build $(WEB_TREE) -j $(JOBS) --target amount_formatter_check_wasm && \
	  node --no-experimental-fetch $(WEB_TREE)/amount_formatter_check_wasm.js && \
	  node tests/web/browser_test.mjs $(WEB) $(WEB)/browser-test; \
	  rc=$$?; [ $$rc -eq 77 ] && rc=0; [ $$rc -eq 0 ] || exit $$rc; \
	  cmake --build $(DEV) -j $(JOBS) --target skychain && \
	  node tests/web/editor_test.mjs $(WEB) $(WEB)/browser-test $(DEV)/src/skychain; \
	  rc=$$?; [ $$rc -eq 77 ] && rc=0; exit $$rc; \
	fi

# The bench table: each program here appends its rows (figure, floor measured in the same run,
# ratio) to one file given by --table; scripts/bench-table.py prints them and writes bench.json.
# engine_compare sets chain_workload beside Godot 3 running the same workload; bench-deps installs
# godot3-server for it (the tests do not need it).
BENCH_TABLE ?= level_sim chain_workload engine_compare prefs_bench render_bench
BENCH_ROUNDS ?= 5
bench-deps:
	@bash scripts/install-deps.sh bench

bench: bench-deps release-bench
	@cmake --build $(REL) -j $(JOBS)
	@rm -f $(REL)/bench-rows.jsonl
	@touch $(REL)/bench-rows.jsonl; failed=""; \
	for b in $(BENCH_TABLE); do \
	  echo "bench: $$b"; $(REL)/bench/$$b --table $(REL)/bench-rows.jsonl --rounds $(BENCH_ROUNDS) || \
	    failed="$$failed --not-run $$b:$$($(REL)/bench/$$b --goals 2>/dev/null || echo 1)"; \
	done; \
	echo; python3 scripts/bench-table.py $(REL)/bench-rows.jsonl --json $(REL)/bench.json --strict $$failed

# The micro-benchmarks (Google Benchmark) and the chain workload's stage breakdown, in full.
bench-micro: bench-deps release-bench
	@cmake --build $(REL) -j $(JOBS)
	@for b in $(REL)/bench/*_bench; do [ -x "$$b" ] && "$$b" --benchmark_min_time=0.2; done; true
	@$(REL)/bench/chain_workload --breakdown

# The .deb of the release build (install it with apt-get install ./build/release/skychain_*.deb).
package: $(REL)/build.ninja
	@bash scripts/install-deps.sh package
	@cmake --build $(REL) -j $(JOBS) --target skychain sky_desktop_files
	@cd $(REL) && cpack --config CPackConfig.cmake >/dev/null
	@ls $(REL)/skychain_*.deb

clean:
	@rm -rf build

# The sanitizer and fuzz stages (`make test` runs them; .ci/run runs `make test`).
TSAN := build/tsan
# The tests of code that runs worker threads are one program, thread_tests (its file list is in
# tests/CMakeLists.txt), so this stage builds the libraries and those files alone.
FUZZ_SECONDS ?= 300
SAN_ENV := UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  LSAN_OPTIONS=print_suppressions=0:suppressions=$(CURDIR)/tests/sanitizers/lsan.supp \
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$(CURDIR)/tests/sanitizers/tsan.supp

# 50 bot levels in the sanitizer build (the tests ran under it in `make test`).
asan: build
	@t=$$(date +%s); rm -rf $(DEV)/bot-user $(DEV)/bot-levels.jsonl; \
	  $(SAN_ENV) $(DEV)/src/skychain sim --autoplay --levels 50 --user-dir $(DEV)/bot-user \
	    --report $(DEV)/bot-levels.jsonl >$(DEV)/bot-levels.log 2>&1 \
	  || { tail -40 $(DEV)/bot-levels.log; echo "asan: the bot levels failed (log: $(DEV)/bot-levels.log)"; exit 1; }; \
	  n=$$(wc -l < $(DEV)/bot-levels.jsonl); test "$$n" -eq 50 || { echo "asan: $$n of 50 bot levels reported"; exit 1; }; \
	  echo "asan: 50 bot levels, no finding, in $$(( $$(date +%s) - t )) s"

# The tests that use worker threads, under ThreadSanitizer (GCC, so CI builds with both compilers).
tsan: deps-dev
	@t=$$(date +%s); cmake --preset tsan >/dev/null && \
	  cmake --build $(TSAN) -j $(JOBS) --target thread_tests skychain \
	  && echo "tsan: build took $$(( $$(date +%s) - t )) s"
	@t=$$(date +%s); cd $(TSAN) && \
	  $(SAN_ENV) SDL_AUDIODRIVER=dummy tests/thread_tests --gtest_brief=1 \
	  && echo "tsan: no finding, in $$(( $$(date +%s) - t )) s"

# The fuzz targets are part of the dev build; `make test` runs each 10 s (the ctest label fuzz).
# FUZZ_EXECS prints the inputs each target ran, from ctest's log.
FUZZ_EXECS := awk '/^[0-9]+\/[0-9]+ Testing: fuzz\./ { t = $$3 } \
  t && /stat::number_of_executed_units:/ { printf "%s: %s inputs\n", t, $$2; t = "" }'
fuzz-build: build

# SKIP_REASONS prints why each skipped test was skipped, from ctest's log: the reason line of
# GTEST_SKIP(), or a script's "skipped: REASON" line.
SKIP_REASONS := awk '/^[0-9]+\/[0-9]+ Testing: / { t = $$3; why = "" } \
  prev ~ /: Skipped$$/ { why = $$0 } /^skipped: / { why = substr($$0, 10) } { prev = $$0 } \
  /^Skip regular expression found in output/ { printf "skipped: %s: %s\n", t, (why == "" ? "no reason printed" : why) }'

fuzz-short: build
	@cd $(DEV) && $(SAN_ENV) ctest -j $(JOBS) --output-on-failure -L fuzz; rc=$$?; \
	  $(FUZZ_EXECS) Testing/Temporary/LastTest.log; exit $$rc

# Each target for FUZZ_SECONDS (300 by default); new inputs stay in build/dev/fuzz-corpus.
fuzz: build
	@cd $(DEV) && cmake -DSKY_FUZZ_SECONDS=$(FUZZ_SECONDS) . >/dev/null && $(SAN_ENV) ctest -j $(JOBS) --output-on-failure -L fuzz; \
	  rc=$$?; cmake -DSKY_FUZZ_SECONDS=10 . >/dev/null; $(FUZZ_EXECS) Testing/Temporary/LastTest.log; exit $$rc

# 200 SIGKILLs during bot play, then a 1,000-level run in one process whose memory must stay flat.
# The game under test is the release build: the memory it keeps is the player's, not the
# sanitizers' (whose quarantine grows for a while); the tool itself comes from the dev build.
soak: build $(REL)/build.ninja
	@cmake --build $(REL) -j $(JOBS) --target skychain
	@rm -rf $(REL)/soak-crash $(REL)/soak-memory
	@$(DEV)/tests/soak crash $(REL)/src/skychain $(REL)/soak-crash 200
	@$(DEV)/tests/soak memory $(REL)/src/skychain $(REL)/soak-memory 1000

ci: test
