# Makefile — the two set-up commands over CMake: `make run` (install, build, greet) and
# `make test` (install, build, run every test). Relies on .ci/setup for missing packages.
BUILD := build
JOBS := 8

.PHONY: run test build setup

setup:
	@bash .ci/setup

build: setup
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DTAMRO_SANITIZE=OFF
	cmake --build $(BUILD) -j$(JOBS)

# The greeting shows what the interpreter does today; a script error does not fail the target.
run: build
	@./$(BUILD)/tamro examples/hello.qel || echo "(tamro ended with exit code $$?)"

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS)
