// Until the ad networks and analytics are built, their script words say so.
#include "app/script_hooks.h"

namespace mf::app {

bool run_sdk_command(const std::vector<Word>& words, std::string& error) {
  const std::string& w = words[0].text;
  if (w != "ads" && w != "adcalls" && w != "app" && w != "clock") return false;
  error = "\"" + w + "\" is not yet available in this build";
  return true;
}

HookCheck check_sdk_condition(const std::vector<Word>& words) {
  std::size_t i = words[0].text == "no" && words.size() > 1 ? 1 : 0;
  const std::string& w = words[i].text;
  if (w != "event" && w != "events" && w != "adcall") return {};
  return {HookCheck::Error, "the condition \"" + w + "\" is not yet available in this build"};
}

void sdk_script_begin() {}
void sdk_script_started() {}

}  // namespace mf::app
