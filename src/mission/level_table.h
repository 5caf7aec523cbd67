#pragma once
// Per-level lists of the mission scene are indexed by session::levelCount. A list too short for
// the index is scene data that does not fit the level: a ConfigError naming the field and index.
#include <string>
#include <vector>

#include "platform/log.h"
#include "store/session.h"

namespace mf {

template <class List>
auto& entry(List& list, const char* field, int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= list.size())
    throw ConfigError(str(field, "[", index, "]: the list has ", list.size(), " entries"));
  return list[static_cast<std::size_t>(index)];
}

// The current level's entry.
template <class T>
T& per_level(std::vector<T>& list, const char* field) {
  return entry(list, field, session::levelCount);
}

// Level `index`'s object (by default the current level's), which must be set.
inline GameObject& level_object(std::vector<Ref<GameObject>>& list, const char* field,
                                int index = session::levelCount) {
  const Ref<GameObject>& o = entry(list, field, index);
  if (!o.is_set()) throw ConfigError(str(field, "[", index, "] is not set"));
  return *o.get();
}

}  // namespace mf
