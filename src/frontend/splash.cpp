/*
 * Counts on a repeating schedule and changes the scene when the count passes a random target.
 * Enabling the panel looks up the active scene in a fixed table and starts the schedule, each tick
 * runs loadingnum, and the tick past the target calls loadscene, which looks the scene up again.
 */
#include "frontend/splash.h"

#include <cstdio>
#include <string>

#include "platform/log.h"
#include "platform/random.h"
#include "platform/scene.h"

namespace mf {

namespace {
constexpr Splash::Link kChain[] = {
    {"Splash", 0.02f, "Main"},
    {"Main", 0.03f, "Industry"},
    {"Industry", 0.015f, "Industry"},
};
}  // namespace

void Splash::describe(ClassBuilder<Splash>& c) {
  c.field("number", &Splash::number)
      .field("num", &Splash::num)
      .field("load", &Splash::load)
      .field("bar", &Splash::bar)
      .op("loadingnum", &Splash::loadingnum)
      .op("loadscene", &Splash::loadscene);
}
MF_REGISTER(Splash)

const Splash::Link* Splash::link_of(std::string_view scene) {
  for (const auto& link : kChain)
    if (link.scene == scene) return &link;
  return nullptr;
}

void Splash::on_enable() {
  // Drawn before the chain is checked, so load changes even in a scene that never counts.
  load = random::range(96, 99, random::Top::Included);
  const Link* link = link_of(scene::active_name());
  if (!link) return;
  // One schedule at a time: a panel shown again must not count at twice the pace.
  cancel_invoke("loadingnum");
  invoke_repeating("loadingnum", link->interval, link->interval);
}

void Splash::on_disable() { cancel_invoke("loadingnum"); }

void Splash::loadingnum() {
  num = num + 1;
  // With a load of 97 in "Main", 97% is the last number shown and the 98th step, after about 2.9
  // seconds, loads the scene. A count kept from before that already reaches the new target loads
  // at its first step.
  if (num > load) {
    // Stopped before the load, so no later tick asks for the scene again.
    cancel_invoke("loadingnum");
    log::info("loading complete");
    loadscene();
    return;
  }
  char digits[16];
  std::snprintf(digits, sizeof digits, "%d%%", num);
  need(number, "number").text.assign(digits);
  if (bar) bar->set_value_without_notify(static_cast<float>(num) / 100.0f);
}

void Splash::loadscene() {
  const Link* link = link_of(scene::active_name());
  if (link) scene::load(link->next);
}

}  // namespace mf
