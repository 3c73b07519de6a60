# Sheafmill: `make` builds everything into build/, `make test` sets up what
# is missing, builds and runs every test.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all setup ui native test run bench clean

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
	cd ui && npm test
	cd ui && SHEAFMILL_HARNESS=$(abspath $(BUILD))/sheafmill-harness npm run e2e

run: setup
	$(MAKE) all
	./$(BUILD)/sheafmill

bench:
	$(MAKE) -C bench BUILD=$(abspath $(BUILD))

clean:
	rm -rf $(BUILD) ui/dist
