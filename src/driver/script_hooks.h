#pragma once
// Script commands and conditions that belong to other subsystems (the ad networks, analytics, the
// app state, the UTC clock, the fighting kit, the autopilot). The driver hands them the whole line;
// each answers for its own words.
#include <string>
#include <vector>

#include "driver/script_line.h"

namespace mf::app {

// Outcome of a hooked condition, as the driver reports it.
struct HookCheck {
  enum State { Held, NotHeld, Error, Unknown } state = Unknown;
  std::string got;  // NotHeld: what was seen; Error: what is wrong
};

// `ads ...`, `adcalls clear`, `app background|foreground`, `clock advance S`.
// Returns false when the command is not one of these; otherwise sets `error` ("" on success).
bool run_sdk_command(const std::vector<Word>& words, std::string& error);

// `event NAME`, `events NAME...`, `no event NAME`, `adcall NAME [UNIT]`, `no adcall NAME [UNIT]`.
// Unknown when the condition is not one of these.
HookCheck check_sdk_condition(const std::vector<Word>& words);

// `kill TARGET [head] [from player|npc|explosion] [distance D]`: lethal damage as the fight would deal it.
// Returns false when the command is not one of the fighting kit's; otherwise sets `error`.
bool run_kit_command(const std::vector<Word>& words, std::string& error);

// `autoplay on [LEVEL_SECONDS] [menus]`, `autoplay off`: switches the autopilot, on the menus too
// with `menus`. Returns false when the command is not this one; otherwise sets `error`.
bool run_autopilot_command(const std::vector<Word>& words, std::string& error);

// Called once before the script's first line, and at `start` (before the first scene loads).
void sdk_script_begin();
void sdk_script_started();

}  // namespace mf::app
