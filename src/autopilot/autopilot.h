#pragma once
// A stand-in player for headless runs: it reads the screen and the mission as a player would and
// answers through the player's own controls (move stick, look, trigger, jump, panel buttons). It
// steps once after every frame while switched on.
#include <functional>
#include <string>

namespace mf::app::autopilot {

// Switches the player on or off; off lets go of every control it holds. A level it has not won
// within `level_limit` seconds of game time is given up (logged) and the autopilot switches off;
// playing the menus, so is a wait that long for a mission to start.
void enable(bool on, double level_limit = 300);
bool enabled();

// Levels it has seen to the save panel since it was switched on.
int levels_won();

// Keeps a picture of each win and save panel it meets as DIR/level-N-win.png and
// DIR/level-N-save.png ("" stops). It waits on each panel until the picture is taken, so only a
// run that draws frames and asks `screenshot_wanted` after each may set this.
void keep_panels(const std::string& dir);
// The file the frame just drawn should be saved as, once; "" when none is wanted.
std::string screenshot_wanted();

// Where full-screen adverts are drawn (the desktop), the autopilot asks this each frame: true
// while one is up, and the hook presses its close or skip button once it offers one.
void watch_adverts(std::function<bool()> advert_up);

// Outside missions too: agrees to the first-start notice and starts the furthest level open from
// the menu (a whole run from the splash). Off, it waits for a mission to be started.
void play_menus(bool on);

// Leaves every panel of a mission to the player (real input in a desktop test): it waits while one
// is up and fights, walks and takes objectives otherwise.
void leave_panels(bool on);

// Plays to lose: each mission starts on 15 hit points (the low-health offer comes up at once) and
// it walks to the enemies without firing.
void play_to_lose(bool on);

// Ends the run (the world's quit) on the save panel of the Nth level won; 0 plays on.
void quit_after(int levels);
// Ends the run (the world's quit) when a level is given up, so an unattended run does not idle on.
void quit_on_give_up(bool on);
// Whether a level was given up since it was last switched on.
bool gave_up();

}  // namespace mf::app::autopilot
