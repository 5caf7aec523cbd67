/*
 * Keeps a material's colours and keywords by name and supplies two shared stock materials. The
 * names `_Color`, `_EmissionColor` and `_EMISSION` map to plain members, while other names go to
 * small lists searched in order. Setters, getters and tests must agree on that split, or a value
 * would be written in one place and read from another.
 */
#include <algorithm>
#include <atomic>

#include "platform/render.h"

namespace mf {

namespace {
std::atomic<uint32_t> g_next_material_id{1};
constexpr std::string_view kColor = "_Color", kEmissionColor = "_EmissionColor", kEmission = "_EMISSION";
}  // namespace

// Ids come from one atomic counter starting at 1, so materials made on different threads get
// different ones.
Material::Material() : render_id_(g_next_material_id++) {}

Color Material::get_color(std::string_view property) const {
  if (property == kColor) return color;
  if (property == kEmissionColor) return emission_color;
  for (const auto& e : extra_colors_) {
    if (e.name == property) return e.value;
  }
  // An unset name reads as opaque black; has_color tells it from a stored black.
  return Color{0, 0, 0, 1};
}

void Material::set_color(std::string_view property, Color value) {
  if (property == kColor) {
    color = value;
    return;
  }
  if (property == kEmissionColor) {
    emission_color = value;
    return;
  }
  for (auto& e : extra_colors_) {
    if (e.name == property) {
      e.value = value;
      return;
    }
  }
  extra_colors_.push_back({std::string(property), value});
}

bool Material::has_color(std::string_view property) const {
  if (property == kColor || property == kEmissionColor) return true;
  return std::any_of(extra_colors_.begin(), extra_colors_.end(),
                     [&](const Extra& e) { return e.name == property; });
}

void Material::enable_keyword(std::string_view keyword) {
  // Setting the flag first makes the test below find this keyword enabled, so it never enters
  // keywords_.
  if (keyword == kEmission) emission = true;
  if (!is_keyword_enabled(keyword)) keywords_.emplace_back(keyword);
}

void Material::disable_keyword(std::string_view keyword) {
  if (keyword == kEmission) emission = false;
  keywords_.erase(std::remove(keywords_.begin(), keywords_.end(), keyword), keywords_.end());
}

bool Material::is_keyword_enabled(std::string_view keyword) const {
  if (keyword == kEmission) return emission;
  return std::find(keywords_.begin(), keywords_.end(), keyword) != keywords_.end();
}

Ref<Material> Material::clone(std::string name) const {
  auto m = std::make_shared<Material>();
  // The new object's own id is kept across the assignment; otherwise the clone would share its
  // source's.
  uint32_t id = m->render_id_;
  *m = *this;
  m->render_id_ = id;
  m->set_name(std::move(name));
  return Ref<Material>(std::move(m));
}

// One shared object: clone it before changing anything, as parse_materials does.
const Ref<Material>& Material::placeholder() {
  static const Ref<Material> m = [] {
    auto p = std::make_shared<Material>();
    p->set_name("placeholder");
    p->color = Color{1, 0, 1, 1};
    p->shading = Shading::Unlit;
    return Ref<Material>(std::move(p));
  }();
  return m;
}

const Ref<Material>& Material::fallback() {
  static const Ref<Material> m = [] {
    auto p = std::make_shared<Material>();
    p->set_name("default");
    p->color = Color{0.7f, 0.7f, 0.7f, 1};
    return Ref<Material>(std::move(p));
  }();
  return m;
}

}  // namespace mf
