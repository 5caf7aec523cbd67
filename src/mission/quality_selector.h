#pragma once
// The settings screens' quality button: each press moves to the next preset (low, medium, high,
// low...), applies it and stores it; its label shows the preset in use whenever the panel opens.
#include "platform/ui.h"

namespace mf {

class QualitySelector : public Component {
  MF_CLASS(QualitySelector)
 public:
  Ref<Text> label;  // shows "LOW", "MEDIUM" or "HIGH"

  void on_enable() override;
  // The options screen may change the preset while this panel is up beneath it.
  void update() override;
  // The button's op.
  void Next();

 private:
  void show();
  int shown_ = -1;
};

}  // namespace mf
