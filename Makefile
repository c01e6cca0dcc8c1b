# The two commands a new user needs: `make run` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)
ARGS ?=
# The build's own progress only, without make's "Entering directory" lines.
MAKEFLAGS += --no-print-directory
# bash, unlike sh, goes on after a child that handled Ctrl+C itself, so a
# break ends `make run` without an "Interrupt" line.
SHELL := /bin/bash

# The page: built to WebAssembly in $(WEB_BUILD), written to build-web/.
WEB_BUILD ?= build-wasm
WEB_PORT ?= 8000
# 0.0.0.0 serves the page to the local network too (a phone on the same Wi-Fi).
WEB_HOST ?= 127.0.0.1
# Debian's em++ runs its JavaScript optimiser under Node, which finds the
# acorn parser only where Debian's node-acorn puts its modules.
WEB_ENV = NODE_PATH=/usr/share/nodejs

.PHONY: all setup program build run test test-install bench check package clean web web-build serve-web

all: program

setup:
	@bash scripts/setup.sh test

# A build directory configured for playing: without the tests and the
# benchmarks, which `make test` turns on later in the same directory.
PLAY_CONFIGURE = [ -f $(BUILD)/CMakeCache.txt ] || \
  cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DQUORL_BUILD_TESTS=OFF

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release

build: setup $(BUILD)/CMakeCache.txt
	@cmake -S . -B $(BUILD) -DQUORL_BUILD_TESTS=ON >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

# Only what playing needs, with only the packages playing needs: the
# program, its modules and the font.
program:
	@bash scripts/setup.sh run
	@$(PLAY_CONFIGURE)
	@cmake --build $(BUILD) -j $(JOBS) --target quorl font

# Plays in the working directory; the program finds BIOSTEXT.DAT beside
# itself. A break (Esc, Ctrl+C, the window closed: 255) and the demo's help
# (1) are not build errors.
run: program
	@status=0; $(abspath $(BUILD))/quorl $(ARGS) || status=$$?; \
	  [ $$status -eq 0 ] || [ $$status -eq 1 ] || [ $$status -eq 255 ] || exit $$status

# The page too: the tests run it in Chromium and its Node entry beside the
# program. Nothing outside the build trees and temporary directories changes.
test: build web-build
	@bash scripts/run_tests.sh $(BUILD) -j $(JOBS) -LE '^system$$'

# The `system` test: the Debian package installed on this machine (as root
# or through sudo, waiting for apt's lock), played and removed again.
test-install: build
	@bash scripts/test_install.sh $(BUILD)

# The Debian package, left in the working directory (cmake/package.cmake).
package:
	@bash scripts/setup.sh run
	@$(PLAY_CONFIGURE)
	@cmake --build $(BUILD) -j $(JOBS) --target package
	@mv -f $(BUILD)/quorl_*.deb .
	@ls quorl_*.deb

web:
	@bash scripts/setup.sh web
	@$(MAKE) web-build

web-build:
	@$(WEB_ENV) emcmake cmake -S frontends/web -B $(WEB_BUILD) -DCMAKE_BUILD_TYPE=Release \
	  -DQUORL_WEB_OUTPUT=$(CURDIR)/build-web >/dev/null
	$(WEB_ENV) cmake --build $(WEB_BUILD) -j $(JOBS)

# build-web/ on http://localhost:$(WEB_PORT)/ for trying the page (the next
# free port when that one is taken). Ctrl+C ends it, and make with it.
serve-web: web
	@node frontends/web/serve.mjs build-web $(WEB_PORT) $(WEB_HOST)

bench: build web-build
	$(BUILD)/quorl_bench
	node bench/web_page_bench.mjs build-web $(BUILD)/quorl
	node bench/web_seek_bench.mjs build-web

check:
	@bash scripts/setup.sh check
	bash scripts/check.sh

clean:
	rm -rf $(BUILD) build-check $(WEB_BUILD) build-web
