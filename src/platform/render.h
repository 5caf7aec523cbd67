#pragma once
// What game code sees of rendering: materials, cameras, renderers (meshes, particles, tracers),
// lights, the scene's sky and fog, quality settings and the screen. Everything here works without a
// window (headless runs simulate particles and keep every field); the desktop draws it.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/assets.h"
#include "platform/component.h"
#include "platform/math.h"

namespace mf {

// Shared surface look. Scene data refers to materials by name (data/materials/*.json).
class Material : public Asset {
 public:
  static constexpr const char* kAssetKind = "material";

  // Lit by the scene's lights; Unlit draws the flat colour; Additive adds it to what is behind (unlit).
  enum class Shading { Lit, Unlit, Additive };

  // Opaque white and lit, with a render_id of its own.
  Material();
  Color color;                       // "_Color"
  Color emission_color{0, 0, 0, 1};  // "_EmissionColor", added when the "_EMISSION" keyword is on
  bool emission = false;             // keyword "_EMISSION"
  Shading shading = Shading::Lit;
  // Texture maps, as a model file's own materials bring them: ids in the engine's texture table,
  // 0 for none. The base map multiplies color; the emission map, emission_color.
  struct Maps {
    uint32_t base = 0, normal = 0, metal_rough = 0, occlusion = 0, emission = 0;
  } maps;
  float metallic = 0, roughness = 1;  // factors of the metal / roughness map
  bool double_sided = false;

  // Named colours: "_Color" and "_EmissionColor" are the fields above; other names are kept as
  // extra properties. Reading an unknown name gives black.
  Color get_color(std::string_view property) const;
  void set_color(std::string_view property, Color value);
  bool has_color(std::string_view property) const;
  // Keywords: only "_EMISSION" changes the look; others are remembered.
  void enable_keyword(std::string_view keyword);
  void disable_keyword(std::string_view keyword);
  bool is_keyword_enabled(std::string_view keyword) const;

  // Drawn blended, after the opaque batches: additive, or alpha below 1.
  bool transparent() const { return shading == Shading::Additive || color.a < 0.999f; }
  // A copy of this material under a new name (not added to the asset list).
  Ref<Material> clone(std::string name) const;
  // Small number that orders draws; unique per material object.
  uint32_t render_id() const { return render_id_; }

  // The magenta material drawn where a mesh, model or shader could not be had.
  static const Ref<Material>& placeholder();
  // The grey material of renderers that name none.
  static const Ref<Material>& fallback();

 private:
  struct Extra {
    std::string name;
    Color value;
  };
  std::vector<Extra> extra_colors_;
  std::vector<std::string> keywords_;
  uint32_t render_id_;
};

namespace render {
struct Model;
struct Pose;
}  // namespace render

// Bits of the layers a camera draws; layer n is bit n.
inline constexpr int32_t kAllLayers = -1;
inline constexpr int32_t layer_bit(int layer) {
  return layer >= 0 && layer < 32 ? int32_t(uint32_t(1) << layer) : 0;
}

// A ray in world space.
struct Ray {
  vec3 origin;
  vec3 direction;  // unit length
};

// Draws the scene from its object, looking along its forward axis, while enabled.
class Camera : public Component {
  MF_CLASS(Camera)
 public:
  // What a camera clears before it draws: to the sky, to backgroundColor, the depth only, or nothing.
  enum ClearFlags : int { Skybox = 0, SolidColor = 1, Depth = 2, Nothing = 3 };

  float fieldOfView = 60;  // vertical, degrees
  // World units; the matrices keep near above 0 and far beyond near.
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000;
  // The layer_bit()s of the layers it draws.
  int cullingMask = kAllLayers;
  float depth = 0;          // cameras draw in rising depth order
  int clearFlags = Skybox;  // a ClearFlags value
  Color backgroundColor{0.19f, 0.3f, 0.47f, 1};
  float aspect = 0;       // width / height; 0 follows the viewport
  vec4 rect{0, 0, 1, 1};  // viewport x, y, width, height as fractions of the screen (y from the bottom)

  // The enabled camera tagged "MainCamera" (first found), or unset.
  static Ref<Camera> main();
  // Every enabled camera in draw order (rising depth, then the order they were enabled).
  static const std::vector<Camera*>& all();

  // Whether cullingMask has the layer (taken modulo 32).
  bool draws_layer(int layer) const { return (uint32_t(cullingMask) >> (layer & 31)) & 1u; }
  // aspect, or the pixel rect's when aspect is 0 or less.
  float effective_aspect() const;
  // Viewport in pixels of the current screen: x, y (from the bottom), width, height.
  vec4 pixel_rect() const;
  // Left-handed (+Z forward) view, and a perspective with the field of view held to 1..179 degrees.
  glm::mat4 view_matrix() const;
  glm::mat4 projection_matrix() const;
  // A ray from the camera through a screen point in pixels (origin top left, y down).
  Ray screen_point_to_ray(vec2 pixel) const;
  // Screen pixels (origin top left, y down) and distance in front of the camera (z < 0: behind).
  vec3 world_to_screen_point(vec3 world) const;

  void on_enable() override;
  void on_disable() override;

 private:
  uint64_t enable_order_ = 0;
  friend struct CameraOrder;
};

// Base of everything drawn in 3D. Switching the component off hides it.
class Renderer : public Component {
  MF_CLASS(Renderer)
 public:
  Ref<Material> material;  // shared; unset draws the grey fallback

  // The material drawn (the shared one, or the fallback).
  const Ref<Material>& shared_material() const;
  // This renderer's own copy of its material, made on first use, so that recolouring one object
  // leaves the others that share the material alone.
  Material& instance_material();
  // Shares m (unset: the fallback), dropping this renderer's own copy.
  void set_material(const Ref<Material>& m);
  // The emissive colour reported to global illumination (kept; the sky light does not bounce).
  Color reported_emission{0, 0, 0, 1};

  void on_enable() override;
  void on_disable() override;

  int32_t render_slot = -1;  // index in the engine's renderer list while enabled
  int32_t caster_slot = -1;  // the sun shadow's record of it (engine side), -1 before its first frame
  uint8_t lod = 0;           // the distance level it was last drawn at (engine side)
  // Which subclass it is, so the renderer needs no cast to find out.
  enum class Type : uint8_t { Mesh, Particles, Line, Effects };
  virtual Type render_type() const = 0;

 private:
  bool own_material_ = false;
};

// Draws a primitive ("box", "sphere", "capsule", "cylinder", "plane"), a model made of them
// (data/models/NAME.json) or a model file ("NAME.glb": data/models/NAME.glb, with its own
// materials, skin and clips). An unknown name, or a file that cannot be used, is logged once and
// draws a magenta box.
class MeshRenderer : public Renderer {
  MF_CLASS(MeshRenderer)
 public:
  std::string mesh = "box";  // resolved when enabled, or by set_mesh

  MeshRenderer();
  ~MeshRenderer() override;
  // Changes the mesh by name (resolved now, not per frame).
  void set_mesh(std::string name);
  // The resolved model; the magenta placeholder for an unknown name.
  const render::Model& model() const;
  // The pose of a model file's nodes, which an Animator drives and BoneAttachments follow; null
  // for other models.
  render::Pose* pose() const { return pose_.get(); }
  // Draws the model's parts that use its own material `name` (a model file's material, e.g. a
  // gun's "Body") with m instead; an unset m gives them theirs back. False when no part uses it.
  bool set_part_material(std::string_view name, const Ref<Material>& m);
  // The model's own material `name`, as its parts use it before set_part_material; null when
  // none is named so.
  const Material* own_part_material(std::string_view name) const;
  // True when the mesh is a model file that loaded.
  bool has_model_file() const;
  // The material set for a part by set_part_material, or null.
  const Material* part_material(std::size_t part) const {
    return part < part_materials_.size() ? part_materials_[part].get() : nullptr;
  }
  Type render_type() const override { return Type::Mesh; }
  void on_enable() override;

 private:
  const render::Model* model_ = nullptr;
  std::string resolved_;
  std::unique_ptr<render::Pose> pose_;
  std::vector<Ref<Material>> part_materials_;
};

// Keeps its object on a bone (a node) of a model file's pose, offset by `position` and `rotation`
// (euler degrees) in the bone's frame: a gun in the hand, a hit zone on the head. The renderer
// unset: the first MeshRenderer with that bone among the parent's children and their children.
// A bone the model does not have is logged once and the object stays where it is.
class BoneAttachment : public Component {
  MF_CLASS(BoneAttachment)
 public:
  std::string bone;
  Ref<MeshRenderer> renderer;
  vec3 position{0};
  vec3 rotation{0};

  void on_enable() override;
  void late_update() override;
  // Moves the object onto the bone now (late_update does it every frame).
  void follow();

 private:
  const render::Model* bound_model_ = nullptr;
  int node_ = -1;
  bool reported_ = false, need_bind_ = true;
  void bind();
};

// Camera-facing soft particles born at the object's position and flying along its forward axis.
// They live in world space (moving the object leaves them behind) and age in scaled time.
class ParticleSystem : public Renderer {
  MF_CLASS(ParticleSystem)
 public:
  float rate = 10;         // particles per second while playing
  float lifetime = 1;      // seconds
  float startSize = 0.3f;  // world units
  float endSize = 0.6f;
  float startSpeed = 1;          // units per second
  float spread = 25;             // cone half-angle, degrees
  float gravity = 0;             // units / s^2 downwards
  Color startColor{1, 1, 1, 1};  // colour over life: start to end
  Color endColor{1, 1, 1, 0};
  float maxParticleSize = 10;  // caps the drawn size
  int maxParticles = 200;      // no more are born while this many live
  bool playOnAwake = true;
  bool looping = true;
  float duration = 5;      // seconds of emission when not looping
  int particleCount = 0;   // live particles (read only)
  bool isPlaying = false;  // read only

  // Starts emitting, and starts duration over.
  void Play();
  void Stop();  // stops emitting; live particles finish their life
  // Removes the live particles at once.
  void Clear();
  // Births count particles now, playing or not, up to maxParticles.
  void Emit(int count);
  int particle_count() const { return particleCount; }
  bool is_playing() const { return isPlaying; }

  // World position and velocity; seconds lived, and the lifetime.
  struct Particle {
    vec3 pos, vel;
    float age, life;
  };
  const std::vector<Particle>& particles() const { return particles_; }
  // Size and colour at a particle's age, from start to end; the size capped at maxParticleSize.
  float size_at(const Particle& p) const;
  Color color_at(const Particle& p) const;

  Type render_type() const override { return Type::Particles; }
  void awake() override;
  void update() override;

 private:
  void spawn();
  float rand01();
  std::vector<Particle> particles_;
  float emit_accumulator_ = 0;
  float play_time_ = 0;
  uint32_t rng_ = 0;
};

// A line from `from` to `to` (world) that fades out over `fadeTime` scaled seconds.
class LineTracer : public Renderer {
  MF_CLASS(LineTracer)
 public:
  vec3 from{0}, to{0, 0, 1};
  float width = 0.03f;  // world units
  Color color{1, 0.85f, 0.5f, 1};
  float fadeTime = 0.15f;
  float age = 1e9f;  // seconds since Fire; the default shows nothing

  // Shows the line from a to b at full strength.
  void Fire(vec3 a, vec3 b);
  // 1 when just fired, 0 once faded.
  float strength() const { return fadeTime > 0 && age < fadeTime ? 1 - age / fadeTime : 0; }
  Type render_type() const override { return Type::Line; }
  void update() override;
};

// Lights lit materials while enabled. A frame uses at most 2 directional and 8 point lights (the
// first in all()); quality::pixel_light_count of the point lights light per pixel.
class Light : public Component {
  MF_CLASS(Light)
 public:
  enum LightType : int { Directional = 0, Point = 1 };
  int type = Directional;  // a LightType; directional lights shine along the object's forward axis
  Color color{1, 1, 1, 1};
  // Multiplies color; below 0 counts as 0.
  float intensity = 1;
  float range = 10;  // point lights

  // Every enabled light, in no set order.
  static const std::vector<Light*>& all();
  void on_enable() override;
  void on_disable() override;
  int32_t light_slot = -1;  // index in all() while enabled
};

// Sky, fog and ambient light of the scene. A scene object carrying a RenderSettings component
// applies its values when enabled; code may also change render::environment() directly.
struct Environment {
  // The sky fades from the horizon colour up to skyTop, and down to ground below the horizon.
  Color skyTop{0.45f, 0.29f, 0.2f, 1};
  Color skyHorizon{0.86f, 0.6f, 0.4f, 1};
  Color ground{0.4f, 0.22f, 0.13f, 1};
  // Light from all around on lit surfaces: ambient from above, a dimmed ground colour from below.
  Color ambient{0.42f, 0.3f, 0.24f, 1};
  bool fog = true;
  Color fogColor{0.78f, 0.55f, 0.38f, 1};
  // Per unit of distance from the camera: what is seen keeps exp(-(density x distance)^2) of itself.
  float fogDensity = 0.008f;
  // The tint of the sun's disc and of the dust's glow about it: white by day.
  Color sunlight{1, 1, 1, 1};
  // Star brightness, 0 (day) to 1.
  float stars = 0.0f;
  // The moons' places in the sky as (azimuth, elevation) degrees, azimuth clockwise from +z;
  // below the horizon they are not drawn.
  vec2 phobos{-60.0f, 24.0f};
  vec2 deimos{35.0f, 38.0f};
};

// The scene's Environment as scene data: the fields are copied over when it is enabled
// (ambientLight to ambient; a negative fogDensity counts as 0, stars are clamped to 0..1).
class RenderSettings : public Component {
  MF_CLASS(RenderSettings)
 public:
  Color skyTop = Environment{}.skyTop;
  Color skyHorizon = Environment{}.skyHorizon;
  Color ground = Environment{}.ground;
  Color ambientLight = Environment{}.ambient;
  bool fog = Environment{}.fog;
  Color fogColor = Environment{}.fogColor;
  float fogDensity = Environment{}.fogDensity;
  Color sunlight = Environment{}.sunlight;
  float stars = Environment{}.stars;
  vec2 phobos = Environment{}.phobos;
  vec2 deimos = Environment{}.deimos;
  void on_enable() override;
};

namespace render {
// Whether a MeshRenderer's mesh name resolves, asked without loading anything: a primitive or a
// loaded model by name, or a model file (NAME.glb) that is in the models folder.
bool model_exists(std::string_view name);
// What the renderer reads every frame.
Environment& environment();
// Global illumination: remembers a renderer's emissive colour; the renderer's own material
// already glows, so nothing else changes.
void set_emissive(Renderer& renderer, Color color);
// Asks for the environment lighting to be refreshed (counted; the sky light is live anyway).
void update_environment();
// How many times update_environment has been called.
uint32_t environment_updates();
}  // namespace render

// Screen and quality settings; the window follows them on the desktop.
namespace screen {
// The drawable size in pixels, at least 1 (headless: 1280 x 720 until set).
int width();
int height();
bool fullscreen();
// Asks for a resolution; the desktop resizes its window (or fullscreen state) to it.
// width() and height() follow at once (the desktop corrects them once resized); a size below 1 is
// logged and ignored.
void set_resolution(int width, int height, bool fullscreen);
// The never-sleep switch (kept; a desktop screen does not sleep while the game runs).
void set_sleep_timeout_never(bool never);
// Mouse look: while locked the desktop hides and holds the pointer and mouse motion drives
// "Mouse X" / "Mouse Y"; the player frees it with Tab or Escape.
void set_pointer_locked(bool locked);
// Locked as asked, and not freed by the player since.
bool pointer_locked();
}  // namespace screen

}  // namespace mf

// Texture reduction, per-pixel lights and the rest of the quality switches.
#include "platform/quality.h"
