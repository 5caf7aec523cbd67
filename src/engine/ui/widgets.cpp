// Widget registrations and the value logic of sliders, toggles and buttons.
#include <algorithm>
#include <cmath>

#include "engine/core/guard.h"
#include "engine/ui/ui_internal.h"
#include "platform/object.h"
#include "platform/ui.h"

namespace mf {

void Canvas::describe(ClassBuilder<Canvas>& c) {
  c.field("sortOrder", &Canvas::sortOrder)
      .field("scaleWithScreenSize", &Canvas::scaleWithScreenSize)
      .field("referenceResolution", &Canvas::referenceResolution)
      .field("matchWidthOrHeight", &Canvas::matchWidthOrHeight)
      .field("fitInside", &Canvas::fitInside);
}
MF_REGISTER(Canvas)

float Canvas::scale_for(int width, int height) const {
  // Without a positive reference size there is nothing to scale against, and the divisions below
  // could be by zero, so the canvas stays at 1:1.
  if (!scaleWithScreenSize || referenceResolution.x <= 0 || referenceResolution.y <= 0) return 1;
  // A zero or negative screen size has no finite log2, so it counts as unscaled too.
  if (width <= 0 || height <= 0) return 1;
  // The smaller ratio wins so that the whole reference area stays on screen: 1600x900 over a
  // reference of 800x600 gives 2 and 1.5, so the result is 1.5.
  if (fitInside)
    return std::min(static_cast<float>(width) / referenceResolution.x,
                    static_cast<float>(height) / referenceResolution.y);
  // A blend in log space, so that halving one side and doubling the other cancel out.
  const float lw = std::log2(static_cast<float>(width) / referenceResolution.x);
  const float lh = std::log2(static_cast<float>(height) / referenceResolution.y);
  // 0 follows the width alone and 1 the height alone. For 1600x600 over 800x600, lw is 1 and lh is
  // 0, so m = 0.5 gives exp2(0.5), about 1.41.
  const float m = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
  return std::exp2(lw + (lh - lw) * m);
}

// Takes a new order number on each enable, before the canvas is added, so add_canvas can already
// see it. on_disable takes back the pointer handed over here.
void Canvas::on_enable() {
  order_ = engine::ui::next_canvas_order();
  engine::ui::add_canvas(this);
}
void Canvas::on_disable() { engine::ui::remove_canvas(this); }

void Panel::describe(ClassBuilder<Panel>& c) {
  c.field("mainButton", &Panel::mainButton).field("backButton", &Panel::backButton);
}
MF_REGISTER(Panel)

void Panel::on_enable() {
  order_ = engine::ui::next_panel_order();
  engine::ui::add_panel(this);
}
void Panel::on_disable() { engine::ui::remove_panel(this); }

void UiRect::describe(ClassBuilder<UiRect>& c) {
  c.field("anchorMin", &UiRect::anchorMin)
      .field("anchorMax", &UiRect::anchorMax)
      .field("pivot", &UiRect::pivot)
      .field("anchoredPosition", &UiRect::anchoredPosition)
      .field("sizeDelta", &UiRect::sizeDelta);
}
MF_REGISTER(UiRect)

void CanvasGroup::describe(ClassBuilder<CanvasGroup>& c) {
  c.field("alpha", &CanvasGroup::alpha)
      .field("interactable", &CanvasGroup::interactable)
      .field("blocksRaycasts", &CanvasGroup::blocksRaycasts)
      .field("touchOnly", &CanvasGroup::touchOnly);
}
MF_REGISTER(CanvasGroup)

void Graphic::describe(ClassBuilder<Graphic>& c) {
  c.field("color", &Graphic::color).field("raycastTarget", &Graphic::raycastTarget);
}
MF_REGISTER(Graphic)

void Image::describe(ClassBuilder<Image>& c) {
  c.inherit<Graphic>()
      .field("sprite", &Image::sprite)
      .field("type", &Image::type)
      .field("fillMethod", &Image::fillMethod)
      .field("fillOrigin", &Image::fillOrigin)
      .field("fillClockwise", &Image::fillClockwise)
      .field("fillAmount", &Image::fillAmount);
}
MF_REGISTER(Image)

void Text::describe(ClassBuilder<Text>& c) {
  c.inherit<Graphic>()
      .field("text", &Text::text)
      .field("fontSize", &Text::fontSize)
      .field("alignment", &Text::alignment)
      .field("wrapping", &Text::wrapping)
      .field("lineSpacing", &Text::lineSpacing)
      .field("bestFit", &Text::bestFit)
      .field("minSize", &Text::minSize)
      .field("maxSize", &Text::maxSize);
}
MF_REGISTER(Text)

void Selectable::describe(ClassBuilder<Selectable>& c) {
  c.field("interactable", &Selectable::interactable)
      .field("targetGraphic", &Selectable::targetGraphic)
      .field("normalColor", &Selectable::normalColor)
      .field("pressedColor", &Selectable::pressedColor)
      .field("disabledColor", &Selectable::disabledColor)
      .field("highlightedColor", &Selectable::highlightedColor)
      .field("lockedText", &Selectable::lockedText);
}
MF_REGISTER(Selectable)

void Selectable::awake() {
  // A graphic assigned beforehand wins; the lookup only fills a gap.
  if (!targetGraphic.is_set()) targetGraphic = get_component<Graphic>();
}

// Checks the widget itself, then the CanvasGroups from its own object up to the root. One enabled
// group with interactable off is enough for false, and a group nearer the widget cannot switch it
// back on. Disabled groups are passed over.
bool Selectable::interactable_in_hierarchy() const {
  if (destroyed() || !enabled() || !interactable) return false;
  for (const GameObject* o = &object(); o; o = o->parent_ptr()) {
    for (const auto& c : o->components()) {
      if (auto* g = engine::ui::as<CanvasGroup>(c.get()); g && g->enabled() && !g->interactable) return false;
    }
  }
  return true;
}

void Button::describe(ClassBuilder<Button>& c) {
  c.inherit<Selectable>().field("onClick", &Button::onClick).op("press", &Button::press);
}
MF_REGISTER(Button)

void Button::press() { onClick.invoke(); }

// value is registered as the bare member, so a write through that pointer skips the clamping and
// the event; the set_value op goes through both.
void Slider::describe(ClassBuilder<Slider>& c) {
  c.inherit<Selectable>()
      .field("minValue", &Slider::minValue)
      .field("maxValue", &Slider::maxValue)
      .field("value", &Slider::value)
      .field("wholeNumbers", &Slider::wholeNumbers)
      .field("direction", &Slider::direction)
      .field("fillRect", &Slider::fillRect)
      .field("handleRect", &Slider::handleRect)
      .field("onValueChanged", &Slider::onValueChanged)
      .op("set_value", &Slider::set_value);
}
MF_REGISTER(Slider)

float Slider::clamp_value(float v) const {
  // The bounds may be given in reverse, but std::clamp needs lo <= hi, so they are sorted first.
  const float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
  // NaN would pass through std::clamp unchanged; it and both infinities become the lower bound.
  if (!std::isfinite(v)) v = lo;
  v = std::clamp(v, lo, hi);
  // std::round takes halves away from zero: 2.5 becomes 3.
  return wholeNumbers ? std::round(v) : v;
}

// Compares the clamped value, so pushing past the end of the range raises no further events: with
// a range of 0 to 1 and value 1, set_value(5) returns early.
void Slider::set_value(float v) {
  const float c = clamp_value(v);
  if (c == value) return;
  // Stored before the calls run, so a listener that reads value sees the new one, and one that
  // sets the same value again returns early instead of looping.
  value = c;
  engine::ui::invoke_with(onValueChanged, c, *this);
}

// Keeps the clamping but leaves onValueChanged alone, for code that only mirrors a state held
// elsewhere.
void Slider::set_value_without_notify(float v) { value = clamp_value(v); }

float Slider::normalized_value() const {
  // An empty range has no position and would divide by zero.
  if (maxValue == minValue) return 0;
  // A reversed range works too: min 10, max 0 and value 7 give -3 / -10 = 0.3.
  return std::clamp((value - minValue) / (maxValue - minValue), 0.0f, 1.0f);
}

void Slider::set_normalized_value(float t) {
  // t = 0.25 on a range of 10 to 30 asks for 15; set_value then rounds if needed and raises the
  // event.
  set_value(minValue + (maxValue - minValue) * std::clamp(t, 0.0f, 1.0f));
}

void Toggle::describe(ClassBuilder<Toggle>& c) {
  c.inherit<Selectable>()
      .field("isOn", &Toggle::isOn)
      .field("graphic", &Toggle::graphic)
      .field("onValueChanged", &Toggle::onValueChanged);
}
MF_REGISTER(Toggle)

void Toggle::set_is_on(bool on) {
  if (on == isOn) return;
  isOn = on;
  // An op that takes an int receives 1 or 0 through the conversion in invoke_with.
  engine::ui::invoke_with(onValueChanged, on ? 1.0f : 0.0f, *this);
}

}  // namespace mf

namespace mf::engine::ui {

// Runs the bound calls in list order. value reaches only those ops that take a number and have no
// argument bound; sender serves just to name the source in the log.
void invoke_with(const Event& event, float value, const Component& sender) {
  for (const Call& call : event.calls) {
    // A lost target costs only its own call; the ones after it still run.
    if (!call.target) {
      log::error(describe(sender) + ": a bound call's target is gone");
      continue;
    }
    Component& c = *call.target;
    if (call.op) {
      // A call bound without an argument of its own gets the new value (dynamic binding).
      OpArg arg;
      // Starts from the argument bound to the call, which therefore takes precedence over the new
      // value.
      const OpArg* use = &call.arg;
      if (call.arg.kind == ArgKind::None && call.op->arg == ArgKind::Float) {
        arg.kind = ArgKind::Float, arg.f = value;
        use = &arg;
      } else if (call.arg.kind == ArgKind::None && call.op->arg == ArgKind::Int) {
        // Rounds to the nearest integer instead of cutting off: 2.7 arrives as 3.
        arg.kind = ArgKind::Int, arg.i = static_cast<int>(std::lround(value));
        use = &arg;
      }
      // The lambda holds c, call and use by reference, and use may point at the local arg, so it
      // has to finish within this iteration.
      guarded(&c, call.op->name, [&] { call.op->call(c, *use); });
    } else if (call.routine) {
      // Routines are started by name alone; the new value is not passed on.
      c.start_routine(call.routine->name);
    }
  }
}

}  // namespace mf::engine::ui
