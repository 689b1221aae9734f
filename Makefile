# make demo   installs what the module needs, builds it (no test programs), and runs the
#             walkthrough of the vault client and two devices syncing through a folder
# make test   installs what is missing, builds, and runs every test
# make bench  builds and runs the benchmarks
# make test-package  packs the package with this machine's prebuilt binaries,
#                    installs it in a fresh directory and runs the README's examples
# make build-windows  cross builds the Windows modules and C++ test programs (build-windows)
# make test-windows   runs those tests under Wine: the .exe programs, and tests/js on node.exe
# make check-windows  compiles every library for Windows, without linking the modules
# make test-sanitize  every test against an AddressSanitizer + UBSan build (build-asan)
# make fuzz     runs every libFuzzer harness for 10 minutes (build-fuzz); fuzz-ci for 1

JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BENCH_RUNS ?= 5

.PHONY: deps deps-demo build build-demo demo test test-cpp test-js test-package build-windows test-windows check-windows bench clean \
        build-sanitize test-sanitize build-fuzz fuzz fuzz-ci

deps:
	@scripts/install-deps.sh

deps-demo:
	@scripts/install-deps.sh --demo

# cmake-js configures build/ only when it has no CMake cache yet, so a build/
# that `make demo` configured without the test programs is configured again.
build: deps
	@grep -qx 'BRIDGE_TESTS:BOOL=ON' build/CMakeCache.txt 2>/dev/null || npx cmake-js configure --CDBRIDGE_TESTS=ON
	npx cmake-js build --parallel $(JOBS) --CDBRIDGE_TESTS=ON

# The modules alone: no GoogleTest programs, cross compilers or sanitizer tool
# chains. A build/ configured with the test programs is used as it is.
build-demo: deps-demo
	npx cmake-js build --parallel $(JOBS) --CDBRIDGE_TESTS=OFF

demo: build-demo
	node examples/walkthrough.js
	node examples/folder-sync.js

test: build
	ctest --test-dir build --output-on-failure --no-tests=error -j $(JOBS)
	node scripts/run-js-tests.js

test-package: deps
	node scripts/prebuild.js
	node --test tests/package/

# MinGW-w64 with static libsodium, simdjson and GoogleTest built from Debian's
# sources (build-deps, kept between runs); Wine in a prefix inside build-windows.
build-windows: deps
	JOBS=$(JOBS) scripts/windows/build.sh

test-windows: build
	JOBS=$(JOBS) scripts/windows/test.sh

check-windows: deps
	JOBS=$(JOBS) scripts/windows/build.sh bridge_calls bridge_binding

# The core in its own Release build, then the script calls on the module of `make build`.
bench: build
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DBRIDGE_BENCHMARKS=ON
	cmake --build build-bench --parallel $(JOBS)
	build-bench/bridge_bench
	node bench/calls.mjs $(BENCH_RUNS)
	node bench/cli.mjs $(BENCH_RUNS)
	node bench/sync.mjs $(BENCH_RUNS)
	node bench/audit.mjs $(BENCH_RUNS)

build-sanitize: deps
	npx cmake-js build --out build-asan --parallel $(JOBS) --CDBRIDGE_TESTS=ON --CDBRIDGE_SANITIZE=ON

# Undefined behaviour aborts the program that meets it; the stack says where.
test-sanitize: export UBSAN_OPTIONS = print_stacktrace=1
test-sanitize: build-sanitize
	ctest --test-dir build-asan --output-on-failure --no-tests=error -j $(JOBS)
	scripts/run-js-tests-sanitized.sh build-asan

build-fuzz: deps
	CXX=clang++-14 cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRIDGE_FUZZ=ON
	cmake --build build-fuzz --parallel $(JOBS)

fuzz: build-fuzz
	fuzz/run.sh build-fuzz 600

fuzz-ci: build-fuzz
	fuzz/run.sh build-fuzz 60

clean:
	rm -rf build build-bench build-prebuild prebuilds build-asan build-fuzz build-windows build-deps
