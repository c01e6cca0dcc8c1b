# The two commands a new user needs: `make run` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)
ARGS ?=
# The build's own progress only, without make's "Entering directory" lines.
MAKEFLAGS += --no-print-directory
# bash, unlike sh, goes on after a child that handled Ctrl+C itself, so a
# break ends `make run` without an "Interrupt" line.
SHELL := /bin/bash

.PHONY: all setup build run test bench check package clean

all: build

setup:
	@bash scripts/setup.sh test

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release

build: setup $(BUILD)/CMakeCache.txt
	@cmake -S . -B $(BUILD) -DQUORL_BUILD_TESTS=ON >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

# Builds only what playing needs and plays in the working directory; the
# program finds BIOSTEXT.DAT beside itself. A break (Esc, Ctrl+C, the window
# closed: 255) and the demo's help (1) are not build errors.
run:
	@bash scripts/setup.sh run
	@[ -f $(BUILD)/CMakeCache.txt ] || cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	@cmake --build $(BUILD) -j $(JOBS) --target quorl font
	@status=0; $(abspath $(BUILD))/quorl $(ARGS) || status=$$?; \
	  [ $$status -eq 0 ] || [ $$status -eq 1 ] || [ $$status -eq 255 ] || exit $$status

test: build
	@bash scripts/run_tests.sh $(BUILD) -j $(JOBS)

# The Debian package, left in the working directory (cmake/package.cmake).
package:
	@bash scripts/setup.sh run
	@[ -f $(BUILD)/CMakeCache.txt ] || cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	@cmake --build $(BUILD) -j $(JOBS) --target package
	@mv -f $(BUILD)/quorl_*.deb .
	@ls quorl_*.deb

bench: build
	$(BUILD)/quorl_bench

check:
	@bash scripts/setup.sh check
	bash scripts/check.sh

clean:
	rm -rf $(BUILD) build-check
