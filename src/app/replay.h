#pragma once
// Recording a desktop run's input and playing it back headless to the same state.
#include <cstdint>
#include <string>

#include "engine/core/journal.h"

namespace mf::app {

class Launch;

// Starts the journal of the run `launch` set up; false with `error` when the file cannot be written.
bool start_recording(const Launch& launch, std::string& error);
// Writes the journal's recorded options into the store (before the first scene starts, so they are
// in use from its first frame); false with `error` naming the journal's line of a refused one.
bool apply_recorded_options(const engine::journal::Journal& journal, const std::string& file,
                            std::string& error);
// Plays every frame of `journal` with its time step and input; stops early if the game quits.
void run_replay(const engine::journal::Journal& journal, engine::journal::AppStateFn app_state);

}  // namespace mf::app
