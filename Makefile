# Entry points for a new machine: `make run` and `make test` install what the build
# needs, build, and then run the program or every test.
BUILD ?= build
JOBS  ?= $(shell nproc)

.PHONY: deps build run test asan clean

deps:
	@bash scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@echo "The Brisquel window is not built yet; the engine and its tests are." >&2

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The tests once more under AddressSanitizer and UndefinedBehaviorSanitizer.
asan: deps
	cmake -S . -B $(BUILD)-asan -DCMAKE_BUILD_TYPE=Debug -DBRISQUEL_SANITIZE=ON -DBRISQUEL_BENCH=OFF
	cmake --build $(BUILD)-asan -j $(JOBS)
	cd $(BUILD)-asan && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD) $(BUILD)-asan
