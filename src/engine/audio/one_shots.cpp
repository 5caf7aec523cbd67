// The record of one-shot sounds: a fixed ring, so playing a sound never allocates here.
#include <array>

#include "platform/audio.h"
#include "platform/object.h"

namespace mf::audio {

namespace {
constexpr std::size_t kKept = 1024;
std::array<OneShotPlayed, kKept> g_ring;
std::size_t g_count = 0;  // ever recorded
}  // namespace

void record_one_shot(const Ref<AudioClip>& clip, const GameObject* source) {
  OneShotPlayed& slot = g_ring[g_count % kKept];
  slot.clip = clip;
  slot.source = source ? source->weak_from_this() : std::weak_ptr<const GameObject>{};
  ++g_count;
}

std::vector<OneShotPlayed> one_shots_played() {
  std::vector<OneShotPlayed> out;
  const std::size_t first = g_count > kKept ? g_count - kKept : 0;
  for (std::size_t i = first; i < g_count; ++i) out.push_back(g_ring[i % kKept]);
  return out;
}

}  // namespace mf::audio
