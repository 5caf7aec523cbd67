// Terrain files from arbitrary bytes: the input up to its first NUL is the header, the rest the
// heights PNG. A refusal always says why; accepted heights are read back at every cell.
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/terrain/terrain_file.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  mf::fuzz::quiet_log();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const void* nul = std::memchr(data, 0, size);
  const size_t header_size = nul ? size_t(static_cast<const uint8_t*>(nul) - data) : size;
  const std::string header(reinterpret_cast<const char*>(data), header_size);
  mf::engine::terrain::Header h;
  std::string error;
  if (!mf::engine::terrain::parse_header(header, h, error)) {
    if (error.empty()) __builtin_trap();
    return 0;
  }
  const uint8_t* png = nul ? data + header_size + 1 : data + size;
  const size_t png_size = nul ? size - header_size - 1 : 0;
  mf::TerrainData d;
  if (!mf::engine::terrain::decode_heights(h, png, png_size, d, error)) {
    if (error.empty()) __builtin_trap();
  } else {
    volatile float sum = 0;
    for (int z = 0; z < d.nz; ++z)
      for (int x = 0; x < d.nx; ++x)
        sum = sum + d.height_at(d.x0 + float(x) * d.cell, d.z0 + float(z) * d.cell);
  }
  int w = 0, ht = 0;
  std::vector<uint8_t> rgba;
  if (!mf::engine::terrain::decode_rgba(png, png_size, w, ht, rgba, error) && error.empty()) __builtin_trap();
  return 0;
}
