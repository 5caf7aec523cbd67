/*
 * Takes the first scene from a delayed choice to a background load that is polled frame by frame.
 * LoadingMenu shows the consent panel or goes straight on, and both of the panel's buttons end in
 * the same begin_load, so its guard covers every way in. StartLoad then owns the load and notices
 * its end, while update only draws the progress. The two share loadingOperation and isProgressRun.
 */
#include "frontend/privacy_policy.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/log.h"
#include "platform/object.h"
#include "platform/prefs.h"
#include "store/keys.h"

namespace mf {

void privacyPolicy::describe(ClassBuilder<privacyPolicy>& c) {
  c.field("sceneToLoad", &privacyPolicy::sceneToLoad)
      .field("loadingPanel", &privacyPolicy::loadingPanel)
      .field("PrivacyPanel", &privacyPolicy::PrivacyPanel)
      .field("progressBar", &privacyPolicy::progressBar)
      .field("isProgressRun", &privacyPolicy::isProgressRun)
      .field("percentLoaded", &privacyPolicy::percentLoaded)
      .op("LoadingMenu", &privacyPolicy::LoadingMenu)
      .op("OnAgreeButton", &privacyPolicy::OnAgreeButton)
      .op("OnCloseButton", &privacyPolicy::OnCloseButton)
      .routine("StartLoad", &privacyPolicy::StartLoad);
}
MF_REGISTER(privacyPolicy)

void privacyPolicy::start() {
  // Lets the menu show its one interstitial of this run.
  PrefsStore::SetInt(keys::Splashh, 0);
  invoke("LoadingMenu", 2);
}

void privacyPolicy::LoadingMenu() {
  // Only a stored 1 skips the question; any other value shows the panel.
  if (PrefsStore::GetInt(keys::Privacy) == 1) {
    need(PrivacyPanel, "PrivacyPanel").set_active(false);
    need(loadingPanel, "loadingPanel").set_active(true);
    begin_load();
  } else {
    need(loadingPanel, "loadingPanel").set_active(false);
    need(PrivacyPanel, "PrivacyPanel").set_active(true);
  }
}

void privacyPolicy::OnAgreeButton() {
  begin_load();
  if (PrefsStore::GetInt(keys::Privacy) == 0) PrefsStore::SetInt(keys::Privacy, 1);
}

void privacyPolicy::OnCloseButton() { begin_load(); }

// An empty or finished loadingOperation lets a load begin, so one that failed can be started
// again.
void privacyPolicy::begin_load() {
  // A second press while the first load runs would load the next scene twice.
  if (loadingOperation && !loadingOperation->done()) return;
  start_routine("StartLoad");
}

Routine privacyPolicy::StartLoad() {
  need(loadingPanel, "loadingPanel").set_active(true);
  loadingOperation = scene::load_async(sceneToLoad);
  isProgressRun = true;
  while (true) {
    // Tested before the first wait, so a load that is done at once costs no extra frame.
    if (loadingOperation->done()) {
      if (loadingOperation->failed()) {
        // Stops update from drawing a load that will not go on; after a success the flag stays
        // set.
        isProgressRun = false;
        log::error(str("privacyPolicy: the scene \"", sceneToLoad, "\" could not be loaded"));
      }
      if (loadingPanel) loadingPanel->set_active(false);
      co_return;
    }
    co_await next_frame();
  }
}

// Progress 0.45 gives 0.5, and 0.9 or more gives a full bar.
float privacyPolicy::bar_value(float progress) { return std::clamp(progress / 0.9f, 0.0f, 1.0f); }

// A bar of 0.125 is 12.5 and gives 12, while 0.375 is 37.5 and gives 38.
int privacyPolicy::percent_of(float bar) {
  // nearbyint follows the default rounding mode, which sends halves to the even neighbour.
  return static_cast<int>(std::nearbyint(bar * 100.0f));
}

void privacyPolicy::update() {
  if (!isProgressRun || !loadingOperation) return;
  const float f = bar_value(loadingOperation->progress());
  Slider& bar = need(progressBar, "progressBar");
  Text& text = need(percentLoaded, "percentLoaded");
  bar.set_value(f);
  char digits[16];
  std::snprintf(digits, sizeof digits, "%d%%", percent_of(f));
  percent_buffer_.assign(digits);
  // Assigned only when the digits differ, so frames without visible progress leave the Text
  // untouched.
  if (text.text != percent_buffer_) text.text = percent_buffer_;
  log_buffer_.assign("progess value ");
  std::snprintf(digits, sizeof digits, "%g", static_cast<double>(bar.value));
  log_buffer_.append(digits);
  log::debug(log_buffer_);
  log_buffer_.assign("percentage value ");
  log_buffer_.append(text.text);
  log::debug(log_buffer_);
}

}  // namespace mf
