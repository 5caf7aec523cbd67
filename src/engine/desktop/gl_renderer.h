#pragma once
// The OpenGL 3.3 renderer: every camera in depth order (sky, instanced meshes, particles,
// tracers), then the interface draw list. Needs a current GL context.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/frame.h"
#include "engine/render/glow_tiles.h"
#include "engine/ui/ui_backend.h"
#include "engine/ui/ui_quads.h"
#include "platform/terrain.h"

namespace mf::engine::desktop {

class GlRenderer {
 public:
  // What each part of the frame sends: the shadow map, opaque meshes, rocks, the skinned people,
  // the ground, the sky, transparent meshes, effects (decals, particles, tracers), the upscale and
  // bloom, the interface; `other` is the frame's own work between them (only timed).
  enum Pass {
    kShadowPass,
    kOpaquePass,
    kRockPass,
    kPeoplePass,
    kTerrainPass,
    kSkyPass,
    kTransparentPass,
    kEffectsPass,
    kPostPass,
    kUiPass,
    kOtherPass,
    kPassCount
  };
  static const char* pass_name(int pass);
  struct PassStats {
    uint64_t draws = 0, triangles = 0, vertices = 0;
    double ms = 0;  // with set_pass_timing only
  };
  struct Stats {
    uint32_t draw_calls = 0, batches = 0, instances = 0, culled = 0;
    PassStats pass[kPassCount];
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
  // The sum of every frame's stats since the last reset, and how many frames that is.
  const Stats& totals() const { return totals_; }
  uint32_t total_frames() const { return total_frames_; }
  void reset_totals();
  // Each pass waits for the GPU at its start and end (glFinish) to time it: for a benchmark only,
  // as it takes away the overlap of the CPU and the GPU.
  void set_pass_timing(bool on) { pass_timing_ = on; }

  static constexpr int kMaxUniforms = 48;
  struct Program {
    uint32_t id = 0;
    bool ok = false;
    int u[kMaxUniforms];  // uniform locations, resolved at build
  };
  // For a program that declares the MF_SHADOW uniforms and is in use: binds the sun's shadow map
  // of this frame and its uniforms (lit everywhere when the camera drawn has no map).
  void bind_sun_shadow(const Program& p);

 private:
  struct Bounds {
    vec3 lo{0}, hi{0};  // a box about the mesh in its own axes
  };
  struct MeshRange {
    int32_t base_vertex = 0;
    uint32_t first_index = 0, count = 0;
    Bounds bounds;
    uint32_t vertices = 0;  // distinct ones its indices use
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
  // lights, sampling the shadow when the camera drawn has one; all but the plain unshadowed ones
  // are built the first time one is drawn. Null when it fails.
  enum MeshKind { kPlain, kTextured, kSkinned, kMeshKinds };
  const Program* lit_program(int kind, int pixel);
  const Program* lit_variant(int kind, int pixel, int detail, int shadow);
  // The plain unshadowed program with `pixel` per-pixel lights, built on first use; and those the
  // quality's light counts may ask for, built ahead.
  const Program* plain_lit(int pixel);
  void prepare_lit_programs();
  // Uploads the model files loaded since the last frame.
  void sync_models();
  // The GL texture of a texture id at the quality's reduction, uploaded on first use; white for 0.
  uint32_t model_texture(uint32_t id);
  // Binds a material's maps to units 0-2 (white where it has none).
  void bind_maps(const Material& m);
  void draw_skinned(const render::CameraView& view, bool transparent_pass);
  // Draws the sun's shadow map about `view` when the quality asks for one (remade at a new size);
  // leaves shadow_ready_ false when there is none this frame.
  void draw_shadow_map(const render::CameraView& view);
  // Draws what shadow_frame_ holds into the bound map. `cached`: into the still casters' map, all
  // of them (their ground rectangles kept in cache_ground_); else those whose shadow `view` may see.
  void draw_shadow_casters(const render::CameraView& view, bool cached);
  // The ground a caster's shadow may fall on (its box, stretched along the sun down to the ground)
  // as world x0, z0, x1, z1; the cells under such a rectangle; and the pass that shades them.
  vec4 ground_shadow_rect(const float* model, const Bounds& b) const;
  void mark_ground_shadow(const vec4& rect);
  void draw_ground_shadow(const render::CameraView& view);
  void free_shadow_map();
  // Makes the still casters' map at `texels` a side; false when the driver refuses it.
  bool make_shadow_cache(int texels);
  // Binds the offscreen 3D target at that size, making it on first use; false when the driver refuses.
  bool bind_scene_target(int width, int height);
  // The two quarter-size bloom targets for a screen of that size; false when the driver refuses.
  bool bind_bloom_targets(int width, int height);
  // Puts the offscreen 3D view on the screen, scaled up.
  void present(int width, int height);
  // Adds the glow of the screen's bright parts to it.
  void apply_bloom(int width, int height);
  // Blends the blurred glow (bound) over the screen, only where it is bright enough to show.
  void add_glow(int width, int height);
  // Draws one camera; `clear_depth` false when it has its own slice of the depth range instead.
  void draw_camera(const render::CameraView& view, bool clear_depth);
  void draw_sky(const render::CameraView& view);
  void draw_stars(const render::CameraView& view, const Environment& env);
  void draw_moons(const render::CameraView& view, const Environment& env, vec3 sun_dir);
  void draw_meshes(const render::CameraView& view, bool transparent_pass);
  // Makes `p` current with the camera, lights, ambient and fog of this frame.
  void set_scene_uniforms(const Program& p, const render::CameraView& view);
  // The point lights for a batch lit per pixel by the lights of `pixel_mask` (bits of frame_.point).
  // `lights`: the frame's point lights that reach the draw (bit i: frame_.point[i]); those also in
  // `pixel_mask` are lit per pixel.
  void set_point_lights(const Program& p, uint8_t lights, uint8_t pixel_mask);
  void draw_particles(const render::CameraView& view);
  void draw_lines(const render::CameraView& view);
  void draw_ui(int width, int height, const ui::DrawList& ui);
  uint32_t ui_texture(uint32_t id);

  // The ground (gl_terrain.cpp): its grid uploaded once per terrain file, drawn in culled chunks.
  static constexpr int kTerrainLevels = 5;  // every sample, every second, ... every 16th
  struct TerrainChunk {
    vec3 centre{0};
    float radius = 0;
    vec3 lo{0}, hi{0};  // the box about it (its skirts left out below)
    uint32_t first[kTerrainLevels] = {}, count[kTerrainLevels] = {};  // indices of each level
    float error[kTerrainLevels] = {};  // metres each level strays from the full grid
  };
  struct TerrainGl {
    std::shared_ptr<const TerrainData> data;  // what the buffers hold
    uint32_t vao = 0, vbo = 0, ibo = 0;
    uint32_t tex = 0;  // the four layers' detail
    std::vector<TerrainChunk> chunks;
    std::vector<std::pair<float, uint32_t>> order;  // this frame's visible chunks by distance
    Color tint[TerrainData::kMaterials];
    float tile = 4;
  };
  struct TerrainProgram {
    Program p;
    int u_tile = -1, u_tint = -1, u_offset = -1;
  };
  void init_terrain();
  void upload_terrain(const std::shared_ptr<const TerrainData>& data);
  void draw_terrain(const render::CameraView& view);
  // The point lights whose reach is in view: the ground lights those per vertex.
  uint8_t terrain_lights(const render::CameraView& view) const;
  void drop_terrain();
  TerrainGl terrain_;
  TerrainProgram terrain_programs_[2][2];  // [with the detail][with the sun's shadow]
  // The effect layers (gl_effects.cpp).
  struct FxProgram {
    enum { kViewProj, kRight, kUp, kCamPos, kFog, kLight, kDust, kCount };
    Program p;
    int u[kCount] = {-1, -1, -1, -1, -1, -1, -1};
  };
  void init_effects(const std::string& fail_shader);
  void shutdown_effects();
  void use_effect_program(const FxProgram& f, const render::CameraView& view);
  void draw_decals(const render::CameraView& view);
  void draw_effects(const render::CameraView& view);
  FxProgram fx_sprites_, fx_decals_;
  uint32_t fx_vao_[2] = {0, 0}, fx_vbo_[2] = {0, 0}, decal_vao_ = 0, decal_vbo_ = 0;
  std::size_t fx_capacity_[2] = {0, 0}, decal_capacity_ = 0;

  Program lit_[kLitVariants], flat_, sky_, sun_, moon_, star_, particle_, line_, ui_, ui_solid_;
  bool lit_tried_[kLitVariants] = {};
  bool software_gl_ = false;          // llvmpipe or softpipe: reading back costs no GPU stall
  std::vector<uint8_t> glow_pixels_;  // the glow read back, and where it shows
  std::vector<render::GlowRect> glow_rects_;
  Program present_, bright_, blur_;
  Program shadow_[2];  // casters: plain or model meshes, skinned ones
  uint32_t shadow_fbo_ = 0, shadow_tex_ = 0, no_shadow_tex_ = 0, flat_normal_tex_ = 0;
  int shadow_size_ = 0;            // texels a side of shadow_tex_, 0 when there is none
  bool shadow_ready_ = false;      // drawn this frame, for the first camera
  bool shadow_live_ = false;       // the camera being drawn samples it
  float shadow_matrix_[16] = {};   // world to the map's texture coordinates and depth
  glm::mat4 shadow_view_proj_{1};  // the sun's clip space
  vec3 shadow_sun_{0, -1, 0};      // the way its light goes
  static constexpr int kGroundCells = 48;
  // The flat ground's shadow is drawn over cells of this many metres a side about the camera.
  static constexpr float kGroundCell = 2.0f;
  uint8_t ground_cells_[kGroundCells * kGroundCells] = {};  // row by row from ground_origin_
  vec2 ground_origin_{0};                                   // world x, z of cell (0, 0)'s corner
  std::vector<vec4> ground_rects_;
  Program ground_shadow_;
  uint32_t ground_shadow_vao_ = 0, ground_shadow_vbo_ = 0;
  std::size_t ground_shadow_capacity_ = 0;
  float shadow_params_[4] = {};     // as MF_SHADOW's uShadowParams
  render::FrameData shadow_frame_;  // what the sun sees in the box
  // The casters that keep still are drawn into a larger map on the same texel grid (shadow_area.h),
  // re-made only when the live box would leave it, the sun turns or one of them moves; each
  // frame the live map starts as a copy of its part, and only the moving casters are drawn over it.
  render::StillCasters still_casters_;
  uint32_t cache_fbo_ = 0, cache_tex_ = 0;
  int cache_size_ = 0;         // texels a side of cache_tex_, 0 when there is none
  bool cache_failed_ = false;  // the driver refused it at this shadow size
  bool cache_valid_ = false;   // drawn for the sun and mask below
  glm::mat4 cache_view_{1};    // the sun's view both maps share
  vec2 cache_lo_{0};           // the cached map's corner in that view's x, y
  vec3 cache_sun_{0};
  bool sun_turned_ = false;  // the sun's way changed the frame before
  int32_t cache_mask_ = 0;
  uint32_t cache_age_ = 0;          // frames since it was drawn
  std::vector<vec4> cache_ground_;  // the ground rectangles of its casters' shadows
  // The live box's corner in the cached map, kept while the camera drifts a little, so that only
  // where the moving casters drew the frame before is copied again (texel rectangles x0, y0, x1, y1).
  int live_ox_ = -1, live_oy_ = -1;
  std::vector<glm::ivec4> live_dirty_;
  uint32_t shadow_instance_vbo_ = 0;
  std::size_t shadow_instance_capacity_ = 0;
  // Built on first use: without and with the shadow, by kind of mesh and per-pixel lights (the
  // plain ones without the shadow are lit_).
  // ... and for model meshes, with their detail maps or with the colour map alone.
  Program lazy_lit_[2][2][kMeshKinds][kLitVariants];
  bool lazy_tried_[2][2][kMeshKinds][kLitVariants] = {};
  std::string fail_shader_;
  struct ModelGeometry {
    uint32_t vao = 0, vbo = 0, ibo = 0;
  };
  std::vector<ModelGeometry> model_geometry_;  // by loaded file
  struct ModelMesh {
    uint32_t vao = 0, first_index = 0, count = 0;
    float radius = 0;  // of a sphere about the mesh's origin that holds it
    Bounds bounds;
    uint32_t vertices = 0;       // distinct ones its indices use
    uint8_t pass = kOpaquePass;  // whose figures it counts in when opaque
    // Each distance level's indices and the distinct vertices they use (level 0 as above).
    struct Level {
      uint32_t first_index = 0, count = 0, vertices = 0;
    };
    Level levels[3];
    const Level& level(int lod) const { return levels[lod >= 0 && lod < 3 && levels[lod].count ? lod : 0]; }
  };
  std::vector<ModelMesh> model_meshes_;   // by mesh id - kPrimitiveCount
  std::vector<uint32_t> model_textures_;  // by texture id - 1
  int texture_reduction_ = -1;            // the reduction model_textures_ were made at
  uint32_t mesh_vao_ = 0, mesh_vbo_ = 0, mesh_ibo_ = 0, instance_vbo_ = 0;
  std::size_t instance_capacity_ = 0;
  MeshRange meshes_[8];
  uint32_t empty_vao_ = 0;
  uint32_t sky_vao_ = 0, sky_ibo_ = 0;  // the sky's grid by shared points (no vertex buffer)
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
  Stats stats_, totals_;
  uint32_t total_frames_ = 0;
  bool pass_timing_ = false;
  int pass_now_ = -1;        // the pass being drawn, -1 outside a frame
  uint64_t pass_start_ = 0;  // when it began (steady clock, ns), when timed
  // Marks the passes' changes (and times them when asked); count_draw adds one draw call of
  // `indices` (or vertices, unindexed) a copy, `vertices` distinct ones a copy, `copies` instanced.
  void enter_pass(int pass);
  void count_draw(int pass, uint32_t indices, uint32_t vertices, uint32_t copies = 1);
  void count_strip(int pass, uint32_t copies);  // instanced quads of 4 vertices
  void end_frame_stats();
};

// Per frame, of `frames` frames' totals, each pass that drew: its draw calls, thousands of triangles
// and of vertices shaded, and with `timed` its time: "shadow 40d 52.1kt 31.0kv 3.10ms, ...".
std::string describe_passes(const GlRenderer::Stats& totals, uint32_t frames, bool timed);

}  // namespace mf::engine::desktop
