/*
 * Loads a binary glTF file into an engine Model and keeps its asset and textures in process-wide
 * tables for later lookup by mesh or texture id. load_gltf parses the file, then Loader converts
 * nodes, skin, materials, clips and primitives, mirroring X on the way. Nodes are renumbered
 * parents first, and later steps rely on that order. Textures stay encoded, or are only a place in
 * the file, until texture_pixels decodes them. Pose turns clips into matrices: rest or sample sets
 * the node transforms, and finish must follow before the matrices are read. A load that fails
 * leaves the tables as they were.
 */
#include "engine/render/gltf.h"

#include <meshoptimizer.h>
#include <tiny_gltf.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <glm/gtc/matrix_transform.hpp>
#include <limits>
#include <map>

#include "engine/render/mesh.h"
#include "platform/log.h"

namespace mf::render {

namespace {

// A texture's id is its index plus one, so 0 can mean no texture. The entries are held by pointer,
// so a TextureData handed out by texture() keeps its address while the table grows.
std::vector<std::unique_ptr<TextureData>>& texture_table() {
  static std::vector<std::unique_ptr<TextureData>> t;
  return t;
}

// Owns the loaded assets. Model::gltf and Pose::asset are plain pointers into it, good until
// forget_gltf_assets clears the table.
std::vector<std::unique_ptr<GltfAsset>>& asset_table() {
  static std::vector<std::unique_ptr<GltfAsset>> t;
  return t;
}

// glTF is right-handed with the same up and forward as the engine: mirroring X maps one onto the
// other, and keeps a model facing +Z facing +Z.
vec3 mirror(vec3 v) { return vec3(-v.x, v.y, v.z); }
// Reflection in X keeps turns about X and reverses those about Y and Z, so only y and z change
// sign: a quarter turn about Y, (w 0.707, y 0.707), becomes (w 0.707, y -0.707).
quat mirror(quat q) { return quat(q.w, q.x, -q.y, -q.z); }
// The same as S * m * S with S = diag(-1, 1, 1, 1): an entry changes sign when exactly one of its
// row and column is X. r[0][0] would be negated twice, hence the loop from 1; the translation's x
// is r[3][0] and does flip.
glm::mat4 mirror(const glm::mat4& m) {
  glm::mat4 r = m;
  for (int i = 1; i < 4; ++i) {
    r[0][i] = -r[0][i];
    r[i][0] = -r[i][0];
  }
  return r;
}

// Colour factors are linear in glTF; the renderer works on display values, as the textures are.
float to_display(double linear) {
  // The sRGB curve, with its straight part near black. Linear 0.5 becomes about 0.735; anything
  // above 1 is cut to 1 first.
  const double c = std::clamp(linear, 0.0, 1.0);
  return static_cast<float>(c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1 / 2.4) - 0.055);
}

// The scale acts on a point first, then the rotation, then the translation.
glm::mat4 trs(vec3 t, quat r, vec3 s) {
  return glm::translate(glm::mat4(1), t) * glm::mat4_cast(r) * glm::scale(glm::mat4(1), s);
}

// One accessor's elements as floats (normalised integers scaled to 0..1 or -1..1), `want`
// components each. False with `error` set when it does not fit its buffer or has another shape.
bool read_floats(const tinygltf::Model& m, int index, int want, std::vector<float>& out, std::string& error) {
  // `out` is emptied before any check, so a caller never goes on with the values of an earlier
  // accessor after a failure.
  out.clear();
  if (index < 0 || index >= static_cast<int>(m.accessors.size())) {
    error = str("accessor ", index, " is not in the file (it has ", m.accessors.size(), ")");
    return false;
  }
  const tinygltf::Accessor& a = m.accessors[static_cast<std::size_t>(index)];
  const int comps = tinygltf::GetNumComponentsInType(static_cast<uint32_t>(a.type));
  const int size = tinygltf::GetComponentSizeInBytes(static_cast<uint32_t>(a.componentType));
  // The library's helpers give -1 for a type they do not know, so this also stops unknown types
  // before the two numbers are used as unsigned sizes.
  if (comps != want || size <= 0) {
    error =
        str("accessor ", index, " has ", comps, " components of type ", a.componentType, ", expected ", want);
    return false;
  }
  if (a.sparse.isSparse) {
    error = str("accessor ", index, " is sparse, which is not read");
    return false;
  }
  const std::size_t count = a.count, n = count * static_cast<std::size_t>(comps);
  out.assign(n, 0.0f);
  if (a.bufferView < 0) return true;  // all zeros, as the format says
  if (a.bufferView >= static_cast<int>(m.bufferViews.size())) {
    error = str("accessor ", index, " names buffer view ", a.bufferView, ", which is not in the file");
    return false;
  }
  const tinygltf::BufferView& bv = m.bufferViews[static_cast<std::size_t>(a.bufferView)];
  if (bv.buffer < 0 || bv.buffer >= static_cast<int>(m.buffers.size())) {
    error = str("buffer view ", a.bufferView, " names buffer ", bv.buffer, ", which is not in the file");
    return false;
  }
  const auto& data = m.buffers[static_cast<std::size_t>(bv.buffer)].data;
  const std::size_t elem = static_cast<std::size_t>(comps) * static_cast<std::size_t>(size);
  // A stride of 0 in the file means the elements are packed one after the other.
  const std::size_t stride = bv.byteStride ? bv.byteStride : elem;
  // The last element needs only its own bytes, not a whole stride: three vec3 of floats 16 bytes
  // apart need 2 * 16 + 12 = 44 bytes, not 48.
  const std::size_t need = count ? a.byteOffset + stride * (count - 1) + elem : 0;
  // The view's offset is compared first, so that the subtraction after it cannot wrap below zero.
  if (bv.byteOffset > data.size() || bv.byteLength > data.size() - bv.byteOffset || need > bv.byteLength ||
      stride < elem) {
    error = str("accessor ", index, " reaches past the end of its buffer");
    return false;
  }
  const uint8_t* base = data.data() + bv.byteOffset + a.byteOffset;
  for (std::size_t i = 0; i < count; ++i) {
    const uint8_t* e = base + i * stride;
    for (int c = 0; c < comps; ++c) {
      const uint8_t* p = e + c * size;
      float v = 0;
      switch (a.componentType) {
        case TINYGLTF_COMPONENT_TYPE_FLOAT:
          // Copied rather than read through a float pointer, because the file's offsets and stride
          // may put the value at an unaligned address.
          std::memcpy(&v, p, 4);
          break;
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
          v = a.normalized ? float(*p) / 255.0f : float(*p);
          break;
        case TINYGLTF_COMPONENT_TYPE_BYTE: {
          const auto b = static_cast<int8_t>(*p);
          // Signed bytes run from -128 to 127, so -128 / 127 would fall just below -1 and is held
          // there. Shorts are treated the same way below.
          v = a.normalized ? std::max(float(b) / 127.0f, -1.0f) : float(b);
          break;
        }
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
          uint16_t u;
          std::memcpy(&u, p, 2);
          v = a.normalized ? float(u) / 65535.0f : float(u);
          break;
        }
        case TINYGLTF_COMPONENT_TYPE_SHORT: {
          int16_t s;
          std::memcpy(&s, p, 2);
          v = a.normalized ? std::max(float(s) / 32767.0f, -1.0f) : float(s);
          break;
        }
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: {
          uint32_t u;
          std::memcpy(&u, p, 4);
          // `normalized` is not looked at for 32-bit integers; they are taken as plain numbers.
          v = float(u);
          break;
        }
        default:
          error = str("accessor ", index, " has component type ", a.componentType, ", which is not read");
          return false;
      }
      // Checked here once, so the code that builds vertices, key times and matrices from these
      // floats need not look for NaN or infinity itself.
      if (!std::isfinite(v)) {
        error = str("accessor ", index, " holds a value that is not a finite number");
        return false;
      }
      out[i * static_cast<std::size_t>(comps) + static_cast<std::size_t>(c)] = v;
    }
  }
  return true;
}

// Goes through read_floats for its checks of views and buffers. Whether an index lies within the
// vertices is for the caller to check, as primitive does.
bool read_indices(const tinygltf::Model& m, int index, std::vector<uint32_t>& out, std::string& error) {
  std::vector<float> f;
  if (!read_floats(m, index, 1, f, error)) return false;
  const auto& a = m.accessors[static_cast<std::size_t>(index)];
  // read_floats accepts signed and float accessors as well; a negative value from one of them has
  // no defined conversion to uint32_t below.
  if (a.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT &&
      a.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT &&
      a.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE) {
    error = str("index accessor ", index, " is not of unsigned integers");
    return false;
  }
  out.resize(f.size());
  // Floats hold every index below 2^24 exactly; no model comes near that.
  for (std::size_t i = 0; i < f.size(); ++i) out[i] = static_cast<uint32_t>(f[i]);
  return true;
}

// RGBA8 from what the image decoder gave (1 to 4 channels of 8 or 16 bits).
bool to_rgba(const tinygltf::Image& img, TexturePixels& out, std::string& error) {
  const int comps = img.component, bytes = img.bits == 16 ? 2 : 1;
  // Negative sizes count as 0 here, so the product does not turn into a huge unsigned number
  // before the test below refuses them.
  const std::size_t pixels = std::size_t(std::max(0, img.width)) * std::size_t(std::max(0, img.height));
  if (img.width <= 0 || img.height <= 0 || comps < 1 || comps > 4 ||
      img.image.size() < pixels * std::size_t(comps * bytes)) {
    error = str("image \"", img.name, "\" could not be decoded");
    return false;
  }
  out.width = img.width;
  out.height = img.height;
  out.rgba.resize(pixels * 4);
  for (std::size_t i = 0; i < pixels; ++i) {
    // Alpha starts opaque, which is what a three-channel image keeps.
    uint8_t c[4] = {0, 0, 0, 255};
    // Of a 16-bit channel only the second byte is kept, the high one on a little-endian machine:
    // 0xABCD lies in memory as CD AB and gives AB.
    for (int k = 0; k < comps; ++k)
      c[k] =
          img.image[(i * std::size_t(comps) + std::size_t(k)) * std::size_t(bytes) + std::size_t(bytes - 1)];
    if (comps <= 2) {  // grey, or grey and alpha
      // The second channel is alpha here and must be moved out before the next line overwrites it
      // with the grey.
      c[3] = comps == 2 ? c[1] : 255;
      c[1] = c[2] = c[0];
    }
    std::memcpy(&out.rgba[i * 4], c, 4);
  }
  return true;
}

// Model textures are PNG; the size is read from the header before anything is decoded, so a
// file claiming a vast image is refused instead of taking the memory.
constexpr uint32_t kMaxTextureSide = 4096;

// The checks on a PNG before it is kept: its signature, every chunk within the bytes and its size.
bool check_png(const unsigned char* bytes, std::size_t size, int index, int& width, int& height,
               std::string& error) {
  static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // 24 bytes reach just past the width and height: 8 of signature, 4 of chunk length, 4 of chunk
  // name, then two 4-byte numbers at 16 and 20. Testing the length first also keeps a null pointer
  // with size 0 from being read.
  if (size < 24 || std::memcmp(bytes, kPng, 8) != 0 || std::memcmp(bytes + 12, "IHDR", 4) != 0) {
    error = str("image ", index, " is not a PNG");
    return false;
  }
  // The decoder takes the length as an int, so a longer image could not be passed to it in
  // texture_pixels.
  if (size > std::size_t(std::numeric_limits<int>::max())) {
    error = str("image ", index, " is ", size, " bytes long");
    return false;
  }
  auto be32 = [](const unsigned char* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
  };
  // Every chunk within the bytes there are: the decoder would otherwise size its buffers by what
  // a chunk claims.
  for (std::size_t at = 8; at < size;) {
    const std::size_t left = size - at;
    // A chunk is 12 bytes plus its data: length, name and checksum, 4 bytes each. Taking 12 from
    // what is left, once that is known to be enough, avoids adding to a claimed length that might
    // overflow.
    if (left < 12 || be32(bytes + at) > left - 12) {
      error = str("image ", index, " is cut short");
      return false;
    }
    if (std::memcmp(bytes + at + 4, "IEND", 4) == 0) break;
    at += 12 + be32(bytes + at);
  }
  const uint32_t w = be32(bytes + 16), h = be32(bytes + 20);
  // At the limit a texture decodes to 4096 * 4096 * 4 bytes, 64 MiB. The bound also makes the
  // casts to int below exact.
  if (w == 0 || h == 0 || w > kMaxTextureSide || h > kMaxTextureSide) {
    error = str("image ", index, " is ", w, " x ", h, " texels; at most ", kMaxTextureSide, " a side");
    return false;
  }
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  return true;
}

// What the parse leaves of each image: the library hands an image's buffer view over without
// checking it against its buffer, so those bytes are only looked at once the range is checked;
// an image from a URI arrives whole and is kept as it came.
struct NotedImages {
  // Encoded bytes by image index, filled by note_image during the parse and read by keep_image
  // after it.
  std::map<int, std::vector<unsigned char>> from_uri;
  std::string file;                        // the .glb read
  std::size_t bin_at = std::string::npos;  // where its binary chunk (buffer 0) starts in it
};

// Where a .glb's binary chunk starts: after the 12-byte header, the JSON chunk and its own 8-byte
// head; npos when the file has none.
std::size_t glb_bin_offset(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Twenty bytes take in the file header and the JSON chunk's length and type.
  unsigned char head[20] = {};
  if (!in.read(reinterpret_cast<char*>(head), sizeof head) || std::memcmp(head, "glTF", 4) != 0)
    return std::string::npos;
  const auto u32 = [](const unsigned char* b) {
    return std::size_t(b[0]) | std::size_t(b[1]) << 8 | std::size_t(b[2]) << 16 | std::size_t(b[3]) << 24;
  };
  // The JSON chunk's length is at offset 12. With 1000 bytes of JSON the next chunk's head is at
  // 1020 and its data at 1028, the value returned.
  const std::size_t bin_head = 20 + u32(head + 12);
  unsigned char chunk[8] = {};
  in.seekg(static_cast<std::streamoff>(bin_head));
  // Four bytes are compared, the literal's closing zero among them, because the chunk's type is
  // BIN followed by a zero byte. A seek past the end of the file makes the read fail and also
  // gives npos.
  if (!in.read(reinterpret_cast<char*>(chunk), sizeof chunk) || std::memcmp(chunk + 4, "BIN", 4) != 0)
    return std::string::npos;
  return bin_head + 8;
}

// Takes the place of the library's decoding during the parse. It returns true whatever it is
// given, so a bad image does not fail the whole file; keep_image judges it later, and only if a
// material uses it.
bool note_image(tinygltf::Image* image, const int index, std::string*, std::string*, int, int,
                const unsigned char* bytes, int size, void* noted) {
  if (image->bufferView < 0 && bytes && size > 0)
    static_cast<NotedImages*>(noted)->from_uri[index].assign(bytes, bytes + size);
  return true;
}

// Image `index` checked and kept encoded in `out`; false with `error` saying why (a range outside
// its buffer, not a PNG, too large).
bool keep_image(const tinygltf::Model& m, const NotedImages& noted, int index, TextureData& out,
                std::string& error) {
  // The caller has already checked `index` against the file's images, as image_texture does.
  const tinygltf::Image& img = m.images[static_cast<std::size_t>(index)];
  const unsigned char* bytes = nullptr;
  std::size_t size = 0;
  if (img.bufferView >= 0) {
    if (img.bufferView >= static_cast<int>(m.bufferViews.size())) {
      error = str("image ", index, " names buffer view ", img.bufferView, ", which is not in the file");
      return false;
    }
    const tinygltf::BufferView& bv = m.bufferViews[static_cast<std::size_t>(img.bufferView)];
    if (bv.buffer < 0 || bv.buffer >= static_cast<int>(m.buffers.size())) {
      error = str("image ", index, ": buffer view ", img.bufferView, " names buffer ", bv.buffer,
                  ", which is not in the file");
      return false;
    }
    const auto& data = m.buffers[static_cast<std::size_t>(bv.buffer)].data;
    // As in read_floats, the offset is tested before it is subtracted.
    if (bv.byteOffset > data.size() || bv.byteLength > data.size() - bv.byteOffset) {
      error = str("image ", index, " lies at bytes ", bv.byteOffset, " to ", bv.byteOffset + bv.byteLength,
                  " of buffer ", bv.buffer, ", which has ", data.size());
      return false;
    }
    bytes = data.data() + bv.byteOffset;
    size = bv.byteLength;
  } else if (auto it = noted.from_uri.find(index); it != noted.from_uri.end()) {
    bytes = it->second.data();
    size = it->second.size();
  }
  // An image with neither a buffer view nor noted bytes comes here as null with size 0, and
  // check_png turns it down. The width and height it writes are what texture_pixels later holds
  // the decoded image to.
  if (!check_png(bytes, size, index, out.width, out.height, error)) return false;
  // One in the file's own binary chunk is read from the file again when drawn: only its place is
  // kept, not a copy of its bytes.
  if (img.bufferView >= 0 && noted.bin_at != std::string::npos) {
    const tinygltf::BufferView& bv = m.bufferViews[static_cast<std::size_t>(img.bufferView)];
    // Only buffer 0 without a URI is the binary chunk. The bytes of other buffers are not at this
    // place in the .glb, so an image in one of them is copied below.
    if (bv.buffer == 0 && m.buffers[0].uri.empty()) {
      out.file = noted.file;
      // From the start of the file: with the binary chunk at 1028, a view at offset 4096 lies at
      // 5124.
      out.file_at = noted.bin_at + bv.byteOffset;
      out.file_size = size;
      return true;
    }
  }
  out.png.assign(bytes, bytes + size);
  return true;
}

constexpr uint8_t kPlaceholderRgba[16] = {255, 0, 255, 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 0, 255, 255};

// Parents before children; false when a node has two parents or the tree loops.
bool order_nodes(const tinygltf::Model& m, std::vector<int>& order, std::vector<int>& parent,
                 std::string& error) {
  const int n = static_cast<int>(m.nodes.size());
  parent.assign(static_cast<std::size_t>(n), -1);
  for (int i = 0; i < n; ++i) {
    for (int c : m.nodes[static_cast<std::size_t>(i)].children) {
      if (c < 0 || c >= n) {
        error = str("node ", i, " has child ", c, ", which is not in the file");
        return false;
      }
      // A child listed twice, even by the same node, is caught here too, since the first listing
      // already set its parent.
      if (parent[static_cast<std::size_t>(c)] >= 0 || c == i) {
        error = str("node ", c, " has more than one parent");
        return false;
      }
      parent[static_cast<std::size_t>(c)] = i;
    }
  }
  order.clear();
  for (int i = 0; i < n; ++i)
    if (parent[static_cast<std::size_t>(i)] < 0) order.push_back(i);
  // The list grows while it is walked, so each node's children land after it. It is walked by
  // index because push_back may move the storage.
  for (std::size_t k = 0; k < order.size(); ++k) {
    for (int c : m.nodes[static_cast<std::size_t>(order[k])].children) order.push_back(c);
  }
  // Nodes on a loop all have a parent, so no root leads to them and they are missing from the
  // list: with node 0 alone, 1 the parent of 2 and 2 the parent of 1, only one of three is listed.
  if (static_cast<int>(order.size()) != n) {
    error = "the node tree loops";
    return false;
  }
  return true;
}

constexpr uint32_t kUnreadable = UINT32_MAX - 1;  // an image id: tried, and it cannot be read

// The conversion of one parsed file into its asset. nodes() has to run first, because skins() and
// clips() translate node numbers through the new_index it fills. Steps return false with `error`
// set and may leave the asset half filled; load_gltf then throws the asset away.
struct Loader {
  const tinygltf::Model& m;
  GltfAsset& a;
  std::string& error;
  const NotedImages& noted;
  std::vector<int> new_index;  // glTF node -> ordered index
  uint32_t placeholder_id = 0;
  std::vector<uint32_t> clustered;  // add_levels' scratch

  // Takes the text by value, so a message built from the old `error` is complete before that is
  // replaced. Returns false so callers can return it directly.
  bool fail(std::string what) {
    error = std::move(what);
    return false;
  }

  // Stores the nodes parents first, which lets Pose::finish work out every matrix in one pass.
  bool nodes() {
    std::vector<int> order, parent;
    if (!order_nodes(m, order, parent, error)) return false;
    new_index.assign(m.nodes.size(), -1);
    // Inverts the order: with order {2, 0, 1}, glTF node 2 becomes 0, node 0 becomes 1 and node 1
    // becomes 2.
    for (std::size_t k = 0; k < order.size(); ++k)
      new_index[static_cast<std::size_t>(order[k])] = static_cast<int>(k);
    a.nodes.resize(order.size());
    for (std::size_t k = 0; k < order.size(); ++k) {
      const tinygltf::Node& src = m.nodes[static_cast<std::size_t>(order[k])];
      GltfNode& n = a.nodes[k];
      n.name = src.name;
      const int p = parent[static_cast<std::size_t>(order[k])];
      n.parent = p < 0 ? -1 : new_index[static_cast<std::size_t>(p)];
      // A node gives either a whole matrix or separate parts. The matrix is taken apart because a
      // Pose animates and blends translation, rotation and scale, not matrices.
      if (src.matrix.size() == 16) {
        glm::mat4 mat;
        for (int i = 0; i < 16; ++i)
          (&mat[0][0])[i] = static_cast<float>(src.matrix[static_cast<std::size_t>(i)]);
        // Mirrored before it is taken apart, so that translation, rotation and scale all come out
        // in the engine's space.
        mat = mirror(mat);
        n.t = vec3(mat[3]);
        n.s = vec3(glm::length(vec3(mat[0])), glm::length(vec3(mat[1])), glm::length(vec3(mat[2])));
        // The columns are divided by these lengths below, and a flattened axis leaves no direction
        // for the rotation.
        if (n.s.x <= 0 || n.s.y <= 0 || n.s.z <= 0)
          return fail(str("node \"", n.name, "\" has a matrix without scale"));
        n.r = glm::normalize(
            glm::quat_cast(glm::mat3(vec3(mat[0]) / n.s.x, vec3(mat[1]) / n.s.y, vec3(mat[2]) / n.s.z)));
      } else {
        if (src.translation.size() == 3)
          n.t = mirror(vec3(float(src.translation[0]), float(src.translation[1]), float(src.translation[2])));
        // glTF stores a quaternion as x, y, z, w, while the constructor takes w first.
        if (src.rotation.size() == 4)
          n.r = glm::normalize(mirror(quat(float(src.rotation[3]), float(src.rotation[0]),
                                           float(src.rotation[1]), float(src.rotation[2]))));
        // Scale needs no mirroring: the two sign changes on the X axis cancel.
        if (src.scale.size() == 3) n.s = vec3(float(src.scale[0]), float(src.scale[1]), float(src.scale[2]));
      }
      // One sum is enough, since a NaN or an infinity in a term leaves the total not finite. It
      // also catches NaN from a matrix, which passes the scale test above.
      if (!std::isfinite(n.t.x + n.t.y + n.t.z + n.s.x + n.s.y + n.s.z + n.r.x + n.r.y + n.r.z + n.r.w))
        return fail(str("node \"", n.name, "\" has a transform that is not finite"));
    }
    return true;
  }

  bool skins() {
    // Pose holds one set of joint matrices, and finish reads skins[0] only.
    if (m.skins.size() > 1)
      return fail(str("the file has ", m.skins.size(), " skins; a model has at most one"));
    for (std::size_t si = 0; si < m.skins.size(); ++si) {
      const tinygltf::Skin& s = m.skins[si];
      if (s.joints.empty() || s.joints.size() > std::size_t(kMaxJoints))
        return fail(str("skin \"", s.name, "\" has ", s.joints.size(), " joints; from 1 to ", kMaxJoints,
                        " are drawn"));
      GltfSkin skin;
      for (int j : s.joints) {
        if (j < 0 || j >= static_cast<int>(m.nodes.size()))
          return fail(str("skin \"", s.name, "\" names joint node ", j, ", which is not in the file"));
        skin.joints.push_back(new_index[static_cast<std::size_t>(j)]);
      }
      // A skin without inverse bind matrices keeps these identities, as the format defines.
      skin.inverse_bind.assign(s.joints.size(), glm::mat4(1));
      if (s.inverseBindMatrices >= 0) {
        std::vector<float> f;
        if (!read_floats(m, s.inverseBindMatrices, 16, f, error)) return false;
        if (f.size() < s.joints.size() * 16)
          return fail(str("skin \"", s.name, "\" has fewer inverse bind matrices than joints"));
        for (std::size_t j = 0; j < s.joints.size(); ++j) {
          glm::mat4 mat;
          std::memcpy(&mat[0][0], &f[j * 16], sizeof mat);
          // Mirrored in the same way as the nodes: the two inner mirrorings cancel in node *
          // inverse_bind, leaving the mirrored form of the file's own product.
          skin.inverse_bind[j] = mirror(mat);
        }
      }
      a.skins.push_back(std::move(skin));
    }
    return true;
  }

  // Gives 0 for no texture, UINT32_MAX with `error` set when the file's numbers lead nowhere, and
  // otherwise an id to draw with. An unreadable image is not a failure of the load: a colour map
  // becomes the placeholder, and other maps are left out.
  uint32_t image_texture(int texture, bool srgb, const char* slot, const std::string& material,
                         std::vector<uint32_t>& image_ids) {
    if (texture < 0) return 0;
    if (texture >= static_cast<int>(m.textures.size())) {
      fail(str("material \"", material, "\": ", slot, " texture ", texture, " is not in the file (it has ",
               m.textures.size(), ")"));
      return UINT32_MAX;
    }
    const int src = m.textures[static_cast<std::size_t>(texture)].source;
    if (src < 0 || src >= static_cast<int>(m.images.size())) {
      fail(str("material \"", material, "\": ", slot, " texture ", texture, " names image ", src,
               ", which is not in the file (it has ", m.images.size(), ")"));
      return UINT32_MAX;
    }
    // One slot per image for the whole file, so materials that share an image share a texture. Its
    // first use settles the name, the srgb flag and the filter.
    uint32_t& id = image_ids[static_cast<std::size_t>(src)];
    if (!id) {
      auto t = std::make_unique<TextureData>();
      const tinygltf::Image& img = m.images[static_cast<std::size_t>(src)];
      t->name = str(a.name, "/", img.name.empty() ? str("image ", src) : img.name);
      t->srgb = srgb;
      const int sampler = m.textures[static_cast<std::size_t>(texture)].sampler;
      if (sampler >= 0 && sampler < static_cast<int>(m.samplers.size()))
        t->nearest =
            m.samplers[static_cast<std::size_t>(sampler)].magFilter == TINYGLTF_TEXTURE_FILTER_NEAREST;
      std::string why;
      if (keep_image(m, noted, src, *t, why)) {
        texture_table().push_back(std::move(t));
        // The size after the push is the new entry's index plus one, which is its id.
        id = static_cast<uint32_t>(texture_table().size());
      } else {
        // The model is still worth drawing; the texture shows what went wrong.
        log::error(str(a.file, ": material \"", material, "\": ", slot, " texture: ", why,
                       "; drawing a placeholder texture"));
        // Remembered in the image's slot, so other materials naming the same image neither try it
        // nor log it again.
        id = kUnreadable;
      }
    }
    if (id == kUnreadable) return srgb ? placeholder() : 0;  // a placeholder normal would only mislead
    return id;
  }

  // Magenta and black squares, one per file, for colour maps that cannot be read.
  uint32_t placeholder() {
    // Made when first needed, so a file whose images can all be read adds none. It has neither PNG
    // bytes nor a file, and texture_pixels therefore hands out its rgba as it is.
    if (!placeholder_id) {
      auto t = std::make_unique<TextureData>();
      t->name = str(a.name, "/placeholder");
      t->width = t->height = 2;
      t->rgba.assign(std::begin(kPlaceholderRgba), std::end(kPlaceholderRgba));
      t->srgb = true;
      t->nearest = true;
      texture_table().push_back(std::move(t));
      placeholder_id = static_cast<uint32_t>(texture_table().size());
    }
    return placeholder_id;
  }

  bool materials() {
    std::vector<uint32_t> image_ids(m.images.size(), 0);
    for (const tinygltf::Material& src : m.materials) {
      auto mat = std::make_shared<Material>();
      mat->set_name(src.name);
      const auto& pbr = src.pbrMetallicRoughness;
      const auto& f = pbr.baseColorFactor;
      // The alpha factor is a coverage, not a colour, and is copied without the display curve.
      if (f.size() == 4)
        mat->color = Color{to_display(f[0]), to_display(f[1]), to_display(f[2]), float(f[3])};
      // Only BLEND keeps its alpha; any other mode, MASK included, is made fully opaque.
      if (src.alphaMode != "BLEND") mat->color.a = 1;
      mat->metallic = static_cast<float>(pbr.metallicFactor);
      mat->roughness = static_cast<float>(pbr.roughnessFactor);
      mat->double_sided = src.doubleSided;
      if (src.emissiveFactor.size() == 3 &&
          (src.emissiveFactor[0] > 0 || src.emissiveFactor[1] > 0 || src.emissiveFactor[2] > 0)) {
        mat->emission = true;
        mat->emission_color = Color{to_display(src.emissiveFactor[0]), to_display(src.emissiveFactor[1]),
                                    to_display(src.emissiveFactor[2]), 1};
      }
      struct Slot {
        int texture;
        bool srgb;
        const char* name;
        uint32_t* to;
      } slots[] = {{pbr.baseColorTexture.index, true, "base colour", &mat->maps.base},
                   {src.normalTexture.index, false, "normal", &mat->maps.normal},
                   {pbr.metallicRoughnessTexture.index, false, "metallic-roughness", &mat->maps.metal_rough},
                   {src.occlusionTexture.index, false, "occlusion", &mat->maps.occlusion},
                   {src.emissiveTexture.index, true, "emissive", &mat->maps.emission}};
      for (const Slot& s : slots) {
        const uint32_t id = image_texture(s.texture, s.srgb, s.name, src.name, image_ids);
        // Only a wrong reference in the file ends the load here.
        if (id == UINT32_MAX) return false;
        *s.to = id;
      }
      // With an emissive map but a factor of zero, the format's default, white stands in for the
      // factor and emission is turned on for the map.
      if (mat->maps.emission && !mat->emission) {
        mat->emission = true;
        mat->emission_color = Color{1, 1, 1, 1};
      }
      // Pushed in the file's order, so a primitive's material number indexes this list directly.
      a.materials.emplace_back(std::move(mat));
    }
    return true;
  }

  // Appends one primitive's vertices and indices; the range is added to the asset.
  bool primitive(const tinygltf::Primitive& p, const std::string& where, int joint_count) {
    // -1 is the library's value for a mode the file leaves out, which the format defines as
    // triangles.
    if (p.mode != -1 && p.mode != TINYGLTF_MODE_TRIANGLES) return fail(where + ": only triangles are drawn");
    auto attr = [&](const char* name) {
      auto it = p.attributes.find(name);
      return it == p.attributes.end() ? -1 : it->second;
    };
    const int pos_at = attr("POSITION");
    if (pos_at < 0) return fail(where + ": no POSITION");
    std::vector<float> pos, nrm, uv, tan, joints, weights;
    if (!read_floats(m, pos_at, 3, pos, error)) return fail(where + ": " + error);
    // POSITION sets the vertex count; every other attribute has to match it.
    const std::size_t n = pos.size() / 3;
    auto optional = [&](const char* name, int comps, std::vector<float>& out) {
      const int at = attr(name);
      if (at < 0) return true;
      if (!read_floats(m, at, comps, out, error)) return fail(where + ": " + name + ": " + error);
      if (out.size() != n * std::size_t(comps))
        return fail(where + ": " + name + " has another vertex count");
      return true;
    };
    // An attribute the file does not have leaves its vector empty, and the code below tests for
    // that.
    if (!optional("NORMAL", 3, nrm) || !optional("TEXCOORD_0", 2, uv) || !optional("TANGENT", 4, tan) ||
        !optional("JOINTS_0", 4, joints) || !optional("WEIGHTS_0", 4, weights))
      return false;
    // The asset's primitives share one vertex array, so this one's indices are shifted by `base`
    // when they are stored. A failure further on need not take the vertices out again, since the
    // whole asset is dropped.
    const auto base = static_cast<uint32_t>(a.vertices.size());
    a.vertices.resize(a.vertices.size() + n);
    for (std::size_t i = 0; i < n; ++i) {
      SkinVertex& v = a.vertices[base + i];
      v.pos = mirror(vec3(pos[i * 3], pos[i * 3 + 1], pos[i * 3 + 2]));
      if (!nrm.empty()) v.normal = mirror(vec3(nrm[i * 3], nrm[i * 3 + 1], nrm[i * 3 + 2]));
      if (!uv.empty()) v.uv = vec2(uv[i * 2], uv[i * 2 + 1]);
      // The direction is mirrored in x. A mirror also reverses the cross product of normal and
      // tangent, so the sign in w flips to keep the bitangent in its place.
      if (!tan.empty()) v.tangent = vec4(-tan[i * 4], tan[i * 4 + 1], tan[i * 4 + 2], -tan[i * 4 + 3]);
      if (joint_count > 0) {
        float sum = 0;
        for (int k = 0; k < 4; ++k) {
          // Without weights, the vertex follows its first joint entirely. Negative weights count
          // as 0.
          const float w =
              weights.empty() ? (k == 0 ? 1.0f : 0.0f) : std::max(0.0f, weights[i * 4 + std::size_t(k)]);
          const float j = joints.empty() ? 0.0f : joints[i * 4 + std::size_t(k)];
          // Only joints with some weight are checked. Files may leave anything in unused slots,
          // and those are stored as joint 0.
          if (w > 0 && !(j >= 0 && j < float(joint_count)))
            return fail(str(where, ": a vertex names joint ", j, ", the skin has ", joint_count));
          v.joints[k] = static_cast<uint8_t>(w > 0 ? j : 0);
          v.weights[k] = w;
          sum += w;
        }
        // With no weight at all, the joint slots were all set to 0 above, so the vertex is bound
        // wholly to joint 0.
        if (sum <= 0) {
          v.weights[0] = 1;
        } else {
          // Brings the sum to 1: weights 2, 1, 1, 0 become 0.5, 0.25, 0.25, 0. skin_on_cpu adds
          // the weighted positions without dividing, so it depends on this.
          for (float& w : v.weights) w /= sum;
        }
      }
    }
    std::vector<uint32_t> idx;
    if (p.indices >= 0) {
      if (!read_indices(m, p.indices, idx, error)) return fail(where + ": " + error);
    } else {
      // A primitive without indices uses its vertices in order, three to a triangle.
      idx.resize(n);
      for (std::size_t i = 0; i < n; ++i) idx[i] = static_cast<uint32_t>(i);
    }
    if (idx.size() % 3) return fail(where + ": the index count is not a multiple of 3");
    for (uint32_t i : idx)
      if (i >= n) return fail(str(where, ": index ", i, " is past the ", n, " vertices"));
    // Mirroring turned the faces inside out; the engine's meshes keep cross(b - a, c - a) outward.
    for (std::size_t i = 0; i < idx.size(); i += 3) std::swap(idx[i + 1], idx[i + 2]);
    // This has to follow the swap of the winding above, or the computed normals would point
    // inward. The cross products are summed at full length, so larger triangles weigh more in a
    // shared vertex's normal.
    if (nrm.empty()) {
      for (std::size_t i = 0; i < idx.size(); i += 3) {
        SkinVertex* t[3] = {&a.vertices[base + idx[i]], &a.vertices[base + idx[i + 1]],
                            &a.vertices[base + idx[i + 2]]};
        const vec3 fn = glm::cross(t[1]->pos - t[0]->pos, t[2]->pos - t[0]->pos);
        for (SkinVertex* v : t) v->normal += fn;
      }
      for (std::size_t i = 0; i < n; ++i) {
        vec3& v = a.vertices[base + i].normal;
        const float len = glm::length(v);
        // A vertex that no triangle uses, or only triangles without area, has no direction to
        // scale and gets straight up.
        v = len > 1e-12f ? v / len : vec3(0, 1, 0);
      }
    }
    // compute_tangents reads the normals, so this comes after they are settled. The indices are
    // still relative to this primitive, matching the pointer to its first vertex.
    if (tan.empty() && !uv.empty()) compute_tangents(&a.vertices[base], n, idx.data(), idx.size());
    GltfAsset::Range r;
    r.first_index = static_cast<uint32_t>(a.indices.size());
    r.count = static_cast<uint32_t>(idx.size());
    for (uint32_t i : idx) a.indices.push_back(base + i);
    add_levels(r, idx, base, n, joint_count > 0);
    a.ranges.push_back(r);
    return true;
  }

  // The coarser levels of one primitive after its own indices. One that would save little of the
  // level before it is that level again.
  void add_levels(GltfAsset::Range& r, const std::vector<uint32_t>& idx, uint32_t base, std::size_t n,
                  bool skinned) {
    // Level 0 is the full mesh. Each coarser level starts as a copy of the range before it and is
    // replaced only if simplifying pays, so every level can be drawn.
    r.lod_first[0] = r.first_index;
    r.lod_count[0] = r.count;
    std::vector<uint32_t> out(idx.size());
    clustered.resize(idx.size());
    for (int level = 1; level < kLodLevels; ++level) {
      r.lod_first[level] = r.lod_first[level - 1];
      r.lod_count[level] = r.lod_count[level - 1];
      // A small mesh repeats its full range at every level.
      if (idx.size() / 3 < kLodMinTriangles) continue;
      // Whole triangles, as a count of indices: with a share of 0.5, 1001 triangles give 500.5,
      // cut to 500, so the target is 1500.
      const auto target = static_cast<std::size_t>(float(idx.size() / 3) * kLodShare[level]) * 3;
      // The error allowed grows with the level, as a share of the mesh's size.
      const float allowed = level == 1 ? 0.02f : 0.05f;
      const float* pos = &a.vertices[base].pos.x;
      // Each level is simplified from the full mesh and not from the level before, so errors do
      // not pile up. `pos` steps by whole vertices, and the indices are relative to `base`.
      std::size_t got = meshopt_simplify(out.data(), idx.data(), idx.size(), pos, n, sizeof(SkinVertex),
                                         target, allowed, 0, nullptr);
      // More than a quarter over the target counts as held back: for a target of 1500 indices,
      // anything above 1875.
      if (skinned && got > target + target / 4) {
        // Held back by its seams and the borders of its pieces (as a character's are): its vertices
        // clustered instead, when that strays no further. Not for other meshes: clustering takes
        // away thin parts (a lamp's pole) whole.
        float strayed = 0;
        const std::size_t loose = meshopt_simplifySloppy(clustered.data(), idx.data(), idx.size(), pos, n,
                                                         sizeof(SkinVertex), target, allowed, &strayed);
        if (loose > 0 && loose < got && strayed <= allowed) {
          std::copy(clustered.begin(), clustered.begin() + static_cast<std::ptrdiff_t>(loose), out.begin());
          got = loose;
        }
      }
      // A level has to drop at least 15 percent of the one before: after 3000 indices, a result
      // above 2550 is not stored. A simplification that leaves nothing is passed over as well.
      if (got == 0 || float(got) > float(r.lod_count[level - 1]) * 0.85f) continue;
      r.lod_first[level] = static_cast<uint32_t>(a.indices.size());
      r.lod_count[level] = static_cast<uint32_t>(got);
      for (std::size_t i = 0; i < got; ++i) a.indices.push_back(base + out[i]);
    }
  }

  // Turns each animation into channels on the renumbered nodes, with values mirrored like the rest
  // pose and times counted from the clip's first key.
  bool clips() {
    for (const tinygltf::Animation& src : m.animations) {
      GltfClip clip;
      clip.name = src.name;
      float start = std::numeric_limits<float>::max(), end = 0;
      for (std::size_t ci = 0; ci < src.channels.size(); ++ci) {
        const tinygltf::AnimationChannel& ch = src.channels[ci];
        const std::string where = str("animation \"", src.name, "\" channel ", ci);
        if (ch.target_path == "weights") continue;  // morph weights are not drawn
        GltfChannel c;
        if (ch.target_path == "translation") {
          c.path = GltfChannel::kTranslation;
        } else if (ch.target_path == "rotation") {
          c.path = GltfChannel::kRotation;
        } else if (ch.target_path == "scale") {
          c.path = GltfChannel::kScale;
        } else {
          return fail(where + ": unknown path \"" + ch.target_path + "\"");
        }
        if (ch.target_node < 0 || ch.target_node >= static_cast<int>(m.nodes.size()))
          return fail(str(where, ": node ", ch.target_node, " is not in the file"));
        c.node = new_index[static_cast<std::size_t>(ch.target_node)];
        if (ch.sampler < 0 || ch.sampler >= static_cast<int>(src.samplers.size()))
          return fail(str(where, ": sampler ", ch.sampler, " is not in the animation"));
        const tinygltf::AnimationSampler& s = src.samplers[static_cast<std::size_t>(ch.sampler)];
        if (s.interpolation == "STEP") {
          c.interp = GltfChannel::kStep;
        } else if (s.interpolation == "CUBICSPLINE") {
          c.interp = GltfChannel::kCubic;
        } else {
          // A missing or unknown interpolation name is taken as linear, the format's default.
          c.interp = GltfChannel::kLinear;
        }
        if (!read_floats(m, s.input, 1, c.times, error)) return fail(where + ": " + error);
        const int comps = c.path == GltfChannel::kRotation ? 4 : 3;
        std::vector<float> v;
        if (!read_floats(m, s.output, comps, v, error)) return fail(where + ": " + error);
        // A cubic key holds three values, the tangent in, the value and the tangent out: ten cubic
        // rotation keys need 10 * 3 * 4 = 120 floats.
        const std::size_t keys = c.times.size(), per = c.interp == GltfChannel::kCubic ? 3 : 1;
        if (keys == 0 || v.size() != keys * per * std::size_t(comps))
          return fail(where + ": the key times and values do not match");
        // Pose::sample finds its key by binary search, which needs the times in order. Equal times
        // are let through.
        for (std::size_t k = 1; k < keys; ++k)
          if (c.times[k] < c.times[k - 1]) return fail(where + ": key times go back");
        c.values.resize(keys * per);
        for (std::size_t k = 0; k < c.values.size(); ++k) {
          const float* e = &v[k * std::size_t(comps)];
          if (c.path == GltfChannel::kRotation) {
            // Cubic tangents go through the same change of signs as the values; as it is linear,
            // the mirrored curve stays the mirror of the curve. They are not normalised, as they
            // are not rotations themselves.
            const quat q = mirror(quat(e[3], e[0], e[1], e[2]));
            c.values[k] = vec4(q.x, q.y, q.z, q.w);
          } else {
            const vec3 p =
                c.path == GltfChannel::kTranslation ? mirror(vec3(e[0], e[1], e[2])) : vec3(e[0], e[1], e[2]);
            c.values[k] = vec4(p, 0);
          }
        }
        start = std::min(start, c.times.front());
        end = std::max(end, c.times.back());
        clip.channels.push_back(std::move(c));
      }
      if (clip.channels.empty()) start = end = 0;
      // Blender starts at frame 1; a clip runs from its first key.
      for (GltfChannel& c : clip.channels)
        for (float& t : c.times) t -= start;
      // All channels were moved by the same start, so they stay in step: keys from 0.5 to 2.5
      // seconds become 0 to 2, and the length is 2.
      clip.length = std::max(0.0f, end - start);
      a.clips.push_back(std::move(clip));
    }
    return true;
  }
};

// The first mesh id not yet given out. Each asset takes a run of consecutive ids, one per range,
// and this moves on only when its load has succeeded.
uint16_t g_next_mesh = kPrimitiveCount;

template <class T>
T lerp(const T& a, const T& b, float t) {
  return a + (b - a) * t;
}

}  // namespace

// Null for 0 and for ids past the table. The pointer is good until forget_gltf_assets.
const TextureData* texture(uint32_t id) {
  const auto& t = texture_table();
  return id >= 1 && id <= t.size() ? t[id - 1].get() : nullptr;
}
uint32_t texture_count() { return static_cast<uint32_t>(texture_table().size()); }

// The pixels come from one of three places: ready-made rgba, PNG bytes kept in memory, or the
// place in the model's file. A texture that fails is marked broken, so later calls neither try nor
// log it again. A broken colour map gives the placeholder, any other gives false.
bool texture_pixels(const TextureData& t, TexturePixels& out) {
  out.nearest = t.nearest;
  std::vector<unsigned char> read;
  if (!t.file.empty() && !t.broken) {
    std::ifstream in(t.file, std::ios::binary);
    read.resize(t.file_size);
    in.seekg(static_cast<std::streamoff>(t.file_at));
    int w = 0, h = 0;
    std::string why;
    // The file may have changed since the model was loaded, so the bytes are checked anew and
    // their size is compared with the one noted then.
    if (!in.read(reinterpret_cast<char*>(read.data()), static_cast<std::streamsize>(read.size())) ||
        !check_png(read.data(), read.size(), 0, w, h, why) || w != t.width || h != t.height) {
      t.broken = true;
      log::error(str("model texture \"", t.name, "\": its image is no longer in ", t.file,
                     t.srgb ? "; drawing a placeholder texture" : "; drawing without it"));
    }
  }
  const std::vector<uint8_t>& png = t.file.empty() ? t.png : read;
  if (t.png.empty() && t.file.empty()) {
    out.width = t.width;
    out.height = t.height;
    out.rgba = t.rgba;
    return !out.rgba.empty() && out.rgba.size() >= std::size_t(t.width) * std::size_t(t.height) * 4;
  }
  if (!t.broken) {
    tinygltf::Image image;
    std::string err, warn;
    // Without options the library's own decoder expands the channels to RGBA.
    if (tinygltf::LoadImageData(&image, 0, &err, &warn, 0, 0, png.data(), static_cast<int>(png.size()),
                                nullptr) &&
        image.width == t.width && image.height == t.height && to_rgba(image, out, err))
      return true;
    t.broken = true;
    log::error(str("model texture \"", t.name, "\": the image does not decode",
                   t.srgb ? "; drawing a placeholder texture" : "; drawing without it"));
  }
  if (!t.srgb) return false;
  out.width = out.height = 2;
  out.rgba.assign(std::begin(kPlaceholderRgba), std::end(kPlaceholderRgba));
  out.nearest = true;
  return true;
}

// With several nodes of the same name the first in the stored order, parents first, wins; -1 when
// there is none. clip_index searches the clips in the same way.
int GltfAsset::node_index(std::string_view n) const {
  for (std::size_t i = 0; i < nodes.size(); ++i)
    if (nodes[i].name == n) return static_cast<int>(i);
  return -1;
}
int GltfAsset::clip_index(std::string_view n) const {
  for (std::size_t i = 0; i < clips.size(); ++i)
    if (clips[i].name == n) return static_cast<int>(i);
  return -1;
}

// An asset owns the ids from its mesh_base up to, but not including, mesh_base plus its range
// count. Ids below kPrimitiveCount belong to no asset.
const GltfAsset* gltf_for_mesh(uint16_t mesh) {
  if (mesh < kPrimitiveCount) return nullptr;
  for (const auto& a : asset_table()) {
    if (mesh >= a->mesh_base && mesh < a->mesh_base + a->ranges.size()) return a.get();
  }
  return nullptr;
}

const std::vector<std::unique_ptr<GltfAsset>>& gltf_assets() { return asset_table(); }

// Ends the life of every asset and texture pointer handed out so far, and lets both kinds of id be
// given out again from the start. A Model, Pose or texture id kept from before must not be used
// afterwards.
void forget_gltf_assets() {
  asset_table().clear();
  texture_table().clear();
  g_next_mesh = kPrimitiveCount;
}

ModelLoadStats& load_stats_rw() {
  static ModelLoadStats s;
  return s;
}
const ModelLoadStats& model_load_stats() { return load_stats_rw(); }

// `out` is written and the asset enters its table only at the very end. On failure `out` is
// untouched, and the textures already added are taken out again.
bool load_gltf(const std::string& path, std::string_view name, Model& out, std::string& error) {
  const auto started = std::chrono::steady_clock::now();
  // Counts in its destructor, so every way out of the function is timed, failed loads too.
  struct Count {
    std::chrono::steady_clock::time_point t0;
    ~Count() {
      ++load_stats_rw().files;
      load_stats_rw().seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
  } count{started};
  tinygltf::TinyGLTF gltf;
  NotedImages noted;
  noted.file = path;
  noted.bin_at = glb_bin_offset(path);
  // Set before the parse, because the library calls it for the images while reading the file.
  gltf.SetImageLoader(note_image, &noted);
  tinygltf::Model m;
  std::string err, warn;
  bool ok = false;
  try {
    ok = gltf.LoadBinaryFromFile(&m, &err, &warn, path);
  } catch (const std::exception& e) {
    err = e.what();
  }
  if (!ok) {
    auto nl = err.find('\n');
    // Only the first line of the library's message is kept; without a line break, substr takes it
    // all.
    error = "cannot be read as glTF binary" + (err.empty() ? std::string() : " (" + err.substr(0, nl) + ")");
    return false;
  }
  const std::size_t textures_before = texture_table().size();
  auto asset = std::make_unique<GltfAsset>();
  asset->name = std::string(name);
  asset->file = path;
  Loader l{m, *asset, error, noted, {}};
  // A failed file leaves no textures behind.
  auto undo = [&] {
    texture_table().resize(textures_before);
    return false;
  };
  auto refuse = [&](std::string what) {
    error = std::move(what);
    return undo();
  };
  // nodes() goes first for its numbering, and the first step that fails stops the rest with its
  // own message in `error`.
  if (!l.nodes() || !l.skins() || !l.materials() || !l.clips()) return undo();

  Model model;
  model.name = std::string(name);
  Pose rest;
  rest.asset = asset.get();
  // Works out the model-space matrix of every node at rest, which becomes each part's `local`
  // below.
  rest.reset(asset.get());
  // Parts in the order of the nodes: one per primitive of each node with a mesh.
  std::vector<const tinygltf::Node*> source(m.nodes.size());
  // source[k] is the file's node for the asset's node k, so the parts come out in the asset's
  // order.
  for (std::size_t g = 0; g < m.nodes.size(); ++g)
    source[static_cast<std::size_t>(l.new_index[g])] = &m.nodes[g];
  // Skinned and plain uses of a mesh are stored apart, as only the first get joints and weights:
  // mesh 3 has key 6 when plain and 7 when skinned.
  std::map<std::pair<std::size_t, std::size_t>, uint16_t> shared;  // (mesh and skinned, primitive) -> id
  for (std::size_t k = 0; k < source.size(); ++k) {
    const tinygltf::Node* src = source[k];
    if (src->mesh < 0) continue;
    if (src->mesh >= static_cast<int>(m.meshes.size()))
      return refuse(str("node \"", src->name, "\" names mesh ", src->mesh, ", which is not in the file"));
    const bool skinned = src->skin >= 0;
    if (skinned && src->skin >= static_cast<int>(asset->skins.size()))
      return refuse(str("node \"", src->name, "\" names skin ", src->skin, ", which is not in the file"));
    const tinygltf::Mesh& mesh = m.meshes[static_cast<std::size_t>(src->mesh)];
    for (std::size_t pi = 0; pi < mesh.primitives.size(); ++pi) {
      const tinygltf::Primitive& p = mesh.primitives[pi];
      const std::string where = str("mesh \"", mesh.name, "\" primitive ", pi);
      // Ids are 16 bits wide. g_next_mesh does not move until the load succeeds, so the ranges
      // this file has added so far are counted on top.
      if (g_next_mesh + asset->ranges.size() >= 0xffff) return refuse("too many meshes are loaded");
      if (p.material >= static_cast<int>(asset->materials.size()))
        return refuse(str(where, ": material ", p.material, " is not in the file"));
      // A mesh placed by several nodes (bolts, lamps) is stored once.
      const std::pair<std::size_t, std::size_t> key{std::size_t(src->mesh) * 2 + (skinned ? 1 : 0), pi};
      auto seen = shared.find(key);
      if (seen == shared.end()) {
        if (!l.primitive(p, where, skinned ? static_cast<int>(asset->skins[0].joints.size()) : 0))
          return undo();
        // primitive() adds its range last, so its id is the count less one: with g_next_mesh at
        // 20, the third range gets 22.
        seen = shared.emplace(key, static_cast<uint16_t>(g_next_mesh + asset->ranges.size() - 1)).first;
      }
      ModelPart part;
      part.mesh = seen->second;
      part.local = rest.node[k];
      part.node = static_cast<int>(k);
      part.skinned = skinned;
      const GltfAsset::Range& range = asset->ranges[seen->second - g_next_mesh];
      // Ends one past the last level whose indices are not the full mesh's: if level 1 only
      // repeats level 0 but level 2 has its own, `levels` is 3.
      for (int level = 1; level < kLodLevels; ++level)
        if (range.lod_first[level] != range.first_index) part.levels = static_cast<uint8_t>(level + 1);
      part.material =
          p.material >= 0 ? asset->materials[static_cast<std::size_t>(p.material)] : Ref<Material>();
      model.parts.push_back(std::move(part));
    }
  }
  if (model.parts.empty()) return refuse("the file has no mesh to draw");
  // The bounding sphere of the rest pose, with room for limbs that swing out.
  bool any_skin = false;
  for (const ModelPart& part : model.parts) {
    const auto& r = asset->ranges[part.mesh - g_next_mesh];
    for (uint32_t i = r.first_index; i < r.first_index + r.count; ++i) {
      // Skinned vertices are measured where the file puts them, without the node's transform,
      // because the joint matrices place them. Only the full level's indices are walked; the
      // others reuse the same vertices.
      const vec3 p = part.skinned ? asset->vertices[asset->indices[i]].pos
                                  : vec3(part.local * vec4(asset->vertices[asset->indices[i]].pos, 1));
      model.radius = std::max(model.radius, glm::length(p));
    }
    any_skin = any_skin || part.skinned;
  }
  // Applied when there is a skin or a clip: a radius of 2 becomes 2.6.
  if (any_skin || !asset->clips.empty()) model.radius *= 1.3f;
  // Must be the value g_next_mesh had when the part ids were made above, so nothing in between may
  // move it.
  asset->mesh_base = g_next_mesh;
  g_next_mesh = static_cast<uint16_t>(g_next_mesh + asset->ranges.size());
  // Taken before the asset moves into the table. Moving the unique_ptr does not move the asset, so
  // the pointer holds.
  model.gltf = asset.get();
  asset_table().push_back(std::move(asset));
  out = std::move(model);
  return true;
}

// ---------------------------------------------------------------- Pose

void Pose::reset(const GltfAsset* a) {
  // Sizes every array to the asset, the from_ ones too, because cross_fade copies into them
  // without resizing. A null asset empties them all.
  asset = a;
  const std::size_t n = a ? a->nodes.size() : 0;
  t.resize(n);
  r.resize(n);
  s.resize(n);
  from_t.resize(n);
  from_r.resize(n);
  from_s.resize(n);
  node.resize(n);
  joints.resize(a && !a->skins.empty() ? a->skins[0].joints.size() : 0);
  rest();
  finish();
}

// Sets only the transforms relative to each parent; `node` and `joints` keep their old matrices
// until finish().
void Pose::rest() {
  if (!asset) return;
  for (std::size_t i = 0; i < t.size(); ++i) {
    t[i] = asset->nodes[i].t;
    r[i] = asset->nodes[i].r;
    s[i] = asset->nodes[i].s;
  }
}

// Lays a clip over the transforms already there, by `weight`; nodes it has no channel for are left
// alone. A clip number out of range, such as the -1 of clip_index, does nothing. Time is held to
// the first and last key, so looping is up to the caller.
void Pose::sample(int clip, float time, float weight) {
  if (!asset || clip < 0 || clip >= static_cast<int>(asset->clips.size()) || weight <= 0) return;
  const GltfClip& c = asset->clips[static_cast<std::size_t>(clip)];
  for (const GltfChannel& ch : c.channels) {
    const std::size_t keys = ch.times.size();
    // The first key later than `time`. For keys at 0, 1 and 2, time 1 gives hi = 2 and so lo = 1
    // with u = 0; 0 means before the first key, and `keys` means at or past the last.
    const auto hi_it = std::upper_bound(ch.times.begin(), ch.times.end(), time);
    const std::size_t hi = static_cast<std::size_t>(hi_it - ch.times.begin());
    const bool cubic = ch.interp == GltfChannel::kCubic;
    // The value is the middle one of a cubic key's three: key 2 is at index 7.
    auto value = [&](std::size_t k) { return ch.values[cubic ? k * 3 + 1 : k]; };
    vec4 v;
    if (hi == 0) {
      v = value(0);
    } else if (hi >= keys) {
      v = value(keys - 1);
    } else {
      const std::size_t lo = hi - 1;
      const float span = ch.times[hi] - ch.times[lo];
      const float u = span > 0 ? std::clamp((time - ch.times[lo]) / span, 0.0f, 1.0f) : 0.0f;
      if (ch.interp == GltfChannel::kStep) {
        v = value(lo);
      } else if (cubic) {
        // A cubic Hermite curve from the tangent out of the lower key to the tangent into the
        // upper one. The tangents are per second, so they are multiplied by the span, since u runs
        // from 0 to 1.
        const float u2 = u * u, u3 = u2 * u;
        const vec4 p0 = value(lo), m0 = ch.values[lo * 3 + 2] * span;
        const vec4 p1 = value(hi), m1 = ch.values[hi * 3] * span;
        v = (2 * u3 - 3 * u2 + 1) * p0 + (u3 - 2 * u2 + u) * m0 + (-2 * u3 + 3 * u2) * p1 + (u3 - u2) * m1;
      } else if (ch.path == GltfChannel::kRotation) {
        const vec4 a = value(lo), b = value(hi);
        const quat q = glm::slerp(quat(a.w, a.x, a.y, a.z), quat(b.w, b.x, b.y, b.z), u);
        v = vec4(q.x, q.y, q.z, q.w);
      } else {
        v = lerp(value(lo), value(hi), u);
      }
    }
    const auto i = static_cast<std::size_t>(ch.node);
    switch (ch.path) {
      case GltfChannel::kTranslation:
        t[i] = weight >= 1 ? vec3(v) : lerp(t[i], vec3(v), weight);
        break;
      case GltfChannel::kScale:
        s[i] = weight >= 1 ? vec3(v) : lerp(s[i], vec3(v), weight);
        break;
      case GltfChannel::kRotation: {
        // Cubic interpolation does not keep unit length, so the quaternion is normalised before it
        // is used or blended.
        quat q = glm::normalize(quat(v.w, v.x, v.y, v.z));
        r[i] = weight >= 1 ? q : glm::normalize(glm::slerp(r[i], q, weight));
        break;
      }
    }
  }
}

// Each clip is sampled in full over the rest pose and the two results are blended, so a node that
// only one clip moves fades to or from rest. A clip number out of range stands for the rest pose.
// finish() is left to the caller.
void Pose::cross_fade(int from, float from_time, int to, float to_time, float w) {
  rest();
  sample(from, from_time, 1);
  std::copy(t.begin(), t.end(), from_t.begin());
  std::copy(r.begin(), r.end(), from_r.begin());
  std::copy(s.begin(), s.end(), from_s.begin());
  // Without this second rest, nodes that only the first clip moves would keep its values in the
  // second pose.
  rest();
  sample(to, to_time, 1);
  w = std::clamp(w, 0.0f, 1.0f);
  for (std::size_t i = 0; i < t.size(); ++i) {
    t[i] = lerp(from_t[i], t[i], w);
    s[i] = lerp(from_s[i], s[i], w);
    r[i] = glm::normalize(glm::slerp(from_r[i], r[i], w));
  }
}

// A parent always has a lower index than its children, so its matrix is ready when they need it.
void Pose::finish() {
  if (!asset) return;
  for (std::size_t i = 0; i < node.size(); ++i) {
    const glm::mat4 local = trs(t[i], r[i], s[i]);
    const int p = asset->nodes[i].parent;
    node[i] = p >= 0 ? node[static_cast<std::size_t>(p)] * local : local;
  }
  if (!asset->skins.empty()) {
    const GltfSkin& skin = asset->skins[0];
    // The inverse bind matrix takes a vertex from the bind pose into the joint's own space, and
    // the joint's node then puts it where the pose has it.
    for (std::size_t j = 0; j < joints.size(); ++j)
      joints[j] = node[static_cast<std::size_t>(skin.joints[j])] * skin.inverse_bind[j];
  }
}

// Gives every vertex a tangent along growing u, from the triangles around it. The normals must be
// set before the call; tangents already there are overwritten.
void compute_tangents(SkinVertex* v, std::size_t count, const uint32_t* indices, std::size_t index_count) {
  std::vector<vec3> along_u(count, vec3(0)), along_v(count, vec3(0));
  for (std::size_t i = 0; i + 2 < index_count; i += 3) {
    const uint32_t a = indices[i], b = indices[i + 1], c = indices[i + 2];
    if (a >= count || b >= count || c >= count) continue;
    const vec3 e1 = v[b].pos - v[a].pos, e2 = v[c].pos - v[a].pos;
    const vec2 d1 = v[b].uv - v[a].uv, d2 = v[c].uv - v[a].uv;
    const float det = d1.x * d2.y - d2.x * d1.y;
    // The determinant is twice the triangle's area in UV space. Near zero the UVs fall on a line
    // or a point and show no direction.
    if (std::abs(det) < 1e-12f) continue;
    // Weighted by the triangle's size in the surface, as the sums below are not normalised.
    const float r = 1.0f / det, area = glm::length(glm::cross(e1, e2));
    // Solves e1 = su * d1.x + sv * d1.y and the same for e2. With d1 = (1, 0) and d2 = (0, 1) this
    // is simply su = e1 and sv = e2.
    const vec3 su = (e1 * d2.y - e2 * d1.y) * r, sv = (e2 * d1.x - e1 * d2.x) * r;
    const float lu = glm::length(su), lv = glm::length(sv);
    if (!(lu > 1e-20f) || !(lv > 1e-20f)) continue;
    for (uint32_t k : {a, b, c}) {
      along_u[k] += su * (area / lu);
      along_v[k] += sv * (area / lv);
    }
  }
  for (std::size_t i = 0; i < count; ++i) {
    const vec3 n = v[i].normal;
    // Takes out the part along the normal, so the tangent lies in the surface.
    vec3 t = along_u[i] - n * glm::dot(n, along_u[i]);
    float len = glm::length(t);
    if (!(len > 1e-6f)) {
      // No UV direction here: any vector across the normal keeps the frame whole.
      t = glm::cross(n, std::abs(n.y) < 0.9f ? vec3(0, 1, 0) : vec3(1, 0, 0));
      len = glm::length(t);
      t = len > 1e-6f ? t / len : vec3(1, 0, 0);
      v[i].tangent = vec4(t, 1);
      continue;
    }
    t /= len;
    // w is chosen so that cross(n, t) * w points against growing v: when the cross product goes
    // along v, w is -1.
    v[i].tangent = vec4(t, glm::dot(glm::cross(n, t), along_v[i]) > 0 ? -1.0f : 1.0f);
  }
}

// Moves all the asset's vertices by the pose's joint matrices, so pose.finish() must have run. A
// vertex none of whose weighted joints the pose has comes out at the origin.
void skin_on_cpu(const GltfAsset& asset, const Pose& pose, std::vector<vec3>& out) {
  out.resize(asset.vertices.size());
  for (std::size_t i = 0; i < asset.vertices.size(); ++i) {
    const SkinVertex& v = asset.vertices[i];
    vec4 p(0);
    for (int k = 0; k < 4; ++k)
      if (v.weights[k] > 0 && v.joints[k] < pose.joints.size())
        p += v.weights[k] * (pose.joints[v.joints[k]] * vec4(v.pos, 1));
    out[i] = vec3(p);
  }
}

}  // namespace mf::render
