#pragma once
// The options screen, over the menu's and the mission's settings: mouse, view, keys, display,
// sound and accessibility, one section at a time. Built in code from the options table when the
// scene starts; each change is stored and applied at once (store/options.h). Its widgets are named
// after the settings' labels, so scripts reach "Slider@/OptionsCanvas/Options/Box/Mouse/SENSITIVITY".
#include <string>
#include <vector>

#include "platform/input.h"
#include "platform/object.h"
#include "platform/ui.h"
#include "store/options.h"

namespace mf {

class OptionsScreen : public Component {
  MF_CLASS(OptionsScreen)
 public:
  static inline Ref<OptionsScreen> instance;
  // The section shown: 0 mouse, 1 view, 2 keys, 3 display, 4 sound, 5 accessibility, 6 controller.
  int section = 0;
  // The key slot waiting for a key (action x 2 + slot), -1 when none.
  int waiting = -1;
  // The action waiting for a controller button, -1 when none.
  int waitingPad = -1;
  // What the keys section says: the conflict to resolve, or why a change was refused.
  Ref<Text> status;
  Ref<GameObject> panel;
  // What the desktop and the mixer were given, read back for scripts.
  static inline int appliedWindowMode = 0, appliedWidth = 0, appliedFrameCap = 0;
  static inline bool appliedVsync = true, appliedShowFps = false, appliedRawMouse = true;
  static inline float appliedMasterVolume = 1;
  // The quality preset in use (0 low, 1 medium, 2 high) and the share of the screen the world is drawn at.
  static inline int appliedPreset = 1;
  static inline float appliedRenderScale = 1;
  // The caption on screen now, "" when none.
  static inline std::string caption;

  void Open();
  void Close();
  // A button: a setting flipped or cycled, a section, a key slot, or the conflict's answers.
  void Press(int code);
  // A slider moved: every slider is read against its last value.
  void Changed();

  void awake() override;
  void start() override;
  void update() override;

  enum Code : int {
    kSetting = 0,    // + setting id: flip or cycle
    kSection = 100,  // + section
    kKeySlot = 200,  // + action x 2 + slot
    kResetKeys = 300,
    kSwap = 301,    // the conflicting action takes this slot's old key
    kTake = 302,    // the conflicting action loses the key
    kCancel = 303,  // the key stays where it was
    kBack = 400,
    kResolution = 500,   // the next size
    kQuality = 501,      // the next quality preset
    kTouchLayout = 502,  // the touch layout editor
    kPadSlot = 600,      // + action
    kResetPads = 700,
  };

 private:
  struct Row {
    player_options::Id id;
    Ref<Slider> slider;
    Ref<Text> value;  // the number or choice shown
    float shown = -1;
  };
  void build();
  Ref<GameObject> section_root(int s);
  void add_row(int s, int row, player_options::Id id);
  // A row in half the width: at x, y in the section.
  void add_half_row(int s, vec2 at, player_options::Id id);
  void add_setting(const Ref<GameObject>& line, player_options::Id id, float control_x, float slider_width,
                   float value_x);
  void add_pads(int s);
  void pad_pressed(input::Id button);
  void ask(const input::binding::Answer& answer, input::Id mine);
  void finish_pad(const input::binding::Answer& answer);
  Ref<GameObject> add_conflict(const Ref<GameObject>& root);
  Ref<Text> add_button_row(int s, int row, const char* caption, int code);
  void add_keys(int s);
  void refresh();
  static void read_back();
  void show_section(int s);
  void apply_scene();
  void show_keys_in_help();
  void key_pressed(input::Id key);
  // Ends a wait for a key with the answer: stores a change, shows a refusal.
  void finish(const input::binding::Answer& answer);
  void cancel_wait();
  void say(const std::string& text);
  void show_conflict(bool on);

  std::vector<Ref<GameObject>> sections_;
  std::vector<Ref<Button>> tabs_;
  std::vector<Row> rows_;
  std::vector<Ref<Text>> key_texts_;  // action x 2 + slot
  std::vector<Ref<Text>> pad_texts_;  // by action; null for the actions the sticks do
  Ref<Text> resolution_;
  Ref<Text> quality_;
  Ref<GameObject> conflict_;  // the swap / take / cancel buttons
  Ref<GameObject> reset_;     // RESET KEYS, where the conflict's buttons go
  int pending_key_ = -1;      // the key asked for while a conflict is shown
  Ref<GameObject> pad_conflict_, reset_pads_;
  int pending_pad_ = -1;  // the button asked for while its conflict is shown
  Ref<Button> back_;
  float crosshair_base_ = -1;
  float fps_smooth_ = 0;
  std::string default_help_;  // the scene's own line of controls
};

}  // namespace mf
