#pragma once
// A clip bound to the objects it moves and the operations its events call.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/animation.h"
#include "platform/object.h"

namespace mf::engine::anim {

class ClipPlayer {
 public:
  // Resolves track paths and event functions under `owner`'s object; problems are logged and the
  // entry left out.
  void bind(const Component& owner, const AnimClip& def);
  const std::string& name() const { return name_; }
  float length() const { return length_; }
  // Whether the clip's own tracks or events set its length (else a model's clip may).
  bool has_own_length() const { return own_length_; }
  void set_length(float length) { length_ = std::max(0.0f, length); }
  bool loop() const { return loop_; }
  // Local clip time for a play time: wraps when looping, else holds at the end.
  float local(float t) const;
  // Poses the targets at play time t; weight < 1 blends from their current pose.
  void apply(float t, float weight) const;
  // Calls the events whose time lies in (from, to] of play time (across loop wraps).
  void fire(float from, float to) const;

 private:
  enum Prop { kPosition, kRotation, kScale };
  struct Track {
    Ref<GameObject> target;
    Prop prop;
    std::vector<AnimKey> keys;
  };
  struct Ev {
    float time;
    Event calls;
  };
  std::string name_;
  float length_ = 0;
  bool loop_ = false;
  bool own_length_ = false;
  std::vector<Track> tracks_;
  std::vector<Ev> events_;
};

}  // namespace mf::engine::anim
