#pragma once
// The countdown of the timed missions: goal prefix and minutes:seconds in a text, beeps in the
// last ten seconds, the player's death at zero.
#include <string_view>

#include "platform/audio.h"
#include "platform/ui.h"

namespace mf {

class TimerScript : public Component {
  MF_CLASS(TimerScript)
 public:
  static inline Ref<TimerScript> instance;

  float timeRemaining = 0;
  bool timerIsRunning = false;
  Ref<Text> timeText;
  Ref<AudioClip> timerBeep;

  // Below this many seconds left every frame beeps.
  static constexpr float kBeepBelow = 10;

  void TimerStart();
  void DisplayTime(float timeToDisplay);

  // The goal prefix of a level index; empty for levels that have none.
  static std::string_view prefix_of(int level);

  void start() override;
  void update() override;
};

}  // namespace mf
