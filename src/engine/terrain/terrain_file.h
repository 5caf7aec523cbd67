#pragma once
// The terrain files: a JSON header (grid size, cell metres, height scale and offset, the files it
// names) and the PNGs it names. Pure functions over bytes, so tests and the fuzz target feed them
// directly; every failure says what is wrong (the caller adds the file).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terrain.h"

namespace mf::engine::terrain {

inline constexpr int kMaxSamples = 4097;  // along each axis
inline constexpr int kMaxImage = 4096;    // splat map and textures, each side

struct Header {
  int nx = 0, nz = 0;
  float cell = 1, x0 = 0, z0 = 0;
  float height_scale = 1, height_offset = 0;  // metres = value * scale + offset
  std::string heights, splat;
  struct Material {
    std::string color, normal;
    float tile = 4;
  } materials[TerrainData::kMaterials];
};

// False with `error` naming the field ("/cell: must be a number above 0").
bool parse_header(std::string_view json, Header& out, std::string& error);
// The heights: a 16-bit grey PNG of exactly nx x nz. Fills out's grid from the header.
bool decode_heights(const Header& header, const uint8_t* png, std::size_t size, TerrainData& out,
                    std::string& error);
// An 8-bit PNG of any channel count as RGBA8, at most kMaxImage a side.
bool decode_rgba(const uint8_t* png, std::size_t size, int& width, int& height, std::vector<uint8_t>& rgba,
                 std::string& error);

}  // namespace mf::engine::terrain
