/*
 * Types the level's objective into the manager's text from a routine, so typing goes on across
 * frames after start() returns. start() takes the message and requires the manager and the holder;
 * TypeText() then ends quietly if either disappears.
 */
#include "mission/autotype.h"

#include "mission/game_manager.h"
#include "mission/level_table.h"
#include "platform/kit/one_shot.h"

namespace mf {

void Autotype::describe(ClassBuilder<Autotype>& c) {
  c.field("letterPause", &Autotype::letterPause)
      .field("sound", &Autotype::sound)
      .field("message", &Autotype::message)
      .field("voice", &Autotype::voice)
      .field("readOuts", &Autotype::readOuts)
      .routine("TypeText", &Autotype::TypeText)
      .start_order(100);  // after GameManager registers itself in its start
}
MF_REGISTER(Autotype)

void Autotype::start() {
  if (!GameManager::instance) throw ConfigError("there is no live GameManager (GameManager.instance)");
  GameManager& gm = *GameManager::instance;
  message = per_level(gm.ObjectivesText, "GameManager.ObjectivesText");
  // The result is dropped: this is a check, as TypeText() would end without a word on a missing
  // holder.
  need(gm.ObjectiveTextHolder, "GameManager.ObjectiveTextHolder");
  if (!readOuts.empty() && voice)
    voice->PlayOneShot(per_level(readOuts, "Autotype.readOuts"), kit::sound_fx_volume());
  start_routine("TypeText", TypeText());
}

Routine Autotype::TypeText() {
  // The holder is read through the manager each step: a scene reload replaces both.
  for (std::size_t i = 0; i < message.size(); ++i) {
    auto gm = GameManager::instance;
    if (!gm || !gm->ObjectiveTextHolder) co_return;
    // Appends, so text already in the holder stays in front.
    gm->ObjectiveTextHolder->text += message[i];
    co_await next_frame();
    co_await seconds(letterPause);
  }
}

}  // namespace mf
