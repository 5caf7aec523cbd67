#pragma once
// What sets each level index apart, in one table: every rule that depends on which level is played
// asks it here by name. The level data check holds the scene data against it.
#include <array>
#include <cstddef>

namespace mf {

// Which scenery group the mission scene shows (the other one hides).
enum class Scenery { Kept, Level1To6, Level8to10 };

struct LevelTraits {
  bool campaign = false;              // the campaign proper: progress is stored, NEXT LEVEL goes on
  bool opening = false;               // the opening camera sequence closes the objectives panel
  bool countdown = false;             // a countdown starts when the objectives panel closes
  bool countdownText = false;         // the countdown's text hides when the win panel is closed
  bool countdownAfterRobots = false;  // the win stops the countdown only once no "Robot" is left
  bool autoFireOnClock = false;       // auto-fire shoots only while the countdown runs
  bool mountedGunWave = false;        // the mounted gun and its spawning waves
  bool timedWave = false;             // the timed wave with the wave gun, won by surviving
  bool briefcaseFlare = false;        // the briefcase is won only with the flare gun's way out
  bool doors = false;                 // the exit doors open only once every counted enemy is dead
  bool grenadeOffer = true;           // an empty grenade button offers to buy one
  bool aimHint = false;               // the aim-for-the-head hint shows at the start
  bool stalker = false;               // a stalker (the second melee attacker) hunts among the creatures
  bool rayGun = false;                // the ray gun waits to be picked up
  bool cannon = false;                // an alien cannon covers part of the field
  bool climbDoor = false;             // a rising door whose trigger a climb switches on
  bool droneView = false;             // a scout drone the player can fly from its camera
  int friends = -1;                   // friends along (2, 1 or 0); -1 leaves the scene's as they are
  Scenery scenery = Scenery::Kept;

  // The level brings its enemies in waves of its own, not one by one.
  bool own_waves() const { return mountedGunWave || timedWave; }
};

// The level picker offers indexes 0 to 19.
inline constexpr int kPlayableLevels = 20;
// The table reaches past them: the set-up still places the player on indexes 20 to 29.
inline constexpr int kLevelTraitCount = 30;

namespace detail {
constexpr std::array<LevelTraits, kLevelTraitCount> make_level_traits() {
  std::array<LevelTraits, kLevelTraitCount> t{};
  for (int i = 0; i < kLevelTraitCount; ++i) {
    LevelTraits& l = t[static_cast<std::size_t>(i)];
    l.campaign = i <= 9;
    l.friends = i <= 9 ? 2 : i <= 19 ? 1 : 0;
    if (i <= 19) {
      const unsigned bit = 1u << i;
      l.scenery = (bit & 0xF00u)     ? Scenery::Level8to10
                  : (bit & 0xC0003u) ? Scenery::Level1To6
                                     : Scenery::Kept;
    }
  }
  t[0].opening = true;
  t[3].briefcaseFlare = t[3].doors = true;
  t[4].mountedGunWave = true;
  for (int i : {5, 8, 15, 18}) t[static_cast<std::size_t>(i)].countdown = true;
  t[5].countdownText = t[8].countdownText = true;
  t[5].autoFireOnClock = true;
  t[8].countdownAfterRobots = true;
  t[9].timedWave = t[9].doors = t[9].aimHint = true;
  t[10].grenadeOffer = false;
  t[2].rayGun = true;
  t[6].stalker = t[13].stalker = true;
  t[12].climbDoor = true;
  t[16].cannon = true;
  t[11].droneView = true;
  return t;
}
inline constexpr auto kLevelTraits = make_level_traits();
inline constexpr LevelTraits kNoTraits{};
}  // namespace detail

// The traits of level index `level`; past the table, a level with none of them.
constexpr const LevelTraits& level_traits(int level) {
  return level >= 0 && level < kLevelTraitCount ? detail::kLevelTraits[static_cast<std::size_t>(level)]
                                                : detail::kNoTraits;
}

}  // namespace mf
