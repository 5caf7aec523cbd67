# The two commands of the README: `make play` and `make test`. Everything else is a helper.
.PHONY: play test deps build build-release bench fuzz format clean sounds assets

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
	@ctest --preset debug --repeat until-pass:2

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

# Rebuilds the ground in data/terrain/ and the rocks on it (data/scenes/Industry/Rocks.json) with
# assets/terrain/build.py, then the models in data/models/ and their pictures in docs/characters/
# and docs/props/ with Blender (scripts/install-deps --assets). Each model is its own Blender run, four at a time.
BLENDER ?= blender
CHARACTERS := alien creature friend_a friend_b hostage technician pilot drone
PROPS := crate barrel briefcase health_kit flare_pickup lamp rock_a rock_b dome tank silo solar pipes radar door \
  mounted_post landing_pad control_tower supply_store spaceship
GUNS := glock revolver357 deagle revolver500 carbine rifle smg shotgun sniper heavy mounted laser \
  wave_gun flare_gun knife grenade mine flare_round
assets:
	@scripts/install-deps --assets
	@mkdir -p build/assets
	@/usr/bin/python3 assets/terrain/build.py data
	@printf '%s\n' $(CHARACTERS:%=characters:%) $(PROPS:%=props:%) $(GUNS:%=guns:%) | xargs -P 4 -I{} sh -c \
	  'set -- $$(echo {} | tr : " "); dir=$$(case $$1 in props) echo props;; guns) echo guns;; *) echo characters;; esac); \
	   $(BLENDER) -b --factory-startup --python assets/models/$$1.py -- data/models $$2 \
	   --preview docs/$$dir >build/assets/$$2.log 2>&1 \
	   && grep -h "^$$1.py:" build/assets/$$2.log || { cat build/assets/$$2.log; exit 1; }'
	@cd docs/characters && $(BLENDER) -b --factory-startup --python ../../assets/models/sheet.py -- \
	  ../characters.png 4 $(CHARACTERS:%=%.png) >../../build/assets/sheet.log 2>&1
	@cd docs/props && $(BLENDER) -b --factory-startup --python ../../assets/models/sheet.py -- \
	  ../props.png 5 $(PROPS:%=%.png) >../../build/assets/sheet.log 2>&1
	@cd docs/guns && $(BLENDER) -b --factory-startup --python ../../assets/models/sheet.py -- \
	  ../guns.png 6 $(GUNS:%=%.png) >../../build/assets/sheet.log 2>&1
