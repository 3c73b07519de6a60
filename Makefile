# Sheafmill: `make` builds everything into build/, `make test` sets up what
# is missing, builds and runs every test.
BUILD ?= build
# The native tests once more with the address and undefined-behaviour
# sanitizers, together with a short run of each fuzz target (libFuzzer).
SANITIZE_BUILD ?= build-sanitize
JOBS ?= $(shell nproc)

.PHONY: all setup ui native test test-sanitize run bench clean
# One target at a time, even under make -j: the native build embeds the page
# that the ui target has just built. Each build runs its own jobs in parallel.
.NOTPARALLEL:

all: ui native

setup:
	@tools/setup.sh

ui:
	cd ui && npm run build

native:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

test: setup
	$(MAKE) all
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	$(MAKE) test-sanitize
	cd ui && npm test
	cd ui && SHEAFMILL_HARNESS=$(abspath $(BUILD))/sheafmill-harness npm run e2e

test-sanitize: setup ui
	cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-19 \
	  -DSHEAFMILL_SANITIZE=ON -DSHEAFMILL_FUZZ=ON
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	cd $(SANITIZE_BUILD) && ctest --output-on-failure -j $(JOBS)

run: setup
	$(MAKE) all
	./$(BUILD)/sheafmill

bench:
	$(MAKE) -C bench BUILD=$(abspath $(BUILD))

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) ui/dist
