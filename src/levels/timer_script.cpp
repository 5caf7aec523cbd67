/*
 * Counts a mission's time down once TimerStart() is called and kills the player when it runs out.
 * update() subtracts the frame time and passes the rest to DisplayTime(), which writes it only on
 * levels that prefix_of() gives a goal text. timeRemaining must be set before the countdown
 * starts, since its default of 0 ends it on the first update.
 */
#include "levels/timer_script.h"

#include <cmath>
#include <cstdio>

#include "platform/kit/player_controller.h"
#include "platform/time.h"
#include "store/session.h"

namespace mf {

void TimerScript::describe(ClassBuilder<TimerScript>& c) {
  c.field("timeRemaining", &TimerScript::timeRemaining)
      .field("timerIsRunning", &TimerScript::timerIsRunning)
      .field("timeText", &TimerScript::timeText)
      .field("timerBeep", &TimerScript::timerBeep)
      .static_field("instance", &TimerScript::instance)
      .op("TimerStart", &TimerScript::TimerStart)
      .op("DisplayTime", &TimerScript::DisplayTime);
}
MF_REGISTER(TimerScript)

std::string_view TimerScript::prefix_of(int level) {
  switch (level) {
    case 5:
    case 15:
    case 18:
      return "TIME TO KILL ALL ALIENS:   ";
    case 7:
      return "TIME LEFT TO FIND BREIFCASE:   ";
    case 8:
      return "DESTORY THE DRONES BEFORE:   ";
    case 9:
      return "TIME LEFT TO DIFFUSE BOMB:   ";
    default:
      return {};
  }
}

void TimerScript::start() {
  instance = self<TimerScript>();
  timerIsRunning = false;
  if (timeText) timeText->object().set_active(true);
}

void TimerScript::TimerStart() { timerIsRunning = true; }

void TimerScript::DisplayTime(float timeToDisplay) {
  // The added second makes the display show the second being counted down, not the one past.
  const float u = timeToDisplay + 1;
  // With 59.2 s left, u is 60.2 and the text reads 01:00; a last step to -0.01 gives 0.99 and
  // reads 00:00.
  const auto minutes = static_cast<long long>(std::floor(u / 60));
  const auto secs = static_cast<long long>(std::floor(std::fmod(u, 60.0f)));
  const std::string_view prefix = prefix_of(session::levelCount);
  if (prefix.empty() || !timeText) return;
  char digits[48];
  const int n = std::snprintf(digits, sizeof digits, "%02lld:%02lld", minutes, secs);
  std::string& out = timeText->text;
  out.assign(prefix);
  out.append(digits, n > 0 ? static_cast<size_t>(n) : 0);
}

void TimerScript::update() {
  if (!timerIsRunning) return;
  auto pc = PlayerController::instance;
  // Tested before this frame's subtraction, so the frame that crosses below 10 is still silent.
  if (timeRemaining < kBeepBelow && pc && pc->alertSource) pc->alertSource->PlayOneShot(timerBeep);
  if (timeRemaining > 0) {
    timeRemaining -= time::delta();
    DisplayTime(timeRemaining);
    return;
  }
  // Reached on the update after the time hits 0 or less; clearing the flag keeps later updates
  // from repeating the death.
  timeRemaining = 0;
  timerIsRunning = false;
  if (pc) {
    if (pc->ammoDisplay) pc->ammoDisplay->set_active(false);
    if (!pc->dead()) pc->Die();
  }
}

}  // namespace mf
