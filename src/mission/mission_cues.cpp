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
  for (const NpcBrain* b : NpcBrain::all()) {
    if (b->side() != NpcBrain::Side::Alien || (b->state != NpcBrain::Chase && b->state != NpcBrain::Attack))
      continue;
    if (b->state == NpcBrain::Attack && b->object().compare_tag(creature)) {
      attacking_now_.push_back(b);
      const bool was = std::find(attacking_.begin(), attacking_.end(), b) != attacking_.end();
      if (!was && attack && now - last_attack_ > 0.6) {
        last_attack_ = now;
        audio::PlayAtOptions o;
        o.minDistance = 3, o.maxDistance = 50;
        const audio::Variation d = audio::vary(0.1f, 0.1f);
        o.pitch = d.pitch;
        audio::play_at(attack, b->transform().position(), kit::sound_fx_volume() * d.volume, o);
      }
    }
    now_.push_back(b);
    // One cry at a time: a pack that turns together is heard as one.
    const bool was = std::find(engaged_.begin(), engaged_.end(), b) != engaged_.end();
    if (!was && alert && now - last_alert_ > 1.5) {
      last_alert_ = now;
      audio::PlayAtOptions o;
      o.minDistance = 4, o.maxDistance = 70;
      audio::play_at(alert, b->transform().position(), kit::sound_fx_volume() * 0.9f, o);
    }
  }
  engaged_.swap(now_);
  attacking_.swap(attacking_now_);
}

}  // namespace mf
