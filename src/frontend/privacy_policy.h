#pragma once
// The consent screen of the first scene: two seconds after start it asks for consent (until the
// player has agreed once) or goes straight to loading; loading shows the load of the next scene on
// a bar and a percentage.
#include <string>

#include "platform/component.h"
#include "platform/scene.h"
#include "platform/ui.h"

namespace mf {

class privacyPolicy : public Component {
  MF_CLASS(privacyPolicy)
 public:
  std::string sceneToLoad = "Main";
  Ref<SceneLoad> loadingOperation;  // the running background load
  Ref<GameObject> loadingPanel;
  Ref<GameObject> PrivacyPanel;
  Ref<Slider> progressBar;
  bool isProgressRun = false;
  Ref<Text> percentLoaded;

  // Consent panel or loading, by the stored consent.
  void LoadingMenu();
  // Loads, then stores the consent if it was not stored yet.
  void OnAgreeButton();
  // Loads without storing anything: the panel comes again at the next launch.
  void OnCloseButton();
  // Shows the loading panel and runs the background load until it is done.
  Routine StartLoad();

  void start() override;
  void update() override;

  // Load progress (0..0.9 while building) as the bar's 0..1.
  static float bar_value(float progress);
  // The bar's value as a whole percentage; a half goes to the even neighbour.
  static int percent_of(float bar);

 private:
  void begin_load();
  std::string percent_buffer_;
  std::string log_buffer_;
};

}  // namespace mf
