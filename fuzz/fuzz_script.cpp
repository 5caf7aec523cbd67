// Scenario script lines: any line splits into words or is refused with a reason, and words quoted
// back and split again come out the same.
#include <cstdint>
#include <string>
#include <vector>

#include "driver/script_line.h"
#include "fuzz_support.h"

namespace {
std::string quote(const std::string& word) {
  std::string out = "\"";
  for (char c : word) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text = mf::fuzz::as_text(data, size);
  // One line: the driver reads scripts with getline.
  text = text.substr(0, text.find('\n'));
  std::vector<mf::app::Word> words;
  std::string error;
  if (!mf::app::split_words(text, words, error)) {
    if (error.empty()) __builtin_trap();
    return 0;
  }
  std::string again;
  for (const auto& w : words) again += quote(w.text) + " ";
  std::vector<mf::app::Word> back;
  if (!mf::app::split_words(again, back, error) || back.size() != words.size()) __builtin_trap();
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (back[i].text != words[i].text) __builtin_trap();
  }
  return 0;
}
