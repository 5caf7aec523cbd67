#pragma once
// Which quality preset a run uses: the command line's, else the player's stored choice, else the
// one the device-memory gates imply.
#include <optional>

#include "platform/quality.h"

namespace mf::quality_choice {

// The command line's preset wins over the stored one for this run (nullopt: none given).
void set_command_line(std::optional<quality::Preset> preset);
// The stored choice; a stored value that names no preset is logged and counts as none.
std::optional<quality::Preset> stored();
// Called by the ad manager once its memory gates have set the texture level: applies the preset of
// this run. The gates' preset keeps the texture level they chose. The player's render scale, when
// stored, is laid over a stored or gated preset (not over the command line's).
void apply_at_start();
// The player's choice: applied now and stored for the next runs; the preset's render scale replaces
// the player's own.
void choose(quality::Preset preset);
// The preset after `preset`, high wrapping round to low (the settings screens' button).
quality::Preset next(quality::Preset preset);

}  // namespace mf::quality_choice
