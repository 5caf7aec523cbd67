// The Terrain component: its files, read once per process, and the flat ground that stands in.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "engine/terrain/terrain_file.h"
#include "platform/log.h"
#include "platform/terrain.h"

namespace mf {

namespace {

// Held in a function-local static, so it exists from the first call on. on_enable() reads it as it
// builds a path, so a later set_data_dir() affects only terrains that still have no data.
std::string& data_dir() {
  static std::string dir = MF_DATA_DIR;
  return dir;
}

// Keyed by the full path. The data is shared, so clearing the map leaves terrains that already
// hold it untouched. A path that failed to load has an entry too, holding its flat ground.
std::map<std::string, std::shared_ptr<const TerrainData>>& cache() {
  static std::map<std::string, std::shared_ptr<const TerrainData>> files;
  return files;
}

// Enabled terrains in the order they were enabled, the last one being active. The pointers do not
// own, so on_disable() has to take each one out again.
std::vector<Terrain*>& live_terrains() {
  static std::vector<Terrain*> list;
  return list;
}

// Binary mode keeps PNG bytes from being translated. An empty file still returns true with an
// empty string, and the parser or decoder then refuses it.
bool slurp(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  out = s.str();
  return true;
}

// "maps/a.json" gives "maps" and a bare "a.json" gives ".", so adding "/" and a name works for
// both.
std::string folder_of(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

const uint8_t* bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// An image beside the header, or a warning naming it and what is wrong.
bool read_image(const std::string& dir, const std::string& name, int& w, int& h, std::vector<uint8_t>& rgba,
                std::vector<std::string>& warnings) {
  const std::string path = dir + "/" + name;
  std::string file, error;
  if (!slurp(path, file)) {
    warnings.push_back(str(path, ": cannot be read"));
    return false;
  }
  // The decoder sets w and h only on success, so a failed read leaves the caller's values alone.
  // Empty pixels are what mark an image as absent.
  if (!engine::terrain::decode_rgba(bytes(file), file.size(), w, h, rgba, error)) {
    warnings.push_back(str(path, ": ", error));
    rgba.clear();
    return false;
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------- TerrainData

float TerrainData::height_at(float x, float z) const {
  if (nx < 2 || nz < 2) return 0;
  // Positions become sample units, clamped so that a point off the grid reads the nearest edge.
  // With x0 = -8 and cell = 4, x = -2 gives fx = 1.5: cell 1, halfway across.
  const float fx = std::clamp((x - x0) / cell, 0.0f, float(nx - 1));
  const float fz = std::clamp((z - z0) / cell, 0.0f, float(nz - 1));
  // The cap at nx - 2 keeps ix + 1 inside the grid: on the far edge of 5 samples fx is 4, so ix is
  // 3 and tx is 1.
  const int ix = std::min(int(fx), nx - 2), iz = std::min(int(fz), nz - 2);
  const float tx = fx - float(ix), tz = fz - float(iz);
  const float h00 = height(ix, iz), h10 = height(ix + 1, iz), h01 = height(ix, iz + 1),
              h11 = height(ix + 1, iz + 1);
  // Each cell is two flat triangles split along the h10 to h01 diagonal, where both formulas
  // agree. With h00 = 0, h10 = 2, h01 = 4 and h11 = 10, tx = tz = 0.75 takes the second: 10 - 1.5
  // - 2 = 6.5.
  if (tx + tz <= 1) return h00 + (h10 - h00) * tx + (h01 - h00) * tz;
  return h11 + (h01 - h11) * (1 - tx) + (h10 - h11) * (1 - tz);
}

std::shared_ptr<TerrainData> TerrainData::flat(float width, float depth) {
  auto d = std::make_shared<TerrainData>();
  d->source = "flat ground";
  // Cells small enough that the fog and light made per vertex do not show the grid.
  d->cell = 4;
  d->nx = std::clamp(int(std::ceil(std::max(width, 1.0f) / d->cell)) + 1, 2, engine::terrain::kMaxSamples);
  d->nz = std::clamp(int(std::ceil(std::max(depth, 1.0f) / d->cell)) + 1, 2, engine::terrain::kMaxSamples);
  // Cells are square, so the larger step wins and the grid covers at least the size asked for. For
  // 10 by 30 there are 4 by 9 samples, and the cell becomes max(3.33, 3.75) = 3.75.
  d->cell = std::max(width / float(d->nx - 1), depth / float(d->nz - 1));
  d->x0 = -d->width() * 0.5f;
  d->z0 = -d->depth() * 0.5f;
  d->heights.assign(std::size_t(d->nx) * std::size_t(d->nz), 0.0f);
  return d;
}

// ---------------------------------------------------------------- reading

namespace terrain {

void set_data_dir(std::string dir) { data_dir() = std::move(dir); }
// Terrains that hold data keep it, even through a disable and enable; only one without data reads
// its file again.
void forget_files() { cache().clear(); }

// Only the header and the heights are essential: a failure there returns null with `error` set. A
// bad splat map or texture adds a warning and leaves that part empty.
std::shared_ptr<TerrainData> read(const std::string& header_path, std::string& error,
                                  std::vector<std::string>& warnings) {
  std::string text;
  if (!slurp(header_path, text)) {
    error = str(header_path, ": cannot be read");
    return nullptr;
  }
  engine::terrain::Header h;
  std::string e;
  if (!engine::terrain::parse_header(text, h, e)) {
    error = str(header_path, ": ", e);
    return nullptr;
  }
  const std::string dir = folder_of(header_path);
  auto d = std::make_shared<TerrainData>();
  d->source = header_path;
  const std::string heights_path = dir + "/" + h.heights;
  std::string png;
  if (!slurp(heights_path, png)) {
    error = str(heights_path, ": cannot be read");
    return nullptr;
  }
  if (!engine::terrain::decode_heights(h, bytes(png), png.size(), *d, e)) {
    error = str(heights_path, ": ", e);
    return nullptr;
  }
  if (!h.splat.empty()) read_image(dir, h.splat, d->splat_w, d->splat_h, d->splat, warnings);
  for (int i = 0; i < TerrainData::kMaterials; ++i) {
    const auto& m = h.materials[i];
    TerrainData::Layer& layer = d->layers[i];
    layer.tile = m.tile;
    int w = 0, ht = 0;
    if (!m.color.empty() && read_image(dir, m.color, w, ht, layer.color, warnings)) {
      // A layer has one side length for both its textures, so neither can be oblong.
      if (w != ht) {
        warnings.push_back(
            str(dir, "/", m.color, ": is ", w, " x ", ht, "; a detail texture must be square"));
        // With the colour dropped, layer.size stays 0, and the normal map below may then set its
        // own size.
        layer.color.clear();
      } else {
        layer.size = w;
        double sum[3] = {0, 0, 0};
        for (std::size_t p = 0; p < layer.color.size(); p += 4)
          for (int c = 0; c < 3; ++c) sum[c] += layer.color[p + std::size_t(c)];
        // Pixel count times 255 scales the mean to 0..1: two pixels with red 255 and 0 give 255 /
        // 510 = 0.5. Alpha is not summed.
        const double n = double(layer.color.size() / 4) * 255.0;
        layer.tint = Color{float(sum[0] / n), float(sum[1] / n), float(sum[2] / n), 1};
      }
    }
    if (!m.normal.empty() && read_image(dir, m.normal, w, ht, layer.normal, warnings)) {
      // Size 0 means no colour texture was kept, so there is nothing to match. A 512 x 256 map
      // beside a 512 colour passes this width test and is caught by the square test after it.
      if (layer.size != 0 && w != layer.size) {
        warnings.push_back(str(dir, "/", m.normal, ": is ", w, " x ", ht, " where its colour texture is ",
                               layer.size, " x ", layer.size));
        layer.normal.clear();
      } else if (w != ht) {
        warnings.push_back(str(dir, "/", m.normal, ": is ", w, " x ", ht, "; a normal map must be square"));
        layer.normal.clear();
      } else {
        layer.size = w;
      }
    }
  }
  return d;
}

}  // namespace terrain

// ---------------------------------------------------------------- Terrain

void Terrain::describe(ClassBuilder<Terrain>& c) {
  c.inherit<Collider>()
      .field("file", &Terrain::file)
      .field("fallbackSize", &Terrain::fallbackSize)
      .field("navExtent", &Terrain::navExtent);
}
MF_REGISTER(Terrain)

void Terrain::on_enable() {
  // data_ outlives a disable, so enabling again skips the lookup.
  if (!data_) {
    const std::string path = data_dir() + "/" + file;
    auto& files = cache();
    auto it = files.find(path);
    if (it != files.end()) {
      data_ = it->second;
    } else {
      std::string error;
      std::vector<std::string> warnings;
      std::shared_ptr<const TerrainData> d = terrain::read(path, error, warnings);
      for (const std::string& w : warnings) log::warn(str("terrain: ", w, "; that part is left plain"));
      if (!d) {
        log::error(str("terrain: ", error, "; flat ground stands in"));
        d = TerrainData::flat(fallbackSize.x, fallbackSize.y);
      }
      // Flat ground is stored as well, so a broken file is logged once per path, and later
      // terrains with that path share the first one's fallback size.
      files.emplace(path, d);
      data_ = std::move(d);
    }
  }
  live_terrains().push_back(this);
  Collider::on_enable();
}

// Removal keeps the order of the others, so active() falls back to the most recently enabled one
// left.
void Terrain::on_disable() {
  auto& list = live_terrains();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  Collider::on_disable();
}

// Only the position is applied, not rotation or scale: a terrain at y = 5 with a stored height of
// 2 gives 7. Without data the ground is the terrain's own y.
float Terrain::height_at(float x, float z) const {
  const vec3 p = transform().position();
  return data_ ? data_->height_at(x - p.x, z - p.z) + p.y : p.y;
}

Terrain* Terrain::active() { return live_terrains().empty() ? nullptr : live_terrains().back(); }

}  // namespace mf
