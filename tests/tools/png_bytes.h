/*
 * Builds a whole PNG in a string. The samples become unfiltered scanlines, those are wrapped in a
 * zlib stream of stored blocks, and three chunks carry the header, the pixels and the end mark.
 */
#pragma once
// PNG files made in memory for tests: grey or RGBA, 8 or 16 bits, stored without compression.
#include <cstdint>
#include <string>
#include <vector>

namespace mf::test {

inline uint32_t png_crc(const std::string& bytes, std::size_t from) {
  uint32_t c = 0xffffffffu;
  for (std::size_t i = from; i < bytes.size(); ++i) {
    c ^= uint8_t(bytes[i]);
    // The bracket is all ones when the low bit is set and zero otherwise, so the polynomial is
    // mixed in without a branch.
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
  }
  return ~c;
}

inline void put32(std::string& s, uint32_t v) {
  for (int i = 3; i >= 0; --i) s.push_back(char((v >> (i * 8)) & 0xffu));
}

inline void png_chunk(std::string& out, const char* kind, const std::string& body) {
  put32(out, uint32_t(body.size()));
  // Taken after the length is written, because a chunk's checksum covers its kind and body but not
  // its length.
  const std::size_t from = out.size();
  out += kind;
  out += body;
  put32(out, png_crc(out, from));
}

// samples: width * height * channels values (big-endian 16 bits when bits is 16).
inline std::string png_bytes(int width, int height, int channels, int bits,
                             const std::vector<uint16_t>& samples) {
  std::string raw;
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);  // no filter
    for (int x = 0; x < width * channels; ++x) {
      const uint16_t v = samples[std::size_t(y) * std::size_t(width * channels) + std::size_t(x)];
      if (bits == 16) raw.push_back(char(v >> 8));
      raw.push_back(char(v & 0xffu));
    }
  }
  std::string z = "\x78\x01";
  // Adler-32 of the uncompressed bytes, which closes the zlib stream with b in the high half.
  uint32_t a = 1, b = 0;
  for (char ch : raw) {
    a = (a + uint8_t(ch)) % 65521u;
    b = (b + a) % 65521u;
  }
  // A stored block's length has 16 bits, so 70000 bytes go out as blocks of 65535 and 4465, the
  // last flagged final. Each length is followed by its complement, low byte first. The test for at
  // == 0 gives empty data one final block too.
  for (std::size_t at = 0; at < raw.size() || at == 0; at += 65535) {
    const std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
    z.push_back(at + n >= raw.size() ? 1 : 0);
    z.push_back(char(n & 0xff));
    z.push_back(char(n >> 8));
    z.push_back(char(~n & 0xff));
    z.push_back(char((~n >> 8) & 0xff));
    z += raw.substr(at, n);
    if (raw.empty()) break;
  }
  put32(z, (b << 16) | a);
  std::string out = "\x89PNG\r\n\x1a\n";
  std::string ihdr;
  put32(ihdr, uint32_t(width));
  put32(ihdr, uint32_t(height));
  const char colour = channels == 1 ? 0 : channels == 2 ? 4 : channels == 3 ? 2 : 6;
  ihdr += std::string{char(bits), colour, 0, 0, 0};
  png_chunk(out, "IHDR", ihdr);
  png_chunk(out, "IDAT", z);
  png_chunk(out, "IEND", "");
  return out;
}

}  // namespace mf::test
