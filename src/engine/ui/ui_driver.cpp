/*
 * Lets a driver operate widgets under a player's limits. Each action asks usable() first and
 * touches the widget only when the reason comes back empty, so a refusal changes nothing.
 * Visibility comes from walking the parent chain for canvases and group alphas.
 */
#include "engine/ui/ui_driver.h"

#include <algorithm>

#include "engine/ui/ui_engine.h"
#include "engine/ui/ui_internal.h"
#include "platform/object.h"

namespace mf::engine::ui {

float group_alpha(const GameObject& object) {
  float a = 1;
  for (const GameObject* o = &object; o; o = o->parent_ptr()) {
    for (const auto& c : o->components()) {
      // Nested groups multiply, so 0.5 inside 0.5 gives 0.25; one touch-only group before any
      // touch makes the whole product 0.
      if (auto* g = as<CanvasGroup>(c.get()); g && g->enabled() && !g->destroyed())
        a *= g->touchOnly && !touch_seen() ? 0.0f : std::clamp(g->alpha, 0.0f, 1.0f);
    }
  }
  return a;
}

namespace {
bool on_canvas(const GameObject& object) {
  for (const GameObject* o = &object; o; o = o->parent_ptr()) {
    for (const auto& c : o->components()) {
      if (auto* cv = as<Canvas>(c.get()); cv && cv->enabled() && !cv->destroyed()) return true;
    }
  }
  return false;
}
}  // namespace

std::string usable(const Selectable& w) {
  // Tested before interactability, so a widget that fails both reports "hidden".
  if (w.destroyed() || !w.object().active_in_hierarchy() || !on_canvas(w.object()) ||
      group_alpha(w.object()) <= 0)
    return "hidden";
  if (!w.interactable_in_hierarchy()) return "not interactable";
  return "";
}

std::string click(Button& button) {
  std::string why = usable(button);
  if (why.empty()) button.press();
  return why;
}

std::string slide(Slider& slider, float v) {
  std::string why = usable(slider);
  if (why.empty()) slider.set_value(v);
  return why;
}

std::string set_toggle(Toggle& toggle, bool on) {
  std::string why = usable(toggle);
  if (why.empty()) toggle.set_is_on(on);
  return why;
}

}  // namespace mf::engine::ui
