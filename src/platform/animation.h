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

namespace mf {

struct AnimKey {
  MF_RECORD(AnimKey)
  float time = 0;
  vec3 value{0};
};

struct AnimTrack {
  MF_RECORD(AnimTrack)
  std::string path;                   // child path from the animated object; "" for itself
  std::string property = "position";  // "position", "rotation" or "scale" (local)
  std::vector<AnimKey> keys;
};

struct AnimEventDef {
  MF_RECORD(AnimEventDef)
  float time = 0;
  std::string function;  // operation name
  int intParameter = 0;
  float floatParameter = 0;
  std::string stringParameter;
};

struct AnimClip {
  MF_RECORD(AnimClip)
  std::string name;
  float length = 0;  // 0: the time of the last key
  bool loop = false;
  std::vector<AnimTrack> tracks;
  std::vector<AnimEventDef> events;
};

struct AnimParam {
  MF_RECORD(AnimParam)
  std::string name;
  std::string type = "float";  // "int", "bool", "float" or "trigger"
  float defaultValue = 0;
};

struct AnimCondition {
  MF_RECORD(AnimCondition)
  std::string parameter;
  std::string mode = "If";  // "If", "IfNot" (bools, triggers), "Greater", "Less", "Equals", "NotEqual"
  float threshold = 0;
};

struct AnimStateDef {
  MF_RECORD(AnimStateDef)
  std::string name;
  AnimClip clip;
  float speed = 1;
};

struct AnimTransition {
  MF_RECORD(AnimTransition)
  std::string from;  // a state name, or "Any"
  std::string to;
  std::vector<AnimCondition> conditions;
  float duration = 0.25f;  // seconds of cross-fade
  float exitTime = -1;     // >= 0: only once the state's normalised time reaches it
};

namespace engine::anim {
class ClipPlayer;
}

// A state machine over parameters: each state plays a clip; transitions move between states when
// their conditions hold. Enabling it (again) starts over at defaultState (or the first state).
class Animator : public Component {
  MF_CLASS(Animator)
 public:
  std::vector<AnimParam> parameters;
  std::vector<AnimStateDef> states;
  std::vector<AnimTransition> transitions;
  std::string defaultState;
  float speed = 1;

  Animator();
  ~Animator() override;

  // Parameters by name (an unknown name logs once per call site value and does nothing) or by id.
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
  bool in_transition() const;

  void awake() override;
  void on_enable() override;
  void update() override;

 private:
  struct Runtime;
  std::unique_ptr<Runtime> rt_;
  void set_by_name(std::string_view name, float v, const char* what);
};

// Named clips played on request: Play, CrossFade, IsPlaying. playAutomatically plays `clip` (or
// the first clip) when enabled.
class Animation : public Component {
  MF_CLASS(Animation)
 public:
  std::vector<AnimClip> clips;
  std::string clip;
  bool playAutomatically = true;

  Animation();
  ~Animation() override;

  void Play();
  // Starts the clip from its beginning; false (and a log line) for an unknown name.
  bool Play(std::string_view name);
  // Fades from what plays now to the clip over `fade` seconds.
  void CrossFade(std::string_view name, float fade = 0.3f);
  void Stop();
  bool IsPlaying(std::string_view name) const;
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
