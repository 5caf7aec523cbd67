#pragma once
// The main-thread queue: any thread may post; everything posted runs at the start of the next frame.
#include <functional>

namespace mf::main_thread {

void post(std::function<void()> work);
bool is_main_thread();

}  // namespace mf::main_thread
