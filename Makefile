# make demo   installs what is missing, builds, and runs the demo script
# make test   installs what is missing, builds, and runs every test
# make bench  builds and runs the benchmarks

JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BENCH_RUNS ?= 5

.PHONY: deps build demo test test-cpp test-js bench clean

deps:
	@scripts/install-deps.sh

build: deps
	npx cmake-js build --parallel $(JOBS) --CDBRIDGE_TESTS=ON

demo: build
	node examples/demo.js

test: build
	ctest --test-dir build --output-on-failure -j $(JOBS)
	node scripts/run-js-tests.js

# The core in its own Release build, then the script calls on the module of `make build`.
bench: build
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DBRIDGE_BENCHMARKS=ON
	cmake --build build-bench --parallel $(JOBS)
	build-bench/bridge_bench
	node bench/calls.mjs $(BENCH_RUNS)

clean:
	rm -rf build build-bench
