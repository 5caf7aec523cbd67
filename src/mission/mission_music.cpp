#include "mission/mission_music.h"

#include "platform/kit/npc_brain.h"
#include "platform/kit/player_controller.h"
#include "platform/object.h"
#include "platform/time.h"

namespace mf {

void MissionMusic::describe(ClassBuilder<MissionMusic>& c) {
  c.field("calm", &MissionMusic::calm)
      .field("fight", &MissionMusic::fight)
      .field("winSting", &MissionMusic::winSting)
      .field("loseSting", &MissionMusic::loseSting)
      .field("fadeSeconds", &MissionMusic::fadeSeconds)
      .field("calmAfter", &MissionMusic::calmAfter)
      .field("fighting", &MissionMusic::fighting)
      .field("ended", &MissionMusic::ended);
}
MF_REGISTER(MissionMusic)

namespace {

bool aliens_engaged() {
  for (const NpcBrain* b : NpcBrain::all()) {
    if (b->side() == NpcBrain::Side::Alien && (b->state == NpcBrain::Chase || b->state == NpcBrain::Attack))
      return true;
  }
  return false;
}

}  // namespace

void MissionMusic::start() { source_ = get_component<AudioSource>(); }

void MissionMusic::update() {
  if (!source_) return;
  if (ended) {
    // After the win sting the calm track comes back for the walk to the exit, rising under the
    // sting's last second; not while the game holds the music for its pause.
    const bool sting_ending =
        !source_->isPlaying() || (source_->clip && source_->time() > source_->clip->length() - 1);
    if (won_ && sting_ending && !source_->isPaused() && calm) {
      won_ = false;
      source_->loop = true;
      source_->CrossFade(calm, fadeSeconds);
    }
    return;
  }
  // The game starts the music and pauses it with the game; switching waits while it is held.
  if (!source_->isPlaying()) return;
  if (auto pc = PlayerController::instance) {
    const bool won = pc->WinPanel && pc->WinPanel->active_self();
    if (won || pc->dead()) {
      ended = true;
      fighting = false;
      won_ = won;
      source_->loop = false;
      source_->CrossFade(won ? winSting : loseSting, 0.4f);
      return;
    }
  }
  // The brains are looked at a few times a second, not every frame.
  const double now = time::realtime();
  if (now < next_check_) return;
  next_check_ = now + 0.25;
  if (aliens_engaged()) last_engaged_ = now;
  fighting = now - last_engaged_ < calmAfter;
  const Ref<AudioClip>& want = fighting ? fight : calm;
  if (want && source_->clip.get() != want.get()) source_->CrossFade(want, fadeSeconds);
}

}  // namespace mf
