#pragma once
// The ground: a heightfield made offline (data/terrain/, see assets/terrain/build.py) that is drawn,
// collided with and walked on. Materials are blended by a splat map.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/physics.h"

namespace mf {

// What a terrain file gives, read once per file and shared by every Terrain that names it.
struct TerrainData {
  static constexpr int kMaterials = 4;  // sand, rock, regolith, dust: the splat map's r, g, b, a

  std::string source;          // the header file, or "flat ground" for the stand-in
  int nx = 0, nz = 0;          // samples along x and z, at least 2 each
  float cell = 1;              // metres between samples
  float x0 = 0, z0 = 0;        // world position of sample (0, 0)
  std::vector<float> heights;  // nx * nz metres, x fastest
  float min_height = 0, max_height = 0;

  // The splat map (RGBA8, the four weights) over the grid's whole span; empty: all sand.
  int splat_w = 0, splat_h = 0;
  std::vector<uint8_t> splat;
  // Each material's detail texture (RGBA8, tiling) and normal map; empty where it could not be had.
  struct Layer {
    int size = 0;  // width = height
    std::vector<uint8_t> color, normal;
    float tile = 4;                     // metres one repeat covers
    Color tint{0.62f, 0.34f, 0.2f, 1};  // the colour texture's mean, or this when it has none
  };
  Layer layers[kMaterials];

  float width() const { return float(nx - 1) * cell; }
  float depth() const { return float(nz - 1) * cell; }
  float height(int ix, int iz) const { return heights[std::size_t(iz) * std::size_t(nx) + std::size_t(ix)]; }
  // Ground height at world x, z: on the two triangles of each cell, split from (x+1, z) to
  // (x, z+1) as the collision and the drawn mesh are; the nearest edge outside the grid.
  float height_at(float x, float z) const;
  // A flat grid at 0 m over width x depth metres centred on the origin.
  static std::shared_ptr<TerrainData> flat(float width, float depth);
};

// The scene's ground. Reads its file when first enabled (a missing or broken one is logged with
// the file and what is wrong, and flat ground of fallbackSize stands in), then collides as a
// static heightfield and is drawn with the splat-blended materials. Rotation and scale of its
// object are ignored; the position moves it.
class Terrain : public Collider {
  MF_CLASS(Terrain)
 public:
  std::string file = "terrain/terrain.json";  // under the data root
  vec2 fallbackSize{240, 140};
  // Half extents (x, z) about the object of the part the navigation mesh is built on.
  vec2 navExtent{124, 74};

  ColliderShape shape_kind() const override { return ColliderShape::Heightfield; }
  void on_enable() override;
  void on_disable() override;

  // The data drawn and collided with: never null once enabled.
  const std::shared_ptr<const TerrainData>& data() const { return data_; }
  // World ground height at x, z (the object's height added).
  float height_at(float x, float z) const;
  // The enabled terrain (the last enabled), or null.
  static Terrain* active();

 private:
  std::shared_ptr<const TerrainData> data_;
};

namespace terrain {
// The folder terrain files are read from (the data root; set with the other assets).
void set_data_dir(std::string dir);
// Reads a terrain header and the files it names; null with `error` ("file: what is wrong") when
// the heights cannot be used. Problems with the splat map or a texture only leave that part out,
// each added to `warnings`.
std::shared_ptr<TerrainData> read(const std::string& header_path, std::string& error,
                                  std::vector<std::string>& warnings);
// Forgets the files read so far, so the next enable reads them again.
void forget_files();
}  // namespace terrain

}  // namespace mf
