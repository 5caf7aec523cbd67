// Until the fighting kit is built, its script words say so.
#include "app/script_hooks.h"

namespace mf::app {

bool run_kit_command(const std::vector<Word>& words, std::string& error) {
  if (words[0].text != "kill") return false;
  error = "\"kill\" is not yet available in this build";
  return true;
}

}  // namespace mf::app
