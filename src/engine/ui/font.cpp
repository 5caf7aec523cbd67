/*
 * Bakes a TrueType file into an RGBA glyph atlas with metrics, then decodes, measures, wraps and
 * draws UTF-8 text from it. Font::get() builds the one shared instance on first use. If the file
 * cannot be parsed, make_boxes() fills the same tables, so layout runs unchanged. layout_text()
 * finds lines with break_line() and measure_run(), which both step through next_codepoint() and
 * glyph(), and append_text() turns the visible glyphs into draw commands.
 */
#define STB_TRUETYPE_IMPLEMENTATION
#include "engine/ui/font.h"

#include <stb/stb_truetype.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "platform/log.h"

namespace mf::engine::ui {

namespace {
constexpr const char* kDefaultFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int kAtlasSize = 512;

std::string& font_path() {
  static std::string p = kDefaultFont;
  return p;
}
std::unique_ptr<Font>& instance() {
  static std::unique_ptr<Font> f;
  return f;
}
uint32_t g_atlas_version = 0;
}  // namespace

Font& Font::get() {
  auto& f = instance();
  if (!f) {
    f = std::make_unique<Font>();
    f->load(font_path());
  }
  return *f;
}

// Destroys the current Font, so references from an earlier get() or glyph() dangle. An empty path
// restores the default.
void Font::reload_from(const std::string& path) {
  font_path() = path.empty() ? kDefaultFont : path;
  instance().reset();
}

const Glyph& Font::glyph(uint32_t cp) const {
  // Covers 32 to 255: 'A' (65) reads entry 33.
  if (cp >= kFirst && cp < kFirst + kCount) return glyphs_[cp - kFirst];
  return box_;
}

void Font::load(const std::string& path) {
  atlas_.width = atlas_.height = kAtlasSize;
  atlas_.rgba.assign(static_cast<std::size_t>(kAtlasSize) * kAtlasSize * 4, 0);
  // The counter lives outside Font, so a font loaded after reload_from() gets a new version and
  // the renderer uploads its atlas again.
  atlas_.version = ++g_atlas_version;
  std::ifstream in(path, std::ios::binary);
  std::vector<unsigned char> ttf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  stbtt_fontinfo info;
  if (ttf.empty() || !stbtt_InitFont(&info, ttf.data(), stbtt_GetFontOffsetForIndex(ttf.data(), 0))) {
    log::error("font: cannot read " + path + " (install fonts-dejavu-core); texts are drawn as boxes");
    make_boxes();
    return;
  }
  std::vector<unsigned char> alpha(static_cast<std::size_t>(kAtlasSize) * kAtlasSize, 0);
  stbtt_packedchar packed[kCount];
  stbtt_pack_context pc;
  stbtt_PackBegin(&pc, alpha.data(), kAtlasSize, kAtlasSize, 0, 1, nullptr);
  stbtt_PackSetOversampling(&pc, 1, 1);
  int ok = stbtt_PackFontRange(&pc, ttf.data(), 0, kBakeSize, kFirst, kCount, packed);
  stbtt_PackEnd(&pc);
  if (!ok) log::error("font: the glyph atlas of " + path + " is too small; some letters are missing");
  int asc = 0, desc = 0, gap = 0;
  stbtt_GetFontVMetrics(&info, &asc, &desc, &gap);
  const float s = stbtt_ScaleForPixelHeight(&info, kBakeSize);
  ascent_ = static_cast<float>(asc) * s;
  // desc is negative below the baseline, so subtracting it adds to the height: 1900, -500 and gap
  // 0 give 2400 units.
  line_h_ = static_cast<float>(asc - desc + gap) * s;
  const float inv = 1.0f / kAtlasSize;
  for (uint32_t i = 0; i < kCount; ++i) {
    const stbtt_packedchar& p = packed[i];
    Glyph& g = glyphs_[i];
    g.x0 = p.xoff, g.y0 = p.yoff, g.x1 = p.xoff2, g.y1 = p.yoff2;
    g.u0 = p.x0 * inv, g.v0 = p.y0 * inv, g.u1 = p.x1 * inv, g.v1 = p.y1 * inv;
    g.advance = p.xadvance;
    g.visible = p.x1 > p.x0 && p.y1 > p.y0;
  }
  // Code points outside the atlas fall back to '?'.
  box_ = glyphs_['?' - kFirst];
  // White pixels with the coverage in alpha let DrawCmd::color set the text colour.
  for (std::size_t i = 0; i < alpha.size(); ++i) {
    uint8_t* px = &atlas_.rgba[i * 4];
    px[0] = px[1] = px[2] = 255;
    px[3] = alpha[i];
  }
  has_face_ = true;
}

void Font::make_boxes() {
  // One hollow box at the atlas corner serves every letter.
  const int bw = 16, bh = 22;
  for (int y = 0; y < bh; ++y) {
    for (int x = 0; x < bw; ++x) {
      bool edge = x < 2 || y < 2 || x >= bw - 2 || y >= bh - 2;
      uint8_t* px = &atlas_.rgba[(static_cast<std::size_t>(y) * kAtlasSize + x) * 4];
      px[0] = px[1] = px[2] = 255;
      px[3] = edge ? 255 : 0;
    }
  }
  ascent_ = kBakeSize * 0.8f;
  line_h_ = kBakeSize * 1.15f;
  Glyph box;
  // The box stands on the baseline, 22 pixels up; its advance of 19 leaves 1 pixel before it and 2
  // after.
  box.x0 = 1, box.y0 = -bh, box.x1 = 1 + bw, box.y1 = 0;
  box.u0 = 0, box.v0 = 0, box.u1 = static_cast<float>(bw) / kAtlasSize,
  box.v1 = static_cast<float>(bh) / kAtlasSize;
  box.advance = bw + 3;
  box.visible = true;
  for (uint32_t i = 0; i < kCount; ++i) glyphs_[i] = box;
  glyphs_[0].visible = false;  // space
  glyphs_[160 - kFirst].visible = false;
  box_ = box;
}

uint32_t next_codepoint(std::string_view t, std::size_t& i) {
  const auto b = static_cast<unsigned char>(t[i]);
  int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
  if (extra < 0 || i + extra >= t.size()) {
    ++i;
    return '?';
  }
  // The mask keeps the lead byte's payload bits. For C3 A9, extra is 1, C3 & 1F is 3, and (3 << 6)
  // | 29 hex gives 233.
  uint32_t cp = extra == 0 ? b : b & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    const auto c = static_cast<unsigned char>(t[i + k]);
    if ((c >> 6) != 2) {
      // Stops on the offending byte, not past it, so C3 41 reads as '?' and then 'A'.
      i += k;
      return '?';
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  i += extra + 1;
  return cp;
}

// begin and end must be code point starts, as break_line() returns them; decoding sees the whole
// text, not just the range.
float measure_run(const Font& f, std::string_view text, std::size_t begin, std::size_t end, float scale) {
  float w = 0;
  for (std::size_t i = begin; i < end;) w += f.glyph(next_codepoint(text, i)).advance;
  return w * scale;
}

std::size_t break_line(const Font& f, std::string_view text, std::size_t begin, float max_w, float scale,
                       bool wrap, std::size_t& next) {
  float w = 0;
  std::size_t last_space = std::string_view::npos;
  for (std::size_t i = begin; i < text.size();) {
    if (text[i] == '\n') {
      next = i + 1;
      return i;
    }
    std::size_t at = i;
    const uint32_t cp = next_codepoint(text, i);
    if (cp == ' ') last_space = at;
    w += f.glyph(cp).advance * scale;
    // With advances of 10 and max_w 35, "ab cd" overflows at 'c' and breaks at index 2, with next
    // at 3, so the space is dropped. Requiring at > begin keeps at least one character on each
    // line, without which a narrow box would loop forever. The 0.01 absorbs float rounding.
    if (wrap && w > max_w + 0.01f && at > begin) {
      if (last_space != std::string_view::npos && last_space > begin) {
        next = last_space + 1;
        return last_space;
      }
      next = at;  // one word wider than the box breaks between letters
      return at;
    }
  }
  next = text.size();
  return text.size();
}

void append_text(DrawList& out, std::string_view text, const TextBox& box, float px_size, int alignment,
                 bool wrap, float line_spacing, Color c, vec4 clip) {
  layout_text(text, box, px_size, alignment, wrap, line_spacing,
              [&](const Glyph& g, float x, float base, float s) {
                DrawCmd cmd;
                // At scale 0.5, pen 100 and baseline 50, the fallback box starts at (100.5, 39)
                // and measures 8 x 11.
                cmd.pos = {x + g.x0 * s, base + g.y0 * s};
                cmd.size = {(g.x1 - g.x0) * s, (g.y1 - g.y0) * s};
                cmd.uv0 = {g.u0, g.v0};
                cmd.uv1 = {g.u1, g.v1};
                cmd.color = c;
                cmd.texture = kFontAtlas;
                cmd.clip = clip;
                out.cmds.push_back(cmd);
              });
}

}  // namespace mf::engine::ui
