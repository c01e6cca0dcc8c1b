# The two commands a new user needs: `make run` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)
ARGS ?=

.PHONY: all setup build run test bench check package clean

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

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The Debian package, left in the working directory (cmake/package.cmake).
package: setup $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target package
	mv -f $(BUILD)/quorl_*.deb .

bench: build
	$(BUILD)/quorl_bench

check: setup
	bash scripts/check.sh

clean:
	rm -rf $(BUILD) build-check
