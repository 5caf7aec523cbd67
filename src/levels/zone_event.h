#pragma once
// A scene event on a trigger volume: the first time the player walks in, objects are shown and
// hidden and the bound calls run (a countdown started, an exit opened).
#include <vector>

#include "platform/component.h"

namespace mf {

class ZoneEvent : public Component {
  MF_CLASS(ZoneEvent)
 public:
  std::vector<Ref<GameObject>> show, hide;
  Event onEnter;
  bool once = true;  // off: every entry fires again
  bool fired = false;

  void on_trigger_enter(const Contact& other) override;
};

}  // namespace mf
