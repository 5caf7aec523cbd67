// The parameter-driven state machine over transform clips.
#include <algorithm>
#include <cmath>

#include "engine/anim/clip_player.h"
#include "engine/core/guard.h"
#include "engine/render/gltf.h"
#include "engine/render/mesh.h"
#include "platform/log.h"
#include "platform/time.h"

namespace mf {

// Runs a state machine, steered by named parameters, over transform clips and over clips of a
// bound model file. awake() turns the authored lists into tables of indices, and on_enable()
// enters the initial state. Each update() then binds the model, measures ground speed, takes at
// most one transition, advances the times, applies the poses and lastly fires events. The Set and
// Get methods work on the same float values that the conditions read.
void AnimKey::describe(RecordBuilder<AnimKey>& r) {
  r.field("time", &AnimKey::time).field("value", &AnimKey::value);
}
void AnimTrack::describe(RecordBuilder<AnimTrack>& r) {
  r.field("path", &AnimTrack::path).field("property", &AnimTrack::property).field("keys", &AnimTrack::keys);
}
void AnimEventDef::describe(RecordBuilder<AnimEventDef>& r) {
  r.field("time", &AnimEventDef::time)
      .field("function", &AnimEventDef::function)
      .field("intParameter", &AnimEventDef::intParameter)
      .field("floatParameter", &AnimEventDef::floatParameter)
      .field("stringParameter", &AnimEventDef::stringParameter);
}
void AnimClip::describe(RecordBuilder<AnimClip>& r) {
  r.field("name", &AnimClip::name)
      .field("length", &AnimClip::length)
      .field("loop", &AnimClip::loop)
      .field("tracks", &AnimClip::tracks)
      .field("events", &AnimClip::events);
}
void AnimParam::describe(RecordBuilder<AnimParam>& r) {
  r.field("name", &AnimParam::name)
      .field("type", &AnimParam::type)
      .field("defaultValue", &AnimParam::defaultValue);
}
void AnimCondition::describe(RecordBuilder<AnimCondition>& r) {
  r.field("parameter", &AnimCondition::parameter)
      .field("mode", &AnimCondition::mode)
      .field("threshold", &AnimCondition::threshold);
}
void AnimStateDef::describe(RecordBuilder<AnimStateDef>& r) {
  r.field("name", &AnimStateDef::name)
      .field("clip", &AnimStateDef::clip)
      .field("speed", &AnimStateDef::speed)
      .field("speedParameter", &AnimStateDef::speedParameter)
      .field("strideSpeed", &AnimStateDef::strideSpeed);
}
void AnimTransition::describe(RecordBuilder<AnimTransition>& r) {
  r.field("from", &AnimTransition::from)
      .field("to", &AnimTransition::to)
      .field("conditions", &AnimTransition::conditions)
      .field("duration", &AnimTransition::duration)
      .field("exitTime", &AnimTransition::exitTime);
}

namespace {
// Values of all four types are stored as floats; after loading, the type only matters for Trigger,
// which a taken transition sets back to 0.
enum class PType { Int, Bool, Float, Trigger };
// The order must match kModes in awake(), where the index of the matching name is cast to this
// type.
enum class Mode { If, IfNot, Greater, Less, Equals, NotEqual };
// Gives the functions that return a const reference an empty string that outlives the call.
const std::string kNone;
}  // namespace

// The tables made from the authored lists, together with the playback position. `clips`, `speeds`,
// `speed_params` and `model_clips` hold one entry per state in the order of `states`, so that list
// must not be resized or reordered after awake().
struct Animator::Runtime {
  struct Param {
    std::string name;
    PType type;
    float value, initial;
  };
  struct Cond {
    int param;
    Mode mode;
    float threshold;
  };
  struct Trans {
    int from;  // -1: any state
    int to;
    std::vector<Cond> conds;
    // The duration is in seconds of animation time. The exit time counts clip lengths, so 1 is the
    // end of the first pass, and a negative one means no waiting.
    float duration, exit_time;
  };
  std::vector<Param> params;
  std::vector<engine::anim::ClipPlayer> clips;
  std::vector<float> speeds;
  std::vector<int> speed_params;  // per state, -1 for none
  // The model file posed: its renderer, the model it was bound to, and each state's clip in it.
  Ref<MeshRenderer> target;
  // Kept to notice, by comparing addresses, that the renderer now shows another model.
  const render::Model* bound = nullptr;
  bool searched = false;
  std::vector<int> model_clips;
  int ground_param = -1;
  vec3 last_pos{0};
  bool have_last = false;

  // State i's speed, times its speed parameter (over its stride speed).
  float rate(const std::vector<AnimStateDef>& defs, int i) const {
    const auto k = static_cast<std::size_t>(i);
    float v = speeds[k];
    if (speed_params[k] >= 0) {
      // With a stride speed of 2 and a parameter of 3 the state runs at 1.5 times its speed;
      // without a stride speed the parameter itself is the factor. A negative parameter gives 0,
      // so it cannot turn a clip backwards.
      const float stride = defs[k].strideSpeed;
      const float p = params[static_cast<std::size_t>(speed_params[k])].value;
      // Held to a sane range: a glitch in the speed should not spin a walk at fifty times.
      v *= std::clamp(stride > 0 ? p / stride : p, 0.0f, 4.0f);
    }
    return v;
  }
  std::vector<Trans> trans;
  int initial = -1;
  int current = -1, previous = -1;
  float t = 0, prev_t = 0;
  float fade = 0, fade_len = 0;  // fade_len > 0: blending from previous
};

void Animator::describe(ClassBuilder<Animator>& c) {
  c.field("parameters", &Animator::parameters)
      .field("states", &Animator::states)
      .field("transitions", &Animator::transitions)
      .field("defaultState", &Animator::defaultState)
      .field("speed", &Animator::speed)
      .field("renderer", &Animator::renderer)
      .field("groundSpeedParameter", &Animator::groundSpeedParameter)
      .field("playingState", &Animator::playingState)
      .field("playingClip", &Animator::playingClip);
}
MF_REGISTER(Animator)

Animator::Animator() : rt_(std::make_unique<Runtime>()) {}
Animator::~Animator() = default;

void Animator::awake() {
  Runtime& r = *rt_;
  const std::string where = engine::describe(*this);
  // Parameters have to be filled in first: parameter_id() searches this list, and the states, the
  // ground speed and the conditions below all depend on it.
  r.params.clear();
  for (const AnimParam& p : parameters) {
    PType t = PType::Float;
    if (p.type == "int") {
      t = PType::Int;
    } else if (p.type == "bool") {
      t = PType::Bool;
    } else if (p.type == "trigger") {
      t = PType::Trigger;
    } else if (p.type != "float") {
      log::error(str(where, ": parameter \"", p.name, "\": unknown type \"", p.type,
                     "\" (int, bool, float, trigger)"));
    }
    // A parameter of unknown type is still added, as a float, so its name resolves and the indices
    // stay in step with `parameters`.
    r.params.push_back({p.name, t, p.defaultValue, p.defaultValue});
  }
  r.clips.assign(states.size(), {});
  r.speeds.clear();
  r.speed_params.assign(states.size(), -1);
  for (std::size_t i = 0; i < states.size(); ++i) {
    r.clips[i].bind(*this, states[i].clip);
    r.speeds.push_back(states[i].speed);
    if (!states[i].speedParameter.empty()) {
      r.speed_params[i] = parameter_id(states[i].speedParameter);
      if (r.speed_params[i] < 0)
        log::error(str(where, ": state \"", states[i].name, "\": speedParameter \"", states[i].speedParameter,
                       "\" is not one of the parameters"));
    }
  }
  r.ground_param = -1;
  if (!groundSpeedParameter.empty()) {
    r.ground_param = parameter_id(groundSpeedParameter);
    if (r.ground_param < 0)
      log::error(
          str(where, ": groundSpeedParameter \"", groundSpeedParameter, "\" is not one of the parameters"));
  }
  // Forgetting the model makes the next bind_model() search again and map the states to its clips.
  r.bound = nullptr;
  r.searched = false;
  r.model_clips.assign(states.size(), -1);
  auto state_index = [&](const std::string& n) {
    for (std::size_t i = 0; i < states.size(); ++i)
      if (states[i].name == n) return static_cast<int>(i);
    // Not -1, because that already stands for any state in Trans::from.
    return -2;
  };
  r.trans.clear();
  for (std::size_t i = 0; i < transitions.size(); ++i) {
    const AnimTransition& d = transitions[i];
    Runtime::Trans t{d.from == "Any" || d.from == "*" ? -1 : state_index(d.from),
                     state_index(d.to),
                     {},
                     d.duration,
                     d.exitTime};
    // Only `from` has a wildcard; `to` must name a state. A transition that fails here is logged
    // and left out, and the others still work.
    if (t.from == -2 || t.to < 0) {
      log::error(
          str(where, ": transition ", i, " names an unknown state (\"", d.from, "\" -> \"", d.to, "\")"));
      continue;
    }
    bool ok = true;
    for (const AnimCondition& c : d.conditions) {
      static const char* kModes[] = {"If", "IfNot", "Greater", "Less", "Equals", "NotEqual"};
      int m = -1;
      for (int k = 0; k < 6; ++k)
        if (c.mode == kModes[k]) m = k;
      const int p = parameter_id(c.parameter);
      if (m < 0 || p < 0) {
        log::error(str(where, ": transition ", i, ": condition on \"", c.parameter, "\" with mode \"", c.mode,
                       "\" names an unknown parameter or mode"));
        // One bad condition drops the whole transition, since without that condition it could be
        // taken too early.
        ok = false;
        break;
      }
      t.conds.push_back({p, static_cast<Mode>(m), c.threshold});
    }
    // Without conditions a transition waits for the end of its state.
    if (t.conds.empty() && t.exit_time < 0) t.exit_time = 1;
    if (ok) r.trans.push_back(std::move(t));
  }
  // The first state is the start unless defaultState names another; an unknown name leaves the
  // first in place.
  r.initial = states.empty() ? -1 : 0;
  if (!defaultState.empty()) {
    const int d = state_index(defaultState);
    if (d < 0) {
      log::error(str(where, ": defaultState \"", defaultState, "\" is not one of the states"));
    } else {
      r.initial = d;
    }
  }
}

void Animator::on_enable() {
  Runtime& r = *rt_;
  // Without this, the distance covered while disabled would be measured as speed in the first
  // update().
  r.have_last = false;
  // Each enabling starts again from the initial state, but parameters keep the values they had.
  r.current = r.initial;
  r.previous = -1;
  r.t = r.prev_t = 0;
  r.fade = r.fade_len = 0;
  show_playing();
  if (r.current >= 0) r.clips[r.current].fire(-1, 0);
}

// Mirrors the current state and its clip name into registered fields, so it has to be called
// wherever `current` changes.
void Animator::show_playing() {
  const int c = rt_->current;
  const bool any = c >= 0 && c < static_cast<int>(states.size());
  // Only on a change of state; short names stay in the strings' own buffers.
  playingState = any ? states[static_cast<std::size_t>(c)].name : kNone;
  playingClip = any ? states[static_cast<std::size_t>(c)].clip.name : kNone;
}

// The id is an index into the parameter list; of two parameters with the same name the first is
// found.
int Animator::parameter_id(std::string_view name) const {
  for (std::size_t i = 0; i < rt_->params.size(); ++i)
    if (rt_->params[i].name == name) return static_cast<int>(i);
  return -1;
}

// An id out of range, such as the -1 for an unknown name, is ignored without a message; the
// setters by name log it before they get here.
void Animator::set_parameter(int id, float v) {
  if (id >= 0 && id < static_cast<int>(rt_->params.size())) rt_->params[id].value = v;
}
// An unknown id reads as 0, so the Get methods return 0 or false for a name that does not exist,
// and log nothing.
float Animator::parameter(int id) const {
  return id >= 0 && id < static_cast<int>(rt_->params.size()) ? rt_->params[id].value : 0.0f;
}

void Animator::set_by_name(std::string_view name, float v, const char* what) {
  const int id = parameter_id(name);
  if (id < 0) {
    log::error(str(engine::describe(*this), ": ", what, ": no parameter named \"", name, "\""));
    return;
  }
  set_parameter(id, v);
}

void Animator::SetInteger(std::string_view n, int v) { set_by_name(n, static_cast<float>(v), "SetInteger"); }
void Animator::SetBool(std::string_view n, bool v) { set_by_name(n, v ? 1.0f : 0.0f, "SetBool"); }
void Animator::SetFloat(std::string_view n, float v) { set_by_name(n, v, "SetFloat"); }
// The value stays 1 until a transition that tests it is taken or it is reset, so a trigger set
// during a cross-fade is still there when the fade ends.
void Animator::SetTrigger(std::string_view n) { set_by_name(n, 1, "SetTrigger"); }
void Animator::ResetTrigger(std::string_view n) { set_by_name(n, 0, "ResetTrigger"); }
int Animator::GetInteger(std::string_view n) const {
  // Rounded, because a plain cast would turn 2.9999 into 2.
  return static_cast<int>(std::lround(parameter(parameter_id(n))));
}
bool Animator::GetBool(std::string_view n) const { return parameter(parameter_id(n)) != 0; }
float Animator::GetFloat(std::string_view n) const { return parameter(parameter_id(n)); }

const std::string& Animator::current_state() const {
  return rt_->current >= 0 && rt_->current < static_cast<int>(states.size()) ? states[rt_->current].name
                                                                             : kNone;
}
bool Animator::in_transition() const { return rt_->fade_len > 0; }
// The share of the fade that is done, such as 0.25 at 0.1 s of 0.4 s; with no fade running it is
// 1, as for a finished one.
float Animator::transition_progress() const {
  const Runtime& r = *rt_;
  return r.fade_len > 0 ? std::clamp(r.fade / r.fade_len, 0.0f, 1.0f) : 1.0f;
}
const std::string& Animator::previous_state() const {
  const Runtime& r = *rt_;
  return r.fade_len > 0 && r.previous >= 0 ? states[static_cast<std::size_t>(r.previous)].name : kNone;
}

// The factor update() applies to frame time for the current state, with the animator's own speed
// included.
float Animator::state_rate() const {
  const Runtime& r = *rt_;
  return r.current < 0 ? 0.0f : r.rate(states, r.current) * speed;
}

bool Animator::has_model_clip(std::string_view clip) {
  // Bound here too, so the answer is about the model shown now and not the one seen at the last
  // update().
  bind_model();
  const render::Model* m = rt_->bound;
  return m && m->gltf && m->gltf->clip_index(clip) >= 0;
}

void Animator::bind_model() {
  Runtime& r = *rt_;
  // Searched once, and again only when the renderer it found is gone.
  if (!r.searched || (r.target.is_set() && !r.target.alive())) {
    // A renderer set on the component wins; otherwise the first one found in the children whose
    // model has glTF data is taken.
    r.target = renderer.alive() ? renderer : Ref<MeshRenderer>();
    if (!r.target) {
      for (const auto& mr : object().get_components_in_children<MeshRenderer>(true)) {
        if (mr->model().gltf) {
          r.target = mr;
          break;
        }
      }
    }
    // Set even when nothing was found, so an object without a model is not searched in every
    // update(). A renderer added later is then not noticed until awake() runs again.
    r.searched = true;
  }
  const render::Model* m = r.target.alive() ? &r.target->model() : nullptr;
  // The usual way out: the names are matched again only when the model has changed.
  if (m == r.bound) return;
  r.bound = m;
  r.model_clips.assign(states.size(), -1);
  if (!m || !m->gltf) return;
  for (std::size_t i = 0; i < states.size(); ++i) {
    const AnimClip& c = states[i].clip;
    r.model_clips[i] = c.name.empty() ? -1 : m->gltf->clip_index(c.name);
    if (r.model_clips[i] >= 0) {
      // A clip without a length of its own takes that of the model's clip, which exit times are
      // then measured against.
      if (!r.clips[i].has_own_length())
        r.clips[i].set_length(m->gltf->clips[static_cast<std::size_t>(r.model_clips[i])].length);
    } else if (c.tracks.empty() && !c.name.empty()) {
      log::error(str(engine::describe(*this), ": state \"", states[i].name, "\": ", m->gltf->file,
                     " has no clip named \"", c.name, "\""));
    }
  }
}

void Animator::update() {
  Runtime& r = *rt_;
  if (r.current < 0) return;
  // Done before the transitions, since it may set the clip length that their exit times use.
  bind_model();
  const float dt = mf::time::delta() * speed;
  if (r.ground_param >= 0) {
    const vec3 p = transform().position();
    // Ground speed is about real movement, so the animator's own speed factor is left out.
    const float raw_dt = mf::time::delta();
    if (r.have_last && raw_dt > 0) {
      const vec3 d = p - r.last_pos;
      // Height is ignored, so falling adds no speed. A move of 0.03 in x and 0.04 in z within 0.02
      // s gives 2.5.
      const float v = std::sqrt(d.x * d.x + d.z * d.z) / raw_dt;
      Runtime::Param& g = r.params[static_cast<std::size_t>(r.ground_param)];
      // Smooths the speed: a frame of 0.02 s moves the value a fifth of the way, from 0 to 0.5 for
      // a measured 2.5. The cap at 1 keeps a frame longer than 0.1 s from overshooting.
      g.value += (v - g.value) * std::min(1.0f, raw_dt * 10.0f);
    }
    r.last_pos = p;
    r.have_last = true;
  }
  const engine::anim::ClipPlayer& cur = r.clips[r.current];
  // Transitions are looked at once the running cross-fade is over.
  if (r.fade_len <= 0) {
    // State time is not wrapped, so a looping clip of 2 s stands at 1.5 after 3 s, and an exit
    // time once reached stays reached. A clip without length counts as finished.
    const float norm = cur.length() > 0 ? r.t / cur.length() : 1.0f;
    // List order is priority: the first transition that passes is taken and ends the loop.
    for (const Runtime::Trans& tr : r.trans) {
      // An any-state transition into the current state is skipped, or it would restart that state
      // for as long as its conditions hold. One that names the state as both ends is allowed.
      if (tr.from != r.current && !(tr.from == -1 && tr.to != r.current)) continue;
      if (tr.exit_time >= 0 && norm < tr.exit_time) continue;
      bool pass = true;
      for (const Runtime::Cond& c : tr.conds) {
        const float v = r.params[c.param].value;
        switch (c.mode) {
          case Mode::If:
            pass = v != 0;
            break;
          case Mode::IfNot:
            pass = v == 0;
            break;
          case Mode::Greater:
            pass = v > c.threshold;
            break;
          case Mode::Less:
            pass = v < c.threshold;
            break;
          case Mode::Equals:
            pass = v == c.threshold;
            break;
          case Mode::NotEqual:
            pass = v != c.threshold;
            break;
        }
        if (!pass) break;
      }
      if (!pass) continue;
      // Triggers are used up only after the whole transition has passed, so one held back by
      // another condition stays set for a later frame.
      for (const Runtime::Cond& c : tr.conds) {
        if (r.params[c.param].type == PType::Trigger) r.params[c.param].value = 0;  // a trigger is used up
      }
      r.previous = r.current;
      r.prev_t = r.t;
      r.current = tr.to;
      r.t = 0;
      r.fade = 0;
      // A duration of 0 makes a cut: the else branch below shows the new state at full weight in
      // this same frame.
      r.fade_len = tr.duration;
      show_playing();
      r.clips[r.current].fire(-1, 0);
      break;
    }
  }
  // Looked up again because a transition may just have changed the current state; `cur` still
  // refers to the old one.
  engine::anim::ClipPlayer& now = r.clips[r.current];
  const float before = r.t;
  r.t += dt * r.rate(states, r.current);
  // Stays null without a live renderer whose model has glTF data; then only the transform tracks
  // are applied.
  render::Pose* pose = r.target.alive() && r.bound && r.bound->gltf ? r.target->pose() : nullptr;
  auto model_clip = [&](int state) { return r.model_clips[static_cast<std::size_t>(state)]; };
  auto clip_time = [&](int state, float t) { return r.clips[static_cast<std::size_t>(state)].local(t); };
  if (r.fade_len > 0 && r.previous >= 0) {
    // Each state advances at its own rate, but the fade below advances by dt alone, so a slow walk
    // does not stretch the blend.
    r.prev_t += dt * r.rate(states, r.previous);
    r.fade += dt;
    // The old state is applied in full before the new one is laid over it by weight, so these two
    // calls cannot be swapped.
    r.clips[r.previous].apply(r.prev_t, 1);
    const float w = std::clamp(r.fade / r.fade_len, 0.0f, 1.0f);
    now.apply(r.t, w);
    if (pose)
      pose->cross_fade(model_clip(r.previous), clip_time(r.previous, r.prev_t), model_clip(r.current),
                       clip_time(r.current, r.t), w);
    // Clearing the length lets the next update() look at transitions again.
    if (r.fade >= r.fade_len) r.fade_len = 0, r.previous = -1;
  } else {
    r.fade_len = 0;
    now.apply(r.t, 1);
    if (pose) {
      pose->rest();
      pose->sample(model_clip(r.current), clip_time(r.current, r.t), 1);
    }
  }
  if (pose) pose->finish();
  // Fired last, when the state, its time and the pose are all up to date. During a fade only the
  // incoming state fires events.
  now.fire(before, r.t);
}

}  // namespace mf
