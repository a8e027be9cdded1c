# Makefile — the set-up commands over CMake: `make run` (install what is missing, build tamro,
# greet), `make test` (build everything, run every test), `make install` / `make uninstall`.
# Relies on .ci/setup for missing packages, on cmake and on coreutils' install and nproc.
BUILD := build
JOBS := $(shell nproc 2>/dev/null || echo 2)
PREFIX := /usr/local
DESTDIR :=
BINDIR := $(DESTDIR)$(PREFIX)/bin
MANDIR := $(DESTDIR)$(PREFIX)/share/man/man1
# The programs `make run` and `make install` build: the interpreter and its helper program.
PROGRAMS := tamro Tamro2PM
HELPER := Tamro2PM.exe

.PHONY: run test build configure tamro setup install uninstall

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

# tamro (and the helper program) into $(DESTDIR)$(PREFIX)/bin, the manual page into
# $(DESTDIR)$(PREFIX)/share/man/man1. The interpreter's home directory is the one it runs
# from, so the installed program finds the helper and the scripts kept beside it there.
install: tamro
	install -d $(BINDIR) $(MANDIR)
	install -m 755 $(BUILD)/tamro $(BINDIR)/tamro
	@if [ -f $(BUILD)/$(HELPER) ]; then echo install -m 755 $(BUILD)/$(HELPER) $(BINDIR)/$(HELPER); \
	  install -m 755 $(BUILD)/$(HELPER) $(BINDIR)/$(HELPER); fi
	install -m 644 docs/tamro.1 $(MANDIR)/tamro.1

uninstall:
	rm -f $(BINDIR)/tamro $(BINDIR)/$(HELPER) $(MANDIR)/tamro.1
