#pragma once
// Transform animation from scene data. A clip moves, turns (euler degrees) and scales the object
// and its children by keyframes, linearly between keys, and may call operations by name at given
// times (animation events: every component of the object that has the operation gets the call).
// Both players run in update on scaled time, so they stop while the time scale is 0.
#include <string>
#include <string_view>
#include <vector>

#include "platform/component.h"
#include "platform/math.h"
#include "platform/render.h"

namespace mf {

// One keyframe: seconds into the clip, and a position, euler rotation (degrees) or scale.
struct AnimKey {
  MF_RECORD(AnimKey)
  float time = 0;
  vec3 value{0};
};

// One property of one object over time. Before the first key and after the last it holds that key;
// rotations turn the short way between keys. A bad path or property is logged and the track dropped.
struct AnimTrack {
  MF_RECORD(AnimTrack)
  std::string path;                   // child path from the animated object; "" for itself
  std::string property = "position";  // "position", "rotation" or "scale" (local)
  std::vector<AnimKey> keys;
};

// A call at a time of the clip, to every component of the animated object with that operation; the
// parameter matching the operation's argument is passed. Logged and dropped when none has it.
struct AnimEventDef {
  MF_RECORD(AnimEventDef)
  float time = 0;
  std::string function;  // operation name
  int intParameter = 0;
  float floatParameter = 0;
  std::string stringParameter;
};

// A named set of tracks and events. A looping clip wraps at its length; any other holds its end.
struct AnimClip {
  MF_RECORD(AnimClip)
  std::string name;
  float length = 0;  // 0: the time of the last key
  bool loop = false;
  std::vector<AnimTrack> tracks;
  std::vector<AnimEventDef> events;
};

// A named Animator parameter; every type is held as a float (bools and triggers as 0 or 1).
struct AnimParam {
  MF_RECORD(AnimParam)
  std::string name;
  std::string type = "float";  // "int", "bool", "float" or "trigger"
  float defaultValue = 0;
};

// A test of one parameter; a transition's conditions must all hold.
struct AnimCondition {
  MF_RECORD(AnimCondition)
  std::string parameter;
  std::string mode = "If";  // "If", "IfNot" (bools, triggers), "Greater", "Less", "Equals", "NotEqual"
  float threshold = 0;
};

// A state of an Animator: the clip it plays and how fast (times the Animator's speed). When the
// Animator's model file has a clip of the clip's name, the state plays that too (the model's own
// skeleton clips; the clip's length is then the model clip's unless set).
// speedParameter names a float parameter that multiplies the rate; with strideSpeed > 0 it is
// divided by it, so a walk that covers strideSpeed metres a second at rate 1 keeps its feet on
// the ground at any ground speed (the parameter being the Animator's groundSpeedParameter).
struct AnimStateDef {
  MF_RECORD(AnimStateDef)
  std::string name;
  AnimClip clip;
  float speed = 1;
  std::string speedParameter;
  float strideSpeed = 0;
};

// Moves from one state to another when every condition holds, consuming the triggers it tested.
// With no conditions and no exitTime it waits for the end of the state. Transitions are checked in
// order, only while no cross-fade runs; the first that passes is taken.
struct AnimTransition {
  MF_RECORD(AnimTransition)
  std::string from;  // a state name, or "Any"
  std::string to;    // a state name; an unknown one in either end drops the transition (logged)
  std::vector<AnimCondition> conditions;
  float duration = 0.25f;  // seconds of cross-fade
  float exitTime = -1;     // >= 0: only once the state's normalised time reaches it
};

namespace engine::anim {
class ClipPlayer;
}

// A state machine over parameters: each state plays a clip; transitions move between states when
// their conditions hold. Enabling it (again) starts over at defaultState (or the first state).
// The model file it poses is `renderer`'s, or the first MeshRenderer with one among its object
// and its children; states cross-fade the model's clips over their transition's duration.
class Animator : public Component {
  MF_CLASS(Animator)
 public:
  std::vector<AnimParam> parameters;
  std::vector<AnimStateDef> states;
  std::vector<AnimTransition> transitions;
  std::string defaultState;
  float speed = 1;  // multiplies every state's speed
  Ref<MeshRenderer> renderer;
  // A float parameter the Animator sets every frame to its object's speed over the ground (metres
  // a second, horizontal, smoothed over about a tenth of a second); "" for none.
  std::string groundSpeedParameter;
  // Read only, for scripts and the state dump: the state playing now and its clip's name.
  std::string playingState, playingClip;

  Animator();
  ~Animator() override;

  // Parameters by name or by id. Setting an unknown name logs and does nothing; reading one gives 0,
  // as does an unknown id.
  int parameter_id(std::string_view name) const;  // -1 when unknown
  void SetInteger(std::string_view name, int v);
  void SetBool(std::string_view name, bool v);
  void SetFloat(std::string_view name, float v);
  void SetTrigger(std::string_view name);
  void ResetTrigger(std::string_view name);
  int GetInteger(std::string_view name) const;
  bool GetBool(std::string_view name) const;
  float GetFloat(std::string_view name) const;
  void set_parameter(int id, float v);
  float parameter(int id) const;

  // The state playing now (the target while a transition runs); "" when there is none.
  const std::string& current_state() const;
  // A cross-fade between two states is running.
  bool in_transition() const;
  // How far the cross-fade has gone (0 to 1; 1 when none runs), and the state it fades from.
  float transition_progress() const;
  const std::string& previous_state() const;
  // The rate the current state plays at now (speeds and the speed parameter).
  float state_rate() const;
  // Whether the model file it poses has a clip of that name (finding the model first).
  bool has_model_clip(std::string_view clip);

  void awake() override;
  void on_enable() override;
  void update() override;

 private:
  struct Runtime;
  std::unique_ptr<Runtime> rt_;
  void set_by_name(std::string_view name, float v, const char* what);
  // Finds the model file it poses and its clips for the states, when that changed.
  void bind_model();
  void show_playing();
};

// Named clips played on request: Play, CrossFade, IsPlaying. playAutomatically plays `clip` (or
// the first clip) when enabled.
class Animation : public Component {
  MF_CLASS(Animation)
 public:
  std::vector<AnimClip> clips;
  std::string clip;  // the clip Play() and playAutomatically play; "": the first
  bool playAutomatically = true;

  Animation();
  ~Animation() override;

  // Plays `clip` (or the first clip); nothing without clips.
  void Play();
  // Starts the clip from its beginning; false (and a log line) for an unknown name.
  bool Play(std::string_view name);
  // Fades from what plays now to the clip over `fade` seconds.
  // An unknown name is logged; a fade of 0 or less plays the clip at once.
  void CrossFade(std::string_view name, float fade = 0.3f);
  // Stops where it is; the objects keep their pose.
  void Stop();
  // Whether that clip plays now, as the target or the source of a fade.
  bool IsPlaying(std::string_view name) const;
  // Whether any clip plays; a clip that does not loop ends after its last frame.
  bool isPlaying() const;

  void awake() override;
  void on_enable() override;
  void update() override;

 private:
  struct Runtime;
  std::unique_ptr<Runtime> rt_;
  void play_op(const std::string& name) { Play(name); }
  void cross_fade_op(const std::string& name) { CrossFade(name); }
};

}  // namespace mf
