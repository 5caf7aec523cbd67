/*
 * Keeps assets in one table, first by kind and then by name, that lives in a function-local static
 * which adding, lookup, listing and clearing share.
 */
#include "platform/assets.h"

#include <map>
#include <mutex>

namespace mf::assets {

namespace {
using Table = std::map<std::string, std::map<std::string, Ref<Asset>, std::less<>>, std::less<>>;
Table& table() {
  static Table t;
  return t;
}
}  // namespace

void add(std::string_view kind, const Ref<Asset>& asset) {
  if (!asset.is_set()) return;
  // A second asset of the same kind and name takes the place of the first.
  table()[std::string(kind)][asset->name()] = asset;
}

Ref<Asset> find(std::string_view kind, std::string_view name) {
  auto& t = table();
  // The std::less<> comparators let a string_view be searched without building a string.
  auto k = t.find(kind);
  if (k == t.end()) return {};
  auto n = k->second.find(name);
  return n == k->second.end() ? Ref<Asset>() : n->second;
}

std::vector<std::string> names(std::string_view kind) {
  std::vector<std::string> out;
  auto& t = table();
  auto k = t.find(kind);
  if (k != t.end()) {
    for (const auto& [n, _] : k->second) out.push_back(n);
  }
  return out;
}

void clear() { table().clear(); }

}  // namespace mf::assets
