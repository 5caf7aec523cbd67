/*
 * Turns an animation definition into tracks and events tied to live objects, then plays them by
 * time. bind must come first: it resolves targets and operations, sorts the keys and settles the
 * length that local and fire rely on. After that a caller passes play times, not clip times. apply
 * wraps or clamps the time through local, samples each track and writes the pose, while fire works
 * on the unwrapped interval so that no loop wrap is lost.
 */
#include "engine/anim/clip_player.h"

#include <algorithm>
#include <cmath>

#include "engine/core/guard.h"
#include "platform/log.h"

namespace mf::engine::anim {

namespace {
// Needs keys that are non-empty and sorted by time, which bind ensures. Rotations are slerped as
// quaternions into rot, and the returned vector is then of no use to apply.
vec3 sample(const std::vector<AnimKey>& keys, float t, bool euler, quat* rot) {
  if (keys.size() == 1 || t <= keys.front().time) {
    if (rot) *rot = euler_to_quat(keys.front().value);
    return keys.front().value;
  }
  if (t >= keys.back().time) {
    if (rot) *rot = euler_to_quat(keys.back().value);
    return keys.back().value;
  }
  // Both ends are handled above, so the key found has a predecessor. With keys at 0, 1, 1 and 2, t
  // = 1 starts from the second key at 1, which makes equal times a clean jump.
  auto it =
      std::upper_bound(keys.begin(), keys.end(), t, [](float v, const AnimKey& k) { return v < k.time; });
  const AnimKey& b = *it;
  const AnimKey& a = *(it - 1);
  const float span = b.time - a.time;
  const float u = span > 0 ? (t - a.time) / span : 1;
  if (euler && rot) *rot = glm::slerp(euler_to_quat(a.value), euler_to_quat(b.value), u);
  return a.value + (b.value - a.value) * u;
}
}  // namespace

void ClipPlayer::bind(const Component& owner, const AnimClip& def) {
  name_ = def.name;
  loop_ = def.loop;
  tracks_.clear();
  events_.clear();
  float last = 0;
  const std::string where = describe(owner) + ": clip \"" + def.name + "\"";
  for (std::size_t i = 0; i < def.tracks.size(); ++i) {
    const AnimTrack& t = def.tracks[i];
    Track tr;
    if (t.property == "position") {
      tr.prop = kPosition;
    } else if (t.property == "rotation") {
      tr.prop = kRotation;
    } else if (t.property == "scale") {
      tr.prop = kScale;
    } else {
      log::error(
          str(where, " track ", i, ": unknown property \"", t.property, "\" (position, rotation, scale)"));
      continue;
    }
    tr.target = t.path.empty() ? owner.object_ref() : owner.object().find_child(t.path);
    if (!tr.target) {
      log::error(str(where, " track ", i, ": no child \"", t.path, "\""));
      continue;
    }
    // Dropped without a message, because sample reads the first and last key unconditionally.
    if (t.keys.empty()) continue;
    tr.keys = t.keys;
    std::stable_sort(tr.keys.begin(), tr.keys.end(),
                     [](const AnimKey& a, const AnimKey& b) { return a.time < b.time; });
    last = std::max(last, tr.keys.back().time);
    tracks_.push_back(std::move(tr));
  }
  for (const AnimEventDef& e : def.events) {
    // One event calls every component on the object that has an operation of this name, in
    // component order.
    Ev ev{e.time, {}};
    for (const auto& c : owner.object().components()) {
      const OpDesc* op = c->info().op(e.function);
      if (!op) continue;
      Call call;
      call.target = c;
      call.op = op;
      call.arg.kind = op->arg;
      call.arg.i = e.intParameter;
      call.arg.f = e.floatParameter;
      call.arg.s = e.stringParameter;
      ev.calls.calls.push_back(std::move(call));
    }
    if (ev.calls.empty()) {
      log::error(str(where, ": event at ", e.time, " s: no component on the object has an operation named \"",
                     e.function, "\""));
      continue;
    }
    last = std::max(last, e.time);
    events_.push_back(std::move(ev));
  }
  // With no explicit length, a last key at 1.5 and a last event at 2 give 2.
  length_ = def.length > 0 ? def.length : last;
  own_length_ = def.length > 0 || !tracks_.empty() || !events_.empty();
}

float ClipPlayer::local(float t) const {
  if (length_ <= 0) return 0;
  if (loop_) {
    const float m = std::fmod(t, length_);
    // fmod keeps the sign of t: at length 2, -0.5 becomes 1.5.
    return m < 0 ? m + length_ : m;
  }
  return std::clamp(t, 0.0f, length_);
}

void ClipPlayer::apply(float t, float weight) const {
  const float lt = local(t);
  for (const Track& tr : tracks_) {
    if (!tr.target) continue;
    Transform& x = tr.target->transform();
    quat q;
    const vec3 v = sample(tr.keys, lt, tr.prop == kRotation, tr.prop == kRotation ? &q : nullptr);
    switch (tr.prop) {
      case kPosition:
        x.set_local_position(weight >= 1 ? v : glm::mix(x.local_position(), v, weight));
        break;
      case kScale:
        x.set_local_scale(weight >= 1 ? v : glm::mix(x.local_scale(), v, weight));
        break;
      case kRotation:
        // A partial weight blends from whatever pose is there now, so the order in which clips are
        // applied matters.
        x.set_local_rotation(weight >= 1 ? q : glm::slerp(x.local_rotation(), q, weight));
        break;
    }
  }
}

void ClipPlayer::fire(float from, float to) const {
  if (events_.empty() || to <= from) return;
  if (!loop_ || length_ <= 0) {
    const float end = length_ > 0 ? std::min(to, length_) : to;
    for (const Ev& e : events_) {
      if (e.time > from && e.time <= end) e.calls.invoke();
    }
    return;
  }
  // Looping: an event sounds at e.time + k * length for every cycle k >= 0 inside (from, to].
  for (const Ev& e : events_) {
    // First cycle strictly after from. With length 2, an event at 0.5 and the interval (1.9, 4.6],
    // k starts at 1 and the calls fall at 2.5 and 4.5.
    long k = std::max(0L, static_cast<long>(std::floor((from - e.time) / length_)) + 1);
    for (; e.time + static_cast<float>(k) * length_ <= to; ++k) e.calls.invoke();
  }
}

}  // namespace mf::engine::anim
