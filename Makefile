# The two commands a new user needs: `make run` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)
ARGS ?=

# The page: built to WebAssembly in $(WEB_BUILD), written to build-web/.
WEB_BUILD ?= build-wasm
WEB_PORT ?= 8000
# Debian's em++ runs its JavaScript optimiser under Node, which finds the
# acorn parser only where Debian's node-acorn puts its modules.
WEB_ENV = NODE_PATH=/usr/share/nodejs

.PHONY: all setup build run test bench check clean web serve-web

all: build

setup:
	@bash scripts/setup.sh

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release

build: setup $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

# The demo runs with build/ as its DOS current directory, where BIOSTEXT.DAT is.
run: build
	cd $(BUILD) && ./quorl $(ARGS)

# The page first: its set-up installs the tools that the tests configured
# by the native build look for.
test: web build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

web:
	@bash scripts/setup.sh --web
	$(WEB_ENV) emcmake cmake -S frontends/web -B $(WEB_BUILD) -DCMAKE_BUILD_TYPE=Release -DQUORL_WEB_OUTPUT=$(CURDIR)/build-web
	$(WEB_ENV) cmake --build $(WEB_BUILD) -j $(JOBS)

# build-web/ on http://localhost:$(WEB_PORT)/ for trying the page.
serve-web: web
	node frontends/web/serve.mjs build-web $(WEB_PORT)

bench: build web
	$(BUILD)/quorl_bench
	node bench/web_page_bench.mjs build-web

check: setup
	bash scripts/check.sh

clean:
	rm -rf $(BUILD) build-check $(WEB_BUILD) build-web
