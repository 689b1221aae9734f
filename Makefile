# make demo   installs what is missing, builds, and runs the demo script
# make test   installs what is missing, builds, and runs every test
# make bench  builds and runs the benchmarks
# make test-package  packs the package with this machine's prebuilt binaries,
#                    installs it in a fresh directory and runs the README's examples

JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: deps build demo test test-cpp test-js test-package bench clean

deps:
	@scripts/install-deps.sh

build: deps
	npx cmake-js build --parallel $(JOBS) --CDBRIDGE_TESTS=ON

demo: build
	node examples/demo.js

test: build
	ctest --test-dir build --output-on-failure -j $(JOBS)
	node scripts/run-js-tests.js

test-package: deps
	node scripts/prebuild.js
	node --test tests/package/

bench: deps
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DBRIDGE_BENCHMARKS=ON
	cmake --build build-bench --parallel $(JOBS)
	build-bench/bridge_bench

clean:
	rm -rf build build-bench build-prebuild prebuilds
