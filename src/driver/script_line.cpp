// A script line split into words, quotes and escapes undone.
#include "driver/script_line.h"

namespace mf::app {

// Reads the line once from left to right, building one word at a time. A # ends the line only
// where a word would begin, so a#b stays one word. On failure out still holds the words read
// before the error, and error is written only then, so callers must go by the return value.
bool split_words(std::string_view line, std::vector<Word>& out, std::string& error) {
  out.clear();
  std::size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
      continue;
    }
    if (c == '#') break;
    Word word;
    if (c == '"') {
      // Marked before the text is read, so "" still yields a word, empty but quoted.
      word.quoted = true;
      ++i;
      bool closed = false;
      while (i < line.size()) {
        const char q = line[i++];
        if (q == '"') {
          closed = true;
          break;
        }
        if (q == '\\') {
          if (i >= line.size() || (line[i] != '"' && line[i] != '\\')) {
            error = "bad escape in a quoted string (only \\\" and \\\\ are known)";
            return false;
          }
          word.text += line[i++];
          continue;
        }
        word.text += q;
      }
      if (!closed) {
        error = "a quoted string is not closed";
        return false;
      }
      // Refuses text glued to a closing quote, such as "a"b, which would otherwise become two
      // words.
      if (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
        error = "a quoted string must end the word";
        return false;
      }
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
        if (line[i] == '"') {
          error = "a quote inside a word; put the whole word in quotes";
          return false;
        }
        word.text += line[i++];
      }
    }
    out.push_back(std::move(word));
  }
  return true;
}

}  // namespace mf::app
