# The two commands of the README: `make play` and `make test`. Everything else is a helper.
.PHONY: play test deps build build-release bench format clean assets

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
	@ctest --preset tsan
	@ctest --preset debug

bench: build-release
	@for b in build/release/bench/bench_*; do echo "== $$b"; $$b; done

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf build

# Rebuilds the models in data/models/ and their pictures in docs/characters/ with Blender
# (scripts/install-deps --assets). Each model is its own Blender run, four at a time.
BLENDER ?= blender
CHARACTERS := alien creature friend_a friend_b hostage technician pilot drone
assets:
	@scripts/install-deps --assets
	@mkdir -p build/assets
	@printf '%s\n' $(CHARACTERS) | xargs -P 4 -I{} sh -c \
	  '$(BLENDER) -b --factory-startup --python assets/models/characters.py -- data/models {} \
	   --preview docs/characters >build/assets/{}.log 2>&1 \
	   && grep -h "^characters.py:" build/assets/{}.log || { cat build/assets/{}.log; exit 1; }'
	@cd docs/characters && $(BLENDER) -b --factory-startup --python ../../assets/models/sheet.py -- \
	  ../characters.png $(CHARACTERS:%=%.png) >../../build/assets/sheet.log 2>&1
