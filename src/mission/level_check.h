#pragma once
// The level data check: every level the picker offers has an entry in each per-level list, and
// each level's enemy total is the number of enemies that can die there. Run by the tests over the
// shipped scene and by the game when the mission scene loads.
#include <string>
#include <vector>

#include "platform/component.h"
#include "store/level_traits.h"

namespace mf {

class GameManager;
class ActiveEnemyAtATime;
class LevelsWiseObjectsActivation;

namespace levels {

using mf::kPlayableLevels;

// Tagged enemies with a damage receiver that the level can show: under its root, its own objects
// and, on the first level, the objects its opening reveals; list entries that the one-at-a-time
// activator reaches. Each counted once.
int enemies_that_can_die(int level, const GameManager& gm, const ActiveEnemyAtATime* roll,
                         const LevelsWiseObjectsActivation* objects);

// One line per problem, each naming the level and the list; empty when the data fits.
std::vector<std::string> check_levels(const GameManager& gm, const ActiveEnemyAtATime* roll,
                                      const LevelsWiseObjectsActivation* objects);

// What every mission shares, one line per problem: each first-person gun of the player (and each
// gun waiting in a level) sways, and boundary walls with their warning enclose every level's
// player spawn.
std::vector<std::string> check_placements(const GameManager& gm);

}  // namespace levels

// Logs the level data check when the mission scene starts.
class LevelDataCheck : public Component {
  MF_CLASS(LevelDataCheck)
 public:
  int problems = 0;  // found at the last start
  void start() override;
};

}  // namespace mf
