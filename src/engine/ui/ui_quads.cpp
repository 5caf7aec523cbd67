/*
 * Turns a draw list into triangle vertices and runs that share a texture and clip. A command
 * becomes six vertices that extend the last run or open a new one. The previous command's
 * rectangle, colour and clip are remembered, so a plain rectangle inside it can replace its quad
 * with border strips and a blended centre. That centre then counts as the previous rectangle, so a
 * deeper stack folds one level at a time.
 */
#include "engine/ui/ui_quads.h"

namespace mf::engine::ui {

namespace {

bool plain(const DrawCmd& c) {
  return c.texture == kWhite && c.color.r >= 0 && c.color.g >= 0 && c.color.b >= 0 && c.color.r <= 1 &&
         c.color.g <= 1 && c.color.b <= 1 && c.color.a >= 0 && c.color.a <= 1;
}

}  // namespace

Color blend_over(const Color& under, const Color& top) {
  const float a = 1 - (1 - under.a) * (1 - top.a);
  // Both layers are fully transparent, and the divisions by a below would be by zero.
  if (a <= 0) return Color{0, 0, 0, 0};
  const float k = (1 - top.a) * under.a;
  return Color{(top.r * top.a + under.r * k) / a, (top.g * top.a + under.g * k) / a,
               (top.b * top.a + under.b * k) / a, a};
}

void build_ui_quads(const DrawList& list, std::vector<UiVertex>& vertices, std::vector<UiRun>& runs) {
  // Software GL pays for every layer a pixel gets: a panel on a full-screen dimmer is one fewer.
  vertices.clear();
  runs.clear();
  auto quad = [&vertices](vec4 r, vec2 uv0, vec2 uv1, const Color& k) {
    const UiVertex q[4] = {{r.x, r.y, uv0.x, uv0.y, k.r, k.g, k.b, k.a},
                           {r.z, r.y, uv1.x, uv0.y, k.r, k.g, k.b, k.a},
                           {r.z, r.w, uv1.x, uv1.y, k.r, k.g, k.b, k.a},
                           {r.x, r.w, uv0.x, uv1.y, k.r, k.g, k.b, k.a}};
    for (int i : {0, 1, 2, 0, 2, 3}) vertices.push_back(q[i]);
  };
  bool last_plain = false;
  vec4 last_rect{0}, last_clip{0};  // x0, y0, x1, y1
  Color last_color;
  for (const auto& c : list.cmds) {
    const vec4 rect(c.pos.x, c.pos.y, c.pos.x + c.size.x, c.pos.y + c.size.y);
    const bool is_plain = plain(c) && c.size.x >= 0 && c.size.y >= 0;
    if (is_plain && last_plain && c.clip == last_clip && rect.x >= last_rect.x && rect.y >= last_rect.y &&
        rect.z <= last_rect.z && rect.w <= last_rect.w) {
      const Color outer = last_color;
      const vec4 o = last_rect;
      // The outer quad is the last six vertices, since both paths through the loop push the
      // current rectangle last.
      vertices.resize(vertices.size() - 6);
      const std::size_t before = vertices.size();
      if (rect.y > o.y) quad(vec4(o.x, o.y, o.z, rect.y), vec2(0), vec2(1), outer);
      if (rect.w < o.w) quad(vec4(o.x, rect.w, o.z, o.w), vec2(0), vec2(1), outer);
      if (rect.x > o.x) quad(vec4(o.x, rect.y, rect.x, rect.w), vec2(0), vec2(1), outer);
      if (rect.z < o.z) quad(vec4(rect.z, rect.y, o.z, rect.w), vec2(0), vec2(1), outer);
      last_color = blend_over(outer, c.color);
      last_rect = rect;
      quad(rect, vec2(0), vec2(1), last_color);
      // The run already counts the six vertices removed. An inner rectangle clear of all four
      // edges writes 30, so the run grows by 24; one of equal size writes 6 and adds nothing.
      runs.back().count += static_cast<uint32_t>(vertices.size() - before) - 6;
      continue;
    }
    const auto first = static_cast<uint32_t>(vertices.size());
    quad(rect, c.uv0, c.uv1, c.color);
    if (!runs.empty() && runs.back().texture == c.texture && runs.back().clip == c.clip)
      runs.back().count += 6;
    else
      runs.push_back({first, 6, c.texture, c.clip});
    last_plain = is_plain;
    last_rect = rect;
    last_clip = c.clip;
    last_color = c.color;
  }
}

}  // namespace mf::engine::ui
