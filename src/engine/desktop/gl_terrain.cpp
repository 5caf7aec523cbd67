// The ground's part of the renderer: the terrain grid in chunks and its splat-blended materials.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>

#include "engine/desktop/gl_api.h"
#include "engine/desktop/gl_light.h"
#include "engine/desktop/gl_renderer.h"
#include "engine/desktop/gl_terrain_shaders.h"
#include "platform/log.h"

namespace mf::engine::desktop {

using namespace gl;

namespace {

struct TerrainVertex {
  vec3 pos;
  vec3 normal;
  uint8_t weights[4];  // sand, rock, regolith, dust
};

constexpr int kChunkCells = 16;
constexpr float kSkirt = 3;  // metres
// A chunk is drawn at the coarsest level that strays from the full grid by less than this, in
// metres, plus the second figure per metre away: software GL pays dearly for every triangle of
// the ground (a few microseconds each, measured), so it must be few large cells.
constexpr float kLevelError = 0.08f, kLevelErrorPerMetre = 0.04f;
// Ground within this of 0 m (metres) is left to the flat ground's shadow pass.
constexpr float kFlatGround = 0.02f;
// Chunks further than this (metres) are drawn without their detail texture.
constexpr float kDetailDistance = 50;

// A tiling square's next mip level: each texel the mean of four, wrapping at the edges.
std::vector<uint8_t> next_level(const std::vector<uint8_t>& src, int size) {
  const int half = std::max(size / 2, 1);
  std::vector<uint8_t> out(std::size_t(half) * std::size_t(half) * 4);
  const auto at = [&](int x, int y, int c) {
    return int(src[(std::size_t(y % size) * std::size_t(size) + std::size_t(x % size)) * 4 + std::size_t(c)]);
  };
  for (int y = 0; y < half; ++y)
    for (int x = 0; x < half; ++x)
      for (int c = 0; c < 4; ++c)
        out[(std::size_t(y) * std::size_t(half) + std::size_t(x)) * 4 + std::size_t(c)] =
            static_cast<uint8_t>((at(2 * x, 2 * y, c) + at(2 * x + 1, 2 * y, c) + at(2 * x, 2 * y + 1, c) +
                                  at(2 * x + 1, 2 * y + 1, c) + 2) /
                                 4);
  return out;
}

// Repeating textures are square and get their mip chain; the splat map is clamped and has none.
GLuint make_texture(int w, int h, const std::vector<uint8_t>& rgba, bool repeat) {
  GLuint id = 0;
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  const GLint wrap = repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  if (repeat) {
    std::vector<uint8_t> level = rgba;
    int level_no = 0;
    for (int size = w; size > 1;) {
      level = next_level(level, size);
      size = std::max(size / 2, 1);
      glTexImage2D(GL_TEXTURE_2D, ++level_no, GL_RGBA8, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                   level.data());
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, level_no);
    // Nearest between levels: software GL pays for every extra fetch.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
  } else {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  }
  return id;
}

// The four layers' detail as one texture, a channel each: the colour texture's brightness about
// the layer's tint, shaded by its normal map under a light from high in the south-west (the relief
// the sun would pick out), at half scale so 2x fits. At the largest layer's size; a layer with
// neither map stays plain.
std::vector<uint8_t> pack_layers(const TerrainData& d, int& size) {
  size = 1;
  for (const auto& l : d.layers) size = std::max(size, l.size);
  const std::size_t n = std::size_t(size) * std::size_t(size) * 4;
  std::vector<uint8_t> detail(n, 128);
  const vec3 light = glm::normalize(vec3(-0.35f, -0.45f, 0.82f));  // texture x, y, out of the surface
  for (int i = 0; i < TerrainData::kMaterials; ++i) {
    const TerrainData::Layer& l = d.layers[i];
    if (l.size == 0) continue;
    const float mean = std::max((l.tint.r + l.tint.g + l.tint.b) / 3.0f, 1e-3f);
    for (int y = 0; y < size; ++y) {
      for (int x = 0; x < size; ++x) {
        const std::size_t src =
            (std::size_t(y * l.size / size) * std::size_t(l.size) + std::size_t(x * l.size / size)) * 4;
        float b = 1;
        if (!l.color.empty())
          b = (float(l.color[src]) + float(l.color[src + 1]) + float(l.color[src + 2])) / (3.0f * 255.0f) /
              mean;
        if (!l.normal.empty()) {
          const vec3 nm = glm::normalize(
              vec3(float(l.normal[src]), float(l.normal[src + 1]), float(l.normal[src + 2])) / 127.5f - 1.0f);
          // Flat ground keeps its brightness; slopes facing the light gain, the others lose.
          b *= std::max(glm::dot(nm, light), 0.0f) / light.z * 0.6f + 0.4f;
        }
        detail[(std::size_t(y) * std::size_t(size) + std::size_t(x)) * 4 + std::size_t(i)] =
            static_cast<uint8_t>(std::clamp(b * 128.0f, 0.0f, 255.0f));
      }
    }
  }
  return detail;
}

}  // namespace

void GlRenderer::init_terrain() {
  for (int detail = 0; detail < 2; ++detail) {
    for (int shadow = 0; shadow < 2; ++shadow) {
      TerrainProgram& t = terrain_programs_[detail][shadow];
      t.p = build(
          "terrain", shaders::kTerrainVs, shaders::kTerrainFs, fail_shader_,
          std::string(detail ? "" : "#define MF_TERRAIN_PLAIN\n") + (shadow ? "" : "#define MF_NO_SHADOW\n"));
      if (!t.p.ok) continue;
      glUseProgram(t.p.id);
      glUniform1i(glGetUniformLocation(t.p.id, "uDetail"), 0);
      t.u_tile = glGetUniformLocation(t.p.id, "uTile");
      t.u_tint = glGetUniformLocation(t.p.id, "uTint");
      t.u_offset = glGetUniformLocation(t.p.id, "uOffset");
    }
  }
  glUseProgram(0);
}

void GlRenderer::drop_terrain() {
  if (terrain_.vao) {
    GLuint b[] = {terrain_.vbo, terrain_.ibo};
    glDeleteBuffers(2, b);
    glDeleteVertexArrays(1, &terrain_.vao);
    glDeleteTextures(1, &terrain_.tex);
  }
  terrain_ = TerrainGl{};
}

void GlRenderer::upload_terrain(const std::shared_ptr<const TerrainData>& data) {
  drop_terrain();
  const TerrainData& d = *data;
  terrain_.data = data;
  // Each chunk has a block of vertices per level, and under each the same points sunk by kSkirt:
  // the skirts hang from its edges down to them and close the gaps where a coarse chunk meets a
  // finer one. Software GL shades vertices on one thread, every one in the range a draw's
  // indices span, so a draw spans only its own level's block. The splat weights go with each
  // vertex, sampled from the map here.
  const auto weights = [&](float x, float z, uint8_t out[4]) {
    if (d.splat.empty()) {
      out[0] = 255;
      out[1] = out[2] = out[3] = 0;
      return;
    }
    const float u = std::clamp((x - d.x0) / std::max(d.width(), 1e-3f) * float(d.splat_w) - 0.5f, 0.0f,
                               float(d.splat_w - 1));
    const float v = std::clamp((z - d.z0) / std::max(d.depth(), 1e-3f) * float(d.splat_h) - 0.5f, 0.0f,
                               float(d.splat_h - 1));
    const int x0 = int(u), z0 = int(v), x1 = std::min(x0 + 1, d.splat_w - 1),
              z1 = std::min(z0 + 1, d.splat_h - 1);
    const float tx = u - float(x0), tz = v - float(z0);
    const auto px = [&](int px_x, int px_z, int c) {
      return float(
          d.splat[(std::size_t(px_z) * std::size_t(d.splat_w) + std::size_t(px_x)) * 4 + std::size_t(c)]);
    };
    for (int c = 0; c < 4; ++c) {
      const float top = px(x0, z0, c) + (px(x1, z0, c) - px(x0, z0, c)) * tx;
      const float bottom = px(x0, z1, c) + (px(x1, z1, c) - px(x0, z1, c)) * tx;
      out[c] = static_cast<uint8_t>(std::clamp(top + (bottom - top) * tz + 0.5f, 0.0f, 255.0f));
    }
  };
  std::vector<TerrainVertex> verts;
  const auto vertex = [&](int ix, int iz, int step, float drop) {
    const int lx = std::max(ix - step, 0), hx = std::min(ix + step, d.nx - 1);
    const int lz = std::max(iz - step, 0), hz = std::min(iz + step, d.nz - 1);
    const float dx = (d.height(hx, iz) - d.height(lx, iz)) / (float(hx - lx) * d.cell);
    const float dz = (d.height(ix, hz) - d.height(ix, lz)) / (float(hz - lz) * d.cell);
    TerrainVertex v;
    v.pos = vec3(d.x0 + float(ix) * d.cell, d.height(ix, iz) - drop, d.z0 + float(iz) * d.cell);
    v.normal = glm::normalize(vec3(-dx, 1.0f, -dz));
    weights(v.pos.x, v.pos.z, v.weights);
    verts.push_back(v);
  };
  std::vector<uint32_t> idx;
  for (int cz = 0; cz < d.nz - 1; cz += kChunkCells) {
    for (int cx = 0; cx < d.nx - 1; cx += kChunkCells) {
      TerrainChunk c;
      const int ex = std::min(cx + kChunkCells, d.nx - 1), ez = std::min(cz + kChunkCells, d.nz - 1);
      for (int level = 0; level < kTerrainLevels; ++level) {
        const int step = 1 << level;
        // The samples of this level: every step-th, and the chunk's far edges always.
        const auto next = [&](int v, int end) { return std::min(v + step, end); };
        std::vector<int> xs, zs;
        for (int ix = cx;; ix = next(ix, ex)) {
          xs.push_back(ix);
          if (ix == ex) break;
        }
        for (int iz = cz;; iz = next(iz, ez)) {
          zs.push_back(iz);
          if (iz == ez) break;
        }
        const uint32_t base = static_cast<uint32_t>(verts.size());
        const uint32_t row = uint32_t(xs.size()), block = row * uint32_t(zs.size());
        for (float drop : {0.0f, kSkirt})
          for (int iz : zs)
            for (int ix : xs) vertex(ix, iz, step, drop);
        const auto at = [&](std::size_t i, std::size_t j) { return base + uint32_t(j) * row + uint32_t(i); };
        const auto sunk = [&](uint32_t v) { return v + block; };
        c.first[level] = static_cast<uint32_t>(idx.size());
        for (std::size_t j = 0; j + 1 < zs.size(); ++j) {
          for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
            const uint32_t quad[6] = {at(i, j),     at(i, j + 1), at(i + 1, j),
                                      at(i + 1, j), at(i, j + 1), at(i + 1, j + 1)};
            idx.insert(idx.end(), quad, quad + 6);
          }
        }
        if (level > 0) {
          // Drawn without face culling: one winding serves both sides.
          const auto skirt = [&](uint32_t p, uint32_t q) {
            const uint32_t t[6] = {p, q, sunk(p), q, sunk(q), sunk(p)};
            idx.insert(idx.end(), t, t + 6);
          };
          const std::size_t last_i = xs.size() - 1, last_j = zs.size() - 1;
          for (std::size_t i = 0; i < last_i; ++i) {
            skirt(at(i, 0), at(i + 1, 0));
            skirt(at(i, last_j), at(i + 1, last_j));
          }
          for (std::size_t j = 0; j < last_j; ++j) {
            skirt(at(0, j), at(0, j + 1));
            skirt(at(last_i, j), at(last_i, j + 1));
          }
        }
        c.count[level] = static_cast<uint32_t>(idx.size()) - c.first[level];
        // How far this level's surface strays from the samples it leaves out (between its own
        // samples, across each coarse cell's split as drawn).
        float err = 0;
        for (std::size_t j = 0; j + 1 < zs.size(); ++j) {
          for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
            const float w = float(xs[i + 1] - xs[i]), h = float(zs[j + 1] - zs[j]);
            const float h00 = d.height(xs[i], zs[j]), h10 = d.height(xs[i + 1], zs[j]);
            const float h01 = d.height(xs[i], zs[j + 1]), h11 = d.height(xs[i + 1], zs[j + 1]);
            for (int iz = zs[j]; iz <= zs[j + 1]; ++iz) {
              for (int ix = xs[i]; ix <= xs[i + 1]; ++ix) {
                const float tx = float(ix - xs[i]) / w, tz = float(iz - zs[j]) / h;
                const float y = tx + tz <= 1 ? h00 + (h10 - h00) * tx + (h01 - h00) * tz
                                             : h11 + (h01 - h11) * (1 - tx) + (h10 - h11) * (1 - tz);
                err = std::max(err, std::abs(y - d.height(ix, iz)));
              }
            }
          }
        }
        c.error[level] = err;
      }
      float lo = 1e30f, hi = -1e30f;
      for (int iz = cz; iz <= ez; ++iz) {
        for (int ix = cx; ix <= ex; ++ix) {
          lo = std::min(lo, d.height(ix, iz));
          hi = std::max(hi, d.height(ix, iz));
        }
      }
      const vec3 lo_corner(d.x0 + float(cx) * d.cell, lo - kSkirt, d.z0 + float(cz) * d.cell);
      const vec3 hi_corner(d.x0 + float(ex) * d.cell, hi, d.z0 + float(ez) * d.cell);
      c.lo = vec3(lo_corner.x, lo, lo_corner.z);
      c.hi = hi_corner;
      c.centre = (lo_corner + hi_corner) * 0.5f;
      c.radius = glm::length(hi_corner - lo_corner) * 0.5f;
      terrain_.chunks.push_back(c);
    }
  }
  terrain_.order.reserve(terrain_.chunks.size());
  glGenVertexArrays(1, &terrain_.vao);
  glBindVertexArray(terrain_.vao);
  glGenBuffers(1, &terrain_.vbo);
  glBindBuffer(GL_ARRAY_BUFFER, terrain_.vbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(verts.size() * sizeof(TerrainVertex)), verts.data(),
               GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(TerrainVertex), nullptr);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(TerrainVertex),
                        reinterpret_cast<void*>(offsetof(TerrainVertex, normal)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(TerrainVertex),
                        reinterpret_cast<void*>(offsetof(TerrainVertex, weights)));
  glGenBuffers(1, &terrain_.ibo);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, terrain_.ibo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * sizeof(uint32_t)), idx.data(),
               GL_STATIC_DRAW);
  glBindVertexArray(0);

  int size = 1;
  const std::vector<uint8_t> detail = pack_layers(d, size);
  terrain_.tex = make_texture(size, size, detail, true);
  for (int i = 0; i < TerrainData::kMaterials; ++i) terrain_.tint[i] = d.layers[i].tint;
  // One repeat for all four: they share their texels (see pack_layers).
  terrain_.tile = d.layers[0].tile > 0 ? d.layers[0].tile : 4.0f;
}

uint8_t GlRenderer::terrain_lights(const render::CameraView& view) const {
  uint8_t mask = 0;
  for (std::size_t i = 0; i < frame_.point.size() && i < 8; ++i) {
    const auto& l = frame_.point[i];
    if (render::sphere_visible(view, l.dir_or_pos, l.range)) mask = static_cast<uint8_t>(mask | (1u << i));
  }
  return mask;
}

void GlRenderer::draw_terrain(const render::CameraView& view) {
  const Terrain* t = Terrain::active();
  // The plain program without the shadow is the one every preset can fall back on.
  if (!t || !terrain_programs_[0][0].p.ok || !t->data() || !(view.mask & layer_bit(t->object().layer())))
    return;
  enter_pass(kTerrainPass);
  if (t->data() != terrain_.data) upload_terrain(t->data());
  const vec3 at = t->transform().position();
  float tints[TerrainData::kMaterials * 3];
  for (int i = 0; i < TerrainData::kMaterials; ++i) {
    const vec3 c = lin(terrain_.tint[i]);
    tints[i * 3] = c.x;
    tints[i * 3 + 1] = c.y;
    tints[i * 3 + 2] = c.z;
  }
  const bool detail = mf::quality::detail_maps();
  const uint8_t lights = terrain_lights(view);
  // Each program in use this frame gets its uniforms once, when first needed.
  bool ready[4] = {};
  const TerrainProgram* current = nullptr;
  const auto use = [&](int with_detail, int with_shadow) {
    TerrainProgram* tp = &terrain_programs_[with_detail][with_shadow];
    if (!tp->p.ok) tp = &terrain_programs_[0][0];
    if (tp == current) return;
    current = tp;
    bool& done = ready[tp - &terrain_programs_[0][0]];
    if (done) {
      glUseProgram(tp->p.id);
      return;
    }
    done = true;
    set_scene_uniforms(tp->p, view);
    set_point_lights(tp->p, lights, 0);
    glUniform1f(tp->u_tile, 1.0f / terrain_.tile);
    glUniform3fv(tp->u_tint, TerrainData::kMaterials, tints);
    glUniform3f(tp->u_offset, at.x, at.y, at.z);
  };
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, terrain_.tex);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  // Culling the ground's back faces saves little, and the skirts are seen from both sides.
  glDisable(GL_CULL_FACE);
  glBindVertexArray(terrain_.vao);
  // Near to far, so the depth of the near ground spares shading what it hides; coarser further off.
  auto& order = terrain_.order;
  order.clear();
  for (std::size_t i = 0; i < terrain_.chunks.size(); ++i) {
    const TerrainChunk& c = terrain_.chunks[i];
    if (!render::sphere_visible(view, c.centre + at, c.radius)) {
      ++stats_.culled;
      continue;
    }
    const vec3 to = c.centre + at - view.position;
    order.push_back({std::max(glm::length(vec2(to.x, to.z)) - c.radius * 0.7f, 0.0f), uint32_t(i)});
  }
  std::sort(order.begin(), order.end(), [](const auto& l, const auto& r) { return l.first < r.first; });
  // Ground at 0 m gets the sun's shadow from the flat ground's pass, drawn only about the casters;
  // the rest takes it itself where the map reaches and a caster's shadow can fall.
  const bool self_shadow = shadow_live_ && terrain_programs_[0][1].p.ok && terrain_programs_[1][1].p.ok;
  // Whether a caster's shadow can fall on the chunk: the cells the shadow pass marked on the
  // ground at 0 m, with room for the shadows that fall further on ground lower than that.
  const float run =
      std::sqrt(std::max(0.0f, 1.0f - shadow_sun_.y * shadow_sun_.y)) / std::max(0.05f, -shadow_sun_.y);
  const auto shade_falls = [&](const TerrainChunk& c, vec3 offset) {
    const float pad = std::max(0.0f, -(c.lo.y + offset.y)) * run + kGroundCell;
    const auto cell = [](float v) { return int(std::floor(v / kGroundCell)); };
    const int x0 = std::max(cell(c.lo.x + offset.x - pad - ground_origin_.x), 0);
    const int x1 = std::min(cell(c.hi.x + offset.x + pad - ground_origin_.x), kGroundCells - 1);
    const int z0 = std::max(cell(c.lo.z + offset.z - pad - ground_origin_.y), 0);
    const int z1 = std::min(cell(c.hi.z + offset.z + pad - ground_origin_.y), kGroundCells - 1);
    for (int z = z0; z <= z1; ++z)
      for (int x = x0; x <= x1; ++x)
        if (ground_cells_[z * kGroundCells + x]) return true;
    return false;
  };
  glm::mat4 to_map(1.0f);
  std::memcpy(&to_map[0][0], shadow_matrix_, sizeof shadow_matrix_);
  const float map_per_metre = shadow_params_[2] > 0 ? shadow_params_[0] / shadow_params_[2] : 0.0f;
  for (const auto& [distance, i] : order) {
    const TerrainChunk& c = terrain_.chunks[i];
    // The coarsest level that strays less than a few centimetres plus a little more each metre
    // away: the flat ground round the base is a few large cells even close up.
    const float allowed = kLevelError + distance * kLevelErrorPerMetre;
    int level = kTerrainLevels - 1;
    while (level > 0 && c.error[level] > allowed) --level;
    // Only a chunk the shadow map reaches pays for its fetch.
    bool shadowed = false;
    const bool at_zero = std::abs(c.lo.y + at.y) < kFlatGround && std::abs(c.hi.y + at.y) < kFlatGround;
    if (self_shadow && !at_zero) {
      const vec4 m = to_map * vec4(c.centre + at, 1.0f);
      const float reach = 0.5f + c.radius * map_per_metre;
      shadowed = std::abs(m.x - 0.5f) < reach && std::abs(m.y - 0.5f) < reach && shade_falls(c, at);
    }
    use(detail && distance <= kDetailDistance ? 1 : 0, shadowed ? 1 : 0);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(c.count[level]), GL_UNSIGNED_INT,
                   reinterpret_cast<void*>(std::size_t(c.first[level]) * 4));
    // A grid has about half as many vertices as triangles.
    count_draw(kTerrainPass, c.count[level], c.count[level] / 6);
  }
  glBindVertexArray(0);
}

}  // namespace mf::engine::desktop
