// The effect layers on the GPU: decals right after the opaque scene, sprites after the other
// transparent things; one instanced draw for each list.
#include <algorithm>

#include "engine/desktop/gl_api.h"
#include "engine/desktop/gl_fx_shaders.h"
#include "engine/desktop/gl_light.h"
#include "engine/desktop/gl_renderer.h"

namespace mf::engine::desktop {

using namespace gl;

namespace {

// Records one vec4 input in the bound vertex array, reading from the buffer bound to
// GL_ARRAY_BUFFER at this moment, so the caller must bind both first.
void instanced_vec4(GLuint index, std::size_t stride, std::size_t offset) {
  glEnableVertexAttribArray(index);
  glVertexAttribPointer(index, 4, GL_FLOAT, GL_FALSE, static_cast<GLsizei>(stride),
                        reinterpret_cast<void*>(offset));
  // Divisor 1 advances the input once per instance, so the four corners of a quad share one
  // record.
  glVertexAttribDivisor(index, 1);
}

// Keeps the buffer's size between frames (grown by doubling) and orphans it before the upload.
void stream(GLuint vbo, std::size_t& capacity, const void* data, std::size_t bytes) {
  glBindBuffer(GL_ARRAY_BUFFER, vbo);
  // With a capacity of 1000 bytes, 1200 bytes grow it to 2000, while 5000 go straight to 5000.
  if (bytes > capacity) capacity = std::max(bytes, capacity * 2);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity), nullptr, GL_STREAM_DRAW);
  // Only the first `bytes` are defined after this; the draw's instance count must come from the
  // same list.
  glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), data);
}

}  // namespace

void GlRenderer::init_effects(const std::string& fail_shader) {
  auto locate = [](FxProgram& f) {
    // The order must match FxProgram's indices. A name the program lacks, such as uRight in the
    // decals, yields -1, which glUniform calls ignore.
    const char* names[FxProgram::kCount] = {"uViewProj", "uRight", "uUp",  "uCamPos",
                                            "uFog",      "uLight", "uDust"};
    for (int i = 0; i < FxProgram::kCount; ++i) f.u[i] = f.p.ok ? glGetUniformLocation(f.p.id, names[i]) : -1;
  };
  fx_sprites_.p = build("effects", shaders::kFxVs, shaders::kFxFs, fail_shader);
  locate(fx_sprites_);
  fx_decals_.p = build("decals", shaders::kDecalVs, shaders::kDecalFs, fail_shader);
  locate(fx_decals_);
  // Index 0 serves the blended sprites and 1 the additive ones, the same order as `lists` in
  // draw_effects().
  for (int k = 0; k < 2; ++k) {
    glGenVertexArrays(1, &fx_vao_[k]);
    glBindVertexArray(fx_vao_[k]);
    glGenBuffers(1, &fx_vbo_[k]);
    glBindBuffer(GL_ARRAY_BUFFER, fx_vbo_[k]);
    using S = render::FxSprite;
    // Four floats are read from each member onwards, so the struct's layout must match the shader:
    // size in w after pos, look and seed in w after axis.
    instanced_vec4(0, sizeof(S), offsetof(S, pos));
    instanced_vec4(1, sizeof(S), offsetof(S, color));
    instanced_vec4(2, sizeof(S), offsetof(S, axis));
  }
  glGenVertexArrays(1, &decal_vao_);
  glBindVertexArray(decal_vao_);
  glGenBuffers(1, &decal_vbo_);
  glBindBuffer(GL_ARRAY_BUFFER, decal_vbo_);
  using D = render::FxDecal;
  instanced_vec4(0, sizeof(D), offsetof(D, pos));
  instanced_vec4(1, sizeof(D), offsetof(D, u));
  instanced_vec4(2, sizeof(D), offsetof(D, v));
  instanced_vec4(3, sizeof(D), offsetof(D, color));
  glBindVertexArray(0);
}

void GlRenderer::shutdown_effects() {
  for (FxProgram* f : {&fx_sprites_, &fx_decals_}) {
    if (f->p.id) glDeleteProgram(f->p.id);
    *f = FxProgram{};
  }
  GLuint buffers[] = {fx_vbo_[0], fx_vbo_[1], decal_vbo_};
  glDeleteBuffers(3, buffers);
  GLuint vaos[] = {fx_vao_[0], fx_vao_[1], decal_vao_};
  glDeleteVertexArrays(3, vaos);
  // GL ignores the name 0 when deleting, so zeroing these makes a second shutdown harmless.
  fx_vbo_[0] = fx_vbo_[1] = decal_vbo_ = fx_vao_[0] = fx_vao_[1] = decal_vao_ = 0;
  fx_capacity_[0] = fx_capacity_[1] = decal_capacity_ = 0;
}

void GlRenderer::use_effect_program(const FxProgram& f, const render::CameraView& view) {
  const Environment& env = mf::render::environment();
  // Must come first: glUniform calls act on the program in use.
  glUseProgram(f.p.id);
  glUniformMatrix4fv(f.u[FxProgram::kViewProj], 1, GL_FALSE, &view.view_proj[0][0]);
  // The view matrix's rows are the camera's right and up axes in world space.
  glUniform3f(f.u[FxProgram::kRight], view.view[0][0], view.view[1][0], view.view[2][0]);
  glUniform3f(f.u[FxProgram::kUp], view.view[0][1], view.view[1][1], view.view[2][1]);
  glUniform3f(f.u[FxProgram::kCamPos], view.position.x, view.position.y, view.position.z);
  // The same dust as on the walls behind them.
  const vec4 fog = fog_uniform(env);
  glUniform4f(f.u[FxProgram::kFog], fog.x, fog.y, fog.z, fog.w);
  glUniform1f(f.u[FxProgram::kDust], dust_layer(env));
  // Smoke and marks have no normals worth lighting: the ambient and about half of each sun.
  vec3 light = lin(env.ambient);
  for (const auto& d : frame_.directional) light += lin(d.color) * 0.5f;
  // Caps each channel: ambient 0.3 and three suns of linear 1.0 add up to 1.8, which becomes 1.44.
  light = glm::min(light, vec3(1.44f));
  glUniform3f(f.u[FxProgram::kLight], light.x, light.y, light.z);
}

void GlRenderer::draw_decals(const render::CameraView& view) {
  if (frame_.decals.empty() || !fx_decals_.p.ok) return;
  enter_pass(kEffectsPass);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  // Decals are tested against the scene's depth but don't write their own, so overlapping marks
  // blend and nothing drawn later is hidden by them.
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // Pulled towards the camera in depth as well as lifted off the surface, so they never flicker.
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(-1.0f, -4.0f);
  use_effect_program(fx_decals_, view);
  glBindVertexArray(decal_vao_);
  // Refilling keeps the same buffer object, so the inputs recorded in the vertex array at init
  // stay valid.
  stream(decal_vbo_, decal_capacity_, frame_.decals.data(), frame_.decals.size() * sizeof(render::FxDecal));
  // No corner data is bound: the vertex shader makes the four corners from gl_VertexID.
  glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, static_cast<GLsizei>(frame_.decals.size()));
  count_strip(kEffectsPass, static_cast<uint32_t>(frame_.decals.size()));
  glDisable(GL_POLYGON_OFFSET_FILL);
  glDisable(GL_BLEND);
  // Depth writes must be back on for later passes, since clearing the depth buffer obeys this mask
  // too.
  glDepthMask(GL_TRUE);
}

void GlRenderer::draw_effects(const render::CameraView& view) {
  if ((frame_.fx_blend.empty() && frame_.fx_add.empty()) || !fx_sprites_.p.ok) return;
  enter_pass(kEffectsPass);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  use_effect_program(fx_sprites_, view);
  // Blended sprites go first so that the light of the additive ones lands on top of the smoke
  // instead of being covered by it.
  const std::vector<render::FxSprite>* lists[2] = {&frame_.fx_blend, &frame_.fx_add};
  for (int k = 0; k < 2; ++k) {
    if (lists[k]->empty()) continue;
    // The additive mode ignores alpha, so the fragment shader has already multiplied it into the
    // colour of those looks.
    if (k == 0)
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    else
      glBlendFunc(GL_ONE, GL_ONE);
    glBindVertexArray(fx_vao_[k]);
    stream(fx_vbo_[k], fx_capacity_[k], lists[k]->data(), lists[k]->size() * sizeof(render::FxSprite));
    glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, static_cast<GLsizei>(lists[k]->size()));
    count_strip(kEffectsPass, static_cast<uint32_t>(lists[k]->size()));
  }
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
}

}  // namespace mf::engine::desktop
