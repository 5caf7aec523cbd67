/*
 * Turns the state of on-screen buttons and a joystick into held actions and a move vector. Once
 * start has collected the parts of each control, update compares the buttons with held_ each frame
 * and passes on only the changes, then works out the joystick. lay_out remembers the layout
 * generation and screen size it used, which is how update knows when to run it again. Disabling
 * the component releases whatever is still held.
 */
#include "frontend/touch_controls.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/render.h"

namespace mf {

namespace bd = input::binding;

void TouchControls::describe(ClassBuilder<TouchControls>& c) {
  c.field("fire", &TouchControls::fire)
      .field("fireLeft", &TouchControls::fireLeft)
      .field("zoom", &TouchControls::zoom)
      .field("jump", &TouchControls::jump)
      .field("sprint", &TouchControls::sprint)
      .field("reload", &TouchControls::reload)
      .field("joystick", &TouchControls::joystick)
      .field("stick", &TouchControls::stick);
}
MF_REGISTER(TouchControls)

namespace {
// An unassigned button counts as up, and so does one that is pressed but not interactable, which
// ends a hold when a control is switched off under the finger.
bool down(const Ref<Button>& b) { return b && b->pressed() && b->interactable_in_hierarchy(); }
}  // namespace

void TouchControls::start() {
  if (joystick) pad_rect_ = joystick->get_component<UiRect>();
  canvas_ = object().get_component_in_parent<Canvas>();
  for (const touch_layout::Control& c : touch_layout::controls()) {
    std::vector<Ref<GameObject>> parts;
    for (const touch_layout::Part& p : c.parts) parts.push_back(object().find_child(p.object));
    // Indexed by control id, the same index lay_out uses for the stored layout.
    placers_[static_cast<std::size_t>(c.id)].take(parts);
  }
  lay_out();
}

void TouchControls::lay_out() {
  laid_generation_ = options::touch_generation();
  laid_width_ = screen::width();
  laid_height_ = screen::height();
  // Converts pixels to canvas units: 1920 pixels at a scale of 1.5 are 1280 units. Until start has
  // found the canvas the scale is 1, and placers still empty are skipped below.
  const float scale = canvas_ ? canvas_->scale_for(laid_width_, laid_height_) : 1;
  const vec2 extent(static_cast<float>(laid_width_) / scale, static_cast<float>(laid_height_) / scale);
  const auto& layout = options::touch_layout();
  for (std::size_t i = 0; i < placers_.size(); ++i) {
    if (placers_[i].empty()) continue;
    // Computed from the shipped box each time, never from the current one, so repeated layouts do
    // not add up.
    placers_[i].apply(touch_layout::place(placers_[i].shipped(), layout[i], extent));
  }
}

void TouchControls::update() {
  if (options::touch_generation() != laid_generation_ || screen::width() != laid_width_ ||
      screen::height() != laid_height_)
    lay_out();
  // Both fire buttons feed one action, so letting go of one keeps firing while the other is down.
  const std::array<std::pair<bd::Action, bool>, 5> now = {{
      {bd::Fire, down(fire) || down(fireLeft)},
      {bd::Zoom, down(zoom)},
      {bd::Jump, down(jump)},
      {bd::Sprint, down(sprint)},
      {bd::Reload, down(reload)},
  }};
  for (const auto& [action, on] : now) {
    bool& was = held_[static_cast<std::size_t>(action)];
    // Only a change is sent; a button held over many frames makes one call.
    if (was == on) continue;
    was = on;
    input::touch::hold(action, on);
  }
  vec2 knob(0);
  if (down(joystick)) {
    // The finger's offset from the pad's centre, a radius reaching full speed.
    const vec4 box = pad_rect_ ? pad_rect_->screen_rect() : vec4(0);
    const float radius = box.z / 2;
    if (radius > 0) {
      const vec2 centre(box.x + box.z / 2, box.y + box.w / 2);
      // On a pad 200 pixels wide, a finger 50 right of and 50 above the centre gives (0.5, -0.5),
      // then (0.5, 0.5) after the flip. Anything longer than 1 is cut to length 1, keeping its
      // direction.
      knob = (joystick->press_position() - centre) / radius;
      knob.y = -knob.y;  // screen y runs down, forward is up
      if (const float l = glm::length(knob); l > 1) knob /= l;
      if (!std::isfinite(knob.x) || !std::isfinite(knob.y)) knob = vec2(0);
    }
  }
  // moving_ lets one last zero through after the finger lifts, which stops the walk and centres
  // the knob; after that nothing is sent.
  if (knob != vec2(0) || moving_) {
    moving_ = knob != vec2(0);
    input::touch::move(knob.x, knob.y);
    if (stick && joystick) {
      // The knob stays inside the pad.
      const float reach = pad_rect_ ? std::max(0.0f, (pad_rect_->sizeDelta.x - stick->sizeDelta.x) / 2) : 0;
      stick->anchoredPosition = knob * reach;
    }
  }
}

// Shown again: in the layout stored meanwhile from its first frame on.
void TouchControls::on_enable() { lay_out(); }

void TouchControls::on_disable() { release(); }

// A hidden control lets go of what it held.
void TouchControls::release() {
  // Only the actions marked in held_ are let go, so calling this with nothing held sends nothing.
  for (int a = 0; a < bd::kActionCount; ++a) {
    bool& was = held_[static_cast<std::size_t>(a)];
    if (was) input::touch::hold(static_cast<bd::Action>(a), false);
    was = false;
  }
  if (moving_) input::touch::move(0, 0);
  moving_ = false;
  if (stick) stick->anchoredPosition = vec2(0);
}

}  // namespace mf
