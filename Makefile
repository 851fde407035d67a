# One-command set-up: `make run` opens the sample document, `make test` runs the whole suite.
BUILD      ?= build
JOBS       ?= $(shell nproc)
# The suite runs at twice the processors: the load that its waits must hold under.
TEST_JOBS  ?= $(shell echo $$((2 * $$(nproc))))
CMAKE_ARGS ?=

BUILD_PACKAGES = cmake g++ make pkg-config libmotif-dev libxt-dev libxmu-dev libxpm-dev \
                 libx11-dev libxext-dev libkpathsea-dev libfreetype-dev libgtest-dev
# bzip2: bunzip2 for .bz2 figures (gunzip and uncompress are gzip's, essential).
RUN_PACKAGES   = ghostscript ghostscript-x groff-base bzip2
# What the tests run besides the viewer: Xvfb (xvfb, xauth), XTEST input
# (xdotool), xwininfo/xprop/xmessage (x11-utils), xwd (x11-apps),
# import/convert (imagemagick), the reference renderings (dvisvgm,
# librsvg2-bin), the selection (xclip), .Z figures (compress: ncompress),
# ps (procps), the manual page (man: man-db) and a window manager that
# reparents (twm).
TEST_PACKAGES  = xvfb xauth xdotool x11-utils x11-apps imagemagick python3 libgtest-dev \
                 clang-16 libclang-rt-16-dev dvisvgm librsvg2-bin xclip ncompress procps man-db \
                 twm
PACKAGES       = $(sort $(BUILD_PACKAGES) $(RUN_PACKAGES) $(TEST_PACKAGES))

SUDO = $(shell [ "$$(id -u)" = 0 ] || echo sudo)

FUZZ_BUILD   ?= build-fuzz
FUZZ_SECONDS ?= 600

.PHONY: all deps build run test bench fuzz clean

all: build

# Installs only what is missing, so that repeated runs cost nothing.
deps:
	@missing=$$(for p in $(PACKAGES); do \
	    dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || echo $$p; \
	  done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing:" $$missing; \
	  $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get update -qq && \
	  $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $$missing; \
	fi

build: deps
	cmake -S . -B $(BUILD) $(CMAKE_ARGS)
	cmake --build $(BUILD) -j $(JOBS)

# Only the viewer: the tests are built by `make build` and `make test`.
run: deps
	cmake -S . -B $(BUILD) $(CMAKE_ARGS)
	cmake --build $(BUILD) -j $(JOBS) --target pemu
	cd samples && ./run-sample $(abspath $(BUILD))/pemu

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(TEST_JOBS) $(CTEST_ARGS)

bench: build
	cmake --build $(BUILD) --target bench

# Every fuzz target for FUZZ_SECONDS, three at a time; new inputs stay in
# $(FUZZ_BUILD)/tests/fuzz/runs for the next run.
fuzz: deps
	CC=clang-16 CXX=clang++-16 cmake -S . -B $(FUZZ_BUILD) -DPEMU_FUZZ=ON $(CMAKE_ARGS)
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	cd $(FUZZ_BUILD) && PEMU_FUZZ_SECONDS=$(FUZZ_SECONDS) ctest --output-on-failure -j 3 $(CTEST_ARGS)

clean:
	rm -rf $(BUILD)
