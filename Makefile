# SPDX-License-Identifier: Apache-2.0
# Two commands set everything up: `make test` and `make demo`. Both install what is missing.
BUILD ?= build
CMAKE_FLAGS ?=
FUZZ_SECONDS ?= 60
PREFIX ?= /usr/local

.PHONY: all deps configure build test demo install bench fuzz format tidy clean

all: build

# The tools and headers that are missing, installed with apt-get as root (tools/deps.sh).
deps:
	@bash tools/deps.sh

# The presets of CMakePresets.json: default here, asan and tsan in tests/sanitizers.sh, bench and
# fuzz in their run.sh.
configure: deps
	@cmake --preset default -B $(BUILD) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD)

# The suite, the sources' format and SPDX lines, clang-tidy's findings, then the same suite under
# the sanitizers and the fuzz corpus replay.
test: build
	@cd $(BUILD) && ctest --output-on-failure -j2
	@bash tools/format.sh --check
	@bash tools/spdx.sh --check
	@bash tools/tidy.sh
	@if [ -f tests/sanitizers.sh ]; then bash tests/sanitizers.sh; fi

# The sample of the source tree, so that the path shown is the one of the README. Builds
# collab-host and what it loads only.
demo: configure
	@cmake --build $(BUILD) --target collab-host
	@$(BUILD)/app/collab-host demo examples/assembly.scene

# A Release build of the plug-in, the stand-in and collab-host (preset dist, build-dist/),
# installed into PREFIX; COMPONENT=plugin (standin, development, program) installs one part.
install: deps
	@cmake --preset dist >/dev/null
	@cmake --build --preset dist
	@cmake --install build-dist --prefix "$(PREFIX)" $(if $(COMPONENT),--component $(COMPONENT))

bench: deps
	@bash bench/run.sh

fuzz: deps
	@FUZZ_SECONDS=$(FUZZ_SECONDS) bash fuzz/run.sh

# The tracked C++ sources rewritten in the form of .clang-format.
format: deps
	@bash tools/format.sh

# clang-tidy with the checks of .clang-tidy; fails on any finding.
tidy: deps
	@bash tools/tidy.sh

clean:
	rm -rf build build-*
