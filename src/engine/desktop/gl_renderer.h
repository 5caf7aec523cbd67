#pragma once
// The OpenGL 3.3 renderer: every camera in depth order (sky, instanced meshes, particles,
// tracers), then the interface draw list. Needs a current GL context.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/render/frame.h"
#include "engine/ui/ui_backend.h"
#include "engine/ui/ui_quads.h"

namespace mf::engine::desktop {

class GlRenderer {
 public:
  struct Stats {
    uint32_t draw_calls = 0, batches = 0, instances = 0, culled = 0;
  };

  // Compiles the shaders and uploads the meshes. A shader that fails logs one line and draws
  // magenta; false only when not even the placeholder can be drawn (the message says why).
  bool init(std::string& error, const std::string& fail_shader = {});
  void shutdown();
  // Draws the 3D scene and then `ui` at a drawable of width x height pixels.
  void render(int width, int height, const ui::DrawList& ui);
  // Reads the frame just drawn as top-down RGBA8.
  void read_pixels(int width, int height, std::vector<uint8_t>& rgba);
  const Stats& stats() const { return stats_; }

 private:
  struct Program {
    uint32_t id = 0;
    bool ok = false;
    int u[40];  // uniform locations, resolved at build
  };
  struct MeshRange {
    int32_t base_vertex = 0;
    uint32_t first_index = 0, count = 0;
  };

  // One lit program without per-pixel lights and one for each count up to 8.
  static constexpr int kLitVariants = 9;
  // Depth-clearing cameras past this many in one frame clear the buffer again instead of slicing it.
  static constexpr int kDepthSlices = 16;

  // A program that fails logs its name, the driver's reason and what is drawn `instead` (by default
  // the magenta placeholder).
  Program build(const char* name, const char* vs, const char* fs, const std::string& fail_shader,
                const std::string& defines = {}, const char* instead = nullptr);
  // The lit program for a kind of mesh (kPlain, kTextured, kSkinned) and a count of per-pixel
  // lights; model files' programs are built the first time one is drawn. Null when it fails.
  enum MeshKind { kPlain, kTextured, kSkinned, kMeshKinds };
  const Program* lit_program(int kind, int pixel);
  // `pixel` when that many per-pixel lights have a program that builds, else 0.
  int usable_pixel_lights(int kind, int pixel);
  // Uploads the model files loaded since the last frame.
  void sync_models();
  // The GL texture of a texture id at the quality's reduction, uploaded on first use; white for 0.
  uint32_t model_texture(uint32_t id);
  // Binds a material's maps to units 0-2 (white where it has none).
  void bind_maps(const Material& m);
  void draw_skinned(const render::CameraView& view, bool transparent_pass);
  // Binds the offscreen 3D target at that size, making it on first use; false when the driver refuses.
  bool bind_scene_target(int width, int height);
  // The two quarter-size bloom targets for a 3D view of that size; false when the driver refuses.
  bool bind_bloom_targets(int width, int height);
  // Puts the offscreen 3D view on the screen, scaled up.
  void present(int width, int height);
  // Adds the glow of the screen's bright parts to it.
  void apply_bloom(int width, int height);
  // Draws one camera; `clear_depth` false when it has its own slice of the depth range instead.
  void draw_camera(const render::CameraView& view, bool clear_depth);
  void draw_sky(const render::CameraView& view);
  void draw_stars(const render::CameraView& view, const Environment& env);
  void draw_moons(const render::CameraView& view, const Environment& env, vec3 sun_dir);
  // The fog, the haze's glow and height falloff and the sun's direction, for `p` (current).
  void set_fog(const Program& p, const Environment& env);
  void draw_meshes(const render::CameraView& view, bool transparent_pass);
  // Makes `p` current with the camera, lights, ambient and fog of this frame.
  void set_scene_uniforms(const Program& p, const render::CameraView& view);
  // The point lights for a batch lit per pixel by the lights of `pixel_mask` (bits of frame_.point).
  void set_point_lights(const Program& p, uint8_t pixel_mask);
  void draw_particles(const render::CameraView& view);
  void draw_lines(const render::CameraView& view);
  void draw_ui(int width, int height, const ui::DrawList& ui);
  uint32_t ui_texture(uint32_t id);

  Program lit_[kLitVariants], flat_, sky_, sun_, moon_, star_, particle_, line_, ui_, ui_solid_;
  Program present_, bright_, blur_;
  Program model_lit_[2][kLitVariants];  // textured, skinned
  bool model_tried_[2][kLitVariants] = {};
  std::string fail_shader_;
  struct ModelGeometry {
    uint32_t vao = 0, vbo = 0, ibo = 0;
  };
  std::vector<ModelGeometry> model_geometry_;  // by loaded file
  struct ModelMesh {
    uint32_t vao = 0, first_index = 0, count = 0;
  };
  std::vector<ModelMesh> model_meshes_;   // by mesh id - kPrimitiveCount
  std::vector<uint32_t> model_textures_;  // by texture id - 1
  int texture_reduction_ = -1;            // the reduction model_textures_ were made at
  uint32_t mesh_vao_ = 0, mesh_vbo_ = 0, mesh_ibo_ = 0, instance_vbo_ = 0;
  std::size_t instance_capacity_ = 0;
  MeshRange meshes_[8];
  uint32_t empty_vao_ = 0;
  uint32_t star_vao_ = 0, star_vbo_ = 0;
  int star_count_ = 0;
  uint32_t particle_vao_ = 0, particle_vbo_ = 0;
  std::size_t particle_capacity_ = 0;
  uint32_t line_vao_ = 0, line_vbo_ = 0;
  std::size_t line_capacity_ = 0;
  uint32_t ui_vao_ = 0, ui_vbo_ = 0;
  std::size_t ui_capacity_ = 0;
  uint32_t white_tex_ = 0;
  struct UiTex {
    uint32_t gl = 0;
    uint32_t version = 0;
  };
  std::vector<UiTex> ui_textures_;
  std::vector<ui::UiVertex> ui_vertices_;
  std::vector<ui::UiRun> ui_runs_;
  render::FrameData frame_;
  int screen_h_ = 0;
  uint32_t target_fbo_ = 0, target_rbo_[2] = {0, 0}, target_tex_ = 0;
  uint32_t bloom_fbo_[2] = {0, 0}, bloom_tex_[2] = {0, 0};
  int bloom_w_ = 0, bloom_h_ = 0;
  bool bloom_failed_ = false;
  int target_w_ = 0, target_h_ = 0;
  bool target_failed_ = false;
  float scale_x_ = 1, scale_y_ = 1;          // 3D target size over screen size this frame
  int target_w_now_ = 0, target_h_now_ = 0;  // the size drawn at this frame
  Stats stats_;
};

}  // namespace mf::engine::desktop
