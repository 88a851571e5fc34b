# The two set-up commands: `make run` and `make test`. Both install what is missing, configure
# and build; PRESET picks the CMake preset (default, debug, asan, release).
PRESET ?= default
BUILD := build/$(PRESET)

.PHONY: all deps configure build run test format format-check clean

all: build

deps:
	@tools/install-deps

$(BUILD)/build.ninja: CMakeLists.txt CMakePresets.json | deps
	cmake --preset $(PRESET)

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build --preset $(PRESET)

run: build
	tools/with-display $(BUILD)/app/quenmoor

test: build
	ctest --preset $(PRESET) -j 2

format:
	find casement app opener tools tests bench -name '*.[ch]pp' | xargs clang-format -i

format-check:
	find casement app opener tools tests bench -name '*.[ch]pp' | xargs clang-format --dry-run --Werror

clean:
	rm -rf build
