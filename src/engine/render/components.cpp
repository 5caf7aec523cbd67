// Render components: registration, the live lists the renderer walks, and the simulation that
// runs with or without a window (particles, tracer fades).
#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/render/gltf.h"
#include "engine/render/mesh.h"
#include "engine/render/render_state.h"
#include "platform/log.h"
#include "platform/object.h"
#include "platform/time.h"

namespace mf {

namespace engine::render {

// Built on the first call, so components can use the lists without depending on the order in which
// globals are constructed.
Live& live() {
  static Live l;
  return l;
}

ScreenState& screen_state() {
  static ScreenState s;
  return s;
}

// A size of zero becomes 1, which keeps later arithmetic on the screen size away from an empty
// screen.
void set_screen_size(int width, int height, bool fullscreen) {
  auto& s = screen_state();
  s.width = std::max(1, width);
  s.height = std::max(1, height);
  s.fullscreen = fullscreen;
}

}  // namespace engine::render

namespace {

using engine::render::live;

// Grows with each camera enabled and gives cameras of equal depth a fixed order.
uint64_t g_camera_order = 0;
Camera* g_main_camera = nullptr;
// Tells a cached answer from none: true with a null g_main_camera means the search was done and
// found nothing.
bool g_main_valid = false;

// Swap-remove keeps add and remove O(1); each element remembers its slot.
template <class T>
void list_add(std::vector<T*>& list, T* item, int32_t& slot) {
  // A slot of zero or more means the item is already listed, so a second add does nothing. A slot
  // of -1 means it is not listed.
  if (slot >= 0) return;
  slot = static_cast<int32_t>(list.size());
  list.push_back(item);
}

template <class T, class SlotOf>
void list_remove(std::vector<T*>& list, int32_t& slot, SlotOf slot_of) {
  if (slot < 0) return;
  auto i = static_cast<std::size_t>(slot);
  // The last element takes the freed place: removing A from [A, B, C] gives [C, B], with C's slot
  // set to 0. The list's order is therefore not kept.
  list[i] = list.back();
  slot_of(*list[i]) = static_cast<int32_t>(i);
  list.pop_back();
  // Must come last. When the item is itself the last element, the line that updates the moved
  // element's slot writes to this same slot.
  slot = -1;
}

Color lerp(Color a, Color b, float t) {
  return Color{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

uint32_t g_particle_seed = 0x9e3779b9u;
uint32_t g_env_updates = 0;

}  // namespace

// ---------------------------------------------------------------- Camera

struct CameraOrder {
  bool operator()(const Camera* a, const Camera* b) const {
    // Lower depth comes first; equal depths go in the order the cameras were enabled.
    return a->depth != b->depth ? a->depth < b->depth : a->enable_order_ < b->enable_order_;
  }
};

void Camera::describe(ClassBuilder<Camera>& c) {
  c.field("fieldOfView", &Camera::fieldOfView)
      .field("nearClipPlane", &Camera::nearClipPlane)
      .field("farClipPlane", &Camera::farClipPlane)
      .field("cullingMask", &Camera::cullingMask)
      .field("depth", &Camera::depth)
      .field("clearFlags", &Camera::clearFlags)
      .field("backgroundColor", &Camera::backgroundColor)
      .field("aspect", &Camera::aspect)
      .field("rect", &Camera::rect);
}
MF_REGISTER(Camera)

void Camera::on_enable() {
  // Enabling again takes a new number, so the camera moves behind others of the same depth.
  enable_order_ = ++g_camera_order;
  auto& cams = live().cameras;
  if (std::find(cams.begin(), cams.end(), this) == cams.end()) cams.push_back(this);
  g_main_valid = false;
}

void Camera::on_disable() {
  auto& cams = live().cameras;
  cams.erase(std::remove(cams.begin(), cams.end(), this), cams.end());
  g_main_valid = false;
}

// Sorts on each call, since depth is a plain field that can change without notice. The result is
// the live list itself, so enabling or disabling a camera while walking it invalidates the walk.
const std::vector<Camera*>& Camera::all() {
  auto& cams = live().cameras;
  // Insertion sort: a handful of cameras, nearly always in order already, and no allocation.
  for (std::size_t i = 1; i < cams.size(); ++i) {
    for (std::size_t j = i; j > 0 && CameraOrder{}(cams[j], cams[j - 1]); --j)
      std::swap(cams[j], cams[j - 1]);
  }
  return cams;
}

// Picks the first camera tagged MainCamera in sorted order, which is the one with the lowest
// depth. The answer is kept, even when it is none, until a camera is enabled or disabled.
Ref<Camera> Camera::main() {
  if (!g_main_valid) {
    g_main_camera = nullptr;
    for (Camera* c : all()) {
      if (c->object().compare_tag("MainCamera")) {
        g_main_camera = c;
        break;
      }
    }
    g_main_valid = true;
  }
  return g_main_camera ? g_main_camera->self<Camera>() : Ref<Camera>();
}

vec4 Camera::pixel_rect() const {
  const auto& s = engine::render::screen_state();
  // The corners are clamped rather than the size, so a rect reaching past the screen is cut, not
  // shifted: x -0.25 with width 0.5 covers 0 to 0.25.
  float x0 = std::clamp(rect.x, 0.0f, 1.0f), y0 = std::clamp(rect.y, 0.0f, 1.0f);
  float x1 = std::clamp(rect.x + rect.z, 0.0f, 1.0f), y1 = std::clamp(rect.y + rect.w, 0.0f, 1.0f);
  // Gives x, y, width and height in pixels. On a 1920 by 1080 screen the rect (0.5, 0, 0.5, 1)
  // becomes (960, 0, 960, 1080). The size is at least one pixel because other methods divide by
  // it.
  return vec4(std::round(x0 * float(s.width)), std::round(y0 * float(s.height)),
              std::max(1.0f, std::round((x1 - x0) * float(s.width))),
              std::max(1.0f, std::round((y1 - y0) * float(s.height))));
}

float Camera::effective_aspect() const {
  // A positive aspect overrides the shape of the pixel rect; zero or less means it is worked out.
  if (aspect > 0) return aspect;
  vec4 r = pixel_rect();
  return r.z / r.w;
}

glm::mat4 Camera::view_matrix() const {
  const Transform& t = transform();
  vec3 p = t.position();
  return glm::lookAtLH(p, p + t.forward(), t.up());
}

glm::mat4 Camera::projection_matrix() const {
  // The near plane stays above zero and the far plane beyond it, or the projection would divide by
  // zero. A near of 0.3 with a far of 0.1 gives a far of 0.3003.
  float n = std::max(1e-4f, nearClipPlane);
  float f = std::max(n * 1.001f, farClipPlane);
  return glm::perspectiveLH_NO(glm::radians(std::clamp(fieldOfView, 1.0f, 179.0f)), effective_aspect(), n, f);
}

Ray Camera::screen_point_to_ray(vec2 pixel) const {
  const auto& s = engine::render::screen_state();
  vec4 r = pixel_rect();
  float nx = (pixel.x - r.x) / r.z * 2 - 1;
  // Pixels count y from the top while the rect counts it from the bottom, hence the flip. On a
  // full 1920 by 1080 screen, pixel (960, 270) becomes nx 0 and ny 0.5.
  float ny = (float(s.height) - pixel.y - r.y) / r.w * 2 - 1;
  glm::mat4 inv = glm::inverse(projection_matrix() * view_matrix());
  // Takes the same point at depths -1 and 1, the near and far planes of this projection, back to
  // world space. The ray starts on the near plane, not at the camera.
  vec4 a = inv * vec4(nx, ny, -1, 1), b = inv * vec4(nx, ny, 1, 1);
  vec3 pa = vec3(a) / a.w, pb = vec3(b) / b.w;
  return Ray{pa, glm::normalize(pb - pa)};
}

vec3 Camera::world_to_screen_point(vec3 world) const {
  const auto& s = engine::render::screen_state();
  vec4 r = pixel_rect();
  vec4 clip = projection_matrix() * view_matrix() * vec4(world, 1);
  // A point level with the camera has a w near zero; a small value stands in to avoid dividing by
  // it.
  float w = std::abs(clip.w) > 1e-6f ? clip.w : 1e-6f;
  float nx = clip.x / w, ny = clip.y / w;
  float px = r.x + (nx + 1) * 0.5f * r.z;
  float py = float(s.height) - (r.y + (ny + 1) * 0.5f * r.w);
  // The z is the distance along the camera's forward axis. It is negative for a point behind the
  // camera, where x and y do not give a usable place on screen.
  return vec3(px, py, glm::dot(world - transform().position(), transform().forward()));
}

// ---------------------------------------------------------------- Renderer

void Renderer::describe(ClassBuilder<Renderer>& c) { c.field("material", &Renderer::material); }
MF_REGISTER(Renderer)

const Ref<Material>& Renderer::shared_material() const {
  return material.is_set() ? material : Material::fallback();
}

// The first call copies the shared material and later calls return that copy, so edits reach this
// renderer alone.
Material& Renderer::instance_material() {
  if (!own_material_) {
    const Ref<Material>& shared = shared_material();
    material = shared->clone(shared->name() + " (Instance)");
    own_material_ = true;
  }
  return *material.get();
}

void Renderer::set_material(const Ref<Material>& m) {
  material = m;
  // The new material is shared again, so the next instance_material call copies it instead of
  // editing it in place.
  own_material_ = false;
}

void Renderer::on_enable() { list_add(live().renderers, this, render_slot); }
void Renderer::on_disable() {
  list_remove(live().renderers, render_slot, [](Renderer& r) -> int32_t& { return r.render_slot; });
}

// ---------------------------------------------------------------- MeshRenderer

void MeshRenderer::describe(ClassBuilder<MeshRenderer>& c) {
  c.inherit<Renderer>().field("mesh", &MeshRenderer::mesh);
}
MF_REGISTER(MeshRenderer)

MeshRenderer::MeshRenderer() = default;
// The destructor is defined where render::Pose is complete, which a unique_ptr needs to delete
// one.
MeshRenderer::~MeshRenderer() = default;

// The name is taken by value, so on_enable can pass the mesh field itself.
void MeshRenderer::set_mesh(std::string name) {
  mesh = std::move(name);
  // Remembers which name was looked up, so on_enable can tell when the mesh field has been changed
  // since.
  resolved_ = mesh;
  model_ = mf::render::find_model(mesh);
  // The overrides are indexed by the old model's parts and would land on the wrong ones.
  part_materials_.clear();
  if (!model_) {
    log::error(str("MeshRenderer on ", object().path(), ": no mesh or model named \"", mesh,
                   "\"; drawing a magenta placeholder"));
  }
  // A model file's own pose, at rest until an animator moves it.
  const render::GltfAsset* asset = model_ ? model_->gltf : nullptr;
  // A pose is kept for a file with skins, clips or more than one node. Other models have a null
  // pose, which users of pose() must test for.
  if (asset && (!asset->skins.empty() || !asset->clips.empty() || asset->nodes.size() > 1)) {
    if (!pose_) pose_ = std::make_unique<render::Pose>();
    pose_->reset(asset);
  } else {
    pose_.reset();
  }
}

// Overrides each part whose own material has this name, so the loop does not stop at the first
// match. It compares the model's names, not earlier overrides, so the same name works again later.
bool MeshRenderer::set_part_material(std::string_view name, const Ref<Material>& m) {
  const render::Model& mo = model();
  bool found = false;
  for (std::size_t i = 0; i < mo.parts.size(); ++i) {
    const auto& own = mo.parts[i].material;
    if (!own.is_set() || own->name() != name) continue;
    // The list is made as long as the part list at the first match; parts that were not named keep
    // an empty entry.
    if (part_materials_.size() < mo.parts.size()) part_materials_.resize(mo.parts.size());
    part_materials_[i] = m;
    found = true;
  }
  return found;
}

// Looks at the model's own materials and ignores overrides. Gives null when no part has the name.
const Material* MeshRenderer::own_part_material(std::string_view name) const {
  for (const auto& part : model().parts) {
    if (part.material.is_set() && part.material->name() == name) return part.material.get();
  }
  return nullptr;
}

bool MeshRenderer::has_model_file() const { return model_ && model_->gltf; }

const render::Model& MeshRenderer::model() const { return model_ ? *model_ : render::placeholder_model(); }

void MeshRenderer::on_enable() {
  // Looks the mesh up before the renderer joins the live list. A name that was not found is tried
  // again at each enable.
  if (!model_ || resolved_ != mesh) set_mesh(mesh);
  Renderer::on_enable();
}

// ---------------------------------------------------------------- BoneAttachment

void BoneAttachment::describe(ClassBuilder<BoneAttachment>& c) {
  c.field("bone", &BoneAttachment::bone)
      .field("renderer", &BoneAttachment::renderer)
      .field("position", &BoneAttachment::position)
      .field("rotation", &BoneAttachment::rotation);
}
MF_REGISTER(BoneAttachment)

void BoneAttachment::bind() {
  // Cleared even if the search below fails, so follow does not repeat it each frame. Another
  // enable or a change of model starts a new try.
  need_bind_ = false;
  auto has_bone = [&](const MeshRenderer& r) {
    const render::Model& m = r.model();
    return r.pose() && m.gltf && m.gltf->node_index(bone) >= 0;
  };
  if (!renderer.alive()) {
    renderer = {};
    // The search starts at the parent, so a model beside this object is found as well as one below
    // it. With no parent it starts here.
    Ref<GameObject> p = object().parent();
    const GameObject& top = p ? *p : object();
    for (const auto& r : top.get_components_in_children<MeshRenderer>(true)) {
      if (has_bone(*r)) {
        renderer = r;
        break;
      }
    }
  }
  node_ = -1;
  bound_model_ = renderer.alive() ? &renderer->model() : nullptr;
  if (bound_model_ && bound_model_->gltf) node_ = bound_model_->gltf->node_index(bone);
  // Logged once per component, however often binding fails.
  if (node_ < 0 && !reported_) {
    log::error(str("BoneAttachment on ", object().path(), ": no model file with a bone named \"", bone,
                   "\" near it (", renderer.alive() ? renderer->mesh : std::string("no renderer"),
                   "); the object stays where it is"));
    reported_ = true;
  }
}

void BoneAttachment::on_enable() {
  // Bound on the first follow, once code that made it has set the bone.
  need_bind_ = true;
}

void BoneAttachment::follow() {
  const render::Model* now = renderer.alive() ? &renderer->model() : nullptr;
  // The node index belongs to one model, so it is looked up again when the renderer has changed to
  // another.
  if (need_bind_ || now != bound_model_) bind();
  if (node_ < 0 || !renderer->pose()) return;
  const render::Pose& pose = *renderer->pose();
  if (static_cast<std::size_t>(node_) >= pose.node.size()) return;
  const glm::mat4 m = renderer->transform().world_matrix() * pose.node[static_cast<std::size_t>(node_)];
  const vec3 x(m[0]), y(m[1]), z(m[2]);
  // The lengths of the columns are the scale. They are divided out because the conversion to a
  // quaternion needs a pure rotation, and a zero length has no direction, so the object is then
  // left in place.
  const float sx = glm::length(x), sy = glm::length(y), sz = glm::length(z);
  if (sx <= 0 || sy <= 0 || sz <= 0) return;
  const quat bone_rot = glm::normalize(glm::quat_cast(glm::mat3(x / sx, y / sy, z / sz)));
  Transform& t = transform();
  // The offset goes through the full matrix, so it follows the bone's scale: an offset of 1 under
  // a scale of 2 lies 2 units away. The rotation offset is applied in the bone's axes, and this
  // object's own scale is not changed.
  t.set_position(vec3(m * vec4(position, 1)));
  t.set_rotation(bone_rot * euler_to_quat(rotation));
}

void BoneAttachment::late_update() { follow(); }

// ---------------------------------------------------------------- ParticleSystem

void ParticleSystem::describe(ClassBuilder<ParticleSystem>& c) {
  c.inherit<Renderer>()
      .field("rate", &ParticleSystem::rate)
      .field("lifetime", &ParticleSystem::lifetime)
      .field("startSize", &ParticleSystem::startSize)
      .field("endSize", &ParticleSystem::endSize)
      .field("startSpeed", &ParticleSystem::startSpeed)
      .field("spread", &ParticleSystem::spread)
      .field("gravity", &ParticleSystem::gravity)
      .field("startColor", &ParticleSystem::startColor)
      .field("endColor", &ParticleSystem::endColor)
      .field("maxParticleSize", &ParticleSystem::maxParticleSize)
      .field("maxParticles", &ParticleSystem::maxParticles)
      .field("playOnAwake", &ParticleSystem::playOnAwake)
      .field("looping", &ParticleSystem::looping)
      .field("duration", &ParticleSystem::duration)
      .field("particleCount", &ParticleSystem::particleCount)
      .field("isPlaying", &ParticleSystem::isPlaying)
      .op("Play", &ParticleSystem::Play)
      .op("Stop", &ParticleSystem::Stop)
      .op("Clear", &ParticleSystem::Clear)
      .op("Emit", &ParticleSystem::Emit);
}
MF_REGISTER(ParticleSystem)

void ParticleSystem::awake() {
  // Steps a shared seed so that systems get different streams. The sequence is the same from run
  // to run if they awake in the same order.
  g_particle_seed = g_particle_seed * 1664525u + 1013904223u;
  // The generator in rand01 would stay at zero for good if it started there, so the lowest bit is
  // set.
  rng_ = g_particle_seed | 1u;
  particles_.reserve(static_cast<std::size_t>(std::max(0, maxParticles)));
  if (playOnAwake) Play();
}

void ParticleSystem::Play() {
  isPlaying = true;
  play_time_ = 0;
}

// Ends emission only. Particles already alive keep moving and ageing in update until their life
// runs out.
void ParticleSystem::Stop() {
  isPlaying = false;
  emit_accumulator_ = 0;
}

void ParticleSystem::Clear() {
  particles_.clear();
  particleCount = 0;
}

// Works whether or not the system is playing. Particles beyond maxParticles are dropped by spawn,
// and a negative count does nothing.
void ParticleSystem::Emit(int count) {
  for (int i = 0; i < count; ++i) spawn();
  particleCount = static_cast<int>(particles_.size());
}

float ParticleSystem::rand01() {
  rng_ ^= rng_ << 13;
  rng_ ^= rng_ >> 17;
  rng_ ^= rng_ << 5;
  // Keeps the top 24 bits, which a float holds exactly, so the result is at least 0 and stays
  // below 1.
  return float(rng_ >> 8) / float(1u << 24);
}

void ParticleSystem::spawn() {
  if (maxParticles <= 0 || particles_.size() >= static_cast<std::size_t>(maxParticles)) return;
  // maxParticles may have been raised since awake; reserving the full amount avoids repeated
  // growth.
  if (particles_.capacity() < static_cast<std::size_t>(maxParticles)) particles_.reserve(maxParticles);
  // The square root keeps directions from crowding around the axis. With a spread of 30 degrees, a
  // random value of 0.25 gives an angle of 15.
  float cone = glm::radians(std::clamp(spread, 0.0f, 180.0f)) * std::sqrt(rand01());
  float around = 6.2831853f * rand01();
  vec3 local(std::sin(cone) * std::cos(around), std::sin(cone) * std::sin(around), std::cos(cone));
  const Transform& t = transform();
  // Position and velocity are in world space, so particles do not follow the object once born. The
  // minimum life keeps age divided by life from dividing by zero.
  particles_.push_back({t.position(), t.rotation() * local * startSpeed, 0, std::max(1e-3f, lifetime)});
}

void ParticleSystem::update() {
  float dt = time::delta();
  for (std::size_t i = 0; i < particles_.size();) {
    Particle& p = particles_[i];
    p.age += dt;
    if (p.age >= p.life) {
      // The last particle fills the gap and i stays put, so the moved particle is handled next and
      // none is skipped.
      p = particles_.back();
      particles_.pop_back();
      continue;
    }
    p.vel.y -= gravity * dt;
    p.pos += p.vel * dt;
    ++i;
  }
  if (isPlaying) {
    // Carries the fraction of a particle over to the next frame: a rate of 10 and a step of 0.25
    // give 2.5, so two are spawned and 0.5 is kept.
    emit_accumulator_ += std::max(0.0f, rate) * dt;
    while (emit_accumulator_ >= 1) {
      // Paid for even when spawn refuses at the limit, so no backlog bursts out later.
      emit_accumulator_ -= 1;
      spawn();
    }
    play_time_ += dt;
    if (!looping && play_time_ >= duration) Stop();
  }
  particleCount = static_cast<int>(particles_.size());
}

float ParticleSystem::size_at(const Particle& p) const {
  float t = p.age / p.life;
  // Blends by age and then caps: from 1 to 3 at half life is 2, or 1.5 if maxParticleSize is 1.5.
  return std::min(startSize + (endSize - startSize) * t, std::max(0.0f, maxParticleSize));
}

Color ParticleSystem::color_at(const Particle& p) const { return lerp(startColor, endColor, p.age / p.life); }

// ---------------------------------------------------------------- LineTracer

void LineTracer::describe(ClassBuilder<LineTracer>& c) {
  c.inherit<Renderer>()
      .field("from", &LineTracer::from)
      .field("to", &LineTracer::to)
      .field("width", &LineTracer::width)
      .field("color", &LineTracer::color)
      .field("fadeTime", &LineTracer::fadeTime);
}
MF_REGISTER(LineTracer)

void LineTracer::Fire(vec3 a, vec3 b) {
  from = a;
  to = b;
  // Restarts the fade, so one tracer is reused for shot after shot.
  age = 0;
}

void LineTracer::update() {
  // Stops counting once the fade is over, so an age of at least fadeTime means the line has faded
  // out.
  if (age < fadeTime) age += time::delta();
}

// ---------------------------------------------------------------- Light

void Light::describe(ClassBuilder<Light>& c) {
  c.field("type", &Light::type)
      .field("color", &Light::color)
      .field("intensity", &Light::intensity)
      .field("range", &Light::range);
}
MF_REGISTER(Light)

const std::vector<Light*>& Light::all() { return live().lights; }
void Light::on_enable() { list_add(live().lights, this, light_slot); }
// The last light takes the freed place, so the order of Light::all() can change when a light is
// disabled.
void Light::on_disable() {
  list_remove(live().lights, light_slot, [](Light& l) -> int32_t& { return l.light_slot; });
}

// ---------------------------------------------------------------- RenderSettings

void RenderSettings::describe(ClassBuilder<RenderSettings>& c) {
  c.field("skyTop", &RenderSettings::skyTop)
      .field("skyHorizon", &RenderSettings::skyHorizon)
      .field("ground", &RenderSettings::ground)
      .field("ambientLight", &RenderSettings::ambientLight)
      .field("fog", &RenderSettings::fog)
      .field("fogColor", &RenderSettings::fogColor)
      .field("fogDensity", &RenderSettings::fogDensity)
      .field("sunlight", &RenderSettings::sunlight)
      .field("stars", &RenderSettings::stars)
      .field("phobos", &RenderSettings::phobos)
      .field("deimos", &RenderSettings::deimos);
}
MF_REGISTER(RenderSettings)

void RenderSettings::on_enable() {
  // Copies the settings into the one shared environment at this moment, so with several of these
  // components the last one enabled wins. Fog density and stars are brought into range on the way.
  Environment& e = render::environment();
  e.skyTop = skyTop;
  e.skyHorizon = skyHorizon;
  e.ground = ground;
  e.ambient = ambientLight;
  e.fog = fog;
  e.fogColor = fogColor;
  e.fogDensity = std::max(0.0f, fogDensity);
  e.sunlight = sunlight;
  e.stars = std::clamp(stars, 0.0f, 1.0f);
  e.phobos = phobos;
  e.deimos = deimos;
}

// ---------------------------------------------------------------- globals

namespace render {
Environment& environment() {
  static Environment e;
  return e;
}
void set_emissive(Renderer& renderer, Color color) { renderer.reported_emission = color; }
void update_environment() { ++g_env_updates; }
uint32_t environment_updates() { return g_env_updates; }
}  // namespace render

namespace screen {
int width() { return engine::render::screen_state().width; }
int height() { return engine::render::screen_state().height; }
bool fullscreen() { return engine::render::screen_state().fullscreen; }
void set_resolution(int width, int height, bool fullscreen) {
  // A bad size is refused and logged, and neither the current size nor a pending request is
  // touched.
  if (width <= 0 || height <= 0) {
    log::error(str("screen resolution ", width, " x ", height, " is not valid; kept ", screen::width(), " x ",
                   screen::height()));
    return;
  }
  auto& s = engine::render::screen_state();
  // Leaves the wanted size and mode in the shared screen state as a pending request.
  s.request_pending = true;
  s.request_width = width;
  s.request_height = height;
  s.request_fullscreen = fullscreen;
  // Headless runs have no window to wait for; the desktop reports the real size after resizing.
  engine::render::set_screen_size(width, height, fullscreen);
}
void set_sleep_timeout_never(bool never) { engine::render::screen_state().sleep_never = never; }
void set_pointer_locked(bool locked) {
  auto& s = engine::render::screen_state();
  // Only a fresh request clears the freed mark. If the pointer was freed, asking for the lock
  // again each frame does not take it back; the caller must first ask for false and then for true.
  if (locked && !s.lock_wanted) s.lock_freed = false;
  s.lock_wanted = locked;
}
bool pointer_locked() {
  const auto& s = engine::render::screen_state();
  // True only while the lock is wanted and has not been freed since.
  return s.lock_wanted && !s.lock_freed;
}
}  // namespace screen

namespace quality {
int texture_reduction() { return engine::render::screen_state().texture_reduction; }
void set_texture_reduction(int level) {
  // Levels outside 0 to 3 are brought to the nearest end, so 5 is stored as 3.
  engine::render::screen_state().texture_reduction = std::clamp(level, 0, 3);
}
int pixel_light_count() { return engine::render::screen_state().pixel_lights; }
void set_pixel_light_count(int count) {
  engine::render::screen_state().pixel_lights = std::clamp(count, 0, 8);
}
}  // namespace quality

}  // namespace mf
