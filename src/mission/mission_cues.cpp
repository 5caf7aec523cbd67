#include "mission/mission_cues.h"

#include <algorithm>

#include "platform/kit/npc_brain.h"
#include "platform/kit/one_shot.h"
#include "platform/kit/player_controller.h"
#include "platform/object.h"
#include "platform/time.h"

namespace mf {

void MissionCues::describe(ClassBuilder<MissionCues>& c) {
  c.field("alert", &MissionCues::alert)
      .field("attack", &MissionCues::attack)
      .field("heartbeat", &MissionCues::heartbeat)
      .field("lowHealth", &MissionCues::lowHealth);
}
MF_REGISTER(MissionCues)

namespace {

bool in(const std::vector<const NpcBrain*>& list, const NpcBrain* b) {
  return std::find(list.begin(), list.end(), b) != list.end();
}

// A creature's sound where it stands, a little different each time.
void cry(const Ref<AudioClip>& clip, const NpcBrain& b, float max_distance) {
  audio::PlayAtOptions o;
  o.minDistance = 4, o.maxDistance = max_distance;
  const audio::Variation d = audio::vary(0.1f, 0.08f);
  o.pitch = d.pitch;
  audio::play_at(clip, b.transform().position(), kit::sound_fx_volume() * 0.9f * d.volume, o);
}

}  // namespace

void MissionCues::update() {
  // Sounds run on real time, but a held game (time scale 0) has no fight to tell of.
  if (time::scale() <= 0) return;
  const double now = time::realtime();
  auto pc = PlayerController::instance;
  if (pc && heartbeat && !pc->dead() && pc->hitPoints > 0 && pc->hitPoints < lowHealth && now >= next_beat_) {
    const float low = 1 - std::clamp(pc->hitPoints / lowHealth, 0.0f, 1.0f);
    next_beat_ = now + 1.0 - 0.5 * low;
    if (pc->oneShotSource)
      pc->oneShotSource->PlayOneShot(heartbeat, kit::sound_fx_volume() * (0.5f + 0.5f * low));
  }
  if (now < next_check_) return;
  next_check_ = now + 0.2;
  now_.clear();
  attacking_now_.clear();
  static const TagId creature = tag_id("Creature");
  // One cry at a time: a pack that turns together is heard as one.
  for (const NpcBrain* b : NpcBrain::all()) {
    if (b->side() != NpcBrain::Side::Alien || (b->state != NpcBrain::Chase && b->state != NpcBrain::Attack))
      continue;
    now_.push_back(b);
    if (!in(engaged_, b) && alert && now - last_alert_ > 1.5) last_alert_ = now, cry(alert, *b, 70);
    if (b->state != NpcBrain::Attack || !b->object().compare_tag(creature)) continue;
    attacking_now_.push_back(b);
    if (!in(attacking_, b) && attack && now - last_attack_ > 0.6) last_attack_ = now, cry(attack, *b, 50);
  }
  engaged_.swap(now_);
  attacking_.swap(attacking_now_);
}

}  // namespace mf
