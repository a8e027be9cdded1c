# Makefile — the set-up commands over CMake: `make run` (install what is missing, build tamro,
# greet), `make test` (build everything, run every test), `make install` / `make uninstall`,
# `make deb` (the Debian package). Relies on .ci/setup for missing packages, on cmake and cpack
# and on coreutils' nproc.
BUILD := build
JOBS := $(shell nproc 2>/dev/null || echo 2)
PREFIX := /usr/local
DESTDIR :=
# Where make deb puts the package (the build directory unless given).
DEB_DIR := $(BUILD)
# The programs `make run`, `make install` and `make deb` build: the interpreter and its helper.
PROGRAMS := tamro Tamro2PM

.PHONY: run test build configure tamro setup install uninstall deb

setup:
	@bash .ci/setup

# Configures the build directory once (a configured one keeps its own settings: make install
# into a sanitizer build directory does not turn the sanitizer off).
configure: setup
	@test -f $(BUILD)/CMakeCache.txt || \
	  cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DTAMRO_SANITIZE=OFF >/dev/null

# Only the programs (no unit tests), quietly: the build's output is shown when it fails.
tamro: configure
	@cmake --build $(BUILD) -j$(JOBS) --target $(PROGRAMS) \
	  >$(BUILD)/build.log 2>&1 || { cat $(BUILD)/build.log; exit 1; }

build: configure
	cmake --build $(BUILD) -j$(JOBS)

# The greeting shows what the interpreter does today; a script error does not fail the target.
run: tamro
	@./$(BUILD)/tamro examples/hello.qel || echo "(tamro ended with exit code $$?)"

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS)

# The layout of CMake's install rules: tamro in $(DESTDIR)$(PREFIX)/bin, the helper program in
# lib/tamro (where the installed tamro finds it), the manual page in share/man/man1, the user
# documentation and the examples in share/doc/tamro.
install: tamro
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# bin/Tamro2PM.exe too: where installs before lib/tamro put the helper.
uninstall:
	rm -f "$(DESTDIR)$(PREFIX)/bin/tamro" "$(DESTDIR)$(PREFIX)/lib/tamro/Tamro2PM.exe" \
	  "$(DESTDIR)$(PREFIX)/bin/Tamro2PM.exe" "$(DESTDIR)$(PREFIX)/share/man/man1/tamro.1"
	rm -rf "$(DESTDIR)$(PREFIX)/share/doc/tamro"
	-rmdir "$(DESTDIR)$(PREFIX)/lib/tamro" 2>/dev/null

# The Debian package tamro_VERSION_ARCH.deb in $(DEB_DIR), made by cpack from the install rules
# (stripped programs under /usr, Depends read from the programs by dpkg-shlibdeps). Refused for
# a build directory configured with the sanitizers or the fuzz targets.
deb: tamro
	@! grep -qE '^TAMRO_(SANITIZE|FUZZ):BOOL=ON' $(BUILD)/CMakeCache.txt || \
	  { echo "make deb: $(BUILD) is a sanitizer or fuzz build; package a release build"; exit 1; }
	@mkdir -p "$(DEB_DIR)"
	@cd $(BUILD) && cpack -G DEB -B "$(abspath $(DEB_DIR))" >"$(abspath $(DEB_DIR))/cpack.log" 2>&1 || \
	  { cat "$(abspath $(DEB_DIR))/cpack.log"; exit 1; }
	@rm -rf "$(DEB_DIR)/_CPack_Packages" "$(DEB_DIR)/cpack.log"
	@ls "$(DEB_DIR)"/tamro_*.deb
