#pragma once
// The interface font: DejaVu Sans baked once into a glyph atlas, and text layout over it.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/ui/ui_backend.h"

namespace mf::engine::ui {

// One glyph at the bake size: quad offsets from the pen on the baseline (y down) and atlas uvs.
struct Glyph {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
  float advance = 0;
  bool visible = false;
};

class Font {
 public:
  static constexpr float kBakeSize = 32;
  // Loads on first use; a missing font gives one log line and box glyphs.
  static Font& get();
  // Drops the loaded font so the next get() loads from `path` (tests).
  static void reload_from(const std::string& path);

  const Glyph& glyph(uint32_t codepoint) const;
  float ascent() const { return ascent_; }  // above the baseline, at the bake size
  float line_height() const { return line_h_; }
  const Texture& atlas() const { return atlas_; }
  bool has_face() const { return has_face_; }

 private:
  void load(const std::string& path);
  void make_boxes();

  static constexpr uint32_t kFirst = 32, kCount = 224;  // ASCII and Latin-1
  Glyph glyphs_[kCount];
  Glyph box_;
  float ascent_ = 0, line_h_ = 0;
  bool has_face_ = false;
  Texture atlas_;
};

// Decodes one UTF-8 code point at text[i] and moves i past it; bad bytes read as '?'.
uint32_t next_codepoint(std::string_view text, std::size_t& i);

struct TextBox {
  float x = 0, y = 0, w = 0, h = 0;  // pixels, top left, y down
};

// Width in pixels of text[begin, end) at `scale` (pixels per bake pixel).
float measure_run(const Font& f, std::string_view text, std::size_t begin, std::size_t end, float scale);

// Finds the end of the line that starts at `begin`; `next` is where the following line starts.
std::size_t break_line(const Font& f, std::string_view text, std::size_t begin, float max_w, float scale,
                       bool wrap, std::size_t& next);

// Lays text out in `box` and calls emit(glyph, pen_x, baseline_y, scale) for every visible glyph.
// Returns the height the lines take.
template <class Emit>
float layout_text(std::string_view text, const TextBox& box, float px_size, int alignment, bool wrap,
                  float line_spacing, Emit&& emit) {
  const Font& f = Font::get();
  const float scale = px_size / Font::kBakeSize;
  const float line_h = f.line_height() * scale * line_spacing;
  int lines = 0;
  for (std::size_t at = 0, next = 0; at < text.size() || lines == 0; at = next) {
    break_line(f, text, at, box.w, scale, wrap, next);
    ++lines;
    if (next >= text.size()) break;
  }
  const float total_h = static_cast<float>(lines) * line_h;
  const int row = alignment / 3, col = alignment % 3;
  float y = box.y;
  if (row == 1) y += (box.h - total_h) * 0.5f;
  if (row == 2) y += box.h - total_h;
  for (std::size_t at = 0, next = 0; at < text.size(); at = next) {
    std::size_t end = break_line(f, text, at, box.w, scale, wrap, next);
    float w = measure_run(f, text, at, end, scale);
    float x = box.x;
    if (col == 1) x += (box.w - w) * 0.5f;
    if (col == 2) x += box.w - w;
    const float baseline = y + f.ascent() * scale;
    for (std::size_t i = at; i < end;) {
      const Glyph& g = f.glyph(next_codepoint(text, i));
      if (g.visible) emit(g, x, baseline, scale);
      x += g.advance * scale;
    }
    y += line_h;
  }
  return total_h;
}

// Appends one font-atlas quad per visible glyph of the laid-out text, tinted `c` and clipped to `clip`.
void append_text(DrawList& out, std::string_view text, const TextBox& box, float px_size, int alignment,
                 bool wrap, float line_spacing, Color c, vec4 clip);

}  // namespace mf::engine::ui
