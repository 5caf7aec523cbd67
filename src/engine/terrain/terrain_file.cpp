/*
 * Turns the bytes of a terrain header and its PNGs into checked values, without opening files
 * itself. parse_header() fills a Header from the JSON, and decode_heights() then holds the height
 * PNG to that Header and scales its samples into a TerrainData. decode_rgba() needs no Header and
 * serves the splat map and textures. Both decoders check the chunk layout first and the dimensions
 * next, and only then decode pixels, so a refused image costs no pixel buffer. They write their
 * results only on success, whereas a failed parse_header() may leave its Header partly filled.
 */
#include "engine/terrain/terrain_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>

// Our own copy of the PNG reader, private to this file: only PNG, and no image larger than the
// terrain ever needs, so a forged size cannot ask for gigabytes.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
// Equals kMaxSamples, the longest side of a height grid. The slightly lower limit for colour
// images is checked in decode_rgba().
#define STBI_MAX_DIMENSIONS 4097
#include <stb/stb_image.h>

#include "platform/log.h"

namespace mf::engine::terrain {

namespace {

using nlohmann::json;

// The key must be present, so callers test for optional ones first. The value is checked as a
// double before it is narrowed to float. Messages start with "/key", which lets a caller put a
// longer path in front.
bool number(const json& j, const char* key, float& out, std::string& error, bool positive) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_number()) {
    error = str("/", key, ": must be a number");
    return false;
  }
  const double v = it->get<double>();
  if (!std::isfinite(v) || std::abs(v) > 1e6 || (positive && v <= 0)) {
    error = str("/", key, ": ", v, " is out of range");
    return false;
  }
  out = static_cast<float>(v);
  return true;
}

// A file name beside the header: no folders, so the header cannot reach outside its own.
bool file_name(const json& j, const std::string& where, const char* key, std::string& out, std::string& error,
               bool required) {
  auto it = j.find(key);
  // An absent optional name leaves `out` as it was, empty in a new Header, which means no such
  // image. A name that is present must be valid even when optional.
  if (it == j.end() && !required) return true;
  if (it == j.end() || !it->is_string() || it->get<std::string>().empty()) {
    error = str(where, "/", key, ": must be a file name");
    return false;
  }
  const std::string name = it->get<std::string>();
  // Both slash styles are refused whatever the platform, and the leading dot test also catches "."
  // and "..".
  if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos || name[0] == '.') {
    error = str(where, "/", key, ": \"", name, "\" must be a plain file name beside the header");
    return false;
  }
  out = name;
  return true;
}

// The PNG reader copies an empty data chunk into a buffer it has not made yet, and makes room for
// a chunk's stated length before it sees whether the file holds it; such files are refused first.
const char* chunk_problem(const uint8_t* png, std::size_t size) {
  if (size < 8 || std::memcmp(png, "\x89PNG\r\n\x1a\n", 8) != 0)
    return nullptr;  // the reader says what it is not
  std::size_t at = 8;
  // A chunk is a 4-byte big-endian length, a 4-byte type, the data and a 4-byte checksum, hence
  // the 12. The loop condition guarantees that length and type can be read and that size - at
  // cannot wrap. A 13-byte chunk at offset 8 needs 25 bytes, and the next starts at 33.
  while (at + 8 <= size) {
    const uint32_t len =
        uint32_t(png[at]) << 24 | uint32_t(png[at + 1]) << 16 | uint32_t(png[at + 2]) << 8 | png[at + 3];
    if (std::size_t(len) + 12 > size - at) return "is cut short";
    if (len == 0 && std::memcmp(png + at + 4, "IDAT", 4) == 0) return "has an empty image data chunk";
    at += 12 + std::size_t(len);
  }
  return nullptr;
}

}  // namespace

bool parse_header(std::string_view text, Header& out, std::string& error) {
  // With exceptions turned off, bad JSON comes back as a discarded value instead of a throw.
  const json j = json::parse(text.begin(), text.end(), nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    error = "not a JSON object";
    return false;
  }
  auto size = j.find("size");
  // Whole numbers only: 513.0 is parsed as a floating-point value and refused.
  if (size == j.end() || !size->is_array() || size->size() != 2 || !(*size)[0].is_number_integer() ||
      !(*size)[1].is_number_integer()) {
    error = "/size: must be [samples along x, samples along z]";
    return false;
  }
  // Compared as long long, so a huge value is refused before the narrowing to int could change it.
  const auto nx = (*size)[0].get<long long>(), nz = (*size)[1].get<long long>();
  if (nx < 2 || nz < 2 || nx > kMaxSamples || nz > kMaxSamples) {
    error = str("/size: [", nx, ", ", nz, "] must be 2 to ", kMaxSamples, " each");
    return false;
  }
  out.nx = static_cast<int>(nx);
  out.nz = static_cast<int>(nz);
  // Evaluation stops at the first failure, so `error` names the first bad field. The offset alone
  // may be zero or negative.
  if (!number(j, "cell", out.cell, error, true) || !number(j, "heightScale", out.height_scale, error, true) ||
      !number(j, "heightOffset", out.height_offset, error, false))
    return false;
  auto origin = j.find("origin");
  if (origin != j.end()) {
    if (!origin->is_array() || origin->size() != 2 || !(*origin)[0].is_number() ||
        !(*origin)[1].is_number() || !std::isfinite((*origin)[0].get<double>()) ||
        !std::isfinite((*origin)[1].get<double>())) {
      error = "/origin: must be [x, z]";
      return false;
    }
    out.x0 = (*origin)[0].get<float>();
    out.z0 = (*origin)[1].get<float>();
  }
  if (!file_name(j, "", "heights", out.heights, error, true) ||
      !file_name(j, "", "splat", out.splat, error, false))
    return false;
  auto mats = j.find("materials");
  if (mats != j.end()) {
    // The limit keeps i inside the fixed materials array. Entries the list does not reach keep
    // empty names and the default tile.
    if (!mats->is_array() || mats->size() > TerrainData::kMaterials) {
      error = str("/materials: must be a list of at most ", TerrainData::kMaterials);
      return false;
    }
    for (std::size_t i = 0; i < mats->size(); ++i) {
      const json& m = (*mats)[i];
      const std::string where = str("/materials/", i);
      if (!m.is_object()) {
        error = where + ": must be an object";
        return false;
      }
      Header::Material& mat = out.materials[i];
      if (!file_name(m, where, "color", mat.color, error, false) ||
          !file_name(m, where, "normal", mat.normal, error, false))
        return false;
      // number() treats a missing key as an error, so the optional tile is tested for first. A bad
      // one in the third material reads "/materials/2/tile: ...".
      if (m.contains("tile")) {
        std::string e;
        if (!number(m, "tile", mat.tile, e, true)) {
          error = where + e;
          return false;
        }
      }
    }
  }
  return true;
}

bool decode_heights(const Header& h, const uint8_t* png, std::size_t size, TerrainData& out,
                    std::string& error) {
  // stb_image takes the length as an int, so anything longer has to be refused before the cast.
  if (size == 0 || size > std::size_t(std::numeric_limits<int>::max())) {
    error = "empty";
    return false;
  }
  const int len = static_cast<int>(size);
  int w = 0, ht = 0, channels = 0;
  if (const char* problem = chunk_problem(png, size)) {
    error = problem;
    return false;
  }
  if (!stbi_info_from_memory(png, len, &w, &ht, &channels)) {
    error = str("not a PNG image (", stbi_failure_reason(), ")");
    return false;
  }
  // The loader would convert other depths and channel counts without complaint, so the format is
  // checked here, from the image's header alone.
  if (!stbi_is_16_bit_from_memory(png, len) || channels != 1) {
    error = "must be a 16-bit grey PNG";
    return false;
  }
  if (w != h.nx || ht != h.nz) {
    error = str("is ", w, " x ", ht, " where the header says ", h.nx, " x ", h.nz);
    return false;
  }
  stbi_us* data = stbi_load_16_from_memory(png, len, &w, &ht, &channels, 1);
  if (!data) {
    error = str("cannot be decoded (", stbi_failure_reason(), ")");
    return false;
  }
  out.nx = h.nx;
  out.nz = h.nz;
  out.cell = h.cell;
  out.x0 = h.x0;
  out.z0 = h.z0;
  // PNG rows run along +z, so row 0 is the grid's z0 edge.
  out.heights.resize(std::size_t(w) * std::size_t(ht));
  // Opposite extremes make the first sample set both bounds. lowest() is needed because heights
  // can be negative, and min() is the smallest positive float.
  float lo = std::numeric_limits<float>::max(), hi = std::numeric_limits<float>::lowest();
  for (std::size_t i = 0; i < out.heights.size(); ++i) {
    // With scale 0.01 and offset -20, a stored 5000 becomes 30 metres.
    const float v = float(data[i]) * h.height_scale + h.height_offset;
    out.heights[i] = v;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  // The buffer belongs to stb_image, so an early return added between the load and this call would
  // leak it.
  stbi_image_free(data);
  out.min_height = lo;
  out.max_height = hi;
  return true;
}

bool decode_rgba(const uint8_t* png, std::size_t size, int& width, int& height, std::vector<uint8_t>& rgba,
                 std::string& error) {
  if (size == 0 || size > std::size_t(std::numeric_limits<int>::max())) {
    error = "empty";
    return false;
  }
  const int len = static_cast<int>(size);
  int w = 0, h = 0, channels = 0;
  if (const char* problem = chunk_problem(png, size)) {
    error = problem;
    return false;
  }
  if (!stbi_info_from_memory(png, len, &w, &h, &channels)) {
    error = str("not a PNG image (", stbi_failure_reason(), ")");
    return false;
  }
  // Checked before the load, which would otherwise accept a side of 4097.
  if (w > kMaxImage || h > kMaxImage) {
    error = str("is ", w, " x ", h, ", larger than ", kMaxImage, " a side");
    return false;
  }
  // Asking for 4 channels expands every image to RGBA: grey is repeated in red, green and blue,
  // and missing alpha becomes 255. `channels` still reports the file's own count, so the copy
  // below uses 4.
  stbi_uc* data = stbi_load_from_memory(png, len, &w, &h, &channels, 4);
  if (!data) {
    error = str("cannot be decoded (", stbi_failure_reason(), ")");
    return false;
  }
  width = w;
  height = h;
  rgba.assign(data, data + std::size_t(w) * std::size_t(h) * 4);
  stbi_image_free(data);
  return true;
}

}  // namespace mf::engine::terrain
