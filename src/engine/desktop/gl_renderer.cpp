/*
 * Draws a frame with OpenGL: the sun's shadow map, then the cameras in turn, then upscaling, bloom
 * and the interface on top. init builds the shader programs and the shared buffers, and has to
 * succeed before render; shutdown gives them back. In render, draw_camera has build_frame fill
 * frame_, and the draw methods after it read their instances, lights and particles from there, so
 * their order matters. Programs that fail to build stay marked not ok, and drawing skips them or
 * falls back to a simpler one. Each draw is also counted under a pass, and the counts are summed
 * over frames.
 */
#include "engine/desktop/gl_renderer.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <glm/gtc/matrix_transform.hpp>
#include <iterator>
#include <string_view>

#include "engine/desktop/gl_api.h"
#include "engine/desktop/gl_light.h"
#include "engine/desktop/gl_shaders.h"
#include "engine/render/glow_tiles.h"
#include "engine/render/gltf.h"
#include "engine/render/mesh.h"
#include "engine/render/render_state.h"
#include "engine/render/shadow_area.h"
#include "engine/ui/ui_quads.h"
#include "platform/log.h"
#include "platform/quality.h"

namespace mf::engine::desktop {

using namespace gl;  // the loaded entry points

namespace {

// Indexes into Program::u, where build stores the location of each uniform. One list serves all
// the programs, so a shader that lacks a uniform simply has -1 in its slot. kUniformCount has to
// stay last, as it sizes the loops and the check below.
enum Uniform {
  uViewProj,
  uPointCount,
  uPixelLights,
  uPoint,
  uPointColor,
  uColor,
  uEmission,
  uUnlit,
  uCamPos,
  uDirCount,
  uDirDir,
  uDirColor,
  uAmbient,
  uGround,
  uFog,
  uInvViewProj,
  uTop,
  uHorizon,
  uSunDir,
  uSunColor,
  uRight,
  uUp,
  uScreen,
  uTex,
  uBaseMap,
  uOcclusionMap,
  uEmissionMap,
  uJoints,
  uShadowMap,
  uShadowMatrix,
  uShadowParams,
  uNormalMap,
  uMetalRoughMap,
  uMetalRough,
  uGroundShade,
  uHaze,
  uMoon,
  uColor3,
  uStars,
  uSceneTex,
  uStep,
  uDust,
  kUniformCount
};
// In the order of the enum above. The assertion that follows compares only the counts: two swapped
// names would still compile and send values to the wrong uniform, so a new entry goes in at the
// same place in both.
const char* const kUniformNames[] = {
    "uViewProj",     "uPointCount",   "uPixelLights",   "uPoint",       "uPointColor",  "uColor",
    "uEmission",     "uUnlit",        "uCamPos",        "uDirCount",    "uDirDir",      "uDirColor",
    "uAmbient",      "uGround",       "uFog",           "uInvViewProj", "uTop",         "uHorizon",
    "uSunDir",       "uSunColor",     "uRight",         "uUp",          "uScreen",      "uTex",
    "uBaseMap",      "uOcclusionMap", "uEmissionMap",   "uJoints",      "uShadowMap",   "uShadowMatrix",
    "uShadowParams", "uNormalMap",    "uMetalRoughMap", "uMetalRough",  "uGroundShade", "uHaze",
    "uMoon",         "uColor3",       "uStars",         "uSceneTex",    "uStep",        "uDust"};
static_assert(std::size(kUniformNames) == kUniformCount && kUniformCount <= GlRenderer::kMaxUniforms);

// Texture units: a model's maps take 0-4, the sun's shadow map has its own.
constexpr int kNormalUnit = 3, kMetalRoughUnit = 4, kShadowUnit = 5;
// The shadow map's box about the fight: half its side and how far it reaches towards the sun.
constexpr float kShadowHalf = 26.0f, kShadowReach = 120.0f;
// The live shadow box stays put until the camera has gone this far (its shadows fade out well
// inside its edges); past so many moving casters the whole map is copied again instead.
constexpr float kShadowDrift = 2.0f;
// live_dirty_ holds one rectangle for each moving caster drawn, so the 49th tips the next frame
// from copying rectangles to one blit of the whole map.
constexpr std::size_t kMaxDirty = 48;

// Keeps a driver's log, which may run over many lines, to the one line that build puts in its
// message.
std::string first_line(const char* log) {
  std::string s(log);
  auto nl = s.find('\n');
  return nl == std::string::npos ? s : s.substr(0, nl);
}

// `defines` go right after the source's first line, the #version.
GLuint compile_stage(GLenum type, const char* src, const std::string& defines, std::string& error) {
  // Returns 0 with `error` filled when the source does not compile; the shader object is already
  // deleted then, so the caller has nothing to clean up.
  GLuint s = glCreateShader(type);
  const char* nl = std::strchr(src, '\n');
  // GLSL wants #version ahead of everything but comments and blank space, so the defines cannot
  // simply be put in front. A source with no line break gets one here, or the first define would
  // run into its only line.
  const std::string head = nl ? std::string(src, nl + 1) : std::string(src) + "\n";
  const char* parts[3] = {head.c_str(), defines.c_str(), nl ? nl + 1 : ""};
  glShaderSource(s, 3, parts, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[1024] = {0};
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    error = first_line(log);
    glDeleteShader(s);
    return 0;
  }
  return s;
}

// These three write to the program in use, so glUseProgram comes first. GL ignores a uniform set
// at location -1, which is what lets the same setters serve programs that lack some of the
// uniforms.
void set_vec3(int loc, vec3 v) { glUniform3f(loc, v.x, v.y, v.z); }
void set_rgb(int loc, Color c) { glUniform3f(loc, c.r, c.g, c.b); }
void set_lin(int loc, Color c) { set_vec3(loc, lin(c)); }

// The dust's glow about the sun: warm by day, blue as the sun nears the horizon (fine dust scatters
// blue light forward), dimmed with the sunlight.
// Night (stars out) has no glow: the directional light then stands for the moons'.
vec3 haze_glow(const Environment& env, vec3 sun_dir, Color sun_color) {
  // sun_dir is the way the light travels, downwards by day, so its y negated is the sine of the
  // sun's height: 1 overhead, 0 on the horizon, below 0 once it has set.
  const float elevation = -sun_dir.y;
  // 1 up to a height of 0.08 and 0 from 0.5 on, so the glow turns from the day colour to the dusk
  // one smoothly between the two.
  const float low = 1.0f - glm::smoothstep(0.08f, 0.5f, elevation);
  const vec3 day(0.42f, 0.33f, 0.22f), dusk(0.08f, 0.3f, 0.8f);
  // The light's own colour is capped at 1.5 a channel, so a strong sun does not swell the glow
  // without limit.
  const vec3 light = lin(env.sunlight) * glm::min(vec3(sun_color.r, sun_color.g, sun_color.b), vec3(1.5f));
  // Cut off entirely once the sun is more than 0.1 below the horizon; above that it fades as the
  // stars come out, and is gone at stars = 1.
  return glm::mix(day, dusk, low) * light * (elevation > -0.1f ? 1.0f - env.stars : 0.0f);
}

// The sky away from the sun dims as it sets: 1 by day, under half with the sun on the horizon.
float sky_daylight(vec3 sun_dir) { return 0.4f + 0.6f * glm::smoothstep(-0.05f, 0.4f, -sun_dir.y); }

// A unit direction from (azimuth, elevation) degrees, azimuth clockwise from +z.
vec3 sky_direction(vec2 degrees) {
  // Worked through: (0, 0) gives (0, 0, 1), (90, 0) gives (1, 0, 0), and an elevation of 90 gives
  // straight up whatever the azimuth.
  const float az = glm::radians(degrees.x), el = glm::radians(degrees.y);
  return vec3(std::sin(az) * std::cos(el), std::sin(el), std::cos(az) * std::cos(el));
}

// Grows a GL buffer to hold `bytes`, doubling, and uploads; the capacity is kept between frames.
void upload(GLenum target, GLuint buffer, std::size_t& capacity, const void* data, std::size_t bytes) {
  // The buffer stays bound at `target` afterwards. Its name does not change when the storage does,
  // so attribute pointers already recorded in a vertex array stay valid.
  glBindBuffer(target, buffer);
  if (bytes > capacity) {
    // With room for 100 bytes, a request for 120 makes it 200, and one for 300 makes it 300.
    // Growing by at least double keeps a slowly rising count from changing the capacity every
    // frame.
    capacity = std::max<std::size_t>(bytes, capacity * 2);
    glBufferData(target, static_cast<GLsizeiptr>(capacity), nullptr, GL_STREAM_DRAW);
  } else {
    // Orphan the old storage so the driver need not wait for the previous frame.
    glBufferData(target, static_cast<GLsizeiptr>(capacity), nullptr, GL_STREAM_DRAW);
  }
  // Only the bytes in use are sent; the rest of the storage stays undefined, so draws must keep to
  // the count uploaded this frame.
  if (bytes) glBufferSubData(target, 0, static_cast<GLsizeiptr>(bytes), data);
}

// A vertex array with one buffer bound at `target` (vertices, or the indices), given its data
// once when there is some.
void make_stream_vao(GLuint& vao, GLuint& vbo, GLenum target = GL_ARRAY_BUFFER, const void* data = nullptr,
                     std::size_t bytes = 0) {
  // Leaves both the vertex array and the buffer bound, which the float_attrib calls right after it
  // rely on. An index buffer bound at GL_ELEMENT_ARRAY_BUFFER becomes part of the vertex array, so
  // binding that array later brings the indices with it.
  glGenVertexArrays(1, &vao);
  glBindVertexArray(vao);
  glGenBuffers(1, &vbo);
  glBindBuffer(target, vbo);
  if (data) glBufferData(target, static_cast<GLsizeiptr>(bytes), data, GL_STATIC_DRAW);
}

// Records the buffer now bound at GL_ARRAY_BUFFER as the source of attribute `index`, with
// `stride` and `offset` in bytes. A divisor of 0 steps once per vertex; 1 steps once per instance,
// as the particles and the ground shadow's rectangles need.
void float_attrib(GLuint index, GLint n, std::size_t stride, std::size_t offset, GLuint divisor) {
  glEnableVertexAttribArray(index);
  glVertexAttribPointer(index, n, GL_FLOAT, GL_FALSE, static_cast<GLsizei>(stride),
                        reinterpret_cast<void*>(offset));
  glVertexAttribDivisor(index, divisor);
}

// A depth texture of texels a side and a framebuffer drawing into it; `sampled` for one the lit
// programs compare against (filtered, lit past its border). False, with both deleted, when the
// driver refuses it.
bool make_depth_target(int texels, bool sampled, GLuint& tex, GLuint& fbo) {
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  // 16 bits resolve about 2 mm over the sun's reach: plenty for a shadow, and half the memory of 24
  // (software GL keeps each texel in 32 bits otherwise) and half the bytes to fill and copy.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT16, texels, texels, 0, GL_DEPTH_COMPONENT,
               GL_UNSIGNED_SHORT, nullptr);
  // On a texture that compares, linear filtering lets the driver blend the results of neighbouring
  // tests, which softens the shadow's edge. The unsampled map is only ever copied from, texel for
  // texel.
  const GLint filter = sampled ? GL_LINEAR : GL_NEAREST;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  if (sampled) {
    // Past the border the depth is the far plane: lit.
    const float border[4] = {1, 1, 1, 1};
    // Clamping to the border colour, and not to the edge, keeps the casters on the map's rim from
    // being smeared over all the ground beyond it.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
    glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    // The lookup gives 1, lit, where the depth asked about is no farther from the sun than the
    // stored one. With the border at 1, anything past the edge passes.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  }
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, tex, 0);
  // There is no colour attachment, so drawing and reading colour are switched off; GL 3.3 may
  // otherwise call the framebuffer incomplete.
  glDrawBuffer(GL_NONE);
  glReadBuffer(GL_NONE);
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  // The zeros matter: free_shadow_map and make_shadow_cache test these ids to decide whether there
  // is something to delete.
  if (!complete) {
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &tex);
    fbo = tex = 0;
  }
  return complete;
}

// Halves an RGBA8 image by averaging 2x2 blocks (an odd edge repeats its last texel).
void halve(const std::vector<uint8_t>& src, int w, int h, std::vector<uint8_t>& dst, int& dw, int& dh) {
  // A side never falls below 1, so a long strip goes on halving in its other direction: 4x1
  // becomes 2x1, then 1x1.
  dw = std::max(1, w / 2);
  dh = std::max(1, h / 2);
  dst.resize(std::size_t(dw) * std::size_t(dh) * 4);
  for (int y = 0; y < dh; ++y) {
    for (int x = 0; x < dw; ++x) {
      // The clamps keep the reads inside when a side is 1: both samples then land on texel 0,
      // which is averaged with itself.
      const int x0 = std::min(x * 2, w - 1), x1 = std::min(x * 2 + 1, w - 1);
      const int y0 = std::min(y * 2, h - 1), y1 = std::min(y * 2 + 1, h - 1);
      for (int c = 0; c < 4; ++c) {
        auto at = [&](int px, int py) {
          return unsigned(src[(std::size_t(py) * std::size_t(w) + std::size_t(px)) * 4 + std::size_t(c)]);
        };
        // The 2 added before dividing rounds to nearest: 10, 10, 11, 11 sum to 42 and give 11,
        // where plain division would give 10. Without it every level of the chain would come out a
        // little darker than the last.
        dst[(std::size_t(y) * std::size_t(dw) + std::size_t(x)) * 4 + std::size_t(c)] =
            static_cast<uint8_t>((at(x0, y0) + at(x1, y0) + at(x0, y1) + at(x1, y1) + 2) / 4);
      }
    }
  }
}

}  // namespace

// Compiles both stages with the same defines, links them and looks up the uniforms. A failure at
// any step is logged once, with `instead` saying what is drawn in its place, and comes back as a
// Program whose ok is false and id is 0. `name` is only for the log and for matching fail_shader,
// so several programs may share one.
GlRenderer::Program GlRenderer::build(const char* name, const char* vs, const char* fs,
                                      const std::string& fail_shader, const std::string& defines,
                                      const char* instead) {
  Program p;
  // -1 in every slot, so that even a program that failed to build has locations GL ignores.
  std::fill(std::begin(p.u), std::end(p.u), -1);
  std::string error;
  const char* bad = "#version 330 core\nvoid main() { this does not compile }\n";
  // When the name matches, the vertex stage gets a source that cannot compile, so the whole
  // failure path runs as it would with a driver that refuses the shader. An empty fail_shader
  // matches no program built here.
  bool forced = fail_shader == name;
  GLuint v = compile_stage(GL_VERTEX_SHADER, forced ? bad : vs, defines, error);
  // Skipped when the vertex stage failed, so `error` keeps the first message and is not
  // overwritten by a second one.
  GLuint f = v ? compile_stage(GL_FRAGMENT_SHADER, fs, defines, error) : 0;
  if (v && f) {
    p.id = glCreateProgram();
    glAttachShader(p.id, v);
    glAttachShader(p.id, f);
    glLinkProgram(p.id);
    GLint ok = 0;
    glGetProgramiv(p.id, GL_LINK_STATUS, &ok);
    if (!ok) {
      char log[1024] = {0};
      glGetProgramInfoLog(p.id, sizeof log, nullptr, log);
      error = first_line(log);
      glDeleteProgram(p.id);
      p.id = 0;
    }
  }
  // The linked program no longer needs them: GL only marks an attached shader and frees it
  // together with the program. After a failed link, this is what frees them.
  if (v) glDeleteShader(v);
  if (f) glDeleteShader(f);
  if (!p.id) {
    log::error(str("shader \"", name, "\" failed to build (", error, "); ",
                   instead ? instead : "drawing with the magenta placeholder"));
    return p;
  }
  p.ok = true;
  // Linking fixes the locations, so one lookup here does for the program's life. Names the shader
  // does not use, or that the compiler dropped, come back as -1.
  for (int i = 0; i < kUniformCount; ++i) p.u[i] = glGetUniformLocation(p.id, kUniformNames[i]);
  return p;
}

// False only when the flat program fails, as that one is the fallback for the others and nothing
// could stand in for it. Every other failure leaves its program not ok and the game running. Needs
// a current GL context with its entry points loaded.
bool GlRenderer::init(std::string& error, const std::string& fail_shader) {
  // Kept because lit variants are built later, while frames are being drawn, and have to honour
  // the same name.
  fail_shader_ = fail_shader;
  const auto* gl_renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  const std::string_view name = gl_renderer ? gl_renderer : "";
  // Software renderers are told apart by the driver's name; add_glow takes another path for them.
  // A driver that reports no name counts as hardware.
  software_gl_ = name.find("llvmpipe") != name.npos || name.find("softpipe") != name.npos;
  flat_ = build("flat", shaders::kFlatVs, shaders::kFlatFs, fail_shader);
  if (!flat_.ok) {
    error = "the placeholder shader does not build on this OpenGL driver";
    return false;
  }
  // The plain lit program without per-pixel lights; those with them are built as the quality comes
  // to use them (plain_lit), and none when this one fails.
  lit_[0] = build("lit", shaders::kLitVs, shaders::kLitFs, fail_shader, "#define MF_NO_SHADOW\n");
  // Marked as tried so that plain_lit does not build it a second time, whether it worked or not.
  lit_tried_[0] = true;
  sky_ = build("sky", shaders::kSkyVs, shaders::kSkyFs, fail_shader,
               str("#define MF_SKY_COLUMNS ", shaders::kSkyColumns, "\n#define MF_SKY_ROWS ",
                   shaders::kSkyRows, "\n"));
  sun_ = build("sun", shaders::kSunVs, shaders::kSunFs, fail_shader);
  moon_ = build("moon", shaders::kMoonVs, shaders::kMoonFs, fail_shader);
  star_ = build("star", shaders::kStarVs, shaders::kStarFs, fail_shader);
  present_ = build("present", shaders::kPassVs, shaders::kPresentFs, fail_shader, {},
                   "drawing the 3D view at the screen's size, without bloom");
  constexpr const char* kNoBloom = "drawing without bloom, as the low preset's shaders do";
  bright_ = build("bloom", shaders::kPassVs, shaders::kBrightFs, fail_shader, {}, kNoBloom);
  // Bloom needs both programs, so when the first fails the second is not tried; that also keeps
  // the log to one message.
  if (bright_.ok) blur_ = build("bloom", shaders::kPassVs, shaders::kBlurFs, fail_shader, {}, kNoBloom);
  particle_ = build("particle", shaders::kParticleVs, shaders::kParticleFs, fail_shader);
  line_ = build("line", shaders::kLineVs, shaders::kLineFs, fail_shader);
  ui_ = build("ui", shaders::kUiVs, shaders::kUiFs, fail_shader);
  ui_solid_ = build("ui", shaders::kUiVs, shaders::kUiSolidFs, fail_shader);
  init_terrain();
  // Index 0 is for rigid meshes and index 1 for skinned ones. Without the first there is no shadow
  // map at all; without the second, only the skinned casters are left out of it.
  shadow_[0] = build("shadow", shaders::kFlatVs, shaders::kShadowFs, fail_shader);
  shadow_[1] = build("shadow", shaders::kFlatVs, shaders::kShadowFs, fail_shader, "#define MF_SKINNED\n");
  ground_shadow_ = build("ground shadow", shaders::kGroundShadowVs, shaders::kGroundShadowFs, fail_shader);
  init_effects(fail_shader);

  // All primitive meshes share one vertex and one index buffer.
  std::vector<mf::render::Vertex> vertices;
  std::vector<uint32_t> indices;
  for (uint16_t i = 0; i < mf::render::kPrimitiveCount; ++i) {
    const auto& m = mf::render::primitive_mesh(i);
    // Starts inside out, so the first vertex sets both corners.
    Bounds box{vec3(1e30f), vec3(-1e30f)};
    for (const auto& v : m.vertices) {
      box.lo = glm::min(box.lo, v.pos);
      box.hi = glm::max(box.hi, v.pos);
    }
    // Taken before this mesh is appended, so the sizes are where it will start. After a first mesh
    // of 24 vertices and 36 indices, the second gets base vertex 24 and first index 36. The
    // indices stay as the mesh numbers them, from 0, and each draw passes the base vertex to shift
    // them.
    meshes_[i] = {static_cast<int32_t>(vertices.size()), static_cast<uint32_t>(indices.size()),
                  static_cast<uint32_t>(m.indices.size()), box, static_cast<uint32_t>(m.vertices.size())};
    vertices.insert(vertices.end(), m.vertices.begin(), m.vertices.end());
    indices.insert(indices.end(), m.indices.begin(), m.indices.end());
  }
  glGenVertexArrays(1, &mesh_vao_);
  glBindVertexArray(mesh_vao_);
  glGenBuffers(1, &mesh_vbo_);
  glBindBuffer(GL_ARRAY_BUFFER, mesh_vbo_);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(mf::render::Vertex)),
               vertices.data(), GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(mf::render::Vertex), nullptr);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(mf::render::Vertex),
                        reinterpret_cast<void*>(offsetof(mf::render::Vertex, normal)));
  // Bound while mesh_vao_ is bound, so the array remembers it and the draws need not bind it
  // again.
  glGenBuffers(1, &mesh_ibo_);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh_ibo_);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint32_t)),
               indices.data(), GL_STATIC_DRAW);
  glGenBuffers(1, &instance_vbo_);
  // Attributes 2 to 5 are the columns of the instance's matrix and 6 to 8 those of its normal
  // matrix, stepping once per instance. Their pointers are not set here: each draw sets them to
  // where its own instances start in the buffer.
  for (GLuint a = 2; a <= 8; ++a) {
    glEnableVertexAttribArray(a);
    glVertexAttribDivisor(a, 1);
  }

  // A core profile refuses to draw with no vertex array bound, even when the vertex shader takes
  // no attributes. This one is for such draws.
  glGenVertexArrays(1, &empty_vao_);
  {
    std::vector<uint32_t> sky;
    render::shared_grid_indices(shaders::kSkyColumns, shaders::kSkyRows, sky);
    // Only an index buffer goes with the sky's grid. The array is unbound straight after, or the
    // next index buffer bound would replace this one in it.
    make_stream_vao(sky_vao_, sky_ibo_, GL_ELEMENT_ARRAY_BUFFER, sky.data(), sky.size() * sizeof(uint32_t));
    glBindVertexArray(0);
  }

  make_stream_vao(particle_vao_, particle_vbo_);
  // One step per particle, not per vertex: draw_particles draws four vertices for each and all
  // four read the same two attributes.
  float_attrib(0, 4, sizeof(render::ParticleQuad), 0, 1);
  float_attrib(1, 4, sizeof(render::ParticleQuad), offsetof(render::ParticleQuad, color), 1);
  make_stream_vao(line_vao_, line_vbo_);
  float_attrib(0, 3, sizeof(render::LineVertex), 0, 0);
  float_attrib(1, 4, sizeof(render::LineVertex), offsetof(render::LineVertex, color), 0);
  // The same stars every run: a fixed generator, brightness falling off steeply as real stars do.
  {
    std::vector<vec4> stars;
    uint32_t state = 0x9e3779b9u;
    auto next = [&state] {
      // A linear congruential step, wrapping at 32 bits. Its low bits repeat soonest, so they are
      // dropped; the 24 left fit a float exactly and give a value from 0 up to, but not including,
      // 1.
      state = state * 1664525u + 1013904223u;
      return float(state >> 8) / float(1u << 24);
    };
    while (stars.size() < 1200) {
      // Points are picked in a cube, and those outside the unit ball are thrown away. Keeping the
      // corners would crowd stars towards the cube's diagonals once the vectors are made unit
      // length.
      const vec3 d(next() * 2 - 1, next() * 2 - 1, next() * 2 - 1);
      const float len = glm::length(d);
      // Also rejects points so near the middle that dividing by their length would be imprecise,
      // and directions more than about 3 degrees below the horizon, so the 1200 are all spent
      // where they can be seen.
      if (len < 0.05f || len > 1.0f || d.y < -0.05f * len) continue;
      const float u = next();
      // The direction goes in xyz and the brightness in w. A draw of 0.5 gives 0.12 + 0.88 / 64,
      // about 0.13, and only draws near 1 come close to full, so bright stars are few.
      stars.emplace_back(d / len, 0.12f + 0.88f * u * u * u * u * u * u);
    }
    make_stream_vao(star_vao_, star_vbo_, GL_ARRAY_BUFFER, stars.data(), stars.size() * sizeof(vec4));
    float_attrib(0, 4, sizeof(vec4), 0, 0);
    star_count_ = static_cast<int>(stars.size());
  }
  make_stream_vao(ui_vao_, ui_vbo_);
  float_attrib(0, 2, sizeof(ui::UiVertex), 0, 0);
  float_attrib(1, 2, sizeof(ui::UiVertex), offsetof(ui::UiVertex, u), 0);
  float_attrib(2, 4, sizeof(ui::UiVertex), offsetof(ui::UiVertex, r), 0);
  glBindVertexArray(0);

  const uint8_t white[4] = {255, 255, 255, 255};
  const uint8_t flat_normal[4] = {128, 128, 255, 255};
  for (auto [tex, px] : {std::pair{&white_tex_, white}, std::pair{&flat_normal_tex_, flat_normal}}) {
    glGenTextures(1, tex);
    glBindTexture(GL_TEXTURE_2D, *tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
    // GL's default minifying filter reads mipmaps. With just the one level the texture would be
    // incomplete and sample as black, so the filter has to be set.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  }
  // Bound where no shadow map is drawn: a shadow sampler must always have a depth texture.
  const float far_depth = 1.0f;
  glGenTextures(1, &no_shadow_tex_);
  glBindTexture(GL_TEXTURE_2D, no_shadow_tex_);
  // A single texel at the far plane, so a comparison made against it comes out lit.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT16, 1, 1, 0, GL_DEPTH_COMPONENT, GL_FLOAT, &far_depth);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  glGenBuffers(1, &shadow_instance_vbo_);
  make_stream_vao(ground_shadow_vao_, ground_shadow_vbo_);
  // One vec4 per instance: each of the ground shadow's rectangles is drawn as a strip of four
  // vertices.
  float_attrib(0, 4, sizeof(vec4), 0, 1);
  glBindVertexArray(0);

  // Meshes are made with cross(b - a, c - a) outward; in a left-handed world that shows clockwise.
  glFrontFace(GL_CW);
  return true;
}

// Frees what init and the frames made, and needs the GL context still current. Deleting an id of 0
// does nothing in GL, so parts that were never made do no harm. Sizes, capacities and tried flags
// go back to their starting values so that nothing later takes a deleted object for a live one.
void GlRenderer::shutdown() {
  drop_terrain();
  free_shadow_map();
  shutdown_effects();
  for (Program* p : {&flat_, &sky_, &sun_, &moon_, &star_, &particle_, &line_, &ui_, &ui_solid_, &shadow_[0],
                     &shadow_[1], &ground_shadow_, &present_, &bright_, &blur_}) {
    if (p->id) glDeleteProgram(p->id);
    *p = Program{};
  }
  for (Program& p : lit_) {
    if (p.id) glDeleteProgram(p.id);
    p = Program{};
  }
  // Cleared along with the programs; left set, plain_lit would take a deleted variant for one that
  // had failed and not build it again.
  std::fill(std::begin(lit_tried_), std::end(lit_tried_), false);
  // The four indexes are the same as in lit_variant: detail maps, sun shadow, kind of mesh, and
  // number of lights per pixel.
  for (int d = 0; d < 2; ++d) {
    for (int s = 0; s < 2; ++s) {
      for (int k = 0; k < kMeshKinds; ++k) {
        for (int n = 0; n < kLitVariants; ++n) {
          if (lazy_lit_[d][s][k][n].id) glDeleteProgram(lazy_lit_[d][s][k][n].id);
          lazy_lit_[d][s][k][n] = Program{};
          lazy_tried_[d][s][k][n] = false;
        }
      }
    }
  }
  for (ModelGeometry& g : model_geometry_) {
    GLuint b[] = {g.vbo, g.ibo};
    glDeleteBuffers(2, b);
    glDeleteVertexArrays(1, &g.vao);
  }
  model_geometry_.clear();
  model_meshes_.clear();
  // May hold zeros for textures that were never drawn, which GL skips.
  if (!model_textures_.empty())
    glDeleteTextures(static_cast<GLsizei>(model_textures_.size()), model_textures_.data());
  model_textures_.clear();
  GLuint buffers[] = {mesh_vbo_, mesh_ibo_, instance_vbo_, particle_vbo_, line_vbo_, ui_vbo_};
  glDeleteBuffers(6, buffers);
  GLuint vaos[] = {mesh_vao_, empty_vao_, particle_vao_, line_vao_, ui_vao_, star_vao_};
  glDeleteVertexArrays(6, vaos);
  glDeleteVertexArrays(1, &sky_vao_);
  glDeleteBuffers(1, &sky_ibo_);
  sky_vao_ = sky_ibo_ = 0;
  glDeleteBuffers(1, &star_vbo_);
  star_count_ = 0;
  GLuint own_textures[] = {white_tex_, flat_normal_tex_, no_shadow_tex_};
  glDeleteTextures(3, own_textures);
  glDeleteBuffers(1, &shadow_instance_vbo_);
  glDeleteBuffers(1, &ground_shadow_vbo_);
  glDeleteVertexArrays(1, &ground_shadow_vao_);
  ground_shadow_capacity_ = 0;
  shadow_instance_capacity_ = 0;
  if (target_fbo_) {
    glDeleteFramebuffers(1, &target_fbo_);
    glDeleteRenderbuffers(2, target_rbo_);
    glDeleteTextures(1, &target_tex_);
  }
  if (bloom_fbo_[0]) {
    glDeleteFramebuffers(2, bloom_fbo_);
    glDeleteTextures(2, bloom_tex_);
  }
  bloom_fbo_[0] = bloom_fbo_[1] = 0;
  bloom_w_ = bloom_h_ = 0;
  target_fbo_ = target_tex_ = 0;
  target_w_ = target_h_ = 0;
  // Entries left at 0 belong to interface textures that have not been drawn, so there is nothing
  // to delete for them.
  for (auto& t : ui_textures_) {
    if (t.gl) glDeleteTextures(1, &t.gl);
  }
  ui_textures_.clear();
}

namespace {
// A colour texture that passes sample with bilinear filtering, edges clamped.
void make_target_texture(GLuint tex, int width, int height) {
  glBindTexture(GL_TEXTURE_2D, tex);
  // Storage only, with no contents: the passes that draw into it cover it or clear it first.
  // Calling this again on the same id gives it new storage of the new size.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // With the default repeat, the blur and the filtered upscale would pull in colour from the
  // opposite edge of the screen.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}
}  // namespace

// Leaves the scene's framebuffer bound on success, and the screen's on failure. The objects are
// made once; a change of size only gives them new storage. The recorded size is updated last,
// after the framebuffer has proved complete, so the quick path at the top cannot match a target
// that failed.
bool GlRenderer::bind_scene_target(int width, int height) {
  if (width == target_w_ && height == target_h_ && target_fbo_) {
    glBindFramebuffer(GL_FRAMEBUFFER, target_fbo_);
    return true;
  }
  if (!target_fbo_) {
    glGenFramebuffers(1, &target_fbo_);
    glGenRenderbuffers(2, target_rbo_);
    glGenTextures(1, &target_tex_);
  }
  make_target_texture(target_tex_, width, height);
  glBindRenderbuffer(GL_RENDERBUFFER, target_rbo_[1]);
  // Depth is a renderbuffer because nothing samples it; only the colour is read afterwards, by
  // present.
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
  glBindFramebuffer(GL_FRAMEBUFFER, target_fbo_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target_tex_, 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, target_rbo_[1]);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    if (!target_failed_) log::warn("the scaled 3D view is not available here; drawing at the screen's size");
    // Makes render stop asking for a scaled view from the next frame on, so the warning appears
    // once and the driver is not asked again each frame.
    target_failed_ = true;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return false;
  }
  target_w_ = width;
  target_h_ = height;
  return true;
}

// Makes the two small textures that the bloom passes draw into in turn. Returns true at once when
// the size still fits, binding nothing; when it has to make them, one of them is left bound, and
// render has to choose its framebuffer after this call. One failure turns bloom off for good.
bool GlRenderer::bind_bloom_targets(int width, int height) {
  if (bloom_failed_) return false;
  // A quarter of each side, and at least one texel: 1920 by 1080 gives 480 by 270. The size comes
  // from the screen and not from the scaled view, as bloom runs after the upscale.
  const int w = std::max(1, width / 4), h = std::max(1, height / 4);
  if (w == bloom_w_ && h == bloom_h_ && bloom_fbo_[0]) return true;
  if (!bloom_fbo_[0]) {
    glGenFramebuffers(2, bloom_fbo_);
    glGenTextures(2, bloom_tex_);
  }
  for (int i = 0; i < 2; ++i) {
    make_target_texture(bloom_tex_[i], w, h);
    glBindFramebuffer(GL_FRAMEBUFFER, bloom_fbo_[i]);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, bloom_tex_[i], 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      log::warn("bloom is not available here; drawing without it");
      bloom_failed_ = true;
      return false;
    }
  }
  bloom_w_ = w;
  bloom_h_ = h;
  return true;
}

// Fills the screen with the scaled view using a single triangle. render calls it only when
// bind_scene_target succeeded this frame, so target_w_ and target_h_ are not 0 in the divisions
// below.
void GlRenderer::present(int width, int height) {
  enter_pass(kPostPass);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glDisable(GL_SCISSOR_TEST);
  // Turned back on at the end: a depth mask left off would also stop the next glClear from
  // clearing depth.
  glDepthMask(GL_FALSE);
  glBindVertexArray(empty_vao_);
  glActiveTexture(GL_TEXTURE0);
  // Bound before target_tex_ is sampled: reading a texture while drawing into it is undefined in
  // GL.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, width, height);
  glUseProgram(present_.id);
  glUniform1i(present_.u[uSceneTex], 0);
  glBindTexture(GL_TEXTURE_2D, target_tex_);
  // A whole number of screen pixels to a texel scales up sharp and costs software GL about half
  // of a filtered pass; any other ratio is filtered, or its texels would come out uneven.
  const bool whole =
      width % target_w_ == 0 && height % target_h_ == 0 && width / target_w_ == height / target_h_;
  // From 960x540 to 1920x1080 is exactly 2 both ways and takes the nearest texel. From 1280x720
  // leaves a remainder and is filtered. Two whole but different ratios are filtered as well.
  const GLint filter = whole ? GL_NEAREST : GL_LINEAR;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  count_draw(kPostPass, 3, 3);
  glDepthMask(GL_TRUE);
}

// Works on the finished picture in the screen's framebuffer, so it has to come after present and
// before draw_ui, or the interface would glow too. The two small textures take turns as source and
// target, and the result ends up in bloom_tex_[0].
void GlRenderer::apply_bloom(int width, int height) {
  enter_pass(kPostPass);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  // The scissor test also cuts blits, so a rectangle left over from a camera or the interface
  // would leave part of the shrunk picture unwritten.
  glDisable(GL_SCISSOR_TEST);
  glDepthMask(GL_FALSE);
  glBindVertexArray(empty_vao_);
  glActiveTexture(GL_TEXTURE0);
  // The finished 3D view shrunk to a quarter a side by the blit, so the passes below touch a
  // sixteenth of the pixels; only the last one, an added glow, covers the screen.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, bloom_fbo_[1]);
  glBlitFramebuffer(0, 0, width, height, 0, 0, bloom_w_, bloom_h_, GL_COLOR_BUFFER_BIT, GL_LINEAR);
  glViewport(0, 0, bloom_w_, bloom_h_);
  glBindFramebuffer(GL_FRAMEBUFFER, bloom_fbo_[0]);
  // Reads the shrunk picture in texture 1 and writes texture 0, which is where the first blur pass
  // starts from.
  glUseProgram(bright_.id);
  glUniform1i(bright_.u[uSceneTex], 0);
  glUniform2f(bright_.u[uStep], 0.5f / float(bloom_w_), 0.5f / float(bloom_h_));
  glBindTexture(GL_TEXTURE_2D, bloom_tex_[1]);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glUseProgram(blur_.id);
  glUniform1i(blur_.u[uSceneTex], 0);
  // The first pass reads texture 0 and writes 1, stepping along x; the second reads 1 and writes
  // 0, stepping along y. Two passes of one direction each spread the glow both ways for far fewer
  // texture reads than a single square one.
  for (int pass = 0; pass < 2; ++pass) {
    glBindFramebuffer(GL_FRAMEBUFFER, bloom_fbo_[1 - pass]);
    glBindTexture(GL_TEXTURE_2D, bloom_tex_[pass]);
    glUniform2f(blur_.u[uStep], pass == 0 ? 1.0f / float(bloom_w_) : 0.0f,
                pass == 1 ? 1.0f / float(bloom_h_) : 0.0f);
    glDrawArrays(GL_TRIANGLES, 0, 3);
  }
  stats_.draw_calls += 3;
  // Screen blend: the glow lifts dark parts more than bright ones, and never past white.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, width, height);
  glEnable(GL_BLEND);
  // The result is glow * (1 - screen) + screen. A glow of 0.4 takes 0.5 to 0.7, but 0.9 only to
  // 0.94.
  glBlendFunc(GL_ONE_MINUS_DST_COLOR, GL_ONE);
  glUseProgram(present_.id);
  glUniform1i(present_.u[uSceneTex], 0);
  glBindTexture(GL_TEXTURE_2D, bloom_tex_[0]);
  // Relies on what is set just above: the blending, the present program in use, the small glow
  // texture bound and the viewport at the full screen.
  add_glow(width, height);
  glDisable(GL_BLEND);
  glDisable(GL_SCISSOR_TEST);
  // The bright pass and the two blurs; the glow's own draws are counted where they are made.
  for (int i = 0; i < 3; ++i) count_draw(kPostPass, 3, 3);
  glDepthMask(GL_TRUE);
}

// Adds the glow over the whole screen, or, on software GL, only in the rectangles where there is
// some. The program, texture and blending are the caller's; the scissor test may be left on, and
// apply_bloom turns it off.
void GlRenderer::add_glow(int width, int height) {
  // A GPU would stall on the read-back below; it blends the whole screen in less time than that.
  if (!software_gl_) {
    glDrawArrays(GL_TRIANGLES, 0, 3);
    count_draw(kPostPass, 3, 3);
    return;
  }
  // Software GL has finished the frame to read it for the blit: reading back the small glow costs
  // little more, and where it is dark (most of a frame, mostly) the full-size pass is left out.
  glow_pixels_.resize(std::size_t(bloom_w_) * std::size_t(bloom_h_) * 4);
  // Only the read binding is switched, so the screen stays the target of the draws below.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, bloom_fbo_[0]);
  glReadPixels(0, 0, bloom_w_, bloom_h_, GL_RGBA, GL_UNSIGNED_BYTE, glow_pixels_.data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  // A glow of one level in 255 would not show through the blend.
  constexpr int kTile = 8;
  render::glow_rects(glow_pixels_.data(), bloom_w_, bloom_h_, kTile, 1, glow_rects_);
  long area = 0;
  for (const render::GlowRect& r : glow_rects_) area += long(r.x1 - r.x0) * long(r.y1 - r.y0);
  // Once the rectangles cover more than three quarters of the glow, one full pass is made instead.
  // At 480 by 270, which is 129600 texels, that is from 97201 on.
  if (area * 4 > long(bloom_w_) * long(bloom_h_) * 3) {
    glDrawArrays(GL_TRIANGLES, 0, 3);
    count_draw(kPostPass, 3, 3);
    return;
  }
  const float sx = float(width) / float(bloom_w_), sy = float(height) / float(bloom_h_);
  glEnable(GL_SCISSOR_TEST);
  for (const render::GlowRect& r : glow_rects_) {
    // Rounded outwards, so no lit pixel at a rectangle's rim is lost. A rectangle that touches the
    // right or top edge takes the screen's own size, because the quarter is rounded down and the
    // scaled value need not land exactly on it.
    const int x0 = int(std::floor(float(r.x0) * sx)), y0 = int(std::floor(float(r.y0) * sy));
    const int x1 = r.x1 >= bloom_w_ ? width : int(std::ceil(float(r.x1) * sx));
    const int y1 = r.y1 >= bloom_h_ ? height : int(std::ceil(float(r.y1) * sy));
    glScissor(x0, y0, x1 - x0, y1 - y0);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    count_draw(kPostPass, 3, 3);
  }
}

// One whole frame, from clearing the counts to adding them to the totals. Models and lit programs
// are brought up to date first, so the cameras find them ready. The shadow map comes before any
// target is bound, since drawing it changes the framebuffer and the viewport.
void GlRenderer::render(int width, int height, const ui::DrawList& ui) {
  stats_ = Stats{};
  enter_pass(kOtherPass);
  sync_models();
  prepare_lit_programs();
  screen_h_ = height;
  glDisable(GL_SCISSOR_TEST);
  // glClear obeys both the scissor and the depth mask, so these two have to be reset or the clears
  // below could miss pixels or leave depth untouched.
  glDepthMask(GL_TRUE);
  // The sun's shadow follows the first camera, the one in the world; the others draw unshadowed.
  const auto& cams = Camera::all();
  render::CameraView view;
  // draw_shadow_map sets it only when it has reached its end; each of its early returns therefore
  // means a frame without shadows.
  shadow_ready_ = false;
  if (!cams.empty()) {
    render::make_view(*cams[0], view);
    draw_shadow_map(view);
  }
  // A smaller 3D target when the game asked for one: drawn there, then scaled up under the interface.
  const auto& screen = render::screen_state();
  // The size asked for is never larger than the screen, so the target only ever scales up.
  int want_w = width, want_h = height;
  if (screen.render_width > 0 && screen.render_height > 0) {
    want_w = std::min(screen.render_width, width);
    want_h = std::min(screen.render_height, height);
  }
  // The quality's render scale shrinks it further: software GL pays per pixel filled.
  const float render_scale = mf::quality::render_scale();
  if (render_scale < 1.0f) {
    // Rounded to the nearest pixel and kept at 1 or more: 1081 at 0.5 becomes 541.
    want_w = std::max(1, int(float(want_w) * render_scale + 0.5f));
    want_h = std::max(1, int(float(want_h) * render_scale + 0.5f));
  }
  const bool bloom =
      mf::quality::bloom() && present_.ok && bright_.ok && blur_.ok && bind_bloom_targets(width, height);
  // The size is tested before bind_scene_target is called, so at full size no extra target is made
  // and the cameras draw straight to the screen.
  const bool scaled = !target_failed_ && present_.ok && (want_w < width || want_h < height) &&
                      bind_scene_target(want_w, want_h);
  if (!scaled) glBindFramebuffer(GL_FRAMEBUFFER, 0);  // making the bloom targets bound theirs
  // draw_camera multiplies its viewport by these, as camera rectangles are given in screen pixels.
  // Taken from the real target, they still agree with it after rounding.
  scale_x_ = scaled ? float(target_w_) / float(width) : 1.0f;
  scale_y_ = scaled ? float(target_h_) / float(height) : 1.0f;
  const int tw = scaled ? target_w_ : width, th = scaled ? target_h_ : height;
  target_w_now_ = tw;
  target_h_now_ = th;
  glViewport(0, 0, tw, th);
  // Skip the black clear when the first camera paints the whole screen anyway.
  vec4 first = cams.empty() ? vec4(0) : cams[0]->pixel_rect();
  bool covered = !cams.empty() && cams[0]->clearFlags <= Camera::SolidColor && first.x <= 0 && first.y <= 0 &&
                 first.z >= float(width) && first.w >= float(height);
  // Each camera that clears depth after the first (the weapon camera) gets a thin slice of the depth
  // range in front of the cameras before it instead of a second clear: what it draws passes their
  // depth as it would a cleared buffer. The first keeps 15/16 of the range and its precision.
  int clearing = 0;
  // These comparisons use the numeric order of the clear flags: the ones up to Depth clear depth,
  // and the ones up to SolidColor also paint colour. A new flag has to keep that order.
  for (const Camera* cam : cams) clearing += cam->clearFlags <= Camera::Depth ? 1 : 0;
  const bool slices = clearing >= 2 && clearing <= kDepthSlices;
  if (!covered) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  } else if (slices) {
    // One clear for the whole frame, made while the depth range is still the full one. draw_camera
    // is then told not to clear depth, which would wipe what the earlier cameras left.
    glClear(GL_DEPTH_BUFFER_BIT);
  }

  int slice = -1;
  for (Camera* cam : cams) {
    render::make_view(*cam, view);
    // The shadow box is placed about the first camera, so the others must not sample it even
    // though it is ready.
    shadow_live_ = shadow_ready_ && cam == cams[0];
    if (slices) {
      // With two clearing cameras and 16 slices, the first gets 1/16 to 1 and the second 0 to
      // 1/16. With three, the first gets 2/16 to 1, the next 1/16 to 2/16 and the last 0 to 1/16.
      // A camera that does not clear shares the slice of the one before it.
      if (cam->clearFlags <= Camera::Depth) ++slice;
      const double rest = double(clearing - 1) / kDepthSlices;
      if (slice <= 0)
        glDepthRange(rest, 1.0);
      else
        glDepthRange(double(clearing - 1 - slice) / kDepthSlices, double(clearing - slice) / kDepthSlices);
    }
    draw_camera(view, !slices);
  }
  // Put back so that later drawing, and the next frame, have the full depth range again.
  if (slices) glDepthRange(0.0, 1.0);
  // Scaled up by a textured triangle under the interface.
  if (scaled) present(width, height);
  if (bloom) apply_bloom(width, height);
  draw_ui(width, height, ui);
  end_frame_stats();
}

// Draws one camera's view into the bound target. frame_ is filled once here and read by everything
// below it, so its contents belong to this camera only until the next call.
void GlRenderer::draw_camera(const render::CameraView& view, bool clear_depth) {
  vec4 r = view.viewport * vec4(scale_x_, scale_y_, scale_x_, scale_y_);
  glViewport(int(r.x), int(r.y), int(r.z), int(r.w));
  // A clear of the whole target is cheaper for software GL than one cut by the scissor.
  const bool whole = r.x <= 0 && r.y <= 0 && r.z >= float(target_w_now_) && r.w >= float(target_h_now_);
  if (whole) {
    glDisable(GL_SCISSOR_TEST);
  } else {
    glScissor(int(r.x), int(r.y), int(r.z), int(r.w));
    glEnable(GL_SCISSOR_TEST);
  }
  glDepthMask(GL_TRUE);
  // Zero when depth slices stand in for the clears; a Depth camera then clears nothing at all, and
  // a SolidColor one only its colour.
  const GLbitfield depth = clear_depth ? GL_DEPTH_BUFFER_BIT : 0;
  switch (view.clear) {
    // No colour clear for the skybox: the sky is drawn at the far plane later and fills whatever
    // the meshes and the ground left open.
    case Camera::Skybox:
    case Camera::Depth:
      if (depth) glClear(depth);
      break;
    case Camera::SolidColor:
      glClearColor(view.background.r, view.background.g, view.background.b, 1);
      glClear(GL_COLOR_BUFFER_BIT | depth);
      break;
    default:
      break;
  }

  enter_pass(kOtherPass);
  // The two limits cap how many point lights may reach a draw and how many of those are lit per
  // pixel; the second also decides which lit program a batch picks.
  render::build_frame(view, frame_, mf::quality::point_light_limit(), mf::quality::pixel_light_count());
  stats_.culled += static_cast<uint32_t>(frame_.culled);
  draw_meshes(view, false);
  // The ground after what stands on it, whose depth hides most of it; then the sun's shadow on it.
  draw_terrain(view);
  if (shadow_live_) draw_ground_shadow(view);
  // The sky after opaque meshes: depth-tested at the far plane, it shades only what they leave.
  if (view.clear == Camera::Skybox) draw_sky(view);
  draw_decals(view);
  // Blended things come after everything solid and the sky, since they mix with what is already
  // there. This second call reuses the instances the first one uploaded.
  draw_meshes(view, true);
  draw_particles(view);
  draw_effects(view);
  draw_lines(view);
  glDisable(GL_SCISSOR_TEST);
}

// Paints the background, then the stars, the moons and the sun's disc over it. When the sky
// program failed to build, the others are left out with it.
void GlRenderer::draw_sky(const render::CameraView& view) {
  if (!sky_.ok) return;
  enter_pass(kSkyPass);
  const Environment& env = mf::render::environment();
  glEnable(GL_DEPTH_TEST);
  // The sky lies at the far plane, where the cleared depth is the same value: a plain less-than
  // test would reject it everywhere.
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_FALSE);
  glDisable(GL_BLEND);
  glUseProgram(sky_.id);
  // Leads back from screen positions to the world, from which the sky's view directions can be
  // found.
  glm::mat4 inv = glm::inverse(view.view_proj);
  glUniformMatrix4fv(sky_.u[uInvViewProj], 1, GL_FALSE, &inv[0][0]);
  set_vec3(sky_.u[uCamPos], view.position);
  const bool sun = !frame_.directional.empty();
  // With no directional light, a direction straight down stands in, so the shader still gets a
  // unit vector, and the sun's colour and glow are black.
  const vec3 sun_dir = sun ? glm::normalize(frame_.directional[0].dir_or_pos) : vec3(0, -1, 0);
  // Not dimmed in full night, when the directional light stands for the moons and its height says
  // nothing of daylight.
  const float daylight = sun && env.stars < 1.0f ? sky_daylight(sun_dir) : 1.0f;
  set_vec3(sky_.u[uTop], lin(env.skyTop) * daylight);
  set_vec3(sky_.u[uHorizon], lin(env.skyHorizon) * daylight);
  set_vec3(sky_.u[uGround], lin(env.ground) * daylight);
  const vec3 light = lin(env.sunlight);
  const Color sun_color =
      sun ? Color{frame_.directional[0].color.r * light.x, frame_.directional[0].color.g * light.y,
                  frame_.directional[0].color.b * light.z, 1}
          : Color{0, 0, 0, 1};
  set_vec3(sky_.u[uSunDir], sun_dir);
  set_rgb(sky_.u[uSunColor], sun_color);
  const vec3 glow = sun ? haze_glow(env, sun_dir, frame_.directional[0].color) : vec3(0.0f);
  glUniform4f(sky_.u[uHaze], glow.x, glow.y, glow.z, 0.0f);
  const vec4 fog = fog_uniform(env);
  glUniform4f(sky_.u[uFog], fog.x, fog.y, fog.z, fog.w);
  glUniform1f(sky_.u[uDust], dust_layer(env));
  // Indexed, so each point of the grid is shaded once: the same triangles as drawn by id alone.
  constexpr int kSkyIndices = shaders::kSkyColumns * shaders::kSkyRows * 6;
  glBindVertexArray(sky_vao_);
  glDrawElements(GL_TRIANGLES, kSkyIndices, GL_UNSIGNED_INT, nullptr);
  count_draw(kSkyPass, kSkyIndices, (shaders::kSkyColumns + 1) * (shaders::kSkyRows + 1));
  draw_stars(view, env);
  draw_moons(view, env, sun_dir);
  // The disc goes once the stars are half out, and is skipped when its colour is nearly black, as
  // adding it would change nothing.
  if (sun && sun_.ok && env.stars < 0.5f &&
      (sun_color.r > 0.01f || sun_color.g > 0.01f || sun_color.b > 0.01f)) {
    glEnable(GL_BLEND);
    // Added to the sky behind it, so the disc can only brighten.
    glBlendFunc(GL_ONE, GL_ONE);
    glUseProgram(sun_.id);
    glUniformMatrix4fv(sun_.u[uViewProj], 1, GL_FALSE, &view.view_proj[0][0]);
    set_vec3(sun_.u[uCamPos], view.position);
    set_vec3(sun_.u[uSunDir], sun_dir);
    set_rgb(sun_.u[uSunColor], sun_color);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    count_strip(kSkyPass, 1);
    glDisable(GL_BLEND);
  }
  glDepthMask(GL_TRUE);
}

// Adds the stars as points, scaled by env.stars. Leaves blending off and its own vertex array
// bound; the depth test and the closed depth mask are those draw_sky has set.
void GlRenderer::draw_stars(const render::CameraView& view, const Environment& env) {
  if (env.stars <= 0.0f || !star_.ok || !star_count_) return;
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE);
  glUseProgram(star_.id);
  glUniformMatrix4fv(star_.u[uViewProj], 1, GL_FALSE, &view.view_proj[0][0]);
  set_vec3(star_.u[uCamPos], view.position);
  glUniform1f(star_.u[uStars], env.stars);
  glBindVertexArray(star_vao_);
  glDrawArrays(GL_POINTS, 0, star_count_);
  // Points make no triangles, so zero indices are counted, and only the vertices show in the
  // totals.
  count_draw(kSkyPass, 0, static_cast<uint32_t>(star_count_));
  glDisable(GL_BLEND);
}

// Draws each moon that is up as a strip of four vertices, blended over the stars so that it covers
// them.
void GlRenderer::draw_moons(const render::CameraView& view, const Environment& env, vec3 sun_dir) {
  if (!moon_.ok) return;
  // Phobos is the larger and nearer; both are dark, dusty rock. By day they show faintly.
  struct Moon {
    vec2 place;
    float radius;
    Color color;
  };
  const Moon moons[2] = {{env.phobos, 0.018f, {0.62f, 0.56f, 0.5f, 1}},
                         {env.deimos, 0.008f, {0.7f, 0.64f, 0.58f, 1}}};
  bool ready = false;
  for (const Moon& m : moons) {
    // The y of a place is its elevation in degrees. A moon more than a degree down is skipped, and
    // the shared state is set only when the first visible one turns up.
    if (m.place.y <= -1.0f) continue;
    if (!ready) {
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      glUseProgram(moon_.id);
      glUniformMatrix4fv(moon_.u[uViewProj], 1, GL_FALSE, &view.view_proj[0][0]);
      set_vec3(moon_.u[uCamPos], view.position);
      glUniform1f(moon_.u[uStars], env.stars);
      glBindVertexArray(empty_vao_);
      ready = true;
    }
    const vec3 d = sky_direction(m.place);
    glUniform4f(moon_.u[uMoon], d.x, d.y, d.z, m.radius);
    // At night the sun is below the horizon behind the viewer: the moons show nearly full.
    set_vec3(moon_.u[uSunDir], env.stars >= 0.5f ? glm::normalize(d - vec3(0, 0.6f, 0)) : sun_dir);
    set_rgb(moon_.u[uColor3], m.color);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    count_strip(kSkyPass, 1);
  }
  if (ready) glDisable(GL_BLEND);
}

// Sets what stays the same for a whole camera: view, sun, ambient, ground colour and fog. Leaves
// the program in use. Callers do this once for each program and then add what differs from draw to
// draw.
void GlRenderer::set_scene_uniforms(const Program& p, const render::CameraView& view) {
  const Environment& env = mf::render::environment();
  glUseProgram(p.id);
  glUniformMatrix4fv(p.u[uViewProj], 1, GL_FALSE, &view.view_proj[0][0]);
  // The placeholder takes nothing but the matrix, and has no use for the lights or the shadow map.
  if (&p == &flat_) return;
  set_vec3(p.u[uCamPos], view.position);
  // Room for two, so frame_.directional must hold no more than that.
  vec3 dirs[2], dcols[2];
  for (std::size_t i = 0; i < frame_.directional.size(); ++i) {
    dirs[i] = glm::normalize(frame_.directional[i].dir_or_pos);
    dcols[i] = lin(frame_.directional[i].color);
  }
  glUniform1i(p.u[uDirCount], static_cast<int>(frame_.directional.size()));
  if (!frame_.directional.empty()) {
    glUniform3fv(p.u[uDirDir], static_cast<int>(frame_.directional.size()), &dirs[0].x);
    glUniform3fv(p.u[uDirColor], static_cast<int>(frame_.directional.size()), &dcols[0].x);
  }
  set_lin(p.u[uAmbient], env.ambient);
  set_lin(p.u[uGround], env.ground);
  const vec4 fog = fog_uniform(env);
  glUniform4f(p.u[uFog], fog.x, fog.y, fog.z, fog.w);
  glUniform1f(p.u[uDust], dust_layer(env));
  bind_sun_shadow(p);
}

// Needs p in use already. The shadow sampler has a unit of its own because GL refuses to draw when
// samplers of different types point at one unit.
void GlRenderer::bind_sun_shadow(const Program& p) {
  glActiveTexture(GL_TEXTURE0 + kShadowUnit);
  // A camera without the sun's shadow gets the one-texel map, along with 0 in the second
  // parameter, which switches the shadow off.
  glBindTexture(GL_TEXTURE_2D, shadow_live_ ? shadow_tex_ : no_shadow_tex_);
  glActiveTexture(GL_TEXTURE0);
  glUniform1i(p.u[uShadowMap], kShadowUnit);
  glUniformMatrix4fv(p.u[uShadowMatrix], 1, GL_FALSE, shadow_matrix_);
  // In order: one texel in texture coordinates, whether there is a shadow, one texel in world
  // units, and the depth bias. draw_shadow_map stores the first, third and fourth.
  glUniform4f(p.u[uShadowParams], shadow_params_[0], shadow_live_ ? 1.0f : 0.0f, shadow_params_[2],
              shadow_params_[3]);
}

// Drops the live map and the cached one together with all that was remembered about their
// contents. Clearing cache_failed_ gives the cache another try at the next size, and live_ox_ = -1
// makes the next frame copy the whole map.
void GlRenderer::free_shadow_map() {
  if (shadow_fbo_) glDeleteFramebuffers(1, &shadow_fbo_);
  if (shadow_tex_) glDeleteTextures(1, &shadow_tex_);
  shadow_fbo_ = shadow_tex_ = 0;
  shadow_size_ = 0;
  if (cache_fbo_) glDeleteFramebuffers(1, &cache_fbo_);
  if (cache_tex_) glDeleteTextures(1, &cache_tex_);
  cache_fbo_ = cache_tex_ = 0;
  cache_size_ = 0;
  cache_failed_ = cache_valid_ = false;
  live_ox_ = live_oy_ = -1;
  live_dirty_.clear();
}

// Draws the depth of the casters as the sun sees them. Those that stand still are kept in a larger
// cached map; each frame the live map is filled from it by a copy, and only the moving ones are
// drawn on top. Returns early, leaving shadow_ready_ false, when shadows are off, there is no sun,
// or the driver refuses the map.
void GlRenderer::draw_shadow_map(const render::CameraView& view) {
  const int size = mf::quality::shadow_map_size();
  if (size <= 0 || !shadow_[0].ok) {
    if (shadow_size_) free_shadow_map();
    return;
  }
  // The first directional light in the list is the sun; any others cast no shadow.
  const Light* sun = nullptr;
  for (const Light* l : Light::all()) {
    if (l->type == Light::Directional) {
      sun = l;
      break;
    }
  }
  if (!sun || sun->intensity <= 0) return;
  enter_pass(kShadowPass);
  if (size != shadow_size_) {
    free_shadow_map();
    if (!make_depth_target(size, true, shadow_tex_, shadow_fbo_)) {
      log::warn(
          str("the sun's shadow map of ", size, " texels is not available here; drawing without shadows"));
      free_shadow_map();
      // Turns shadows off in the quality settings, so the driver is not asked, and the warning not
      // logged, again every frame.
      mf::quality::set_shadow_map_size(0);
      return;
    }
    shadow_size_ = size;
  }

  // A box about the ground ahead of the camera, looking along the sun. Both maps' grids are kept
  // on whole texels of the world as the camera moves, so the edges of shadows do not crawl.
  const vec3 d = glm::normalize(sun->transform().forward());
  // Flattened onto the ground, so looking up or down does not pull the box along. Looking straight
  // up or down leaves no direction at all, and the box is then centred on the camera instead of
  // dividing by zero.
  vec3 ahead(view.forward.x, 0, view.forward.z);
  const float len = glm::length(ahead);
  ahead = len > 1e-4f ? ahead / len : vec3(0);
  // Pushed 11.7 ahead of a half side of 26: more of the map covers what the camera faces, while
  // some is left behind it for casters whose shadows fall forwards.
  const vec3 centre = view.position + ahead * (kShadowHalf * 0.45f);
  // The world size of one texel: 52 / 1024 is about 0.05.
  const float texel = kShadowHalf * 2 / float(size);
  render::track_casters(still_casters_);
  ++cache_age_;
  const int stored = render::stored_shadow_texels(size);
  if (!cache_failed_ && cache_size_ != stored && !make_shadow_cache(stored)) {
    log::warn(str("the still shadow casters' map of ", stored,
                  " texels is not available here; drawing every caster each frame"));
    cache_failed_ = true;
  }
  // A sun that turns frame after frame would make the cached map be drawn each frame: none then.
  const bool turned = d != cache_sun_, turning = turned && sun_turned_;
  sun_turned_ = turned;
  const bool caching = !cache_failed_ && !turning;
  // Where the live box lies in the cached map, in whole texels.
  const auto place = [&](int& ox, int& oy) {
    // Measured in the cached map's own view, so it must be called again after cache_view_ changes.
    // False means that the live box no longer fits inside the cached map.
    const vec4 c = cache_view_ * vec4(centre, 1.0f);
    const render::ShadowWindow w =
        render::shadow_window(vec2(c.x, c.y) - kShadowHalf, cache_lo_, texel, size, stored);
    ox = w.x;
    oy = w.y;
    return w.inside;
  };
  int ox = 0, oy = 0;
  // Reasons to draw the cache again: there is no valid one, a still caster changed, the sun or the
  // camera's mask differs, the box has left it, or casters have settled and at least 30 frames
  // have gone by. The wait keeps things that settle one after another from each forcing a redraw.
  const bool redo = !caching || !cache_valid_ || still_casters_.changed || d != cache_sun_ ||
                    view.mask != cache_mask_ || !place(ox, oy) ||
                    (still_casters_.settled > 0 && cache_age_ >= 30);
  // A sun almost straight overhead is nearly parallel to the usual up vector, which would leave
  // the view matrix without a defined sideways axis.
  const vec3 up = std::abs(d.y) > 0.99f ? vec3(1, 0, 0) : vec3(0, 1, 0);
  const auto sun_view = [&](float x0, float y0, float side) {
    render::CameraView sv;
    sv.view = cache_view_;
    // Depth runs from 0 to 240, with the box's centre halfway, as the eye stands 120 back along
    // the light. All views made here share it, which is why depths can be copied from one map to
    // the other unchanged.
    sv.proj = glm::orthoLH_NO(x0, x0 + side, y0, y0 + side, 0.0f, kShadowReach * 2);
    sv.view_proj = sv.proj * sv.view;
    sv.position = vec3(glm::inverse(cache_view_)[3]);
    sv.forward = d;
    sv.mask = view.mask;
    render::set_frustum_planes(sv);
    return sv;
  };
  glDepthRange(0.0, 1.0);
  glDepthMask(GL_TRUE);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_POLYGON_OFFSET_FILL);
  // Pushes the stored depths away from the sun, more on steep faces, so that a lit surface does
  // not shadow itself in stripes.
  glPolygonOffset(1.5f, 2.0f);
  shadow_sun_ = d;
  if (redo) {
    // The cached map centred on the live box, its corner on the world's texel grid.
    cache_view_ = glm::lookAtLH(centre - d * kShadowReach, centre, up);
    // Where the world's origin falls in the sun's view. Counting the grid from that point, and not
    // from the camera, puts a redrawn cache on the same texels as the one before.
    const vec4 o = cache_view_ * vec4(0, 0, 0, 1);
    cache_lo_ = render::stored_shadow_corner(vec2(0), vec2(o.x, o.y), texel, stored);
    cache_sun_ = d;
    cache_mask_ = view.mask;
    cache_age_ = 0;
    // Filled again while the still casters are drawn just below, with the ground each one may
    // shade.
    cache_ground_.clear();
    // The view and the corner have just changed, so the offsets found earlier no longer hold.
    place(ox, oy);
    if (caching) {
      const render::CameraView cv = sun_view(cache_lo_.x, cache_lo_.y, float(stored) * texel);
      render::mark_cached(still_casters_, cv);
      render::build_caster_frame(cv, still_casters_, true, shadow_frame_);
      glBindFramebuffer(GL_FRAMEBUFFER, cache_fbo_);
      glViewport(0, 0, stored, stored);
      glClear(GL_DEPTH_BUFFER_BIT);
      shadow_view_proj_ = cv.view_proj;
      draw_shadow_casters(cv, true);
    } else {
      // Nothing is stored this time, so the still casters are marked as not cached and come
      // through the live pass with the others.
      render::drop_cached(still_casters_);
    }
    cache_valid_ = caching;
  }
  // The box where it was while the camera is near, else the whole map copied again.
  const int drift = std::max(0, int(kShadowDrift / texel));
  // live_ox_ below 0 means the whole map must be copied: after a redraw of the cache, after a
  // drift too far, or when there are too many rectangles to restore one by one.
  if (redo || live_ox_ < 0 || std::abs(ox - live_ox_) > drift || std::abs(oy - live_oy_) > drift ||
      live_dirty_.size() > kMaxDirty) {
    live_ox_ = -1;
  } else {
    ox = live_ox_;
    oy = live_oy_;
  }
  const render::CameraView sv =
      sun_view(cache_lo_.x + float(ox) * texel, cache_lo_.y + float(oy) * texel, kShadowHalf * 2);
  shadow_view_proj_ = sv.view_proj;
  // From clip space's -1..1 to the texture's 0..1.
  glm::mat4 to_texture(0.5f);
  to_texture[3] = vec4(0.5f, 0.5f, 0.5f, 1.0f);
  const glm::mat4 m = to_texture * sv.view_proj;
  std::memcpy(shadow_matrix_, &m[0][0], sizeof shadow_matrix_);
  shadow_params_[0] = 1.0f / float(size);
  shadow_params_[2] = texel;
  // Depth runs over twice the reach; a few centimetres keep flat lit ground clear of itself.
  shadow_params_[3] = 0.03f / (kShadowReach * 2);

  if (caching) {
    // Both maps share the sun's view and depth range: the copy is the still casters' depth as is.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, cache_fbo_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, shadow_fbo_);
    if (live_ox_ < 0) {
      // GL allows depth to be blitted only between equal formats and with nearest filtering;
      // make_depth_target gives both maps the same format, and the two rectangles are the same
      // size.
      glBlitFramebuffer(ox, oy, ox + size, oy + size, 0, 0, size, size, GL_DEPTH_BUFFER_BIT, GL_NEAREST);
      count_draw(kShadowPass, 0, 0);
    } else {
      // These are last frame's moving casters, recorded in live texels. Copying the cache over
      // them wipes their old shadows before the new ones are drawn.
      for (const glm::ivec4& r : live_dirty_) {
        glBlitFramebuffer(ox + r.x, oy + r.y, ox + r.z, oy + r.w, r.x, r.y, r.z, r.w, GL_DEPTH_BUFFER_BIT,
                          GL_NEAREST);
        count_draw(kShadowPass, 0, 0);
      }
    }
    live_ox_ = ox;
    live_oy_ = oy;
  }
  // Emptied after the copy and before the casters are drawn, because drawing them fills it for the
  // next frame.
  live_dirty_.clear();
  glBindFramebuffer(GL_FRAMEBUFFER, shadow_fbo_);
  glViewport(0, 0, size, size);
  if (!caching) glClear(GL_DEPTH_BUFFER_BIT);
  std::fill(std::begin(ground_cells_), std::end(ground_cells_), uint8_t(0));
  // The grid of ground cells is centred on the camera and moves in whole cells, so a cell covers
  // the same piece of ground from one frame to the next.
  ground_origin_ =
      vec2(std::floor(view.position.x / kGroundCell) * kGroundCell - kGroundCells * kGroundCell * 0.5f,
           std::floor(view.position.z / kGroundCell) * kGroundCell - kGroundCells * kGroundCell * 0.5f);
  // The still casters' rectangles are kept from when the cache was drawn, since those casters do
  // not pass through the live pass again.
  for (const vec4& r : cache_ground_) mark_ground_shadow(r);
  render::build_caster_frame(sv, still_casters_, false, shadow_frame_);
  draw_shadow_casters(view, false);
  glDisable(GL_POLYGON_OFFSET_FILL);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  shadow_ready_ = true;
}

// Replaces the cached map with an empty one of `texels` a side. Everything is reset first, so a
// failure leaves no half-made map and cache_valid_ already false.
bool GlRenderer::make_shadow_cache(int texels) {
  if (cache_fbo_) glDeleteFramebuffers(1, &cache_fbo_);
  if (cache_tex_) glDeleteTextures(1, &cache_tex_);
  cache_fbo_ = cache_tex_ = 0;
  cache_size_ = 0;
  cache_valid_ = false;
  GLint most = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &most);
  // Checked beforehand: asking for more than the driver's limit would only raise a GL error.
  if (texels > most) return false;
  if (!make_depth_target(texels, false, cache_tex_, cache_fbo_)) return false;
  cache_size_ = texels;
  return true;
}

// A generous rectangle of ground that the shadow of a box may touch, as (least x, least z,
// greatest x, greatest z). `m` is a model matrix stored by columns, so m[12] to m[14] are its
// position. The absolute values in `reach` give the extent of the turned box along the world's
// axes.
vec4 GlRenderer::ground_shadow_rect(const float* m, const Bounds& b) const {
  // The box in the world: its middle, and how far it reaches along each world axis.
  const vec3 mid = (b.lo + b.hi) * 0.5f, half = (b.hi - b.lo) * 0.5f;
  const vec3 centre(m[0] * mid.x + m[4] * mid.y + m[8] * mid.z + m[12],
                    m[1] * mid.x + m[5] * mid.y + m[9] * mid.z + m[13],
                    m[2] * mid.x + m[6] * mid.y + m[10] * mid.z + m[14]);
  const vec3 reach(std::abs(m[0]) * half.x + std::abs(m[4]) * half.y + std::abs(m[8]) * half.z,
                   std::abs(m[1]) * half.x + std::abs(m[5]) * half.y + std::abs(m[9]) * half.z,
                   std::abs(m[2]) * half.x + std::abs(m[6]) * half.y + std::abs(m[10]) * half.z);
  // The top's shadow lands this far along the sun; the base's where it stands.
  const float top = std::clamp(centre.y + reach.y, 0.0f, 30.0f) / std::max(0.05f, -shadow_sun_.y);
  // With the sun's direction at (0.6, -0.5) in x and y and a top at height 2, `top` is 2 / 0.5 = 4
  // and the shadow reaches 2.4 towards +x. Only that side grows: the minimum and maximum with 0
  // leave the other one where the box ends.
  const float sx = shadow_sun_.x * top, sz = shadow_sun_.z * top;
  return vec4(centre.x - reach.x + std::min(0.0f, sx), centre.z - reach.z + std::min(0.0f, sz),
              centre.x + reach.x + std::max(0.0f, sx), centre.z + reach.z + std::max(0.0f, sz));
}

// Marks each cell the rectangle touches. Marking twice does no harm, so overlapping shadows are
// merged here.
void GlRenderer::mark_ground_shadow(const vec4& r) {
  const float x0 = r.x - ground_origin_.x, z0 = r.y - ground_origin_.y;
  const float x1 = r.z - ground_origin_.x, z1 = r.w - ground_origin_.y;
  const auto cell = [](float v) { return std::clamp(int(std::floor(v / kGroundCell)), 0, kGroundCells - 1); };
  // Has to come before the loops: `cell` clamps to the grid, so a rectangle wholly outside it
  // would otherwise mark cells along the edge.
  if (x1 < 0 || z1 < 0 || x0 > kGroundCells * kGroundCell || z0 > kGroundCells * kGroundCell) return;
  for (int z = cell(z0); z <= cell(z1); ++z)
    for (int x = cell(x0); x <= cell(x1); ++x) ground_cells_[z * kGroundCells + x] = 1;
}

// Darkens the ground already on the screen by drawing flat rectangles over the marked cells and
// multiplying. Needs this frame's depth, so it follows the terrain, and the marks that
// draw_shadow_map left.
void GlRenderer::draw_ground_shadow(const render::CameraView& view) {
  if (!ground_shadow_.ok) return;
  // One rectangle per run of marked cells in a row: none overlaps, so none darkens twice.
  ground_rects_.clear();
  for (int z = 0; z < kGroundCells; ++z) {
    for (int x = 0; x < kGroundCells;) {
      if (!ground_cells_[z * kGroundCells + x]) {
        ++x;
        continue;
      }
      int end = x;
      while (end < kGroundCells && ground_cells_[z * kGroundCells + end]) ++end;
      ground_rects_.push_back(
          vec4(ground_origin_.x + float(x) * kGroundCell, ground_origin_.y + float(z) * kGroundCell,
               ground_origin_.x + float(end) * kGroundCell, ground_origin_.y + float(z + 1) * kGroundCell));
      // Goes on from the cell after the run: marks at 2, 3, 4 and 7 give one rectangle from 2 to 5
      // and one from 7 to 8.
      x = end;
    }
  }
  if (ground_rects_.empty()) return;
  enter_pass(kShadowPass);
  const Environment& env = mf::render::environment();
  const vec3 sun = frame_.directional.empty() ? vec3(0.0f) : lin(frame_.directional[0].color);
  const vec3 ambient = lin(env.ambient);
  const float up = std::max(0.0f, -shadow_sun_.y);
  // The share of the light left in linear; what is on the screen is its root (below tone's
  // shoulder, where the ground is).
  const auto left = [&](float a, float direct) {
    // With ambient 0.25 and a direct part of 0.75 from overhead, a quarter of the light is left
    // and the screen's value is halved. Where there is next to no light at all it gives 1, which
    // changes nothing and avoids dividing by zero.
    return a + direct * up > 1e-4f ? std::sqrt(a / (a + direct * up)) : 1.0f;
  };
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  // Multiplies what is on the screen by the shader's output, so 1 leaves it alone and nothing can
  // get brighter.
  glBlendFunc(GL_DST_COLOR, GL_ZERO);
  glEnable(GL_POLYGON_OFFSET_FILL);
  // Negative, so the rectangles are pulled towards the viewer and win the depth test against the
  // ground they lie on.
  glPolygonOffset(-1.0f, -4.0f);
  glUseProgram(ground_shadow_.id);
  glUniformMatrix4fv(ground_shadow_.u[uViewProj], 1, GL_FALSE, &view.view_proj[0][0]);
  bind_sun_shadow(ground_shadow_);
  glUniform4f(ground_shadow_.u[uGroundShade], left(ambient.x, sun.x), left(ambient.y, sun.y),
              left(ambient.z, sun.z), 0.0f);
  glBindVertexArray(ground_shadow_vao_);
  upload(GL_ARRAY_BUFFER, ground_shadow_vbo_, ground_shadow_capacity_, ground_rects_.data(),
         ground_rects_.size() * sizeof(vec4));
  glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, static_cast<GLsizei>(ground_rects_.size()));
  count_strip(kShadowPass, static_cast<uint32_t>(ground_rects_.size()));
  glDisable(GL_POLYGON_OFFSET_FILL);
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
}

// Draws the casters of shadow_frame_ into the bound depth map, rigid ones first, then skinned
// ones. `cached` is for the map of still casters: all that cast are drawn and their ground
// rectangles remembered. Otherwise `view` is the camera's, and casters whose shadow it cannot see
// are left out.
void GlRenderer::draw_shadow_casters(const render::CameraView& view, bool cached) {
  const render::FrameData& f = shadow_frame_;
  if (f.instances.empty()) return;
  upload(GL_ARRAY_BUFFER, shadow_instance_vbo_, shadow_instance_capacity_, f.instances.data(),
         f.instances.size() * sizeof(render::Instance));
  // Only solid lit things cast; the ground and what is as big as the box only receive.
  const auto casts = [](const Material& m) {
    return !m.transparent() && m.shading == Material::Shading::Lit && &m != Material::placeholder().get();
  };
  // Nor what is as big as the box (the ground: it only receives), nor what neither the camera
  // sees nor casts a shadow it could see: the capsule from the caster down along the sun to the
  // ground, taken as a sphere about its middle.
  const vec3 down = shadow_sun_;
  // How far a shadow runs along the sun for each unit of height: 1 with the sun overhead, 2 at a
  // sine of 0.5, and no more than 20 since the sine is floored at 0.05.
  const float reach = std::min(30.0f, 1.0f / std::max(0.05f, -down.y));
  // Does more than answer: for a caster that is kept it also records the ground it shades and the
  // texels it covers. Call it once for each instance, and only when the instance is drawn if it
  // returns false.
  const auto skip = [&](const render::Instance& in, float mesh_radius, const Bounds& bounds) {
    const float* c = in.model;
    // The longest column of the matrix, squared: the largest scale on any axis, so a mesh radius
    // multiplied by its root still encloses the mesh.
    const float s2 =
        std::max({c[0] * c[0] + c[1] * c[1] + c[2] * c[2], c[4] * c[4] + c[5] * c[5] + c[6] * c[6],
                  c[8] * c[8] + c[9] * c[9] + c[10] * c[10]});
    // 1.5 times 26 is 39, compared as squares to save the root.
    if (s2 > kShadowHalf * kShadowHalf * 2.25f) return true;
    if (cached) {
      // No view test here: the camera may turn before the cache is drawn again, so a caster out of
      // sight now still has to be in it.
      cache_ground_.push_back(ground_shadow_rect(c, bounds));
      return false;
    }
    const vec3 centre(c[12], c[13], c[14]);
    const float radius = mesh_radius * std::sqrt(s2);
    const float len = std::clamp(centre.y + radius, 0.0f, 30.0f) * reach;
    // With the sun overhead, a top at height 2 gives a length of 2: the sphere's centre moves 1
    // down and its radius grows by 1, enough to hold both the caster and its shadow.
    if (!render::sphere_visible(view, centre + down * (len * 0.5f), radius + len * 0.5f)) return true;
    mark_ground_shadow(ground_shadow_rect(c, bounds));
    // Where it draws in the live map, for the next frame to copy back.
    const vec4 p = shadow_view_proj_ * vec4(centre, 1.0f);
    // The radius in texels plus 2 to spare, which covers filtering and rounding. A radius of 1 at
    // 0.05 a texel gives 22. Too small a rectangle would leave a trail of old shadow behind a
    // moving caster.
    const float half = float(shadow_size_) * 0.5f, r = radius / shadow_params_[2] + 2;
    const auto texel_at = [&](float v) { return std::clamp(int(std::floor(v)), 0, shadow_size_); };
    live_dirty_.push_back(glm::ivec4(texel_at((p.x + 1) * half - r), texel_at((p.y + 1) * half - r),
                                     texel_at((p.x + 1) * half + r + 1), texel_at((p.y + 1) * half + r + 1)));
    return false;
  };
  const auto point_at = [](std::size_t first) {
    const auto stride = static_cast<GLsizei>(sizeof(render::Instance));
    // The four columns of the matrix, 16 bytes apart, starting at instance `first`. GL 3.3 draws
    // cannot name a first instance, so the pointers are moved instead. The instance buffer has to
    // be bound when this is called.
    for (GLuint c = 0; c < 4; ++c)
      glVertexAttribPointer(2 + c, 4, GL_FLOAT, GL_FALSE, stride,
                            reinterpret_cast<void*>(first * sizeof(render::Instance) + c * 16));
  };
  bool culling = true;
  glEnable(GL_CULL_FACE);
  const auto cull = [&](const Material& m) {
    // Acts only when the state is wrong: a double-sided material while culling, or a single-sided
    // one while not.
    if (m.double_sided != culling) return;
    culling = !m.double_sided;
    if (culling) {
      glEnable(GL_CULL_FACE);
    } else {
      glDisable(GL_CULL_FACE);
    }
  };
  const glm::mat4& vp = shadow_view_proj_;
  glUseProgram(shadow_[0].id);
  glUniformMatrix4fv(shadow_[0].u[uViewProj], 1, GL_FALSE, &vp[0][0]);
  GLuint vao = 0;
  for (const render::Batch& b : f.batches) {
    const Material& m = *b.material;
    if (!casts(m)) continue;
    const bool model_mesh = b.mesh >= mf::render::kPrimitiveCount;
    const std::size_t slot = model_mesh ? std::size_t(b.mesh) - mf::render::kPrimitiveCount : 0;
    // A mesh that has no buffers yet is passed over, as there is nothing to draw it from.
    if (model_mesh && slot >= model_meshes_.size()) continue;
    cull(m);
    const GLuint want = model_mesh ? model_meshes_[slot].vao : mesh_vao_;
    if (want != vao) {
      glBindVertexArray(want);
      vao = want;
    }
    glBindBuffer(GL_ARRAY_BUFFER, shadow_instance_vbo_);
    const ModelMesh::Level* lv = model_mesh ? &model_meshes_[slot].level(b.lod) : nullptr;
    const MeshRange mr = lv ? MeshRange{0, lv->first_index, lv->count, {}, lv->vertices}
                            : meshes_[b.mesh < mf::render::kPrimitiveCount ? b.mesh : 0];
    // Runs of instances between the ones skipped.
    const float r =
        model_mesh ? model_meshes_[slot].radius
                   : mf::render::primitive_mesh(b.mesh < mf::render::kPrimitiveCount ? b.mesh : 0).radius;
    const Bounds& box = model_mesh ? model_meshes_[slot].bounds : mr.bounds;
    uint32_t i = b.first;
    const uint32_t end = b.first + b.count;
    while (i < end) {
      // Grows the run until an instance is to be skipped, so neighbours that are kept share a
      // draw. With the third of five skipped, there are two draws of two instances each.
      uint32_t j = i;
      while (j < end && !skip(f.instances[j], r, box)) ++j;
      if (j > i) {
        point_at(i);
        glDrawElementsInstancedBaseVertex(GL_TRIANGLES, static_cast<GLsizei>(mr.count), GL_UNSIGNED_INT,
                                          reinterpret_cast<void*>(std::size_t(mr.first_index) * 4),
                                          static_cast<GLsizei>(j - i), mr.base_vertex);
        count_draw(kShadowPass, mr.count, mr.vertices, j - i);
      }
      // Instance j has been tested already; starting at j would test it again.
      i = j + 1;  // past the one skipped
    }
  }
  if (shadow_[1].ok) {
    glUseProgram(shadow_[1].id);
    glUniformMatrix4fv(shadow_[1].u[uViewProj], 1, GL_FALSE, &vp[0][0]);
    for (const render::SkinnedDraw& d : f.skinned) {
      const Material& m = *d.material;
      const std::size_t slot = std::size_t(d.mesh) - mf::render::kPrimitiveCount;
      // The order counts: the mesh is checked before its radius is read, and `skip`, which records
      // as it answers, runs last, when nothing else can still reject the draw.
      if (!casts(m) || d.mesh < mf::render::kPrimitiveCount || slot >= model_meshes_.size() ||
          skip(d.instance, model_meshes_[slot].radius, model_meshes_[slot].bounds))
        continue;
      cull(m);
      const ModelMesh& mm = model_meshes_[slot];
      glBindVertexArray(mm.vao);
      glBindBuffer(GL_ARRAY_BUFFER, shadow_instance_vbo_);
      point_at(d.instance_index);
      // Three vec4 rows for each joint: 20 joints send 60.
      glUniform4fv(shadow_[1].u[uJoints], static_cast<GLsizei>(d.joint_count * 3),
                   &f.joint_rows[d.joint_first].x);
      const ModelMesh::Level& lv = mm.level(d.lod);
      glDrawElementsInstancedBaseVertex(GL_TRIANGLES, static_cast<GLsizei>(lv.count), GL_UNSIGNED_INT,
                                        reinterpret_cast<void*>(std::size_t(lv.first_index) * 4), 1, 0);
      count_draw(kShadowPass, lv.count, lv.vertices);
    }
  }
  glBindVertexArray(0);
  glDisable(GL_CULL_FACE);
}

// Packs the lights whose bits are set in `lights` into the front of the arrays. The program must
// be in use, and built for as many per-pixel lights as the two masks have in common. No more than
// eight are looked at, which is what the masks and arrays hold.
void GlRenderer::set_point_lights(const Program& p, uint8_t lights, uint8_t pixel_mask) {
  // Only the lights that reach the draw: a light out of reach still costs its loop per vertex.
  // Those lit per pixel first, the rest (lit per vertex) after them.
  vec4 pts[8], pcols[8];
  int n = 0;
  pixel_mask &= lights;
  // With lights 0 and 2 set and only 2 lit per pixel, the first pass stores light 2 and the second
  // light 0; the counts sent are 2 in all and 1 per pixel.
  for (int pass = 0; pass < 2; ++pass) {
    for (std::size_t i = 0; i < frame_.point.size() && i < 8; ++i) {
      if (!((lights >> i) & 1u)) continue;
      const bool pixel = (pixel_mask >> i) & 1u;
      if (pixel != (pass == 0)) continue;
      const auto& l = frame_.point[i];
      // The range goes over as its reciprocal, which lets a shader multiply where it would divide;
      // a light's range therefore must not be 0.
      pts[n] = vec4(l.dir_or_pos, 1.0f / l.range);
      pcols[n] = vec4(lin(l.color), 1);
      ++n;
    }
  }
  glUniform1i(p.u[uPointCount], n);
  glUniform1i(p.u[uPixelLights], std::popcount(pixel_mask));
  if (n) {
    glUniform4fv(p.u[uPoint], n, &pts[0].x);
    glUniform4fv(p.u[uPointColor], n, &pcols[0].x);
  }
}

// Picks the program for a kind of mesh and a number of per-pixel lights, trying simpler ones until
// one works. Null means that none did: draw_meshes then uses the flat program, and draw_skinned
// leaves the draw out.
const GlRenderer::Program* GlRenderer::lit_program(int kind, int pixel) {
  // Boxes sample no shadow (the ground under them is shaded by draw_ground_shadow): software GL
  // draws them on its fastest path, and they are most of the screen.
  if (kind == kPlain) return plain_lit(pixel);
  const int shadow = shadow_live_ ? 1 : 0;
  const int detail = mf::quality::detail_maps() ? 1 : 0;
  // A variant a driver cannot build falls back to the low preset's (the colour map alone), then
  // to one without the sun's shadow; each failure is logged once, with what is drawn instead.
  if (const Program* p = lit_variant(kind, pixel, detail, shadow)) return p;
  if (detail)
    if (const Program* p = lit_variant(kind, pixel, 0, shadow)) return p;
  return shadow ? lit_variant(kind, pixel, 0, 0) : nullptr;
}

const GlRenderer::Program* GlRenderer::plain_lit(int pixel) {
  // Built at most once, and only if the variant without per-pixel lights worked; when that one
  // failed, these would most likely fail too.
  if (!lit_tried_[pixel] && lit_[0].ok) {
    lit_tried_[pixel] = true;
    lit_[pixel] = build("lit", shaders::kLitVs, shaders::kLitFs, fail_shader_,
                        str("#define MF_PIXEL_LIGHTS ", pixel, "\n#define MF_NO_SHADOW\n"));
  }
  return lit_[pixel].ok ? &lit_[pixel] : nullptr;
}

void GlRenderer::prepare_lit_programs() {
  // Each costs software GL half a megabyte: only the counts the quality lets a draw have, built
  // before they are first drawn (on the loading panel's frames, or the frame after a change).
  const int most =
      std::min({mf::quality::pixel_light_count(), mf::quality::point_light_limit(), kLitVariants - 1});
  // Starts at 1, as init has built the one for 0. Variants already tried return at once, so
  // calling this every frame costs next to nothing.
  for (int n = 1; n <= most; ++n) plain_lit(n);
}

// Builds the program for textured or skinned meshes the first time this combination is asked for,
// and keeps it. Null when it did not build.
const GlRenderer::Program* GlRenderer::lit_variant(int kind, int pixel, int detail, int shadow) {
  Program& p = lazy_lit_[detail][shadow][kind][pixel];
  if (!lazy_tried_[detail][shadow][kind][pixel]) {
    // Set before building, so a variant that failed is neither compiled nor logged again on later
    // frames.
    lazy_tried_[detail][shadow][kind][pixel] = true;
    std::string defines =
        kind == kSkinned ? "#define MF_TEXTURED\n#define MF_SKINNED\n" : "#define MF_TEXTURED\n";
    if (pixel) defines += str("#define MF_PIXEL_LIGHTS ", pixel, "\n");
    if (!shadow) defines += "#define MF_NO_SHADOW\n";
    if (!detail) defines += "#define MF_SIMPLE\n";
    const std::string name =
        std::string(kind == kSkinned ? "skinned" : "textured") + (detail ? "-detail" : "");
    p = build(name.c_str(), shaders::kLitVs, shaders::kLitFs, fail_shader_, defines,
              detail   ? "drawing models with the low preset's shader (their colour map alone)"
              : shadow ? "drawing models without the sun's shadow"
                       : nullptr);
    if (p.ok) {
      // Setting uniforms needs the program in use, and this leaves it so. The units never change,
      // so once is enough. A caller always selects its program before setting a new one's
      // uniforms, which puts the binding right again.
      glUseProgram(p.id);
      glUniform1i(p.u[uBaseMap], 0);
      glUniform1i(p.u[uOcclusionMap], 1);
      glUniform1i(p.u[uEmissionMap], 2);
      glUniform1i(p.u[uNormalMap], kNormalUnit);
      glUniform1i(p.u[uMetalRoughMap], kMetalRoughUnit);
    }
  }
  return p.ok ? &p : nullptr;
}

namespace {

// How many vertices a range's indices use: what the vertex shader runs on.
uint32_t distinct_vertices(const mf::render::GltfAsset& a, uint32_t first, uint32_t count) {
  // Sorted and stripped of repeats: 0, 1, 2, 2, 1, 3 gives 4. Only the statistics use the number.
  std::vector<uint32_t> used(a.indices.begin() + first, a.indices.begin() + first + count);
  std::sort(used.begin(), used.end());
  return static_cast<uint32_t>(std::unique(used.begin(), used.end()) - used.begin());
}

}  // namespace

// Uploads each model file that has been added since the last call. Assets are matched to geometry
// by position, so the list may only grow: removing or reordering entries would pair meshes with
// the wrong buffers.
void GlRenderer::sync_models() {
  const auto& assets = mf::render::gltf_assets();
  while (model_geometry_.size() < assets.size()) {
    const mf::render::GltfAsset& a = *assets[model_geometry_.size()];
    ModelGeometry g;
    glGenVertexArrays(1, &g.vao);
    glBindVertexArray(g.vao);
    glGenBuffers(1, &g.vbo);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(a.vertices.size() * sizeof(mf::render::SkinVertex)),
                 a.vertices.data(), GL_STATIC_DRAW);
    using V = mf::render::SkinVertex;
    float_attrib(0, 3, sizeof(V), offsetof(V, pos), 0);
    float_attrib(1, 3, sizeof(V), offsetof(V, normal), 0);
    float_attrib(9, 2, sizeof(V), offsetof(V, uv), 0);
    float_attrib(10, 4, sizeof(V), offsetof(V, tangent), 0);
    glEnableVertexAttribArray(11);
    // The integer form: joints are used as indexes, and the float form would hand the shader
    // converted values. The weights beside them stay floats.
    glVertexAttribIPointer(11, 4, GL_UNSIGNED_BYTE, sizeof(V), reinterpret_cast<void*>(offsetof(V, joints)));
    float_attrib(12, 4, sizeof(V), offsetof(V, weights), 0);
    glGenBuffers(1, &g.ibo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(a.indices.size() * sizeof(uint32_t)),
                 a.indices.data(), GL_STATIC_DRAW);
    // The same instance attributes as the primitives' array, so both kinds of mesh draw from one
    // instance buffer.
    for (GLuint at = 2; at <= 8; ++at) {
      glEnableVertexAttribArray(at);
      glVertexAttribDivisor(at, 1);
    }
    glBindVertexArray(0);
    // Mesh ids count the built-in primitives first, so taking those off gives the slot in
    // model_meshes_. The draw methods do the same.
    const std::size_t first = std::size_t(a.mesh_base) - mf::render::kPrimitiveCount;
    if (model_meshes_.size() < first + a.ranges.size()) model_meshes_.resize(first + a.ranges.size());
    for (std::size_t i = 0; i < a.ranges.size(); ++i) {
      // How far the mesh reaches from its origin (skinned ones at rest, with room to move).
      float r2 = 0;
      Bounds box{vec3(1e30f), vec3(-1e30f)};
      for (uint32_t k = 0; k < a.ranges[i].count; ++k) {
        const vec3 p = a.vertices[a.indices[a.ranges[i].first_index + k]].pos;
        // The squared distance from the mesh's own origin and not from its middle, since instances
        // are placed by their origin.
        r2 = std::max(r2, glm::dot(p, p));
        box.lo = glm::min(box.lo, p);
        box.hi = glm::max(box.hi, p);
      }
      // Without vertices the box would still be inside out; it becomes an empty one.
      if (a.ranges[i].count == 0) box = Bounds{};
      const vec3 mid = (box.lo + box.hi) * 0.5f;
      // Grown by a quarter about its middle to leave room for the pose: a side from 0 to 2 becomes
      // -0.25 to 2.25. The radius below gets the same factor.
      box = {mid + (box.lo - mid) * 1.25f, mid + (box.hi - mid) * 1.25f};
      ModelMesh& mm = model_meshes_[first + i];
      mm = ModelMesh{};
      mm.vao = g.vao;
      mm.first_index = a.ranges[i].first_index;
      mm.count = a.ranges[i].count;
      mm.radius = std::sqrt(r2) * 1.25f;
      mm.bounds = box;
      mm.vertices = distinct_vertices(a, mm.first_index, mm.count);
      // Affects only which pass the draws are counted under: models whose name starts with "rock"
      // are listed on their own.
      mm.pass = uint8_t(a.name.starts_with("rock") ? kRockPass : kOpaquePass);
      mm.levels[0] = {mm.first_index, mm.count, mm.vertices};
      for (int l = 1; l < mf::render::kLodLevels && l < 3; ++l) {
        const uint32_t at = a.ranges[i].lod_first[l], n = a.ranges[i].lod_count[l];
        // A level without indices, or one that would run past the end of the index list, keeps its
        // default entry.
        if (n && at + n <= a.indices.size()) mm.levels[l] = {at, n, distinct_vertices(a, at, n)};
      }
    }
    model_geometry_.push_back(g);
  }
}

uint32_t GlRenderer::model_texture(uint32_t id) {
  const mf::render::TextureData* t = mf::render::texture(id);
  if (!t) return 0;
  const int reduction = mf::quality::texture_reduction();
  if (reduction != texture_reduction_) {
    // Made again at the new size as they are drawn.
    if (!model_textures_.empty())
      glDeleteTextures(static_cast<GLsizei>(model_textures_.size()), model_textures_.data());
    // The zeros make each texture be uploaded again when next drawn, so a change of quality does
    // not have to redo them all in one go.
    std::fill(model_textures_.begin(), model_textures_.end(), 0u);
    texture_reduction_ = reduction;
  }
  if (model_textures_.size() < id) model_textures_.resize(id, 0u);
  GLuint& gl_id = model_textures_[id - 1];
  if (gl_id) return gl_id;
  // Decoded here and dropped once uploaded: the driver keeps its own copy.
  mf::render::TexturePixels px;
  if (!mf::render::texture_pixels(*t, px)) return 0;
  glGenTextures(1, &gl_id);
  glBindTexture(GL_TEXTURE_2D, gl_id);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // The full chain, of which the reduced levels are uploaded (each reduction halves the size,
  // down to 4 texels a side).
  std::vector<uint8_t> level = std::move(px.rgba), next;
  int w = px.width, h = px.height, dropped = 0, gl_level = 0;
  while (true) {
    // With a reduction of 1, a 256 texture skips its first size and stores 128 as level 0. With 2,
    // an 8 texture skips only the 8: at 4 the size is small enough to be kept, so tiny textures
    // are not reduced to nothing.
    if (dropped >= reduction || std::max(w, h) <= 4) {
      glTexImage2D(GL_TEXTURE_2D, gl_level++, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, level.data());
    } else {
      ++dropped;
    }
    if (w == 1 && h == 1) break;
    int nw = 0, nh = 0;
    halve(level, w, h, next, nw, nh);
    level.swap(next);
    w = nw;
    h = nh;
  }
  // Tells GL where the chain ends. The 128 to 1 of the example above are eight levels, so the last
  // one is 7; a wrong number would leave the texture incomplete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, gl_level - 1);
  // Nearest between levels: software GL pays for every extra fetch.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, px.nearest ? GL_NEAREST : GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  return gl_id;
}

// Puts a material's maps on the units that lit_variant gave the samplers, with a neutral texture
// where there is none, so no map of the previous material stays in use.
void GlRenderer::bind_maps(const Material& m) {
  auto bind = [this](GLenum unit, uint32_t id, GLuint fallback) {
    const GLuint gl_id = id ? model_texture(id) : 0;
    glActiveTexture(unit);
    glBindTexture(GL_TEXTURE_2D, gl_id ? gl_id : fallback);
  };
  // Without the detail maps the shader reads the colour and emission maps alone: the others are
  // neither decoded nor uploaded.
  const bool detail = mf::quality::detail_maps();
  bind(GL_TEXTURE0, m.maps.base, white_tex_);
  bind(GL_TEXTURE1, detail ? m.maps.occlusion : 0, white_tex_);
  bind(GL_TEXTURE2, m.maps.emission, white_tex_);
  bind(GL_TEXTURE0 + kNormalUnit, detail ? m.maps.normal : 0, flat_normal_tex_);
  bind(GL_TEXTURE0 + kMetalRoughUnit, detail ? m.maps.metal_rough : 0, white_tex_);
  glActiveTexture(GL_TEXTURE0);
}

// Draws the rigid batches of one kind, solid or blended, and then the skinned meshes of the same
// kind. Both kinds read the same instance buffer. On return, blending and culling are off and
// depth writes are on.
void GlRenderer::draw_meshes(const render::CameraView& view, bool transparent_pass) {
  if (frame_.instances.empty()) return;
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_CULL_FACE);
  // Uploaded only on the solid pass, for both: the solid pass of a camera must therefore come
  // first, and frame_.instances must not change in between.
  if (!transparent_pass) {
    upload(GL_ARRAY_BUFFER, instance_vbo_, instance_capacity_, frame_.instances.data(),
           frame_.instances.size() * sizeof(render::Instance));
  }
  // Looking at the last batch alone is enough only because blended batches are sorted behind the
  // solid ones; this skips the setup when a frame has none.
  const bool any_batch =
      !frame_.batches.empty() && (!transparent_pass || frame_.batches.back().material->transparent());
  if (any_batch) {
    // Uniforms of the frame go to each program once, the first time a batch needs it; the point
    // lights again only when the batch's per-pixel set differs from the last one the program had.
    constexpr int kFlat = kLitVariants;
    // The first index tells primitives from model meshes, the second is the number of per-pixel
    // lights, with one more slot for the flat program. Detail and shadow settings do not change
    // during a call, so each slot stands for one program throughout.
    bool ready[2][kLitVariants + 1] = {};
    int lights_set[2][kLitVariants + 1];
    // No light mask is -1, so the first batch of each program always sends its lights.
    std::fill(&lights_set[0][0], &lights_set[0][0] + 2 * (kLitVariants + 1), -1);
    const Program* current = nullptr;
    GLuint vao = 0;
    bool blending = false, culling = true;
    for (const auto& b : frame_.batches) {
      const Material& m = *b.material;
      bool transparent = m.transparent();
      if (transparent != transparent_pass) continue;
      if (transparent) {
        glEnable(GL_BLEND);
        // Additive materials add their colour by its alpha; the rest cover what is behind them.
        // Neither writes depth, or one blended surface would hide another that is drawn after it.
        glBlendFunc(GL_SRC_ALPHA, m.shading == Material::Shading::Additive ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
        glDepthMask(GL_FALSE);
      } else if (blending) {
        glDisable(GL_BLEND);
        glDepthMask(GL_TRUE);
      }
      blending = transparent;
      // Equal means the state is the wrong way round for this material, so it is flipped;
      // otherwise the GL call is saved.
      if (m.double_sided == culling) {
        culling = !m.double_sided;
        if (culling) {
          glEnable(GL_CULL_FACE);
        } else {
          glDisable(GL_CULL_FACE);
        }
      }
      // A model file's mesh has its own buffers and the textured programs.
      const bool model_mesh = b.mesh >= mf::render::kPrimitiveCount;
      const std::size_t slot = model_mesh ? std::size_t(b.mesh) - mf::render::kPrimitiveCount : 0;
      if (model_mesh && slot >= model_meshes_.size()) continue;
      const int kind = model_mesh ? 1 : 0;
      const int pass = transparent  ? kTransparentPass
                       : model_mesh ? int(model_meshes_[slot].pass)
                                    : int(kOpaquePass);
      enter_pass(pass);
      const bool placeholder = &m == Material::placeholder().get();
      const int pixel = std::popcount(b.pixel_lights);
      const Program* lit = placeholder ? nullptr : lit_program(model_mesh ? kTextured : kPlain, pixel);
      // The flat program stands in both for the placeholder material and for a lit program that
      // did not build.
      const int which = lit ? pixel : kFlat;
      const Program& p = lit ? *lit : flat_;
      if (!ready[kind][which]) {
        set_scene_uniforms(p, view);
        ready[kind][which] = true;
      } else if (&p != current) {
        glUseProgram(p.id);
      }
      current = &p;
      if (which != kFlat) {
        if (lights_set[kind][which] != b.lights) set_point_lights(p, b.lights, frame_.pixel_mask);
        lights_set[kind][which] = b.lights;
        const vec3 col = lin(m.color);
        glUniform4f(p.u[uColor], col.x, col.y, col.z, m.color.a);
        // A material that does not emit still sends black, or the colour of the batch before it
        // would stay in the program.
        set_lin(p.u[uEmission], m.emission ? m.emission_color : Color{0, 0, 0, 1});
        glUniform1i(p.u[uUnlit], m.shading == Material::Shading::Lit ? 0 : 1);
        if (model_mesh) {
          bind_maps(m);
          glUniform2f(p.u[uMetalRough], m.metallic, m.roughness);
        }
      }
      const GLuint want = model_mesh ? model_meshes_[slot].vao : mesh_vao_;
      if (want != vao) {
        glBindVertexArray(want);
        vao = want;
      }
      // An attribute pointer takes the buffer bound at this moment, so the instance buffer has to
      // be bound before the pointers below are set.
      glBindBuffer(GL_ARRAY_BUFFER, instance_vbo_);
      auto stride = static_cast<GLsizei>(sizeof(render::Instance));
      std::size_t base = std::size_t(b.first) * sizeof(render::Instance);
      // The pointers start at the batch's first instance, as a GL 3.3 draw cannot be given one.
      for (GLuint c = 0; c < 4; ++c) {
        glVertexAttribPointer(2 + c, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(base + c * 16));
      }
      for (GLuint c = 0; c < 3; ++c) {
        glVertexAttribPointer(6 + c, 3, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<void*>(base + offsetof(render::Instance, normal) + c * 12));
      }
      if (model_mesh) {
        const ModelMesh::Level& lv = model_meshes_[slot].level(b.lod);
        glDrawElementsInstancedBaseVertex(GL_TRIANGLES, static_cast<GLsizei>(lv.count), GL_UNSIGNED_INT,
                                          reinterpret_cast<void*>(std::size_t(lv.first_index) * 4),
                                          static_cast<GLsizei>(b.count), 0);
        count_draw(pass, lv.count, lv.vertices, b.count);
      } else {
        const MeshRange& mr = meshes_[b.mesh < mf::render::kPrimitiveCount ? b.mesh : 0];
        glDrawElementsInstancedBaseVertex(GL_TRIANGLES, static_cast<GLsizei>(mr.count), GL_UNSIGNED_INT,
                                          reinterpret_cast<void*>(std::size_t(mr.first_index) * 4),
                                          static_cast<GLsizei>(b.count), mr.base_vertex);
        count_draw(pass, mr.count, mr.vertices, b.count);
      }
      ++stats_.batches;
      stats_.instances += b.count;
    }
  }
  draw_skinned(view, transparent_pass);
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
  glDisable(GL_CULL_FACE);
}

// One draw for each skinned mesh, since every one has a pose of its own. Called from draw_meshes,
// which has set the depth test and uploaded the instances; the blending and culling set here are
// undone there.
void GlRenderer::draw_skinned(const render::CameraView& view, bool transparent_pass) {
  const Program* current = nullptr;
  bool ready[kLitVariants] = {};
  for (const render::SkinnedDraw& d : frame_.skinned) {
    const Material& m = *d.material;
    if (m.transparent() != transparent_pass) continue;
    const std::size_t slot = std::size_t(d.mesh) - mf::render::kPrimitiveCount;
    // For a primitive's id the subtraction above wraps round to a huge slot, so this test has to
    // come before model_meshes_ is read.
    if (d.mesh < mf::render::kPrimitiveCount || slot >= model_meshes_.size()) continue;
    const int pixel = std::popcount(d.pixel_lights);
    const bool placeholder = &m == Material::placeholder().get();
    const Program* p = placeholder ? nullptr : lit_program(kSkinned, pixel);
    if (!p) continue;  // logged when it failed to build
    enter_pass(transparent_pass ? kTransparentPass : kPeoplePass);
    if (!ready[pixel]) {
      set_scene_uniforms(*p, view);
      ready[pixel] = true;
    } else if (p != current) {
      glUseProgram(p->id);
    }
    current = p;
    if (transparent_pass) {
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, m.shading == Material::Shading::Additive ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
      glDepthMask(GL_FALSE);
    }
    if (m.double_sided) {
      glDisable(GL_CULL_FACE);
    } else {
      glEnable(GL_CULL_FACE);
    }
    // Sent for every draw, without the comparison that draw_meshes makes for its batches.
    set_point_lights(*p, d.lights, frame_.pixel_mask);
    const vec3 col = lin(m.color);
    glUniform4f(p->u[uColor], col.x, col.y, col.z, m.color.a);
    set_lin(p->u[uEmission], m.emission ? m.emission_color : Color{0, 0, 0, 1});
    glUniform1i(p->u[uUnlit], m.shading == Material::Shading::Lit ? 0 : 1);
    // Three vec4 rows for each joint, taken from the one list that all the skinned draws of the
    // frame share; joint_first counts rows.
    glUniform4fv(p->u[uJoints], static_cast<GLsizei>(d.joint_count * 3), &frame_.joint_rows[d.joint_first].x);
    bind_maps(m);
    glUniform2f(p->u[uMetalRough], m.metallic, m.roughness);
    const ModelMesh& mm = model_meshes_[slot];
    glBindVertexArray(mm.vao);
    glBindBuffer(GL_ARRAY_BUFFER, instance_vbo_);
    auto stride = static_cast<GLsizei>(sizeof(render::Instance));
    std::size_t base = std::size_t(d.instance_index) * sizeof(render::Instance);
    for (GLuint c = 0; c < 4; ++c)
      glVertexAttribPointer(2 + c, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(base + c * 16));
    for (GLuint c = 0; c < 3; ++c)
      glVertexAttribPointer(6 + c, 3, GL_FLOAT, GL_FALSE, stride,
                            reinterpret_cast<void*>(base + offsetof(render::Instance, normal) + c * 12));
    const ModelMesh::Level& lv = mm.level(d.lod);
    glDrawElementsInstancedBaseVertex(GL_TRIANGLES, static_cast<GLsizei>(lv.count), GL_UNSIGNED_INT,
                                      reinterpret_cast<void*>(std::size_t(lv.first_index) * 4), 1, 0);
    count_draw(transparent_pass ? kTransparentPass : kPeoplePass, lv.count, lv.vertices);
    ++stats_.instances;
  }
}

// Draws every particle of the frame as a strip of four vertices in a single instanced call, turned
// to face the camera. Depth is tested but not written, so solid things hide particles and
// particles do not cut into each other.
void GlRenderer::draw_particles(const render::CameraView& view) {
  if (frame_.particles.empty() || !particle_.ok) return;
  enter_pass(kEffectsPass);
  const Environment& env = mf::render::environment();
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glUseProgram(particle_.id);
  glUniformMatrix4fv(particle_.u[uViewProj], 1, GL_FALSE, &view.view_proj[0][0]);
  // The view matrix's rows are the camera's right and up axes in world space.
  set_vec3(particle_.u[uRight], vec3(view.view[0][0], view.view[1][0], view.view[2][0]));
  set_vec3(particle_.u[uUp], vec3(view.view[0][1], view.view[1][1], view.view[2][1]));
  set_vec3(particle_.u[uCamPos], view.position);
  const vec4 fog = fog_uniform(env);
  glUniform4f(particle_.u[uFog], fog.x, fog.y, fog.z, fog.w);
  glUniform1f(particle_.u[uDust], dust_layer(env));
  // The attribute pointers were recorded at init, so only the array has to be bound; the upload
  // may replace the storage without touching them.
  glBindVertexArray(particle_vao_);
  upload(GL_ARRAY_BUFFER, particle_vbo_, particle_capacity_, frame_.particles.data(),
         frame_.particles.size() * sizeof(render::ParticleQuad));
  glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, static_cast<GLsizei>(frame_.particles.size()));
  count_strip(kEffectsPass, static_cast<uint32_t>(frame_.particles.size()));
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
}

// The lines arrive as ready-made triangles and not as GL lines, so the vertices come in threes.
void GlRenderer::draw_lines(const render::CameraView& view) {
  if (frame_.lines.empty() || !line_.ok) return;
  enter_pass(kEffectsPass);
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glEnable(GL_BLEND);
  // Added to the picture by its alpha, so lines that cross brighten, and the order they are drawn
  // in does not matter.
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  glUseProgram(line_.id);
  glUniformMatrix4fv(line_.u[uViewProj], 1, GL_FALSE, &view.view_proj[0][0]);
  glBindVertexArray(line_vao_);
  upload(GL_ARRAY_BUFFER, line_vbo_, line_capacity_, frame_.lines.data(),
         frame_.lines.size() * sizeof(render::LineVertex));
  glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(frame_.lines.size()));
  count_draw(kEffectsPass, static_cast<uint32_t>(frame_.lines.size()),
             static_cast<uint32_t>(frame_.lines.size()));
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
}

// The GL texture for an interface image, uploaded again whenever its version has changed. An image
// that is missing, has no size or holds too few pixels is shown as white, which also keeps
// glTexImage2D from reading past the end of its data.
uint32_t GlRenderer::ui_texture(uint32_t id) {
  if (id == ui::kWhite) return white_tex_;
  const ui::Texture* t = ui::texture(id);
  if (!t || t->width <= 0 || t->height <= 0 ||
      t->rgba.size() < std::size_t(t->width) * std::size_t(t->height) * 4) {
    return white_tex_;
  }
  // Indexed by the id itself, with entry 0 included, unlike the models' textures, which are stored
  // from id - 1.
  if (ui_textures_.size() <= id) ui_textures_.resize(id + 1);
  UiTex& u = ui_textures_[id];
  if (!u.gl || u.version != t->version) {
    // A new version keeps the same GL id and only replaces its contents and size.
    if (!u.gl) glGenTextures(1, &u.gl);
    glBindTexture(GL_TEXTURE_2D, u.gl);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t->width, t->height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 t->rgba.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    u.version = t->version;
  }
  return u.gl;
}

// Drawn last, over the finished picture and at the screen's full size whatever the 3D view was
// scaled to. The screen's framebuffer has to be bound.
void GlRenderer::draw_ui(int width, int height, const ui::DrawList& ui) {
  if (ui.cmds.empty() || !ui_.ok) return;
  enter_pass(kUiPass);
  glViewport(0, 0, width, height);
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glEnable(GL_BLEND);
  // Colour is blended by alpha as usual. The alpha channel has factors of its own, so that it
  // builds up as coverage and is not multiplied by itself.
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glActiveTexture(GL_TEXTURE0);

  ui::build_ui_quads(ui, ui_vertices_, ui_runs_);
  glBindVertexArray(ui_vao_);
  upload(GL_ARRAY_BUFFER, ui_vbo_, ui_capacity_, ui_vertices_.data(),
         ui_vertices_.size() * sizeof(ui::UiVertex));

  // Runs keep the back-to-front order; plain ones skip the texture.
  const Program* current = nullptr;
  for (const ui::UiRun& r : ui_runs_) {
    // Falls back to the textured program when the plain one did not build; ui_texture then
    // supplies the white texel, and the result looks the same.
    const Program& p = r.texture == ui::kWhite && ui_solid_.ok ? ui_solid_ : ui_;
    if (&p != current) {
      glUseProgram(p.id);
      glUniform2f(p.u[uScreen], float(width), float(height));
      if (&p == &ui_) glUniform1i(p.u[uTex], 0);
      current = &p;
    }
    // A clip without width means the run is not clipped at all, so the test has to be switched off
    // or the last rectangle would still apply.
    if (r.clip.z > 0) {
      glEnable(GL_SCISSOR_TEST);
      // Interface coordinates start at the top and GL's at the bottom. On a screen 1080 high, a
      // clip at y 100 that is 50 high starts at 1080 - 150 = 930.
      glScissor(int(r.clip.x), height - int(r.clip.y + r.clip.w), int(r.clip.z), int(r.clip.w));
    } else {
      glDisable(GL_SCISSOR_TEST);
    }
    if (&p == &ui_) glBindTexture(GL_TEXTURE_2D, ui_texture(r.texture));
    glDrawArrays(GL_TRIANGLES, static_cast<GLint>(r.first), static_cast<GLsizei>(r.count));
    count_draw(kUiPass, r.count, r.count);
  }
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
}

// The names have to follow the order of the pass constants, as they are looked up by number. Any
// number outside the range gives "?".
const char* GlRenderer::pass_name(int pass) {
  static const char* const kNames[kPassCount] = {"shadow",  "opaque", "rocks",       "people",
                                                 "terrain", "sky",    "transparent", "effects",
                                                 "post",    "ui",     "other"};
  return pass >= 0 && pass < kPassCount ? kNames[pass] : "?";
}

namespace {
// From the steady clock, so a change of the system's time cannot make a pass seem to run
// backwards.
uint64_t now_ns() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}
}  // namespace

// Ends the pass that was running and starts `pass`. Calling it for the current one does nothing,
// so a draw method can name its pass without knowing what came before.
void GlRenderer::enter_pass(int pass) {
  if (pass == pass_now_) return;
  if (pass_timing_) {
    // GL queues its work, so without waiting here the time would be charged to some later pass.
    // The wait slows the frame, which is why it is made only while timing is on.
    glFinish();
    const uint64_t now = now_ns();
    // Nothing is charged when no pass was running, so the time between two frames is left out.
    if (pass_now_ >= 0) stats_.pass[pass_now_].ms += double(now - pass_start_) * 1e-6;
    pass_start_ = now;
  }
  pass_now_ = pass;
}

// Counts one draw call of triangles; `indices` and `vertices` are those of one copy. 36 indices
// drawn 10 times add 120 triangles but a single draw.
void GlRenderer::count_draw(int pass, uint32_t indices, uint32_t vertices, uint32_t copies) {
  ++stats_.draw_calls;
  PassStats& p = stats_.pass[pass];
  ++p.draws;
  p.triangles += uint64_t(indices / 3) * copies;
  p.vertices += uint64_t(vertices) * copies;
}

// The same for instanced strips of four vertices, which make two triangles a copy; dividing the
// vertices by three, as count_draw does, would give the wrong number.
void GlRenderer::count_strip(int pass, uint32_t copies) {
  ++stats_.draw_calls;
  PassStats& p = stats_.pass[pass];
  ++p.draws;
  p.triangles += uint64_t(2) * copies;
  p.vertices += uint64_t(4) * copies;
}

void GlRenderer::end_frame_stats() {
  // -1 is no pass: it closes the last one so that its time is in stats_ before the sums below are
  // taken.
  enter_pass(-1);
  ++total_frames_;
  totals_.draw_calls += stats_.draw_calls;
  totals_.batches += stats_.batches;
  totals_.instances += stats_.instances;
  totals_.culled += stats_.culled;
  for (int i = 0; i < kPassCount; ++i) {
    totals_.pass[i].draws += stats_.pass[i].draws;
    totals_.pass[i].triangles += stats_.pass[i].triangles;
    totals_.pass[i].vertices += stats_.pass[i].vertices;
    totals_.pass[i].ms += stats_.pass[i].ms;
  }
}

// The frame count goes back together with the sums, as averages are made by dividing one by the
// other.
void GlRenderer::reset_totals() {
  totals_ = Stats{};
  total_frames_ = 0;
}

// A line of averages per frame, pass by pass: draws (d), thousands of triangles (kt) and of
// vertices (kv), and milliseconds when `timed`. Returns early on zero frames, which would
// otherwise be divided by.
std::string describe_passes(const GlRenderer::Stats& totals, uint32_t frames, bool timed) {
  if (frames == 0) return "no frames";
  std::string out;
  char part[128];
  const double n = double(frames);
  double ms = 0;
  for (int i = 0; i < GlRenderer::kPassCount; ++i) {
    const GlRenderer::PassStats& p = totals.pass[i];
    ms += p.ms;
    // Passes that drew nothing are left out, unless timing shows that they still took time. Their
    // milliseconds are added before this, so the sum at the end covers them too.
    if (p.draws == 0 && (!timed || p.ms <= 0)) continue;
    // For example, 250 draws and 1200000 triangles over 10 frames are printed as "25d 120.0kt".
    std::snprintf(part, sizeof part, "%s%s %.0fd %.1fkt %.1fkv", out.empty() ? "" : ", ",
                  GlRenderer::pass_name(i), double(p.draws) / n, double(p.triangles) / n * 1e-3,
                  double(p.vertices) / n * 1e-3);
    out += part;
    if (timed) {
      std::snprintf(part, sizeof part, " %.2fms", p.ms / n);
      out += part;
    }
  }
  if (timed) {
    std::snprintf(part, sizeof part, ", in all %.2fms", ms / n);
    out += part;
  }
  return out;
}

// Copies the screen's back buffer into `rgba`, top row first. Call it after render, which leaves
// the screen's framebuffer bound, and before the buffers are swapped, as the back buffer's
// contents are undefined after that.
void GlRenderer::read_pixels(int width, int height, std::vector<uint8_t>& rgba) {
  rgba.resize(std::size_t(width) * std::size_t(height) * 4);
  std::vector<uint8_t> row(std::size_t(width) * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  // GL rows start at the bottom; images start at the top.
  for (int y = 0; y < height / 2; ++y) {
    // Swaps each row of the lower half with its mirror in the upper one through `row`. An odd
    // height leaves the middle row where it is.
    uint8_t* a = rgba.data() + std::size_t(y) * row.size();
    uint8_t* b = rgba.data() + std::size_t(height - 1 - y) * row.size();
    std::memcpy(row.data(), a, row.size());
    std::memcpy(a, b, row.size());
    std::memcpy(b, row.data(), row.size());
  }
  // Blending leaves all sorts of values in the alpha channel; an image saved with them would look
  // see-through in places.
  for (std::size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
}

}  // namespace mf::engine::desktop
