// Legacy animation: named clips played and cross-faded on request.
#include <algorithm>

#include "engine/anim/clip_player.h"
#include "engine/core/guard.h"
#include "platform/log.h"
#include "platform/time.h"

namespace mf {

// Plays named clips on an object, with the old clip blended under the new one during a cross-fade.
// awake() binds each clip to a player, and Play() and CrossFade() look among those players, so
// they find no clip before it has run. Both only choose what is current; update() then advances
// the times, applies the poses and fires events. A fade_len above zero marks a running fade.
struct Animation::Runtime {
  std::vector<engine::anim::ClipPlayer> clips;
  int current = -1, previous = -1;
  float t = 0, prev_t = 0;
  float fade = 0, fade_len = 0;
  bool playing = false;
};

void Animation::describe(ClassBuilder<Animation>& c) {
  c.field("clips", &Animation::clips)
      .field("clip", &Animation::clip)
      .field("playAutomatically", &Animation::playAutomatically)
      .op("Play", &Animation::play_op)
      .op("CrossFade", &Animation::cross_fade_op)
      .op("Stop", &Animation::Stop);
}
MF_REGISTER(Animation)

Animation::Animation() : rt_(std::make_unique<Runtime>()) {}
Animation::~Animation() = default;

namespace {
int find_clip(const std::vector<engine::anim::ClipPlayer>& clips, std::string_view name) {
  for (std::size_t i = 0; i < clips.size(); ++i)
    if (clips[i].name() == name) return static_cast<int>(i);
  return -1;
}
}  // namespace

void Animation::awake() {
  // Sized before binding, so the players do not move afterwards; they keep the order of `clips`.
  rt_->clips.assign(clips.size(), {});
  for (std::size_t i = 0; i < clips.size(); ++i) rt_->clips[i].bind(*this, clips[i]);
}

void Animation::on_enable() {
  if (!playAutomatically || clips.empty()) return;
  if (clip.empty()) {
    Play(clips.front().name);
  } else {
    Play(clip);
  }
}

void Animation::Play() {
  if (!clips.empty()) Play(clip.empty() ? clips.front().name : clip);
}

bool Animation::Play(std::string_view name) {
  Runtime& r = *rt_;
  const int i = find_clip(r.clips, name);
  if (i < 0) {
    log::error(str(engine::describe(*this), ": Play: no clip named \"", name, "\""));
    return false;
  }
  r.current = i;
  r.previous = -1;
  r.t = 0;
  r.fade_len = 0;
  r.playing = true;
  // The first frame is shown at once, without waiting for update(). The event range starts at -1
  // so that it takes in time 0, where update() goes on.
  r.clips[i].apply(0, 1);
  r.clips[i].fire(-1, 0);
  return true;
}

void Animation::CrossFade(std::string_view name, float fade) {
  Runtime& r = *rt_;
  const int i = find_clip(r.clips, name);
  if (i < 0) {
    log::error(str(engine::describe(*this), ": CrossFade: no clip named \"", name, "\""));
    return;
  }
  if (fade <= 0) {
    Play(name);
    return;
  }
  // With nothing playing the fade starts from the pose the objects hold now.
  r.previous = r.playing ? r.current : -1;
  // The old clip keeps its own time and moves on during the fade. A fade begun during another
  // takes the incoming clip as its old one and drops the older.
  r.prev_t = r.t;
  r.current = i;
  r.t = 0;
  r.fade = 0;
  r.fade_len = fade;
  r.playing = true;
  r.clips[i].fire(-1, 0);
}

void Animation::Stop() {
  // Objects keep the pose they have, since this only makes update() return early.
  rt_->playing = false;
  rt_->fade_len = 0;
  rt_->previous = -1;
}

bool Animation::IsPlaying(std::string_view name) const {
  const Runtime& r = *rt_;
  if (!r.playing) return false;
  // During a fade both the incoming and the outgoing clip count as playing.
  if (r.current >= 0 && r.clips[r.current].name() == name) return true;
  return r.previous >= 0 && r.clips[r.previous].name() == name;
}

bool Animation::isPlaying() const { return rt_->playing; }

void Animation::update() {
  Runtime& r = *rt_;
  if (!r.playing || r.current < 0) return;
  const float dt = mf::time::delta();
  engine::anim::ClipPlayer& now = r.clips[r.current];
  const float before = r.t;
  r.t += dt;
  if (r.fade_len > 0) {
    r.prev_t += dt;
    r.fade += dt;
    // The old clip goes first at full weight, then the new one over it by its share: 0.1 s into a
    // fade of 0.4 s that is 0.25.
    if (r.previous >= 0) r.clips[r.previous].apply(r.prev_t, 1);
    now.apply(r.t, std::clamp(r.fade / r.fade_len, 0.0f, 1.0f));
    if (r.fade >= r.fade_len) r.fade_len = 0, r.previous = -1;
  } else {
    now.apply(r.t, 1);
  }
  now.fire(before, r.t);
  // A clip that does not loop stops after its last frame has been shown.
  if (!now.loop() && r.t >= now.length()) {
    r.playing = false;
    r.previous = -1;
  }
}

}  // namespace mf
