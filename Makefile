# Two commands set everything up: `make test` and `make demo`. Both install what is missing.
BUILD ?= build
CMAKE_FLAGS ?=
PACKAGES := cmake ninja-build g++ clang libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev
FUZZ_SECONDS ?= 60

.PHONY: all deps configure build test demo bench fuzz clean

all: build

deps:
	@missing=""; for p in $(PACKAGES); do dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "installing:$$missing"; \
	    apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q $$missing; \
	  else \
	    echo "missing packages; run: sudo apt-get install -y$$missing"; exit 1; \
	  fi; \
	fi

# The presets of CMakePresets.json: default here, asan and tsan in tests/sanitizers.sh, bench and
# fuzz in their run.sh.
configure: deps
	@cmake --preset default -B $(BUILD) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD)

# The suite, then the same suite under the sanitizers and the fuzz corpus replay.
test: build
	@cd $(BUILD) && ctest --output-on-failure -j2
	@if [ -f tests/sanitizers.sh ]; then bash tests/sanitizers.sh; fi

# The sample of the source tree, so that the path shown is the one of the README.
demo: build
	@$(BUILD)/app/collab-host demo examples/assembly.scene

bench: deps
	@bash bench/run.sh

fuzz: deps
	@FUZZ_SECONDS=$(FUZZ_SECONDS) bash fuzz/run.sh

clean:
	rm -rf build build-*
