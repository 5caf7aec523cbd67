#pragma once
// A stand-in player for headless runs: it reads the screen and the mission as a player would and
// answers through the player's own controls (move stick, look, trigger, jump, panel buttons). It
// steps once after every frame while switched on.
#include <string>
#include <vector>

#include "app/script_line.h"

namespace mf::app::autopilot {

// Switches the player on or off; off lets go of every control it holds. A level it has not won
// within `level_limit` seconds of game time is given up (logged) and the autopilot switches off.
void enable(bool on, double level_limit = 300);
bool enabled();

// Levels it has seen to the save panel since it was switched on.
int levels_won();

// `autoplay on [LIMIT]` / `autoplay off` for scenario scripts. False when the line is not this
// command; otherwise sets `error` ("" on success).
bool run_command(const std::vector<Word>& words, std::string& error);

}  // namespace mf::app::autopilot
