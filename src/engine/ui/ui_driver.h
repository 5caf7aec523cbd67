#pragma once
// What the scenario driver does as a player: press, slide and switch widgets. Each returns "" when
// done, or why a player could not: "hidden" (not active in the hierarchy, under a fully transparent
// CanvasGroup, or on no canvas) or "not interactable" (the widget, its component or a CanvasGroup
// above it refuses input).
#include <string>

#include "platform/ui.h"

namespace mf::engine::ui {

std::string click(Button& button);
// Moves the slider to v (clamped, rounded with wholeNumbers); onValueChanged runs if it changed.
std::string slide(Slider& slider, float v);
std::string set_toggle(Toggle& toggle, bool on);

// Why a player could not use the widget now; "" when they could.
std::string usable(const Selectable& widget);
// The product of the CanvasGroup alphas above (and on) the object.
float group_alpha(const GameObject& object);

}  // namespace mf::engine::ui
