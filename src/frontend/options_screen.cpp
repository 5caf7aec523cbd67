/*
 * Builds the options panel in code and keeps its controls, the stored settings and the scene in
 * step. Buttons call Press with an integer code and sliders call Changed; these store the new
 * value and have refresh redraw the controls from what is stored. Rebinding is a small state
 * machine: Press starts a wait, update polls for the input, and key_pressed or pad_pressed binds
 * it or keeps it pending until SWAP, TAKE or CANCEL. awake must run first, because build creates
 * the widgets the other methods use. Captions live in file-level state that on_play fills and
 * update draws.
 */
#include "frontend/options_screen.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "frontend/touch_layout_screen.h"
#include "platform/audio.h"
#include "platform/kit/player_controller.h"
#include "platform/log.h"
#include "platform/options.h"
#include "platform/quality.h"
#include "platform/render.h"
#include "platform/time.h"
#include "store/quality_choice.h"

namespace mf {

namespace po = player_options;
namespace bd = input::binding;

namespace {

// The index order is shared by tabs_, sections_ and the literal section numbers build passes to
// add_row, add_keys and add_pads, so inserting a section in the middle means renumbering those
// calls. Both name arrays and kSectionCount must keep the same length.
constexpr const char* kSections[] = {"MOUSE", "VIEW",          "KEYS",      "DISPLAY",
                                     "SOUND", "ACCESSIBILITY", "CONTROLLER"};
// Section roots and tabs are siblings under the same box, so the different spelling keeps their
// object names apart: the tab is "SOUND", its section "Sound".
constexpr const char* kSectionNames[] = {"Mouse", "View",          "Keys",      "Display",
                                         "Sound", "Accessibility", "Controller"};
constexpr int kSectionCount = 7;
// The actions a controller button may take: the sticks move, the shoulders switch guns.
constexpr input::binding::Action kPadActions[] = {
    input::binding::Fire,   input::binding::Zoom,    input::binding::Jump,     input::binding::Sprint,
    input::binding::Crouch, input::binding::Prone,   input::binding::LeanLeft, input::binding::LeanRight,
    input::binding::Reload, input::binding::Grenade, input::binding::Use};
// Indexed directly by the WindowMode value in shown, so the entries follow the mode numbers 0, 1
// and 2, and a further mode needs an entry here.
constexpr const char* kWindowModes[] = {"WINDOW", "FULL SCREEN", "BORDERLESS"};

constexpr Color kBox{0.22f, 0.11f, 0.07f, 1};
constexpr Color kButton{0.35f, 0.3f, 0.28f, 1};
constexpr Color kAccent{0.93f, 0.45f, 0.16f, 1};
constexpr Color kLight{1, 0.93f, 0.85f, 1};
constexpr Color kCaption{1, 0.75f, 0.5f, 1};

// Creates a child with a fixed-size rectangle. The anchors keep their defaults; callers that need
// stretching or an edge, such as the panel itself or a slider's fill, change them afterwards.
Ref<GameObject> place(const std::string& name, const Ref<GameObject>& parent, vec2 at, vec2 size) {
  auto o = GameObject::create(name, parent);
  auto r = o->add_component<UiRect>();
  r->anchoredPosition = at;
  r->sizeDelta = size;
  return o;
}

// With `catches` false the image ignores the pointer, so a decoration lying on a control does not
// take the hits meant for it. Without a sprite the image is a flat colour; with one it is drawn
// sliced, which keeps the corners in shape at any size.
Ref<Image> fill(const Ref<GameObject>& o, Color c, const char* sprite = nullptr, bool catches = true) {
  auto img = o->add_component<Image>();
  img->color = c;
  img->raycastTarget = catches;
  if (sprite) {
    img->sprite = assets::get<Sprite>(sprite);
    img->type = Sliced;
  }
  return img;
}

// Adds a text child. Leaving out `box` makes the text fill its parent, which is how button labels
// are made; giving one places it like any other fixed rectangle.
Ref<Text> write(const Ref<GameObject>& parent, const std::string& name, const std::string& s, int size,
                int align, Color c, vec2 at = vec2(0), vec2 box = vec2(0)) {
  Ref<GameObject> o;
  if (box == vec2(0)) {
    o = GameObject::create(name, parent);
    auto r = o->add_component<UiRect>();
    // Anchors at opposite corners with no extra size make the rectangle follow the parent, so a
    // label needs no size of its own.
    r->anchorMin = vec2(0);
    r->anchorMax = vec2(1);
    r->sizeDelta = vec2(0);
  } else {
    o = place(name, parent, at, box);
  }
  auto t = o->add_component<Text>();
  t->text = s;
  t->fontSize = size;
  t->alignment = align;
  t->color = c;
  // The label covers its button, so it must let pointer hits through to the image beneath.
  t->raycastTarget = false;
  t->wrapping = false;
  return t;
}

// `format` must take exactly one double. Output longer than 31 characters is cut, not overrun.
std::string number(float v, const char* format) {
  char buf[32];
  std::snprintf(buf, sizeof buf, format, static_cast<double>(v));
  return buf;
}

// A slider runs 0..1; the setting's value follows its scale.
float value_at(const po::Setting& s, float t) {
  // On a log scale equal slider steps multiply the value by equal factors. For a range of 0.1 to
  // 10, t = 0.5 gives 0.1 * 100^0.5 = 1, where the linear formula would give 5.05.
  const float v = s.kind == po::LogFloat ? s.min * std::pow(s.max / s.min, t) : s.min + t * (s.max - s.min);
  return po::limit(s, v);
}
// The inverse of value_at, which refresh uses to place the handle. For 0.1 to 10, v = 1 gives log
// 10 / log 100 = 0.5. The log form needs min above zero and max different from min; the linear
// form returns 0 for an empty range instead of dividing by zero.
float place_of(const po::Setting& s, float v) {
  if (s.kind == po::LogFloat) return std::log(v / s.min) / std::log(s.max / s.min);
  return s.max > s.min ? (v - s.min) / (s.max - s.min) : 0;
}

// Settings with their own unit or wording are picked by id first; the rest fall through to their
// kind. Fractions are stored as such and only shown as percentages, so 0.15 reads "15 %".
std::string shown(const po::Setting& s, float v) {
  switch (s.id) {
    case po::FieldOfView:
      return number(v, "%.0f\xC2\xB0");
    case po::MasterVolume:
    case po::RenderScale:
    case po::PadDeadZone:
      return number(v * 100, "%.0f %%");
    case po::CrosshairSize:
      return number(v, "%.2f x");
    case po::WindowMode:
      // The value is used as an index without a check here, so it has to be within the table
      // already; Press keeps it so by wrapping at the setting's max.
      return kWindowModes[static_cast<int>(v)];
    case po::CrosshairColour:
      return std::string(po::kCrosshairColours[static_cast<std::size_t>(v)]);
    case po::FrameCap:
      return v <= 0 ? "NONE" : number(v, "%.0f FPS");
    default:
      break;
  }
  if (s.kind == po::Bool) return v >= 0.5f ? "ON" : "OFF";
  return number(v, "%.2f");
}

// ---- captions

struct CaptionLine {
  // Asset name of the clip, looked up once in awake.
  const char* clip;
  const char* text;
  bool voice;  // a voice line (subtitles), else a sound (captions)
};
// on_play stops at the first entry whose clip matches, so a second line for the same clip would
// not be reached.
constexpr CaptionLine kCaptions[] = {
    {"voice_kill_all", "Command: Objective: clear the area. Kill every hostile.", true},
    {"voice_briefcase", "Command: Objective: find the briefcase and bring it out.", true},
    {"voice_drones", "Command: Objective: shoot down the drones.", true},
    {"voice_hold", "Command: Objective: hold this position.", true},
    {"voice_bomb", "Command: Objective: defuse the bomb at the radars.", true},
    {"voice_rescue", "Command: Objective: rescue the hostage.", true},
    {"voice_reach", "Command: Objective: fight through and reach the pilot.", true},
    {"voice_sector_secured", "Command: Sector secured. Good work, soldier.", true},
    {"voice_mission_failed", "Command: Mission failed. Fall back.", true},
    {"hostage_call", "Hostage: Help! Over here! Please, help me!", true},
    {"alien_alert", "[alien alert]", false},
    {"alien_attack", "[alien attacking]", false},
    {"timer_beep", "[countdown]", false},
    {"explosion", "[explosion]", false},
    {"drone_hum", "[drone]", false},
};
constexpr int kCaptionCount = static_cast<int>(sizeof kCaptions / sizeof kCaptions[0]);
// The shortest time a caption stays up, in seconds. A 1 s clip would give 1.5 s and is raised to
// 2.5 s; a 4 s clip gives 4.5 s.
constexpr double kCaptionSeconds = 2.5;

// Runs parallel to kCaptions. Holding resolved pointers lets on_play compare addresses for each
// sound played instead of comparing names.
std::array<const AudioClip*, kCaptionCount> g_caption_clips{};
// Index of the latest caption, or -1 before the first one. It is not reset on expiry, so whether a
// caption is visible also depends on g_caption_until.
int g_caption = -1;
double g_caption_until = 0;
std::string g_caption_text;

// Called through the audio watcher when a clip plays; `where` is null for a sound without a
// position. There is one caption at a time, so a new one replaces the one showing and restarts the
// clock. Clips not in the table change nothing.
void on_play(const AudioClip& clip, const vec3* where) {
  for (int i = 0; i < kCaptionCount; ++i) {
    if (g_caption_clips[static_cast<std::size_t>(i)] != &clip) continue;
    const CaptionLine& line = kCaptions[i];
    const options::Show& show = options::show();
    // Voice lines and sounds have separate switches. When the matching switch is off, the function
    // leaves before touching the state, so a caption already showing runs its course.
    if (line.voice ? !show.subtitles : !show.captions) return;
    g_caption = i;
    // As long as the line lasts, and long enough to read a short one.
    g_caption_until = time::realtime() + std::max(kCaptionSeconds, static_cast<double>(clip.length()) + 0.5);
    g_caption_text = line.text;
    // Only sounds get a direction: a voice line comes with its speaker's name, and without a
    // position or a main camera there is nothing to measure from.
    if (auto cam = Camera::main(); where && cam && !line.voice) {
      // Where it came from, as the player faces.
      const Transform& t = cam->transform();
      vec3 to = *where - t.position();
      // Height is dropped here and from the camera's axes below, so a drone overhead is judged by
      // its bearing alone.
      to.y = 0;
      // Within 1.5 units on the ground a direction means little, and the check also keeps a
      // zero-length vector out of normalize.
      if (glm::length(to) > 1.5f) {
        to = glm::normalize(to);
        vec3 f = t.forward(), r = t.right();
        f.y = r.y = 0;
        // These are cosines, so 0.5 marks 60 degrees off the view direction. A sound 1 unit
        // forward and 3 to the right has ahead = 0.32 and side = 0.95, which reads " right".
        const float ahead = glm::dot(to, glm::normalize(f)), side = glm::dot(to, glm::normalize(r));
        g_caption_text += ahead < -0.5f  ? " behind you"
                          : ahead > 0.5f ? " ahead"
                          : side > 0     ? " right"
                                         : " left";
      }
    }
    return;
  }
}

}  // namespace

// The strings are the names the class is known by at run time: class_info().op("Press") and
// op("Changed") in the button and slider set-up depend on them. Many static fields point straight
// into the live option structs, so reading one gives the value in force, not a copy.
void OptionsScreen::describe(ClassBuilder<OptionsScreen>& c) {
  c.field("section", &OptionsScreen::section)
      .field("waiting", &OptionsScreen::waiting)
      .field("waitingPad", &OptionsScreen::waitingPad)
      .field("status", &OptionsScreen::status)
      .field("panel", &OptionsScreen::panel)
      .static_field("instance", &OptionsScreen::instance)
      .static_field("mouse", &options::look().mouse)
      .static_field("zoom", &options::look().zoom)
      .static_field("invertX", &options::look().invert_x)
      .static_field("invertY", &options::look().invert_y)
      .static_field("fieldOfView", &options::look().fov)
      .static_field("headBob", &options::look().head_bob)
      .static_field("screenShake", &options::look().screen_shake)
      .static_field("reducedFlashes", &options::show().reduced_flashes)
      .static_field("colourBlind", &options::show().colour_blind)
      .static_field("subtitles", &options::show().subtitles)
      .static_field("captions", &options::show().captions)
      .static_field("crosshairSize", &options::show().crosshair_size)
      .static_field("appliedWindowMode", &OptionsScreen::appliedWindowMode)
      .static_field("appliedWidth", &OptionsScreen::appliedWidth)
      .static_field("appliedFrameCap", &OptionsScreen::appliedFrameCap)
      .static_field("appliedVsync", &OptionsScreen::appliedVsync)
      .static_field("appliedShowFps", &OptionsScreen::appliedShowFps)
      .static_field("appliedRawMouse", &OptionsScreen::appliedRawMouse)
      .static_field("appliedMasterVolume", &OptionsScreen::appliedMasterVolume)
      .static_field("appliedPreset", &OptionsScreen::appliedPreset)
      .static_field("appliedRenderScale", &OptionsScreen::appliedRenderScale)
      .static_field("caption", &OptionsScreen::caption)
      .op("Open", &OptionsScreen::Open)
      .op("Close", &OptionsScreen::Close)
      .op("Press", &OptionsScreen::Press)
      .op("Changed", &OptionsScreen::Changed);
}
MF_REGISTER(OptionsScreen)

void OptionsScreen::awake() {
  instance = self<OptionsScreen>();
  build();
  // A null entry does no harm to the lookup, since on_play compares it with the address of a real
  // clip.
  for (int i = 0; i < kCaptionCount; ++i)
    g_caption_clips[static_cast<std::size_t>(i)] = assets::get<AudioClip>(kCaptions[i].clip).get();
  // The watcher is a plain function without an instance, which is why the caption state is at file
  // level. That state outlives this object, hence the reset of g_caption that follows.
  audio::set_play_watcher(&on_play);
  g_caption = -1;
}

void OptionsScreen::start() {
  instance = self<OptionsScreen>();
  read_back();
  apply_scene();
}

// Order matters: the loop fills tabs_ and sections_ before the add_ calls index them, and back_
// must exist before the Panel refers to it. The panel ends up inactive, so nothing shows until
// Open.
void OptionsScreen::build() {
  panel = place("Options", object_ref(), vec2(0), vec2(0));
  auto pr = panel->get_component<UiRect>();
  pr->anchorMin = vec2(0);
  pr->anchorMax = vec2(1);
  // The dimmed backdrop spans the parent and takes pointer hits, which keeps clicks from reaching
  // whatever lies behind. The box on top can therefore leave hits alone.
  fill(panel, Color{0, 0, 0, 0.5f});
  auto box = place("Box", panel, vec2(0), vec2(1180, 680));
  fill(box, kBox, "rounded", false);
  write(box, "Title", "OPTIONS", 46, MiddleCenter, kLight, vec2(0, 300), vec2(600, 60));
  for (int s = 0; s < kSectionCount; ++s) {
    // Seven tabs 158 wide at a pitch of 166 leave gaps of 8 and are centred: the first sits at
    // -498 and the last at -498 + 6 * 166 = 498.
    auto tab = place(kSections[s], box, vec2(-498.0f + 166.0f * float(s), 240), vec2(158, 50));
    fill(tab, kButton, "rounded");
    auto b = tab->add_component<Button>();
    // Every button uses the same operation and differs only in the integer it passes, so the code
    // ranges of sections, settings, key slots and pad slots must not overlap.
    b->onClick.calls.push_back(
        {self<OptionsScreen>(), class_info().op("Press"), {}, {ArgKind::Int, kSection + s}});
    write(tab, "Label", kSections[s], 18, MiddleCenter, kLight);
    tabs_.push_back(b);
    auto root = place(kSectionNames[s], box, vec2(0), vec2(1180, 680));
    sections_.push_back(root);
  }
  add_row(0, 0, po::MouseSensitivity);
  add_row(0, 1, po::ZoomSensitivity);
  add_row(0, 2, po::InvertY);
  add_row(0, 3, po::InvertX);
  add_row(0, 4, po::RawMouse);
  add_row(1, 0, po::FieldOfView);
  add_row(1, 1, po::HeadBob);
  add_row(1, 2, po::ScreenShake);
  add_keys(2);
  add_row(3, 0, po::WindowMode);
  resolution_ = add_button_row(3, 1, "RESOLUTION", kResolution);
  add_row(3, 2, po::Vsync);
  add_row(3, 3, po::FrameCap);
  add_row(3, 4, po::ShowFps);
  // The same stored choice as the settings screens' QUALITY button, so the two always agree.
  quality_ = add_button_row(3, 5, "QUALITY", kQuality);
  add_row(3, 6, po::RenderScale);
  add_row(4, 0, po::MasterVolume);
  add_row(4, 1, po::Subtitles);
  write(sections_[4], "Hint", "Music and effect volumes are on the settings panel.", 22, MiddleCenter,
        kCaption, vec2(0, -60), vec2(900, 40));
  add_row(5, 0, po::SoundCaptions);
  add_row(5, 1, po::ColourBlind);
  add_row(5, 2, po::CrosshairColour);
  add_row(5, 3, po::CrosshairSize);
  add_row(5, 4, po::ReducedFlashes);
  // Reach and size of the on-screen controls are as much a matter of hands as of taste.
  add_button_row(5, 5, "TOUCH LAYOUT", kTouchLayout)->text = "EDIT";
  add_pads(6);

  status = write(box, "Status", "", 22, MiddleCenter, kCaption, vec2(0, -228), vec2(1100, 36));
  auto back = place("Back", box, vec2(0, -290), vec2(220, 60));
  fill(back, kAccent, "rounded");
  back_ = back->add_component<Button>();
  back_->onClick.calls.push_back(
      {self<OptionsScreen>(), class_info().op("Press"), {}, {ArgKind::Int, kBack}});
  write(back, "Label", "BACK", 30, MiddleCenter, kLight);
  auto p = panel->add_component<Panel>();
  p->backButton = back_;
  p->mainButton = back_;
  for (int s = 0; s < kSectionCount; ++s) sections_[static_cast<std::size_t>(s)]->set_active(s == section);
  panel->set_active(false);
}

// Rows are 64 apart, counted down from 160, so row 3 sits at y = -32. The last three numbers are
// the control's centre, the slider's width and the centre of the value text.
void OptionsScreen::add_row(int s, int row, po::Id id) {
  const po::Setting& st = po::setting(id);
  const float y = 160.0f - 64.0f * float(row);
  auto line =
      place(std::string(st.label), sections_[static_cast<std::size_t>(s)], vec2(0, y), vec2(1000, 56));
  write(line, "Caption", std::string(st.label), 26, MiddleLeft, kCaption, vec2(-250, 0), vec2(400, 50));
  add_setting(line, id, 150, 320, 420);
}

// The narrow variant for sections laid out in two columns. Its slider width of 170 makes
// add_setting choose the smaller fonts and boxes.
void OptionsScreen::add_half_row(int s, vec2 at, po::Id id) {
  const po::Setting& st = po::setting(id);
  auto line = place(std::string(st.label), sections_[static_cast<std::size_t>(s)], at, vec2(530, 44));
  write(line, "Caption", std::string(st.label), 20, MiddleLeft, kCaption, vec2(-160, 0), vec2(200, 40));
  add_setting(line, id, 95, 170, 250);
}

// The setting's slider and number, or its button; the caption is the caller's.
void OptionsScreen::add_setting(const Ref<GameObject>& line, po::Id id, float control_x, float slider_width,
                                float value_x) {
  const po::Setting& st = po::setting(id);
  // `shown` starts at -1, outside the slider's 0..1, until refresh records the real position.
  Row r{id, {}, {}, -1};
  // FrameCap is excluded even if it is an Int, because its choices are the uneven entries of
  // kFrameCaps; a button steps through those in Press.
  const bool slides =
      st.kind == po::Float || st.kind == po::LogFloat || (st.kind == po::Int && id != po::FrameCap);
  // Separates add_row's width of 320 from add_half_row's 170.
  const bool wide = slider_width > 200;
  if (slides) {
    auto track = place("Slider", line, vec2(control_x, 0), vec2(slider_width, 18));
    fill(track, Color{0.3f, 0.2f, 0.18f, 1});
    auto bar = place("Fill", track, vec2(0), vec2(0));
    auto br = bar->get_component<UiRect>();
    br->anchorMin = vec2(0);
    br->anchorMax = vec2(0, 1);
    fill(bar, kAccent, nullptr, false);
    auto handle = place("Handle", track, vec2(0), vec2(32, 32));
    auto hr = handle->get_component<UiRect>();
    hr->anchorMin = hr->anchorMax = vec2(0, 0.5f);
    fill(handle, kLight, "circle", false);
    r.slider = track->add_component<Slider>();
    r.slider->fillRect = br;
    r.slider->handleRect = hr;
    // Changed receives no argument saying which slider moved; it finds out by comparing positions.
    r.slider->onValueChanged.calls.push_back({self<OptionsScreen>(), class_info().op("Changed"), {}, {}});
    r.value = write(line, "Value", "", wide ? 26 : 20, MiddleLeft, kLight, vec2(value_x, 0),
                    vec2(wide ? 160.0f : 100.0f, wide ? 50.0f : 40.0f));
  } else {
    auto b = place("Button", line, vec2(control_x, 0), wide ? vec2(240, 50) : vec2(170, 38));
    fill(b, kButton, "rounded");
    auto button = b->add_component<Button>();
    button->onClick.calls.push_back({self<OptionsScreen>(),
                                     class_info().op("Press"),
                                     {},
                                     {ArgKind::Int, kSetting + static_cast<int>(id)}});
    r.value = write(b, "Label", "", wide ? 24 : 18, MiddleCenter, kLight);
  }
  rows_.push_back(r);
}

// A full-width row whose one button steps through choices (code); returns its label.
Ref<Text> OptionsScreen::add_button_row(int s, int row, const char* title, int code) {
  const float y = 160.0f - 64.0f * float(row);
  auto line = place(title, sections_[static_cast<std::size_t>(s)], vec2(0, y), vec2(1000, 56));
  write(line, "Caption", title, 26, MiddleLeft, kCaption, vec2(-250, 0), vec2(400, 50));
  auto b = place("Button", line, vec2(150, 0), vec2(240, 50));
  fill(b, kButton, "rounded");
  auto button = b->add_component<Button>();
  button->onClick.calls.push_back(
      {self<OptionsScreen>(), class_info().op("Press"), {}, {ArgKind::Int, code}});
  return write(b, "Label", "", 24, MiddleCenter, kLight);
}

// Lays the actions out in two columns of nine with a button per key slot, then the reset button
// and the conflict buttons that take its place.
void OptionsScreen::add_keys(int s) {
  const auto& root = sections_[static_cast<std::size_t>(s)];
  const int n = bd::count();
  key_texts_.resize(static_cast<std::size_t>(n * bd::kSlots));
  for (int a = 0; a < n; ++a) {
    // Action 10 lands in the right column at row 10 % 9 = 1, y = 131. The ninth row on the right
    // is taken by the fixed line on guns, so this layout has room for action indices up to 16.
    const float c = a < 9 ? -275.0f : 285.0f;
    const float y = 175.0f - 44.0f * float(a % 9);
    auto line = place(std::string(bd::label(a)), root, vec2(c, y), vec2(530, 40));
    write(line, "Caption", std::string(bd::label(a)), 20, MiddleLeft, kCaption, vec2(-160, 0), vec2(200, 40));
    for (int slot = 0; slot < bd::kSlots; ++slot) {
      auto b = place(slot == 0 ? "Key1" : "Key2", line, vec2(slot == 0 ? 25.0f : 190.0f, 0), vec2(160, 38));
      fill(b, kButton, "rounded");
      auto button = b->add_component<Button>();
      // Action and slot are packed into one number, which refresh and Press take apart by dividing
      // by kSlots. With two slots, action 3's second slot is 3 * 2 + 1 = 7, and 7 / 2 = 3, 7 % 2 =
      // 1.
      button->onClick.calls.push_back({self<OptionsScreen>(),
                                       class_info().op("Press"),
                                       {},
                                       {ArgKind::Int, kKeySlot + a * bd::kSlots + slot}});
      key_texts_[static_cast<std::size_t>(a * bd::kSlots + slot)] =
          write(b, "Label", "", 18, MiddleCenter, kLight);
    }
  }
  write(root, "Guns", "GUNS BY SLOT", 20, MiddleLeft, kCaption, vec2(285 - 160, 175.0f - 44.0f * 8),
        vec2(200, 40));
  write(root, "Slots", "1 TO 9", 18, MiddleCenter, kLight, vec2(285 + 108, 175.0f - 44.0f * 8),
        vec2(325, 38));
  reset_ = place("RESET KEYS", root, vec2(-375, -290), vec2(250, 56));
  fill(reset_, kButton, "rounded");
  reset_->add_component<Button>()->onClick.calls.push_back(
      {self<OptionsScreen>(), class_info().op("Press"), {}, {ArgKind::Int, kResetKeys}});
  write(reset_, "Label", "RESET KEYS", 24, MiddleCenter, kLight);
  conflict_ = add_conflict(root);
  show_conflict(false);
}

// SWAP, TAKE and CANCEL, where the section's reset button is.
Ref<GameObject> OptionsScreen::add_conflict(const Ref<GameObject>& root) {
  auto conflict = place("Conflict", root, vec2(0, -290), vec2(1100, 60));
  const char* names[] = {"SWAP", "TAKE", "CANCEL"};
  for (int i = 0; i < 3; ++i) {
    // SWAP and TAKE overlap the reset button's area, so show_conflict never shows both. The gap
    // before CANCEL leaves room for BACK, which belongs to the box and stays visible.
    auto b = place(names[i], conflict, vec2(i == 0 ? -430.0f : i == 1 ? -260.0f : 300.0f, 0), vec2(150, 56));
    fill(b, i == 2 ? kButton : kAccent, "rounded");
    // Relies on the codes for SWAP, TAKE and CANCEL being consecutive and in the order of `names`.
    b->add_component<Button>()->onClick.calls.push_back(
        {self<OptionsScreen>(), class_info().op("Press"), {}, {ArgKind::Int, kSwap + i}});
    write(b, "Label", names[i], 24, MiddleCenter, kLight);
  }
  return conflict;
}

// A button for each action a controller may hold, then the sticks' feel and rumble.
void OptionsScreen::add_pads(int s) {
  const auto& root = sections_[static_cast<std::size_t>(s)];
  // Sized for all actions and indexed by action, not by position on screen. Actions outside
  // kPadActions keep a null entry, which refresh skips.
  pad_texts_.resize(static_cast<std::size_t>(bd::count()));
  int i = 0;
  for (const bd::Action a : kPadActions) {
    // Six rows a column: the eleven actions fill the left one and five rows of the right. Rumble
    // takes the sixth, at y = -45, so a twelfth action would land on it.
    const float c = i < 6 ? -275.0f : 285.0f;
    const float y = 175.0f - 44.0f * float(i % 6);
    auto line = place(std::string(bd::label(a)), root, vec2(c, y), vec2(530, 40));
    write(line, "Caption", std::string(bd::label(a)), 20, MiddleLeft, kCaption, vec2(-160, 0), vec2(200, 40));
    auto b = place("Button", line, vec2(95, 0), vec2(170, 38));
    fill(b, kButton, "rounded");
    b->add_component<Button>()->onClick.calls.push_back({self<OptionsScreen>(),
                                                         class_info().op("Press"),
                                                         {},
                                                         {ArgKind::Int, kPadSlot + static_cast<int>(a)}});
    pad_texts_[static_cast<std::size_t>(a)] = write(b, "Label", "", 18, MiddleCenter, kLight);
    ++i;
  }
  add_half_row(s, vec2(285, 175.0f - 44.0f * 5), po::Rumble);
  add_half_row(s, vec2(-275, -100), po::PadSensitivity);
  add_half_row(s, vec2(285, -100), po::PadDeadZone);
  add_half_row(s, vec2(-275, -150), po::PadCurve);
  add_half_row(s, vec2(285, -150), po::PadInvertY);
  reset_pads_ = place("RESET BUTTONS", root, vec2(-375, -290), vec2(250, 56));
  fill(reset_pads_, kButton, "rounded");
  reset_pads_->add_component<Button>()->onClick.calls.push_back(
      {self<OptionsScreen>(), class_info().op("Press"), {}, {ArgKind::Int, kResetPads}});
  write(reset_pads_, "Label", "RESET BUTTONS", 24, MiddleCenter, kLight);
  pad_conflict_ = add_conflict(root);
  pad_conflict_->set_active(false);
}

// Comes back to the section last shown, and drops any wait so that the first key pressed is not
// taken as a binding.
void OptionsScreen::Open() {
  panel->set_active(true);
  waiting = -1;
  waitingPad = -1;
  bd::capture_pad(false);
  say("");
  show_section(section);
}

// Clears both waits together with their pending inputs, so a half-answered conflict cannot be
// completed after the panel is reopened.
void OptionsScreen::Close() {
  waiting = -1;
  pending_key_ = -1;
  waitingPad = -1;
  pending_pad_ = -1;
  bd::capture_pad(false);
  if (conflict_) show_conflict(false);
  panel->set_active(false);
}

// Out-of-range numbers are clamped. The final refresh matters because settings may have been
// changed elsewhere while the section was hidden.
void OptionsScreen::show_section(int s) {
  section = std::clamp(s, 0, kSectionCount - 1);
  for (int i = 0; i < kSectionCount; ++i) {
    sections_[static_cast<std::size_t>(i)]->set_active(i == section);
    if (auto img = tabs_[static_cast<std::size_t>(i)]->get_component<Image>())
      img->color = i == section ? kAccent : kButton;
  }
  refresh();
}

void OptionsScreen::show_conflict(bool on) {
  // The section waiting shows its conflict; the other keeps its reset button.
  const bool pad = waitingPad >= 0;
  // waitingPad picks the section, so a conflict has to be shown before waitingPad is cleared. With
  // `on` false both conflicts are hidden and both reset buttons return, whatever is being waited
  // for.
  if (conflict_) conflict_->set_active(on && !pad);
  if (reset_) reset_->set_active(!(on && !pad));
  if (pad_conflict_) pad_conflict_->set_active(on && pad);
  if (reset_pads_) reset_pads_->set_active(!(on && pad));
}

void OptionsScreen::say(const std::string& text) {
  if (status) status->text = text;
}

// Copies what the display, audio and quality modules report as in force, which is kept apart from
// the stored choices that refresh reads through po::value.
void OptionsScreen::read_back() {
  const options::Display& d = options::display();
  appliedWindowMode = d.mode;
  appliedWidth = d.width;
  appliedFrameCap = d.frame_cap;
  appliedVsync = d.vsync;
  appliedShowFps = d.show_fps;
  appliedRawMouse = d.raw_mouse;
  appliedMasterVolume = audio::master_volume();
  appliedPreset = static_cast<int>(quality::current_preset());
  appliedRenderScale = quality::render_scale();
}

// Redraws every control from the stored values, so callers store first and refresh afterwards. It
// does not write settings itself.
void OptionsScreen::refresh() {
  read_back();
  for (Row& r : rows_) {
    const po::Setting& st = po::setting(r.id);
    const float v = po::value(r.id);
    if (r.slider) {
      // Setting the value without notifying keeps Changed, which ends by calling refresh, from
      // being triggered again.
      r.slider->set_value_without_notify(place_of(st, v));
      // Read back from the slider instead of reusing place_of's result, because Changed compares
      // the two floats exactly.
      r.shown = r.slider->value;
    }
    if (r.value) r.value->text = shown(st, v);
    if (r.id == po::CrosshairColour && r.value) r.value->color = options::show().crosshair;
  }
  if (resolution_) {
    const int w = static_cast<int>(po::value(po::ResolutionWidth)),
              h = static_cast<int>(po::value(po::ResolutionHeight));
    // The default follows the window as it opened.
    resolution_->text = w > 0 ? str(w, " x ", h) : str(screen::width(), " x ", screen::height());
  }
  if (quality_) {
    std::string name(quality::preset_name(quality::current_preset()));
    // The cast to unsigned char is required: toupper is undefined for negative values other than
    // EOF.
    for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    quality_->text = name;
  }
  for (std::size_t i = 0; i < key_texts_.size(); ++i) {
    const int a = static_cast<int>(i) / bd::kSlots, s = static_cast<int>(i) % bd::kSlots;
    key_texts_[i]->text = static_cast<int>(i) == waiting ? "PRESS A KEY" : bd::key_label(bd::key(a, s));
  }
  for (std::size_t a = 0; a < pad_texts_.size(); ++a) {
    if (!pad_texts_[a]) continue;
    pad_texts_[a]->text =
        static_cast<int>(a) == waitingPad ? "PRESS A BUTTON" : bd::key_label(bd::pad(static_cast<int>(a)));
  }
}

// Stores the value of each slider that has moved since the last refresh. Rows that have not moved
// are skipped, so their stored values are not rewritten with rounding from the conversion to a
// slider position and back.
void OptionsScreen::Changed() {
  for (Row& r : rows_) {
    if (!r.slider || r.slider->value == r.shown) continue;
    const po::Setting& st = po::setting(r.id);
    po::set(r.id, value_at(st, r.slider->value));
  }
  refresh();
  apply_scene();
}

// Dispatches on ranges of codes, and each branch subtracts its base to recover the section,
// setting, action or slot. Codes that match nothing, or SWAP and TAKE with no pending input, are
// ignored.
void OptionsScreen::Press(int code) {
  if (code == kBack) {
    // Escape while a key is awaited, or a conflict is shown, cancels that, not the screen.
    if (waiting >= 0 || waitingPad >= 0) return cancel_wait();
    Close();
    return;
  }
  // Leaving a section abandons its rebinding; otherwise the next key would go to a slot no longer
  // on screen.
  if (code >= kSection && code < kSection + kSectionCount) {
    waiting = -1;
    waitingPad = -1;
    bd::capture_pad(false);
    show_conflict(false);
    say("");
    show_section(code - kSection);
    return;
  }
  if (code == kResolution) {
    const auto& sizes = options::resolutions();
    const int w = static_cast<int>(po::value(po::ResolutionWidth));
    // Ends one past the current size. With three sizes, the second gives next = 2, the third; the
    // third gives 3, which is past the end and selects 0 x 0. From that default no width matches,
    // so next stays 0 and the first size follows.
    std::size_t next = 0;
    for (std::size_t i = 0; i < sizes.size(); ++i)
      if (sizes[i].width == w) next = i + 1;
    // Past the largest: back to the size the window opened with.
    const options::Size want = next < sizes.size() ? sizes[next] : options::Size{0, 0};
    po::set(po::ResolutionWidth, static_cast<float>(want.width));
    po::set(po::ResolutionHeight, static_cast<float>(want.height));
    refresh();
    return;
  }
  if (code == kTouchLayout) {
    if (TouchLayoutScreen::instance) TouchLayoutScreen::instance->Open();
    return;
  }
  if (code == kQuality) {
    quality_choice::choose(quality_choice::next(quality::current_preset()));
    refresh();
    return;
  }
  if (code >= kSetting && code < kSetting + static_cast<int>(po::kCount)) {
    const auto id = static_cast<po::Id>(code - kSetting);
    const po::Setting& st = po::setting(id);
    const float v = po::value(id);
    if (id == po::FrameCap) {
      // A stored cap that is not in the list counts as entry 0, so the next press picks entry 1.
      // The modulo returns from the last cap to the first.
      std::size_t at = 0;
      for (std::size_t i = 0; i < po::kFrameCaps.size(); ++i)
        if (static_cast<float>(po::kFrameCaps[i]) == v) at = i;
      po::set(id, static_cast<float>(po::kFrameCaps[(at + 1) % po::kFrameCaps.size()]));
    } else if (st.kind == po::Bool) {
      po::set(id, v >= 0.5f ? 0.0f : 1.0f);
    } else if (st.kind == po::Choice) {
      // With choices 0 to 2, a value of 2 would become 3, which exceeds max and wraps to min.
      po::set(id, v + 1 > st.max ? st.min : v + 1);
    }
    refresh();
    apply_scene();
    return;
  }
  if (code >= kPadSlot && code < kPadSlot + bd::count()) {
    waiting = -1;
    // Key and pad waits exclude each other: starting one clears the other, so an input in update
    // goes to a single handler.
    waitingPad = code - kPadSlot;
    pending_pad_ = -1;
    // Has to be paired with capture_pad(false) on every way out of the wait: binding, cancelling,
    // resetting, changing section or closing.
    bd::capture_pad(true);
    show_conflict(false);
    say(str("Press a controller button for ", bd::label(waitingPad),
            "; Backspace empties it, Escape or Start cancels."));
    refresh();
    return;
  }
  if (code == kResetPads) {
    bd::reset_pads();
    po::save_pads();
    waitingPad = -1;
    bd::capture_pad(false);
    show_conflict(false);
    say("The default controller buttons are back.");
    refresh();
    return;
  }
  // Both conditions are needed: a slot being waited for and an input that has met a conflict. The
  // bind is then repeated with the player's answer.
  if ((code == kSwap || code == kTake) && waitingPad >= 0 && pending_pad_ >= 0) {
    finish_pad(bd::bind_pad(waitingPad, static_cast<input::Id>(pending_pad_),
                            code == kSwap ? bd::Resolve::Swap : bd::Resolve::Take));
    return;
  }
  if (code >= kKeySlot && code < kKeySlot + bd::count() * bd::kSlots) {
    waitingPad = -1;
    bd::capture_pad(false);
    waiting = code - kKeySlot;
    pending_key_ = -1;
    show_conflict(false);
    say(str("Press a key or mouse button for ", bd::label(waiting / bd::kSlots),
            "; Backspace empties the slot, Escape cancels."));
    refresh();
    return;
  }
  if (code == kResetKeys) {
    bd::reset();
    po::save_keys();
    // The mission's help line names keys, so it has to follow the reset at once. The pad reset
    // needs no such step.
    apply_scene();
    waiting = -1;
    show_conflict(false);
    say("The default keys are back.");
    refresh();
    return;
  }
  if ((code == kSwap || code == kTake) && waiting >= 0 && pending_key_ >= 0) {
    const int a = waiting / bd::kSlots, s = waiting % bd::kSlots;
    finish(bd::bind(a, s, static_cast<input::Id>(pending_key_),
                    code == kSwap ? bd::Resolve::Swap : bd::Resolve::Take));
    return;
  }
  if (code == kCancel) cancel_wait();
}

// Serves keys and pads alike, and leaves the bindings untouched because nothing is stored until an
// answer is Done.
void OptionsScreen::cancel_wait() {
  waiting = -1;
  pending_key_ = -1;
  show_conflict(false);
  waitingPad = -1;
  pending_pad_ = -1;
  bd::capture_pad(false);
  say("");
  refresh();
}

// Ends a key wait on any outcome but a conflict. A refused key also ends it, with the message left
// in the status line, so the player has to press the slot again to retry.
void OptionsScreen::finish(const input::binding::Answer& answer) {
  waiting = -1;
  pending_key_ = -1;
  show_conflict(false);
  if (answer.outcome == bd::Outcome::Done) {
    po::save_keys();
    apply_scene();
    say("");
  } else {
    log::info(str("options: key refused: ", answer.message));
    say(answer.message);
  }
  refresh();
}

// Shows the conflict's answers; `mine` is what the slot holds now, which a swap would give away.
void OptionsScreen::ask(const input::binding::Answer& answer, input::Id mine) {
  // Must run while waitingPad still holds its value, as that decides which section's buttons
  // appear.
  show_conflict(true);
  const std::string other(bd::label(answer.other_action));
  say(str(answer.message, ". SWAP gives ", other, " ", bd::key_label(mine), "; TAKE leaves ", other,
          " without it."));
}

// Expects `waiting` to be a valid slot, since action and slot are derived from it; update
// guarantees that.
void OptionsScreen::key_pressed(input::Id key) {
  const int a = waiting / bd::kSlots, s = waiting % bd::kSlots;
  static const input::Id backspace = input::id("Backspace"), escape = input::id("Escape");
  if (key == escape) return;  // the panel's back button cancels
  const auto answer = key == backspace ? bd::clear(a, s) : bd::bind(a, s, key);
  if (answer.outcome == bd::Outcome::Conflict) {
    // Keeping the key pending while `waiting` stays set stops update from polling, so further keys
    // do not replace it before the player answers.
    pending_key_ = key;
    ask(answer, bd::key(a, s));
    return;
  }
  finish(answer);
}

// The pad's counterpart of finish. It saves to the pad store and skips apply_scene, because the
// help line lists only keys.
void OptionsScreen::finish_pad(const input::binding::Answer& answer) {
  show_conflict(false);
  waitingPad = -1;
  pending_pad_ = -1;
  bd::capture_pad(false);
  if (answer.outcome == bd::Outcome::Done) {
    po::save_pads();
    say("");
  } else {
    log::info(str("options: button refused: ", answer.message));
    say(answer.message);
  }
  refresh();
}

// Backspace is tested before the pad check, since as a keyboard key it would otherwise be ignored
// with the rest. An ignored input leaves the wait running.
void OptionsScreen::pad_pressed(input::Id button) {
  static const input::Id backspace = input::id("Backspace");
  if (button == backspace) return finish_pad(bd::clear_pad(waitingPad));
  if (bd::pad_code_of(button) < 0) return;  // a key or mouse button: still waiting for the pad
  const auto answer = bd::bind_pad(waitingPad, button);
  if (answer.outcome == bd::Outcome::Conflict) {
    pending_pad_ = button;
    ask(answer, bd::pad(waitingPad));
    return;
  }
  finish_pad(answer);
}

// The mission's line of controls names the keys in use once the player has changed them.
void OptionsScreen::show_keys_in_help() {
  // Does nothing in a scene without that help object, such as one that has no player HUD.
  auto help = GameObject::find("/FPS Player/HUD/Help");
  Text* text = help ? help->get_component<Text>().get() : nullptr;
  if (!text) return;
  // The original wording is kept before the first overwrite, so going back to the default keys
  // restores it exactly.
  if (default_help_.empty()) default_help_ = text->text;
  if (bd::defaults_in_use()) {
    text->text = default_help_;
    return;
  }
  // Each action by its first key.
  auto k = [](bd::Action a) {
    // Takes the first filled slot, so an action whose first slot was emptied shows its second key,
    // and one with no key at all shows "-".
    for (int s = 0; s < bd::kSlots; ++s)
      if (bd::key(a, s) != bd::kNone) return bd::key_label(bd::key(a, s));
    return std::string("-");
  };
  text->text = str(k(bd::Forward), "/", k(bd::StrafeLeft), "/", k(bd::Back), "/", k(bd::StrafeRight),
                   " move  Mouse look  ", k(bd::Sprint), " sprint  ", k(bd::Jump), " jump  ", k(bd::Crouch),
                   " crouch  ", k(bd::Prone), " prone  ", k(bd::LeanLeft), "/", k(bd::LeanRight), " lean  ",
                   k(bd::Reload), " reload  ", k(bd::Grenade),
                   " grenade  Wheel or 1-9 switch  Tab free the pointer  Esc pause");
}

// Pushes into scene objects what they do not pick up from the stored options here: the help line
// and the crosshair's colour and size. A scene without a player or a crosshair skips the second
// part.
void OptionsScreen::apply_scene() {
  show_keys_in_help();
  const options::Show& show = options::show();
  if (auto pc = PlayerController::instance; pc && pc->crosshair) {
    Image& mark = *pc->crosshair;
    // Only the colour is taken over; the image keeps its own alpha.
    mark.color = Color{show.crosshair.r, show.crosshair.g, show.crosshair.b, mark.color.a};
    mark.object().transform().set_local_scale(vec3(show.crosshair_size));
  }
}

void OptionsScreen::update() {
  // Polls only while a slot waits, no conflict is open and the panel is showing.
  if (waiting >= 0 && pending_key_ < 0 && panel->active_self()) {
    const input::Id k = input::key_pressed_now();
    if (k != bd::kNone) key_pressed(k);
  }
  if (waitingPad >= 0 && pending_pad_ < 0 && panel->active_self()) {
    const input::Id k = input::key_pressed_now();
    if (k != bd::kNone) pad_pressed(k);
  }
  const float dt = time::unscaled_delta();
  // A running average: the first frame is taken whole, later ones move it by 5 %. From 60, one
  // frame of 1/30 s gives 60 + (30 - 60) * 0.05 = 58.5. Unscaled time keeps it independent of the
  // game's time scale, and a zero delta is skipped to avoid dividing by it.
  if (dt > 0) fps_smooth_ += (1 / dt - fps_smooth_) * (fps_smooth_ > 0 ? 0.05f : 1.0f);
  if (options::display().show_fps) {
    char fps[16];  // no allocation per frame
    const int n = std::snprintf(fps, sizeof fps, "%.0f FPS", static_cast<double>(fps_smooth_));
    // Top centre: the corners hold the HUD.
    const float w = static_cast<float>(screen::width());
    ui::label({w / 2 - 100, 6, 200, 30}, std::string_view(fps, static_cast<std::size_t>(std::max(n, 0))),
              {20, Color{1, 1, 0.6f, 1}, UpperCenter, false});
  }
  // Expiry is judged here against real time, the same clock on_play used to set the limit.
  const bool captioned = g_caption >= 0 && time::realtime() < g_caption_until;
  if (!captioned) {
    caption.clear();
  } else if (caption != g_caption_text) {
    // `caption` is the copy published through describe; it is assigned only when the text differs,
    // which spares a string copy per frame.
    caption = g_caption_text;
  }
  if (captioned) {
    const float w = static_cast<float>(screen::width()), h = static_cast<float>(screen::height());
    // A dark copy under the line keeps it readable over sand and sky alike.
    const float px = std::max(16.0f, h / 30);
    ui::label({w * 0.1f + 2, h * 0.83f + 2, w * 0.8f, px * 2}, g_caption_text,
              {static_cast<int>(px), Color{0, 0, 0, 0.85f}, MiddleCenter, true});
    ui::label({w * 0.1f, h * 0.83f, w * 0.8f, px * 2}, g_caption_text,
              {static_cast<int>(px), Color{1, 1, 0.9f, 1}, MiddleCenter, true});
  }
}

}  // namespace mf
