#include "engine/render/frame.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/render/fx_frame.h"
#include "engine/render/gltf.h"
#include "engine/render/mesh.h"
#include "engine/render/render_state.h"
#include "platform/animation.h"
#include "platform/object.h"

namespace mf::engine::render {

namespace {

void fill_instance(const glm::mat4& m, Instance& out) {
  const float* p = &m[0][0];
  std::copy(p, p + 16, out.model);
  glm::mat3 n = glm::transpose(glm::inverse(glm::mat3(m)));
  const float* q = &n[0][0];
  std::copy(q, q + 9, out.normal);
}

float max_scale(const glm::mat4& m) {
  return std::sqrt(std::max({glm::dot(vec3(m[0]), vec3(m[0])), glm::dot(vec3(m[1]), vec3(m[1])),
                             glm::dot(vec3(m[2]), vec3(m[2]))}));
}

Color scaled(Color c, float k) { return Color{c.r * k, c.g * k, c.b * k, c.a}; }

// Which of the first `count` point lights reach a sphere.
uint8_t lights_reaching(const FrameData& out, int count, vec3 centre, float radius) {
  uint8_t mask = 0;
  for (int i = 0; i < count; ++i) {
    const LightData& l = out.point[static_cast<std::size_t>(i)];
    const vec3 d = centre - l.dir_or_pos;
    const float reach = radius + l.range;
    if (glm::dot(d, d) < reach * reach) mask = static_cast<uint8_t>(mask | (1u << i));
  }
  return mask;
}

void add_mesh(const MeshRenderer& r, const glm::mat4& world, float depth, uint8_t lights, int lod,
              FrameData& out) {
  const mf::render::Model& model = r.model();
  const Material& own = *r.shared_material().get();
  const mf::render::Pose* pose = r.pose();
  uint32_t joints_at = UINT32_MAX;  // this object's joints, copied once for all its skinned parts
  for (std::size_t i = 0; i < model.parts.size(); ++i) {
    const auto& part = model.parts[i];
    const Material* set = r.part_material(i);
    const Material& m = set ? *set : part.material.is_set() ? *part.material.get() : own;
    const uint8_t lit = m.shading == Material::Shading::Lit ? lights : 0;
    const uint8_t pixel_lit = static_cast<uint8_t>(lit & out.pixel_mask);
    const auto level = static_cast<uint8_t>(std::min(lod, part.levels - 1));
    if (part.skinned && pose && !pose->joints.empty()) {
      if (joints_at == UINT32_MAX) {
        joints_at = static_cast<uint32_t>(out.joint_rows.size());
        for (const glm::mat4& j : pose->joints) {
          const glm::mat4 t = glm::transpose(j);
          out.joint_rows.push_back(t[0]);
          out.joint_rows.push_back(t[1]);
          out.joint_rows.push_back(t[2]);
        }
      }
      SkinnedDraw d;
      d.mesh = part.mesh;
      d.lod = level;
      d.lights = lit;
      d.pixel_lights = pixel_lit;
      d.material = &m;
      fill_instance(world, d.instance);
      d.joint_first = joints_at;
      d.joint_count = static_cast<uint32_t>(pose->joints.size());
      d.depth = m.transparent() ? -depth : depth;
      out.skinned.push_back(d);
      continue;
    }
    const glm::mat4 local = pose && part.node >= 0 && static_cast<std::size_t>(part.node) < pose->node.size()
                                ? pose->node[static_cast<std::size_t>(part.node)]
                                : part.local;
    out.scratch_items.push_back({batch_key(m, part.mesh, lit, level), m.transparent() ? -depth : depth, 0.0f,
                                 static_cast<uint32_t>(out.scratch_instances.size()), &m});
    out.scratch_instances.emplace_back();
    fill_instance(world * local, out.scratch_instances.back());
  }
}

void add_particles(const ParticleSystem& ps, FrameData& out) {
  for (const auto& p : ps.particles()) {
    Color c = ps.color_at(p);
    Color tint = ps.shared_material()->color;
    out.particles.push_back(
        {p.pos, ps.size_at(p), Color{c.r * tint.r, c.g * tint.g, c.b * tint.b, c.a * tint.a}});
  }
}

void add_line(const LineTracer& t, const CameraView& view, FrameData& out) {
  float k = t.strength();
  if (k <= 0) return;
  vec3 along = t.to - t.from;
  if (glm::dot(along, along) < 1e-10f) return;
  // A ribbon turned to face the camera.
  vec3 mid = (t.from + t.to) * 0.5f;
  vec3 side = glm::cross(along, mid - view.position);
  float len = glm::length(side);
  side = len > 1e-6f ? side / len * (t.width * 0.5f) : vec3(0, t.width * 0.5f, 0);
  Color c = t.color;
  c.a *= k;
  // A ribbon's width is in metres: an end at the camera (a shot that hits the player) would
  // fill the screen as a beam, so each end thins to nothing over the last few metres to the eye.
  constexpr float kTaper = 3.0f;
  const vec3 side_from = side * std::min(1.0f, glm::distance(t.from, view.position) / kTaper);
  const vec3 side_to = side * std::min(1.0f, glm::distance(t.to, view.position) / kTaper);
  vec3 a = t.from - side_from, b = t.from + side_from, d = t.to - side_to, e = t.to + side_to;
  for (vec3 p : {a, b, e, a, e, d}) out.lines.push_back({p, c});
}

// The top bit of a batch key: transparent batches sort after every opaque one.
constexpr uint64_t kTransparentBit = uint64_t(1) << 63;

// Empties every list, keeping its capacity.
void clear_frame(FrameData& out) {
  out.batches.clear();
  out.instances.clear();
  out.particles.clear();
  out.lines.clear();
  out.directional.clear();
  out.point.clear();
  out.scratch_items.clear();
  out.scratch_instances.clear();
  out.skinned.clear();
  out.joint_rows.clear();
  clear_effects(out);
  out.culled = 0;
}

// Orders the items added and makes the batches and the instance list from them.
void finish_batches(FrameData& out) {
  std::sort(out.skinned.begin(), out.skinned.end(), [](const SkinnedDraw& a, const SkinnedDraw& b) {
    const bool ta = a.material->transparent(), tb = b.material->transparent();
    return ta != tb ? tb : a.depth < b.depth;
  });
  auto& items = out.scratch_items;
  std::sort(items.begin(), items.end(), [](const FrameData::Item& a, const FrameData::Item& b) {
    return a.key != b.key ? a.key < b.key : a.depth < b.depth;
  });
  // Opaque batches go nearest first, by their nearest instance, so the early depth test turns away
  // the fragments they hide; transparent ones keep their order. Ties keep the key order.
  for (std::size_t i = 0; i < items.size(); ++i) {
    const bool first = i == 0 || items[i - 1].key != items[i].key;
    items[i].order = (items[i].key & kTransparentBit) ? 0.0f : first ? items[i].depth : items[i - 1].order;
  }
  std::sort(items.begin(), items.end(), [](const FrameData::Item& a, const FrameData::Item& b) {
    const bool ta = a.key & kTransparentBit, tb = b.key & kTransparentBit;
    if (ta != tb) return tb;
    if (a.order != b.order) return a.order < b.order;
    return a.key != b.key ? a.key < b.key : a.depth < b.depth;
  });
  for (const auto& item : out.scratch_items) {
    if (out.batches.empty() || out.batches.back().key != item.key) {
      Batch b;
      b.key = item.key;
      b.mesh = static_cast<uint16_t>((item.key >> 8) & 0xffff);
      b.lod = static_cast<uint8_t>((item.key >> 24) & 3);
      b.lights = static_cast<uint8_t>(item.key & 0xff);
      b.pixel_lights = static_cast<uint8_t>(b.lights & out.pixel_mask);
      b.material = item.material;
      b.first = static_cast<uint32_t>(out.instances.size());
      out.batches.push_back(b);
    }
    out.instances.push_back(out.scratch_instances[item.index]);
    ++out.batches.back().count;
  }
  for (SkinnedDraw& d : out.skinned) {
    d.instance_index = static_cast<uint32_t>(out.instances.size());
    out.instances.push_back(d.instance);
  }
}

}  // namespace

uint64_t batch_key(const Material& m, uint16_t mesh, uint8_t pixel_lights, uint8_t lod) {
  return (m.transparent() ? kTransparentBit : 0) | (uint64_t(m.render_id()) << 26) |
         (uint64_t(lod & 3) << 24) | (uint64_t(mesh) << 8) | pixel_lights;
}

namespace {
// A mesh spanning at least this much of the view's half-height is drawn at the level before;
// it goes coarser once under kLodKeep of it.
constexpr float kLodSize[mf::render::kLodLevels - 1] = {0.2f, 0.07f};
constexpr float kLodKeep = 0.8f;
constexpr float kLodLines = 720.0f;
}  // namespace

void shared_grid_indices(int columns, int rows, std::vector<uint32_t>& out) {
  out.clear();
  // The id that makes grid point (x, y): corner 0 of its own cell, or on the last column or row a
  // corner of the cell before it.
  const auto id = [&](int x, int y) {
    const int cx = std::min(x, columns - 1), cy = std::min(y, rows - 1);
    const int corner = x == cx && y == cy ? 0 : x != cx && y != cy ? 2 : x != cx ? 1 : 5;
    return static_cast<uint32_t>((cy * columns + cx) * 6 + corner);
  };
  for (int cy = 0; cy < rows; ++cy) {
    for (int cx = 0; cx < columns; ++cx) {
      for (const auto& [dx, dy] : {std::pair{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}})
        out.push_back(id(cx + dx, cy + dy));
    }
  }
}

int choose_lod(float size, int previous) {
  int level = std::clamp(previous, 0, mf::render::kLodLevels - 1);
  while (level > 0 && size >= kLodSize[level - 1]) --level;
  while (level < mf::render::kLodLevels - 1 && size < kLodSize[level] * kLodKeep) ++level;
  return level;
}

float lod_size(const CameraView& view, float radius, float depth) {
  // proj[1][1]: the cotangent of half the field of view; an orthographic view has no depth term.
  const float size =
      view.proj[3][3] != 0.0f ? radius * view.proj[1][1] : radius * view.proj[1][1] / std::max(depth, 0.1f);
  // In pixels drawn, as on a 720-line view: a smaller render scale takes coarser levels sooner.
  const float lines = view.viewport.w > 0 ? view.viewport.w * quality::render_scale() : kLodLines;
  return size * lines / kLodLines;
}

void make_view(const Camera& camera, CameraView& out) {
  out.view = camera.view_matrix();
  out.proj = camera.projection_matrix();
  // The quality's draw distance pulls the far plane in: what lies past it is culled and the fog
  // hides the cut (the renderer thickens the fog to match).
  const float n = std::max(1e-4f, camera.nearClipPlane);
  const float f = std::max(n * 1.001f, camera.farClipPlane);
  if (quality::draw_distance() < f && quality::draw_distance() > n * 1.001f) {
    const float far_plane = quality::draw_distance();
    out.proj[2][2] = (far_plane + n) / (far_plane - n);
    out.proj[3][2] = -2.0f * far_plane * n / (far_plane - n);
  }
  out.view_proj = out.proj * out.view;
  out.position = camera.transform().position();
  out.forward = camera.transform().forward();
  out.viewport = camera.pixel_rect();
  out.clear = camera.clearFlags;
  out.background = camera.backgroundColor;
  out.mask = camera.cullingMask;
  set_frustum_planes(out);
}

void set_frustum_planes(CameraView& out) {
  // Gribb-Hartmann: planes straight from the rows of the view-projection matrix.
  glm::mat4 t = glm::transpose(out.view_proj);
  vec4 r0 = t[0], r1 = t[1], r2 = t[2], r3 = t[3];
  vec4 planes[6] = {r3 + r0, r3 - r0, r3 + r1, r3 - r1, r3 + r2, r3 - r2};
  for (int i = 0; i < 6; ++i) {
    float len = glm::length(vec3(planes[i]));
    out.planes[i] = len > 0 ? planes[i] / len : planes[i];
  }
}

bool sphere_visible(const CameraView& view, vec3 centre, float radius) {
  for (const vec4& p : view.planes) {
    if (glm::dot(vec3(p), centre) + p.w < -radius) return false;
  }
  return true;
}

void build_frame(const CameraView& view, FrameData& out, int max_point_lights, int pixel_lights) {
  clear_frame(out);
  const auto mask = uint32_t(view.mask);
  for (Light* l : Light::all()) {
    const Transform& t = l->transform();
    Color c = scaled(l->color, std::max(0.0f, l->intensity));
    if (l->type == Light::Directional) {
      if (out.directional.size() < 2) out.directional.push_back({t.forward(), c, 0});
    } else if (max_point_lights > 0 && (c.r > 0 || c.g > 0 || c.b > 0)) {
      out.point.push_back({t.position(), c, std::max(0.01f, l->range)});
    }
  }
  // The lights whose reach comes nearest the camera first: those are kept, and lit per pixel. An
  // insertion sort: a handful of lights, already in order from the last frame, and no allocation.
  const auto gap = [&](const LightData& l) { return glm::distance(l.dir_or_pos, view.position) - l.range; };
  for (std::size_t i = 1; i < out.point.size(); ++i) {
    const LightData l = out.point[i];
    const float g = gap(l);
    std::size_t j = i;
    for (; j > 0 && gap(out.point[j - 1]) > g; --j) out.point[j] = out.point[j - 1];
    out.point[j] = l;
  }
  if (out.point.size() > static_cast<std::size_t>(std::max(0, max_point_lights)))
    out.point.resize(static_cast<std::size_t>(std::max(0, max_point_lights)));
  const int pixel = std::min({pixel_lights, static_cast<int>(out.point.size()), 8});
  out.pixel_mask = static_cast<uint8_t>((1u << pixel) - 1u);
  const int reaching = std::min(static_cast<int>(out.point.size()), 8);

  for (Renderer* r : live().renderers) {
    GameObject& o = r->object();
    if (!((mask >> (o.layer() & 31)) & 1u)) {
      ++out.culled;
      continue;
    }
    switch (r->render_type()) {
      case Renderer::Type::Mesh: {
        auto* mr = static_cast<MeshRenderer*>(r);
        glm::mat4 world = o.transform().world_matrix();
        const vec3 centre(world[3]);
        const float radius = mr->model().radius * max_scale(world);
        if (!sphere_visible(view, centre, radius)) {
          ++out.culled;
          break;
        }
        const float depth = glm::dot(centre - view.position, view.forward);
        mr->lod = static_cast<uint8_t>(choose_lod(lod_size(view, radius, depth), mr->lod));
        add_mesh(*mr, world, depth, lights_reaching(out, reaching, centre, radius), mr->lod, out);
        break;
      }
      case Renderer::Type::Particles:
        add_particles(*static_cast<ParticleSystem*>(r), out);
        break;
      case Renderer::Type::Line:
        add_line(*static_cast<LineTracer*>(r), view, out);
        break;
      case Renderer::Type::Effects:
        add_effects(*static_cast<EffectLayer*>(r), view, out);
        break;
    }
  }

  sort_effects(view, out);
  finish_batches(out);
}

}  // namespace mf::engine::render

namespace mf::engine::render {

void track_casters(StillCasters& s) {
  ++s.frame;
  for (Renderer* r : live().renderers) {
    if (r->render_type() != Renderer::Type::Mesh) continue;
    const auto* mr = static_cast<const MeshRenderer*>(r);
    const GameObject& o = r->object();
    const glm::mat4 world = o.transform().world_matrix();
    const void* model = &mr->model();
    const void* material = r->shared_material().get();
    auto at = static_cast<std::size_t>(r->caster_slot);
    if (r->caster_slot < 0 || at >= s.slots.size() || s.slots[at].renderer != r) {
      // New to the record: a slot of its own, and whether an animator poses it (looked up once).
      if (!s.free.empty()) {
        at = static_cast<std::size_t>(s.free.back());
        s.free.pop_back();
      } else {
        at = s.slots.size();
        s.slots.emplace_back();
      }
      r->caster_slot = static_cast<int32_t>(at);
      StillCasters::Slot& n = s.slots[at];
      n = StillCasters::Slot{};
      n.renderer = r;
      n.model = model;
      n.material = material;
      n.world = world;
      n.animated = mr->pose() && o.get_component_in_parent<Animator>().is_set();
    }
    StillCasters::Slot& c = s.slots[at];
    c.seen = s.frame;
    if (c.world != world || c.model != model || c.material != material) {
      c.world = world;
      c.model = model;
      c.material = material;
      c.still = 0;
      if (c.cached) {
        s.changed = true;
        c.settle = static_cast<uint16_t>(std::min<int>(c.settle * 4, StillCasters::kRestless));
      }
      c.cached = false;
    } else if (c.still < c.settle && !c.animated && ++c.still == c.settle) {
      ++s.settled;
    }
  }
  // The ones not seen this frame were disabled or destroyed.
  for (std::size_t i = 0; i < s.slots.size(); ++i) {
    StillCasters::Slot& c = s.slots[i];
    if (!c.renderer || c.seen == s.frame) continue;
    if (c.cached) s.changed = true;
    c = StillCasters::Slot{};
    s.free.push_back(static_cast<int32_t>(i));
  }
}

void mark_cached(StillCasters& s, const CameraView& view) {
  for (StillCasters::Slot& c : s.slots) {
    const auto* mr = static_cast<const MeshRenderer*>(c.renderer);
    c.cached = mr && !c.animated && c.still >= c.settle &&
               sphere_visible(view, vec3(c.world[3]), mr->model().radius * max_scale(c.world));
  }
  s.changed = false;
  s.settled = 0;
}

void drop_cached(StillCasters& s) {
  for (StillCasters::Slot& c : s.slots) c.cached = false;
  s.changed = false;
}

void build_caster_frame(const CameraView& view, const StillCasters& s, bool cached, FrameData& out) {
  clear_frame(out);
  out.pixel_mask = 0;
  const auto mask = uint32_t(view.mask);
  for (Renderer* r : live().renderers) {
    if (r->render_type() != Renderer::Type::Mesh) continue;
    const auto at = static_cast<std::size_t>(r->caster_slot);
    // One enabled after track_casters ran counts as moving until the next frame.
    const bool known = r->caster_slot >= 0 && at < s.slots.size() && s.slots[at].renderer == r;
    if ((known && s.slots[at].cached) != cached) continue;
    const GameObject& o = r->object();
    if (!((mask >> (o.layer() & 31)) & 1u)) {
      ++out.culled;
      continue;
    }
    const auto* mr = static_cast<const MeshRenderer*>(r);
    const glm::mat4 world = known ? s.slots[at].world : o.transform().world_matrix();
    const vec3 centre(world[3]);
    if (!sphere_visible(view, centre, mr->model().radius * max_scale(world))) {
      ++out.culled;
      continue;
    }
    // The level the camera drew it at: the map's texels are coarser than the screen's pixels.
    add_mesh(*mr, world, glm::dot(centre - view.position, view.forward), 0, r->lod, out);
  }
  finish_batches(out);
}

}  // namespace mf::engine::render
