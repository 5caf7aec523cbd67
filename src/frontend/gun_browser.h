#pragma once
// The armoury's arrow buttons: the next or previous gun after the one the armoury shows.
#include "platform/component.h"

namespace mf {

class GunBrowser : public Component {
  MF_CLASS(GunBrowser)
 public:
  // The gun after the shown one; after the last, the armoury wraps to the first.
  void Forward();
  // The gun before the shown one; before the first comes the last.
  void Backward();
};

}  // namespace mf
