#pragma once
// The main-thread queue: any thread may post; everything posted runs at the start of the next frame.
#include <functional>

namespace mf::main_thread {

// Queues work for the start of the next frame; a throw is logged and the rest still runs.
void post(std::function<void()> work);
// Whether the caller runs on the thread that started the program.
bool is_main_thread();

}  // namespace mf::main_thread
