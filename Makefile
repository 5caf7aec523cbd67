# The two commands of the README: `make play` and `make test`. Everything else is a helper.
.PHONY: play test deps build build-release bench fuzz format clean sounds

ARGS ?=

deps:
	@scripts/install-deps

build-release: deps
	@cmake --preset release >/dev/null
	@cmake --build --preset release

play: build-release
	./build/release/src/marsfront $(ARGS)

test: deps
	@cmake --preset debug >/dev/null
	@cmake --build --preset debug
	@cmake --preset tsan >/dev/null
	@cmake --build --preset tsan
	@cmake --preset fuzz >/dev/null
	@cmake --build --preset fuzz
	@ctest --preset tsan
	@ctest --preset fuzz
	@ctest --preset debug

bench: build-release
	@for b in build/release/bench/bench_*; do echo "== $$b"; $$b; done

# Every fuzz target for FUZZ_SECONDS each (default 60); see scripts/fuzz.
FUZZ_SECONDS ?= 60
fuzz: deps
	@scripts/fuzz -t $(FUZZ_SECONDS)

# Rebuilds data/sound/ from assets/sound/ (see README "Sound").
sounds:
	@scripts/install-deps --assets && scripts/build-sounds

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf build
