/*
 * Builds the touch layout editor in code and runs it: button clicks arrive through Press, drags
 * are polled in update, and changes are stored through player_options. After a selection, a drop,
 * a resize, a reset or a new screen size, lay_out reads the stored places back and moves the
 * frames to them, so the picture follows the store. awake has to build the panel and the items
 * first, because the other methods work on them. Positions are canvas units from the bottom left,
 * and scale() converts screen pixels to them.
 */
#include "frontend/touch_layout_screen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "frontend/options_screen.h"
#include "platform/log.h"
#include "platform/options.h"
#include "platform/render.h"
#include "store/options.h"

namespace mf {

namespace po = player_options;
namespace tl = touch_layout;

namespace {

constexpr Color kBox{0.22f, 0.11f, 0.07f, 1};
constexpr Color kButton{0.35f, 0.3f, 0.28f, 1};
constexpr Color kAccent{0.93f, 0.45f, 0.16f, 1};
constexpr Color kLight{1, 0.93f, 0.85f, 1};
constexpr Color kCaption{1, 0.75f, 0.5f, 1};
// A control's frame: faint until selected.
constexpr Color kIdle{1, 1, 1, 0.16f};
constexpr Color kPicked{0.93f, 0.45f, 0.16f, 0.6f};
// One press of - or + changes the scale by a tenth of the shipped size: 1 becomes 0.9 or 1.1.
constexpr float kStep = 0.1f;

// Both anchors are the same point, so the rectangle does not grow with its parent: `at` is its
// offset from that point and `size` its full size.
Ref<GameObject> place(const std::string& name, const Ref<GameObject>& parent, vec2 anchor, vec2 at,
                      vec2 size) {
  auto o = GameObject::create(name, parent);
  auto r = o->add_component<UiRect>();
  r->anchorMin = r->anchorMax = anchor;
  r->anchoredPosition = at;
  r->sizeDelta = size;
  return o;
}

// With the anchors on opposite corners sizeDelta is added to the parent's size, so zero fills it
// exactly. The object needs its UiRect already, and a zero offset, which this leaves as it was.
void stretch(const Ref<GameObject>& o) {
  auto r = o->get_component<UiRect>();
  r->anchorMin = vec2(0);
  r->anchorMax = vec2(1);
  r->sizeDelta = vec2(0);
}

Ref<Image> fill(const Ref<GameObject>& o, Color c, std::string_view sprite, bool catches) {
  auto img = o->add_component<Image>();
  img->color = c;
  img->raycastTarget = catches;
  if (!sprite.empty()) img->sprite = assets::get<Sprite>(sprite);
  return img;
}

Ref<Text> write(const Ref<GameObject>& o, const std::string& s, int size, Color c) {
  auto t = o->add_component<Text>();
  t->text = s;
  t->fontSize = size;
  t->alignment = MiddleCenter;
  t->color = c;
  // Captions let presses through to the button they sit on.
  t->raycastTarget = false;
  t->wrapping = false;
  return t;
}

}  // namespace

// build() looks Press up by this name to wire the buttons, so the two must match.
void TouchLayoutScreen::describe(ClassBuilder<TouchLayoutScreen>& c) {
  c.field("selected", &TouchLayoutScreen::selected)
      .field("panel", &TouchLayoutScreen::panel)
      .field("status", &TouchLayoutScreen::status)
      .static_field("instance", &TouchLayoutScreen::instance)
      .op("Open", &TouchLayoutScreen::Open)
      .op("Close", &TouchLayoutScreen::Close)
      .op("Press", &TouchLayoutScreen::Press);
}
MF_REGISTER(TouchLayoutScreen)

void TouchLayoutScreen::awake() {
  instance = self<TouchLayoutScreen>();
  canvas_ = get_component<Canvas>();
  build();
}

void TouchLayoutScreen::start() { instance = self<TouchLayoutScreen>(); }

void TouchLayoutScreen::build() {
  panel = place("TouchLayout", object_ref(), vec2(0.5f), vec2(0), vec2(0));
  stretch(panel);
  // Dims whatever is behind and keeps presses off it.
  fill(panel, Color{0, 0, 0, 0.85f}, "", true);
  auto controls = place("Controls", panel, vec2(0.5f), vec2(0), vec2(0));
  stretch(controls);
  for (const tl::Control& c : tl::controls()) {
    std::vector<tl::Box> parts;
    for (const tl::Part& p : c.parts) parts.push_back({p.anchor, p.at, p.size});
    const tl::Box box = tl::shipped_box(parts);
    Item& item = items_[static_cast<std::size_t>(c.id)];
    // The frame is 16 units larger than the control, 8 on each side: a control 100 wide gets a
    // frame of 116.
    auto o = place(std::string(c.name), controls, box.anchor, box.centre, box.size + vec2(16));
    item.frame = fill(o, kIdle, "rounded", true);
    item.frame->type = Sliced;
    item.button = o->add_component<Button>();
    // The control's id is carried in the press code, so one Press method serves the frames and the
    // bar.
    item.button->onClick.calls.push_back({self<TouchLayoutScreen>(),
                                          class_info().op("Press"),
                                          {},
                                          {ArgKind::Int, kSelect + static_cast<int>(c.id)}});
    for (const tl::Part& p : c.parts) {
      // Parts are now placed from the middle of the frame: one at 150 in a box centred on 120 sits
      // at 30.
      auto w = place(std::string(p.object), o, vec2(0.5f), p.at - box.centre, p.size);
      fill(w, p.color, p.sprite, false);
      if (c.id == options::TouchJoystick)
        fill(place("Stick", w, vec2(0.5f), vec2(0), vec2(90)), Color{1, 1, 1, 0.45f}, "circle", false);
      if (!p.label.empty()) {
        auto label = place("Label", w, vec2(0.5f), vec2(0), vec2(0));
        stretch(label);
        write(label, std::string(p.label), p.font, Color{1, 1, 1, 1});
      }
    }
    // Taken only after the widgets were added, since the placer reads the shipped values once. The
    // frame is its single part, and the widgets grow with it as children.
    item.placer.take({o});
  }
  // The bar over the top: what to do, the selected control's size, reset and done.
  auto bar = place("Bar", panel, vec2(0.5f, 1), vec2(0, -95), vec2(820, 170));
  fill(bar, kBox, "rounded", true)->type = Sliced;
  write(place("Title", bar, vec2(0.5f, 1), vec2(0, -30), vec2(800, 50)), "TOUCH LAYOUT", 36, kLight);
  write(place("Hint", bar, vec2(0.5f, 1), vec2(0, -66), vec2(800, 30)),
        "Drag a control to move it; - and + resize the one selected.", 20, kCaption);
  auto button = [&](const char* name, const char* caption, float x, float width, int code, Color c) {
    auto b = place(name, bar, vec2(0.5f, 0), vec2(x, 42), vec2(width, 56));
    fill(b, c, "rounded", true)->type = Sliced;
    auto btn = b->add_component<Button>();
    btn->onClick.calls.push_back(
        {self<TouchLayoutScreen>(), class_info().op("Press"), {}, {ArgKind::Int, code}});
    write(b, caption, 30, kLight);
    return btn;
  };
  // The numbers are each button's centre from the bar's middle, then its width. - ends at -313,
  // the status text runs from -310 to -90 and + starts at -87; DONE ends at 385, within the bar's
  // half width of 410.
  button("Smaller", "-", -345, 64, kSmaller, kButton);
  button("Larger", "+", -55, 64, kLarger, kButton);
  status = write(place("Status", bar, vec2(0.5f, 0), vec2(-200, 42), vec2(220, 56)), "", 22, kLight);
  button("Reset", "RESET", 95, 180, kReset, kButton);
  auto done = button("Done", "DONE", 295, 180, kDone, kAccent);
  auto p = panel->add_component<Panel>();
  p->backButton = done;
  p->mainButton = done;
  // Hidden until Open(); update() returns at once while it is.
  panel->set_active(false);
}

float TouchLayoutScreen::scale() const {
  return canvas_ ? canvas_->scale_for(screen::width(), screen::height()) : 1;
}

// The screen's size in canvas units: 1920 by 1080 pixels at a scale of 1.5 are 1280 by 720.
vec2 TouchLayoutScreen::extent() const {
  const float k = scale();
  return vec2(static_cast<float>(screen::width()) / k, static_cast<float>(screen::height()) / k);
}

void TouchLayoutScreen::lay_out() {
  // Noted at each layout so that update() can tell when the screen's size has changed.
  laid_width_ = screen::width();
  laid_height_ = screen::height();
  const vec2 ext = extent();
  const auto& layout = options::touch_layout();
  for (std::size_t i = 0; i < items_.size(); ++i) {
    Item& it = items_[i];
    // One under a finger stays there until let go (its click selects it before the drop is kept).
    if (!it.dragging) {
      it.box = tl::place(it.placer.shipped(), layout[i], ext);
      it.placer.apply(it.box);
    }
    it.frame->color = static_cast<int>(i) == selected ? kPicked : kIdle;
  }
  if (!status) return;
  if (selected < 0) {
    status->text = "SELECT ONE";
    return;
  }
  char size[48];
  // `selected` is an id used here as a position in controls(), so that table must be in id order.
  // A stored scale of 1.1 reads as 110 %.
  std::snprintf(size, sizeof size, "%s %.0f %%",
                tl::controls()[static_cast<std::size_t>(selected)].name.data(),
                static_cast<double>(layout[static_cast<std::size_t>(selected)].scale * 100));
  status->text = size;
}

void TouchLayoutScreen::Open() {
  // Over the options screen, which comes back on DONE.
  auto options = OptionsScreen::instance;
  // Read before the options screen is closed below; Close() brings that screen back only if it was
  // showing.
  from_options_ = options && options->panel && options->panel->active_in_hierarchy();
  if (from_options_) options->Close();
  panel->set_active(true);
  lay_out();
}

void TouchLayoutScreen::Close() {
  // A control still held is stored first: once the panel is hidden, update() no longer runs far
  // enough to notice the finger lifting.
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (items_[i].dragging) commit(static_cast<int>(i));
  panel->set_active(false);
  if (from_options_ && OptionsScreen::instance) OptionsScreen::instance->Open();
  from_options_ = false;
}

void TouchLayoutScreen::select(int control) {
  selected = std::clamp(control, -1, options::kTouchControls - 1);
  lay_out();
}

// Keeps the control where it was dropped.
void TouchLayoutScreen::commit(int control) {
  Item& it = items_[static_cast<std::size_t>(control)];
  // Cleared before lay_out(), which leaves a dragged control where it is.
  it.dragging = false;
  const vec2 ext = extent();
  const auto c = static_cast<options::TouchControl>(control);
  po::set_touch(c, tl::stored_at(tl::centre_of(it.box, ext),
                                 options::touch_layout()[static_cast<std::size_t>(control)].scale, ext));
  lay_out();
}

void TouchLayoutScreen::resize(float step) {
  if (selected < 0) return;
  const auto c = static_cast<options::TouchControl>(selected);
  options::TouchPlace p = options::touch_layout()[static_cast<std::size_t>(selected)];
  // Rounded to tenths so that repeated steps do not gather float error: 1.04 plus a step gives
  // 1.1, not 1.14.
  p.scale = std::round((p.scale + step) * 10) / 10;
  po::set_touch(c, p);
  lay_out();
}

// Control codes count up from kSelect and are tested first, so the number of controls must stay
// below kSmaller. An unknown code does nothing.
void TouchLayoutScreen::Press(int code) {
  if (code >= kSelect && code < kSelect + static_cast<int>(options::kTouchControls))
    return select(code - kSelect);
  switch (code) {
    case kSmaller:
      return resize(-kStep);
    case kLarger:
      return resize(kStep);
    case kReset:
      po::reset_touch();
      log::info("touch layout: the shipped layout is back");
      return lay_out();
    case kDone:
      return Close();
    default:
      break;
  }
}

void TouchLayoutScreen::update() {
  if (!panel || !panel->active_self()) return;
  if (screen::width() != laid_width_ || screen::height() != laid_height_) lay_out();
  const float k = scale();
  const vec2 ext = extent();
  for (std::size_t i = 0; i < items_.size(); ++i) {
    Item& it = items_[i];
    if (!it.button->pressed()) {
      if (it.dragging) commit(static_cast<int>(i));
      continue;
    }
    const vec2 p = it.button->press_position();
    // Presses are measured from the top, so y is flipped: at a scale of 1.5 and 720 units of
    // height, a press at (300, 900) lands at (200, 120).
    const vec2 at(p.x / k, ext.y - p.y / k);  // canvas units from the bottom left
    if (!it.dragging) {
      // Set before select(), whose lay_out() would otherwise put the control back at its stored
      // place.
      it.dragging = true;
      // Keeps the control from jumping under the finger: held 20 units right of its centre, it
      // stays so throughout the drag.
      it.grab = at - tl::centre_of(it.box, ext);
      if (selected != static_cast<int>(i)) select(static_cast<int>(i));
      continue;
    }
    const float s = options::touch_layout()[i].scale;
    // Takes the same way through stored_at() and place() as a drop does, so what is seen during
    // the drag is what will be kept. Nothing is stored until release.
    it.box = tl::place(it.placer.shipped(), tl::stored_at(at - it.grab, s, ext), ext);
    it.placer.apply(it.box);
  }
}

}  // namespace mf
