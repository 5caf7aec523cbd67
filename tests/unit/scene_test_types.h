/*
 * Declares a record and component types whose fields span the value kinds the tests read and
 * write: numbers, vectors, colour, rotation, lists, nested records, references and an event. Each
 * describe() binds names to members, and tests can reach a field through that name instead of the
 * member. LoaderTarget is what the peer reference and event calls of LoaderProbe can point at.
 */
#pragma once
// Component classes with fields of every kind, for the scene tests (registered in
// scene_loader_test.cpp).
#include <string>
#include <vector>

#include "platform/assets.h"
#include "platform/component.h"

namespace mf::test {

class LoaderSound : public Asset {
 public:
  static constexpr const char* kAssetKind = "loader-sound";
};

struct LoaderRow {
  MF_RECORD(LoaderRow)
  int count = 0;
  std::string label;
  Ref<GameObject> spot;
};
inline void LoaderRow::describe(RecordBuilder<LoaderRow>& r) {
  r.field("count", &LoaderRow::count).field("label", &LoaderRow::label).field("spot", &LoaderRow::spot);
}

class LoaderTarget : public Component {
  MF_CLASS(LoaderTarget)
 public:
  int hits = 0;
  int pings = 0;
  void Hit(int n) { hits += n; }
  void Ping() { ++pings; }
};
// Hit takes an int, so an event entry bound to it must carry an "arg"; Ping takes none.
inline void LoaderTarget::describe(ClassBuilder<LoaderTarget>& c) {
  c.field("hits", &LoaderTarget::hits).op("Hit", &LoaderTarget::Hit).op("Ping", &LoaderTarget::Ping);
}

class LoaderProbe : public Component {
  MF_CLASS(LoaderProbe)
 public:
  bool flag = false;
  int count = 0;
  float speed = 0;
  std::string label;
  vec2 size{0};
  vec3 offset{0};
  vec4 weights{0};
  Color tint;
  // The identity rotation, with w given first.
  quat turn{1, 0, 0, 0};
  std::vector<int> numbers;
  LoaderRow row;
  std::vector<LoaderRow> rows;
  Ref<GameObject> target;
  std::vector<Ref<GameObject>> targets;
  Ref<LoaderTarget> peer;
  Ref<LoaderSound> sound;
  Ref<Prefab> spawn;
  Event on_use;

  bool peer_set_in_awake = false;
  // Keeps whether peer was already set when awake() ran, since looking at peer later could not
  // tell that order. The flag is not registered in describe(), so it is no field of the class
  // description.
  void awake() override { peer_set_in_awake = peer.is_set(); }
};
inline void LoaderProbe::describe(ClassBuilder<LoaderProbe>& c) {
  c.field("flag", &LoaderProbe::flag)
      .field("count", &LoaderProbe::count)
      .field("speed", &LoaderProbe::speed)
      .field("label", &LoaderProbe::label)
      .field("size", &LoaderProbe::size)
      .field("offset", &LoaderProbe::offset)
      .field("weights", &LoaderProbe::weights)
      .field("tint", &LoaderProbe::tint)
      .field("turn", &LoaderProbe::turn)
      .field("numbers", &LoaderProbe::numbers)
      .field("row", &LoaderProbe::row)
      .field("rows", &LoaderProbe::rows)
      .field("target", &LoaderProbe::target)
      .field("targets", &LoaderProbe::targets)
      .field("peer", &LoaderProbe::peer)
      .field("sound", &LoaderProbe::sound)
      .field("spawn", &LoaderProbe::spawn)
      .field("on_use", &LoaderProbe::on_use);
}

}  // namespace mf::test
