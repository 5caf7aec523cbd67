#pragma once
// The lists of live brains, markers and drones: joined on enable, left on disable, each member
// remembering its index so that leaving is a swap with the last.
#include <cstdint>
#include <vector>

namespace mf::kit {

template <class T>
void join(std::vector<T*>& list, T* member, int32_t& slot) {
  slot = static_cast<int32_t>(list.size());
  list.push_back(member);
}

// T::slot_of(T*) gives the member's slot field.
template <class T>
void leave(std::vector<T*>& list, T* member, int32_t& slot, int32_t& (*slot_of)(T*)) {
  if (slot >= 0 && slot < static_cast<int32_t>(list.size()) && list[slot] == member) {
    list[slot] = list.back();
    slot_of(list[slot]) = slot;
    list.pop_back();
  }
  slot = -1;
}

}  // namespace mf::kit
