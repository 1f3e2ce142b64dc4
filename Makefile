# Sky Chain: `make run` plays, `make test` builds and runs every test.
JOBS ?= $(shell nproc)
DEV := build/dev
REL := build/release

.PHONY: all deps configure build run test bench package clean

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

bench: deps $(REL)/build.ninja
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
