# Front door: every target wraps the CMake presets.
PREFIX ?= /usr/local
JOBS ?= $(shell nproc)

.PHONY: all build deps demo test test-unit test-asan bench fuzz install package pictures format lint clean

all: build

deps:
	@bash scripts/ensure-deps.sh

build: deps
	@cmake --preset default >/dev/null
	@cmake --build --preset default -j $(JOBS)

# Only the two programs and the sample distribution, with only what running needs.
demo:
	@JOBS=$(JOBS) bash scripts/demo.sh

test: build
	@ctest --preset default
	@cmake --preset asan >/dev/null
	@cmake --build --preset asan -j $(JOBS)
	@ctest --preset asan

# libFuzzer runs: FUZZ_SECONDS per target (FUZZ_TARGET=name for one of them).
FUZZ_SECONDS ?= 60
fuzz:
	@cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DKDV_FUZZ=ON >/dev/null
	@cmake --build build-fuzz -j $(JOBS)
	@bash tests/fuzz/run.sh build-fuzz $(FUZZ_SECONDS) $(FUZZ_TARGET)

bench: build
	@bash bench/run.sh

pictures: build
	@bash scripts/pictures.sh

install: build
	@DESTDIR="$(DESTDIR)" cmake --install build --prefix "$(PREFIX)" --strip

# The Debian package and its debug symbols, built from debian/ with
# dpkg-buildpackage in a copy of the tree: build/package/*.deb.
package: deps
	@bash scripts/build-package.sh build/package

# Formatting and static checks, not part of make test: make format rewrites
# the C++ sources as .clang-format says; make lint checks that and runs
# clang-tidy (.clang-tidy) over src/. The include-check fixtures keep their
# layout: their line numbers are part of their test.
format:
	@git ls-files 'src/*.h' 'src/*.cpp' 'tests/*.h' 'tests/*.cpp' 'tools/*.cpp' 'bench/*.cpp' ':!tests/layering' | xargs clang-format -i

lint: build
	@JOBS=$(JOBS) bash scripts/lint.sh

clean:
	@rm -rf build build-asan build-fuzz
