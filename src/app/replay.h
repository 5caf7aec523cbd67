#pragma once
// Recording a desktop run's input and playing it back headless to the same state.
#include <cstdint>
#include <string>

#include "engine/core/journal.h"

namespace mf::app {

class Launch;

// Starts the journal of the run `launch` set up; false with `error` when the file cannot be written.
bool start_recording(const Launch& launch, std::string& error);
// Plays every frame of `journal` with its time step and input; stops early if the game quits.
void run_replay(const engine::journal::Journal& journal, engine::journal::AppStateFn app_state);

}  // namespace mf::app
