# The two set-up commands: `make run` and `make test`. Both install what is missing, configure
# and build; PRESET picks the CMake preset (default, debug, asan, release). `make fuzz` builds
# the libFuzzer targets (preset fuzz) and runs them side by side, one per core (at most
# FUZZ_JOBS), each for FUZZ_SECONDS, keeping fuzz/corpus.
# `make test` runs the tests of a whole program (CTest label `backend`: end-to-end, Wayland,
# install, accessibility, WebDriver) on both backends: in the default tree on its backend, then,
# by `make other-backend`, in the other backend's tree (preset gtk3 or gtk4). Which one is the
# default is CASEMENT_BACKEND's default in CMake, read from the default tree.
# `make sanitizers` (part of `make test`) builds the unit tests under the address and
# undefined-behaviour sanitizers and under the thread sanitizer, and runs them.
# `make presets` (the end of `make test`) configures every configure preset of
# CMakePresets.json and builds every build preset, so that none stops building unseen; the ones
# whose tests `make test` does not run are only built, but for the debug build's welcome test,
# which shows that a maker's build offers the inspector.
# `make install` installs the build (PREFIX, default /usr/local; DESTDIR for a staging folder);
# `make package` builds the Debian packages and checks them (tools/debian/check-deb and
# check-dev-deb).
# `make bench` builds and runs the benchmark suite (BENCH_ROUNDS alternating rounds) under Xvfb,
# each program beside its floor on the same backend: the preset's tree's backend, or with
# BACKEND=gtk3 or gtk4 that backend, in its preset's tree, build/gtk3 or build/gtk4.
# `make bench-backends` builds both of those trees and sets the two backends side by side in
# one run, the GTK 4 tree's programs beside the GTK 3 tree's, in turns.
# `make soak` builds and runs the soak (bench/soak.cpp) under Xvfb; it is not part of `make test`.
# `make docs` builds the API reference of Casement's public headers (docs/Doxyfile) into
# build/docs/html and fails on any Doxygen warning, an undocumented declaration among them.
PRESET ?= default
BUILD := build/$(PRESET)
# The default tree's backend, once it is configured, and the other one.
DEFAULT_BACKEND = $(shell sed -n 's/^CASEMENT_BACKEND:[A-Z]*=//p' build/default/CMakeCache.txt 2>/dev/null)
OTHER_BACKEND = $(if $(filter gtk4,$(DEFAULT_BACKEND)),gtk3,gtk4)
# The address `make run` opens: the built-in welcome page unless a hosted one is given.
URL ?= casement://localhost/
FUZZ_SECONDS ?= 60
BENCH_ROUNDS ?= 5

.PHONY: all deps configure build run test other-backend sanitizers presets install package bench soak fuzz \
	docs format format-check clean

all: build

deps:
	@tools/install-deps

$(BUILD)/build.ninja: CMakeLists.txt CMakePresets.json | deps
	cmake --preset $(PRESET)

ifneq ($(PRESET),default)
build/default/build.ninja: CMakeLists.txt CMakePresets.json | deps
	cmake --preset default
endif

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build --preset $(PRESET)

run: configure
	cmake --preset $(PRESET) -DQUENMOOR_RUN_URL="$(URL)" >/dev/null
	cmake --build --preset $(PRESET) --target quenmoor_run
	tools/with-display $(BUILD)/app/quenmoor_run

test: build
	ctest --preset $(PRESET) -j 2
	$(MAKE) --no-print-directory other-backend
	$(MAKE) --no-print-directory sanitizers
	$(MAKE) --no-print-directory presets

other-backend: deps build/default/build.ninja
	@echo "== the tests of a whole program on $(OTHER_BACKEND), the backend beside $(DEFAULT_BACKEND)"
	cmake --preset $(OTHER_BACKEND) >/dev/null
	cmake --build --preset $(OTHER_BACKEND)
	ctest --preset $(OTHER_BACKEND) -j 2

sanitizers: deps
	for preset in asan tsan; do \
	  test -f build/$$preset/build.ninja || cmake --preset $$preset || exit 1; \
	done
	cmake --build --preset asan-unit
	ctest --preset asan-unit -j 2
	cmake --build --preset tsan
	ctest --preset tsan -j 2

# The fuzz preset needs clang 14 and libFuzzer. The lists come from CMake, so a preset added
# to CMakePresets.json is built here too.
presets: deps
	@tools/install-deps fuzz
	configure=$$(cmake --list-presets | sed -n 's/^  "\([^"]*\)".*/\1/p'); \
	build=$$(cmake --list-presets=build | sed -n 's/^  "\([^"]*\)".*/\1/p'); \
	if [ -z "$$configure" ] || [ -z "$$build" ]; then echo "no presets found" >&2; exit 1; fi; \
	test -f build/default/CMakeCache.txt || cmake --preset default >/dev/null || exit 1; \
	same=$$(sed -n 's/^CASEMENT_BACKEND:[A-Z]*=//p' build/default/CMakeCache.txt); \
	for preset in $$configure; do \
	  [ "$$preset" = "$$same" ] || cmake --preset $$preset >/dev/null || exit 1; \
	done; \
	for preset in $$build; do \
	  if [ "$$preset" = "$$same" ]; then echo "== preset $$preset is the default build"; continue; fi; \
	  echo "== building preset $$preset"; \
	  cmake --build --preset $$preset || exit 1; \
	done
	@echo "== the debug build offers the inspector"
	ctest --preset debug -R '^e2e_welcome\.'

install: build
	cmake --install $(BUILD) $(if $(PREFIX),--prefix $(PREFIX))

package: configure
	@tools/install-deps package
	cmake --build $(BUILD) --target package_contents
	cd $(BUILD) && cpack
	tools/debian/check-deb $(BUILD)
	cd $(BUILD) && cpack --config CasementCPackConfig.cmake
	tools/debian/check-dev-deb $(BUILD) $(BUILD)/libcasement-dev_*.deb

# BACKEND=gtk3 or gtk4: that backend's preset, the default build on it, in build/gtk3 or build/gtk4.
BACKEND ?=
BENCH_BUILD := $(if $(BACKEND),build/$(BACKEND),$(BUILD))
# More arguments of the suite, such as --no-instructions or the sections to run.
BENCH_ARGS ?=
.PHONY: bench-backends

# Each backend's tree is its preset's; the one PRESET names has its rule above.
BACKEND_TREES := $(filter-out $(BUILD)/build.ninja,build/gtk3/build.ninja build/gtk4/build.ninja)
$(BACKEND_TREES): build/%/build.ninja: CMakeLists.txt CMakePresets.json | deps
	cmake --preset $*

bench: $(if $(BACKEND),$(BENCH_BUILD)/build.ninja,configure)
	@command -v valgrind >/dev/null || echo "valgrind is not installed: no instruction counts"
	cmake --build $(BENCH_BUILD) --target bench_suite
	tools/with-display $(BENCH_BUILD)/bench/bench_suite --rounds $(BENCH_ROUNDS) $(BENCH_ARGS)

bench-backends: build/gtk3/build.ninja build/gtk4/build.ninja
	cmake --build build/gtk3 --target bench_suite
	cmake --build build/gtk4 --target bench_suite
	tools/with-display build/gtk4/bench/bench_suite --rounds $(BENCH_ROUNDS) $(BENCH_ARGS) \
	  --beside build/gtk3

soak: configure
	cmake --build --preset $(PRESET) --target soak
	tools/with-display $(BUILD)/bench/soak

docs:
	@tools/install-deps docs
	tools/api-docs build/docs

fuzz:
	@tools/install-deps fuzz
	cmake --preset fuzz
	FUZZ_SECONDS=$(FUZZ_SECONDS) $(if $(FUZZ_JOBS),FUZZ_JOBS=$(FUZZ_JOBS)) fuzz/run

format:
	find casement app opener tools tests bench fuzz examples -name '*.[ch]pp' | xargs clang-format -i

format-check:
	find casement app opener tools tests bench fuzz examples -name '*.[ch]pp' | xargs clang-format --dry-run --Werror

clean:
	rm -rf build
