#pragma once
// Settings that are not scene data (ad unit ids, placement ids, store addresses, share texts), read
// once at start from data/settings.json. Keys are dotted paths: "ads.banner_unit".
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace mf::settings {

// The string at key; `fallback` when it is absent (a warning) or not text (an error naming the value).
std::string text(std::string_view key, std::string_view fallback = "");
// The number at key, or fallback when absent (a warning), not a number or outside lo..hi (an error).
double number(std::string_view key, double fallback = 0, double lo = -std::numeric_limits<double>::max(),
              double hi = std::numeric_limits<double>::max());
// The list of strings at key; empty when absent. A value that is not a list, or an entry that is not
// text, is skipped with an error naming it.
std::vector<std::string> texts(std::string_view key);
// Whether a value of any type is at key.
bool has(std::string_view key);

}  // namespace mf::settings
