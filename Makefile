# make demo   installs what is missing, builds, and runs the demo script
# make test   installs what is missing, builds, and runs every test
# make bench  builds and runs the benchmarks
# make test-sanitize  every test against an AddressSanitizer + UBSan build (build-asan)
# make fuzz     runs every libFuzzer harness for 10 minutes (build-fuzz); fuzz-ci for 1

JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: deps build demo test test-cpp test-js bench clean build-sanitize test-sanitize build-fuzz fuzz fuzz-ci

deps:
	@scripts/install-deps.sh

build: deps
	npx cmake-js build --parallel $(JOBS) --CDBRIDGE_TESTS=ON

demo: build
	node examples/demo.js

test: build
	ctest --test-dir build --output-on-failure -j $(JOBS)
	node scripts/run-js-tests.js

bench: deps
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DBRIDGE_BENCHMARKS=ON
	cmake --build build-bench --parallel $(JOBS)
	build-bench/bridge_bench

build-sanitize: deps
	npx cmake-js build --out build-asan --parallel $(JOBS) --CDBRIDGE_TESTS=ON --CDBRIDGE_SANITIZE=ON

test-sanitize: build-sanitize
	ctest --test-dir build-asan --output-on-failure -j $(JOBS)
	scripts/run-js-tests-sanitized.sh build-asan/Release/bridge.node

build-fuzz: deps
	CXX=clang++-14 cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRIDGE_FUZZ=ON
	cmake --build build-fuzz --parallel $(JOBS)

fuzz: build-fuzz
	fuzz/run.sh build-fuzz 600

fuzz-ci: build-fuzz
	fuzz/run.sh build-fuzz 60

clean:
	rm -rf build build-bench build-asan build-fuzz
