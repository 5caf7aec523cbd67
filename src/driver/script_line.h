#pragma once
// One line of a scenario script split into words: whitespace separates, "double quotes" keep spaces
// (with \" and \\ inside), and # outside quotes starts a comment.
#include <string>
#include <string_view>
#include <vector>

namespace mf::app {

struct Word {
  std::string text;
  bool quoted = false;
};

// Splits `line`; false with `error` set for an unterminated quote or a bad escape.
bool split_words(std::string_view line, std::vector<Word>& out, std::string& error);

}  // namespace mf::app
