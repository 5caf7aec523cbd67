// The ground's part of the renderer: the terrain grid in chunks and its splat-blended materials.
#include <algorithm>
#include <cmath>

#include "engine/desktop/gl_api.h"
#include "engine/desktop/gl_renderer.h"
#include "engine/desktop/gl_terrain_shaders.h"
#include "platform/log.h"

namespace mf::engine::desktop {

using namespace gl;

namespace {

constexpr int kChunkCells = 32;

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

// The four layers' detail as one texture (brightness about each tint) and their normal maps as two
// (x, y of two layers each), at the largest layer's size; a layer without a map stays plain.
void pack_layers(const TerrainData& d, int& size, std::vector<uint8_t>& detail, std::vector<uint8_t>& na,
                 std::vector<uint8_t>& nb) {
  size = 1;
  for (const auto& l : d.layers) size = std::max(size, l.size);
  const std::size_t n = std::size_t(size) * std::size_t(size) * 4;
  detail.assign(n, 128);
  na.assign(n, 128);
  nb.assign(n, 128);
  for (int i = 0; i < TerrainData::kMaterials; ++i) {
    const TerrainData::Layer& l = d.layers[i];
    if (l.size == 0) continue;
    const float mean = std::max((l.tint.r + l.tint.g + l.tint.b) / 3.0f, 1e-3f);
    for (int y = 0; y < size; ++y) {
      for (int x = 0; x < size; ++x) {
        const std::size_t src =
            (std::size_t(y * l.size / size) * std::size_t(l.size) + std::size_t(x * l.size / size)) * 4;
        const std::size_t dst = (std::size_t(y) * std::size_t(size) + std::size_t(x)) * 4;
        if (!l.color.empty()) {
          const float lum =
              (float(l.color[src]) + float(l.color[src + 1]) + float(l.color[src + 2])) / (3.0f * 255.0f);
          detail[dst + std::size_t(i)] = static_cast<uint8_t>(std::clamp(lum / mean * 128.0f, 0.0f, 255.0f));
        }
        if (!l.normal.empty()) {
          auto& out = i < 2 ? na : nb;
          const std::size_t at = dst + std::size_t(i % 2) * 2;
          out[at] = l.normal[src];
          out[at + 1] = l.normal[src + 1];
        }
      }
    }
  }
}

}  // namespace

void GlRenderer::init_terrain() {
  terrain_program_ = build("terrain", shaders::kTerrainVs, shaders::kTerrainFs, fail_shader_);
  if (!terrain_program_.ok) return;
  const GLuint id = terrain_program_.id;
  glUseProgram(id);
  const char* samplers[4] = {"uSplat", "uDetail", "uNormalA", "uNormalB"};
  for (int i = 0; i < 4; ++i) glUniform1i(glGetUniformLocation(id, samplers[i]), i);
  terrain_.u_terrain = glGetUniformLocation(id, "uTerrain");
  terrain_.u_tile = glGetUniformLocation(id, "uTile");
  terrain_.u_tint = glGetUniformLocation(id, "uTint");
  terrain_.u_offset = glGetUniformLocation(id, "uOffset");
  glUseProgram(0);
}

void GlRenderer::drop_terrain() {
  if (terrain_.vao) {
    GLuint b[] = {terrain_.vbo, terrain_.ibo};
    glDeleteBuffers(2, b);
    glDeleteVertexArrays(1, &terrain_.vao);
    glDeleteTextures(4, terrain_.tex);
  }
  const int u[4] = {terrain_.u_terrain, terrain_.u_tile, terrain_.u_tint, terrain_.u_offset};
  terrain_ = TerrainGl{};
  terrain_.u_terrain = u[0];
  terrain_.u_tile = u[1];
  terrain_.u_tint = u[2];
  terrain_.u_offset = u[3];
}

void GlRenderer::upload_terrain(const std::shared_ptr<const TerrainData>& data) {
  drop_terrain();
  const TerrainData& d = *data;
  terrain_.data = data;
  // Vertices: position and a normal from the neighbouring heights.
  std::vector<float> verts;
  verts.reserve(std::size_t(d.nx) * std::size_t(d.nz) * 6);
  for (int iz = 0; iz < d.nz; ++iz) {
    for (int ix = 0; ix < d.nx; ++ix) {
      const float dx = d.height(std::min(ix + 1, d.nx - 1), iz) - d.height(std::max(ix - 1, 0), iz);
      const float dz = d.height(ix, std::min(iz + 1, d.nz - 1)) - d.height(ix, std::max(iz - 1, 0));
      const float sx = float(std::min(ix + 1, d.nx - 1) - std::max(ix - 1, 0)) * d.cell;
      const float sz = float(std::min(iz + 1, d.nz - 1) - std::max(iz - 1, 0)) * d.cell;
      const vec3 n = glm::normalize(vec3(-dx / sx, 1.0f, -dz / sz));
      const float v[6] = {
          d.x0 + float(ix) * d.cell, d.height(ix, iz), d.z0 + float(iz) * d.cell, n.x, n.y, n.z};
      verts.insert(verts.end(), v, v + 6);
    }
  }
  // Indices chunk by chunk, so the chunks a camera sees are ranges; each cell split as collided.
  std::vector<uint32_t> idx;
  for (int cz = 0; cz < d.nz - 1; cz += kChunkCells) {
    for (int cx = 0; cx < d.nx - 1; cx += kChunkCells) {
      TerrainChunk c;
      c.first = static_cast<uint32_t>(idx.size());
      const int ex = std::min(cx + kChunkCells, d.nx - 1), ez = std::min(cz + kChunkCells, d.nz - 1);
      float lo = 1e30f, hi = -1e30f;
      for (int iz = cz; iz < ez; ++iz) {
        for (int ix = cx; ix < ex; ++ix) {
          const auto at = [&](int x, int z) { return uint32_t(z) * uint32_t(d.nx) + uint32_t(x); };
          const uint32_t quad[6] = {at(ix, iz),     at(ix, iz + 1), at(ix + 1, iz),
                                    at(ix + 1, iz), at(ix, iz + 1), at(ix + 1, iz + 1)};
          idx.insert(idx.end(), quad, quad + 6);
        }
      }
      for (int iz = cz; iz <= ez; ++iz) {
        for (int ix = cx; ix <= ex; ++ix) {
          lo = std::min(lo, d.height(ix, iz));
          hi = std::max(hi, d.height(ix, iz));
        }
      }
      const vec3 a(d.x0 + float(cx) * d.cell, lo, d.z0 + float(cz) * d.cell);
      const vec3 b(d.x0 + float(ex) * d.cell, hi, d.z0 + float(ez) * d.cell);
      c.centre = (a + b) * 0.5f;
      c.radius = glm::length(b - a) * 0.5f;
      c.count = static_cast<uint32_t>(idx.size()) - c.first;
      terrain_.chunks.push_back(c);
    }
  }
  glGenVertexArrays(1, &terrain_.vao);
  glBindVertexArray(terrain_.vao);
  glGenBuffers(1, &terrain_.vbo);
  glBindBuffer(GL_ARRAY_BUFFER, terrain_.vbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(verts.size() * sizeof(float)), verts.data(),
               GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float),
                        reinterpret_cast<void*>(3 * sizeof(float)));
  glGenBuffers(1, &terrain_.ibo);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, terrain_.ibo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * sizeof(uint32_t)), idx.data(),
               GL_STATIC_DRAW);
  glBindVertexArray(0);

  if (!d.splat.empty()) {
    terrain_.tex[0] = make_texture(d.splat_w, d.splat_h, d.splat, false);
  } else {
    terrain_.tex[0] = make_texture(1, 1, {255, 0, 0, 0}, false);
  }
  int size = 1;
  std::vector<uint8_t> detail, na, nb;
  pack_layers(d, size, detail, na, nb);
  terrain_.tex[1] = make_texture(size, size, detail, true);
  terrain_.tex[2] = make_texture(size, size, na, true);
  terrain_.tex[3] = make_texture(size, size, nb, true);
  for (int i = 0; i < TerrainData::kMaterials; ++i) terrain_.tint[i] = d.layers[i].tint;
  // One repeat for all four: they share their texels (see pack_layers).
  terrain_.tile = d.layers[0].tile > 0 ? d.layers[0].tile : 4.0f;
}

void GlRenderer::draw_terrain(const render::CameraView& view) {
  const Terrain* t = Terrain::active();
  if (!t || !terrain_program_.ok || !t->data() || !(view.mask & layer_bit(t->object().layer()))) return;
  if (t->data() != terrain_.data) upload_terrain(t->data());
  const TerrainData& d = *terrain_.data;
  const vec3 at = t->transform().position();
  const Program& p = terrain_program_;
  set_scene_uniforms(p, view);
  set_point_lights(p, 0);
  glUniform4f(terrain_.u_terrain, d.x0, d.z0, 1.0f / std::max(d.width(), 1e-3f),
              1.0f / std::max(d.depth(), 1e-3f));
  glUniform1f(terrain_.u_tile, 1.0f / terrain_.tile);
  glUniform3f(terrain_.u_offset, at.x, at.y, at.z);
  float tints[TerrainData::kMaterials * 3];
  for (int i = 0; i < TerrainData::kMaterials; ++i) {
    tints[i * 3] = terrain_.tint[i].r;
    tints[i * 3 + 1] = terrain_.tint[i].g;
    tints[i * 3 + 2] = terrain_.tint[i].b;
  }
  glUniform3fv(terrain_.u_tint, TerrainData::kMaterials, tints);
  for (int i = 0; i < 4; ++i) {
    glActiveTexture(GLenum(GL_TEXTURE0 + i));
    glBindTexture(GL_TEXTURE_2D, terrain_.tex[i]);
  }
  glActiveTexture(GL_TEXTURE0);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glEnable(GL_CULL_FACE);
  glBindVertexArray(terrain_.vao);
  // Neighbouring visible chunks go as one draw.
  uint32_t first = 0, count = 0;
  for (const TerrainChunk& c : terrain_.chunks) {
    if (render::sphere_visible(view, c.centre + at, c.radius)) {
      if (count && first + count == c.first) {
        count += c.count;
        continue;
      }
      if (count) {
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(count), GL_UNSIGNED_INT,
                       reinterpret_cast<void*>(std::size_t(first) * 4));
        ++stats_.draw_calls;
      }
      first = c.first;
      count = c.count;
    } else {
      ++stats_.culled;
    }
  }
  if (count) {
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(count), GL_UNSIGNED_INT,
                   reinterpret_cast<void*>(std::size_t(first) * 4));
    ++stats_.draw_calls;
  }
  glBindVertexArray(0);
  glDisable(GL_CULL_FACE);
}

}  // namespace mf::engine::desktop
