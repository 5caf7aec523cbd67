// The sprites the interface is drawn with, made in code: white shapes that widgets tint.
#include <algorithm>
#include <cmath>
#include <functional>

#include "engine/core/world.h"
#include "engine/ui/ui_engine.h"
#include "platform/assets.h"
#include "platform/log.h"

namespace mf {

int Sprite::heading_index(float radians) {
  const float turns = radians / 6.2831853f;
  const int n = static_cast<int>(std::lround(static_cast<double>(turns) * kHeadings));
  return ((n % kHeadings) + kHeadings) % kHeadings;
}

}  // namespace mf

namespace mf::engine::ui {

namespace {

using Shape = std::function<bool(float x, float y)>;  // x, y in 0..1, y down

float seg_dist(float px, float py, float ax, float ay, float bx, float by) {
  const float dx = bx - ax, dy = by - ay;
  const float t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
  return std::hypot(px - ax - dx * t, py - ay - dy * t);
}

bool in_triangle(float px, float py, float ax, float ay, float bx, float by, float cx, float cy) {
  auto side = [&](float x0, float y0, float x1, float y1) {
    return (x1 - x0) * (py - y0) - (y1 - y0) * (px - x0);
  };
  const float a = side(ax, ay, bx, by), b = side(bx, by, cx, cy), c = side(cx, cy, ax, ay);
  return (a >= 0 && b >= 0 && c >= 0) || (a <= 0 && b <= 0 && c <= 0);
}

bool in_round_box(float x, float y, float x0, float y0, float x1, float y1, float r) {
  const float cx = std::clamp(x, x0 + r, x1 - r), cy = std::clamp(y, y0 + r, y1 - r);
  return x >= x0 && x <= x1 && y >= y0 && y <= y1 && std::hypot(x - cx, y - cy) <= r;
}

// 4 x 4 samples a pixel, so the edges are smooth.
void bake(const char* name, int size, const Shape& inside, vec4 border = {}) {
  std::vector<uint8_t> px(static_cast<std::size_t>(size) * size * 4, 255);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      int hits = 0;
      for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx)
          hits += inside(
              (static_cast<float>(x) + (static_cast<float>(sx) + 0.5f) / 4) / static_cast<float>(size),
              (static_cast<float>(y) + (static_cast<float>(sy) + 0.5f) / 4) / static_cast<float>(size));
      px[(static_cast<std::size_t>(y) * size + x) * 4 + 3] = static_cast<uint8_t>(hits * 255 / 16);
    }
  }
  make_sprite(name, size, size, std::move(px), border);
}

}  // namespace

void init() {
  World::add_input_hook([](float) { keyboard_step(); });
  if (assets::find(Sprite::kAssetKind, "solid")) return;
  bake("solid", 4, [](float, float) { return true; });
  bake("rounded", 64, [](float x, float y) { return in_round_box(x, y, 0, 0, 1, 1, 0.25f); },
       {16, 16, 16, 16});
  bake("circle", 64, [](float x, float y) { return std::hypot(x - 0.5f, y - 0.5f) <= 0.5f; });
  bake("ring", 64, [](float x, float y) {
    const float d = std::hypot(x - 0.5f, y - 0.5f);
    return d <= 0.5f && d >= 0.4f;
  });
  bake("crosshair", 64, [](float x, float y) {
    const float d = std::hypot(x - 0.5f, y - 0.5f);
    const bool ring = d <= 0.3f && d >= 0.25f;
    const bool ticks =
        (std::fabs(x - 0.5f) < 0.03f || std::fabs(y - 0.5f) < 0.03f) && d >= 0.36f && d <= 0.5f;
    return ring || ticks;
  });
  bake("arrow_left", 64, [](float x, float y) {
    return seg_dist(x, y, 0.65f, 0.15f, 0.3f, 0.5f) < 0.08f ||
           seg_dist(x, y, 0.3f, 0.5f, 0.65f, 0.85f) < 0.08f;
  });
  bake("arrow_right", 64, [](float x, float y) {
    return seg_dist(x, y, 0.35f, 0.15f, 0.7f, 0.5f) < 0.08f ||
           seg_dist(x, y, 0.7f, 0.5f, 0.35f, 0.85f) < 0.08f;
  });
  bake("play", 64,
       [](float x, float y) { return in_triangle(x, y, 0.25f, 0.15f, 0.85f, 0.5f, 0.25f, 0.85f); });
  bake("pause", 64, [](float x, float y) {
    return y > 0.15f && y < 0.85f && ((x > 0.22f && x < 0.42f) || (x > 0.58f && x < 0.78f));
  });
  bake("check", 64, [](float x, float y) {
    return seg_dist(x, y, 0.15f, 0.55f, 0.4f, 0.8f) < 0.08f ||
           seg_dist(x, y, 0.4f, 0.8f, 0.88f, 0.22f) < 0.08f;
  });
  bake("cross", 64, [](float x, float y) {
    return seg_dist(x, y, 0.2f, 0.2f, 0.8f, 0.8f) < 0.08f || seg_dist(x, y, 0.8f, 0.2f, 0.2f, 0.8f) < 0.08f;
  });
  bake("plus", 64, [](float x, float y) {
    return (std::fabs(x - 0.5f) < 0.09f && y > 0.15f && y < 0.85f) ||
           (std::fabs(y - 0.5f) < 0.09f && x > 0.15f && x < 0.85f);
  });
  bake("lock", 64, [](float x, float y) {
    const float d = std::hypot(x - 0.5f, y - 0.42f);
    const bool shackle = y < 0.42f && d <= 0.24f && d >= 0.15f;
    const bool body = in_round_box(x, y, 0.18f, 0.42f, 0.82f, 0.9f, 0.06f);
    const bool hole = std::hypot(x - 0.5f, y - 0.62f) < 0.06f;
    return (shackle || body) && !hole;
  });
  bake("coin", 64, [](float x, float y) {
    const float d = std::hypot(x - 0.5f, y - 0.5f);
    return d <= 0.5f && !(d <= 0.36f && d >= 0.3f);
  });
  bake("diamond", 64, [](float x, float y) { return std::fabs(x - 0.5f) + std::fabs(y - 0.5f) <= 0.48f; });
  // A kill: a heavy cross with a ring round it.
  bake("kill_mark", 64, [](float x, float y) {
    const float d = std::hypot(x - 0.5f, y - 0.5f);
    const bool cross =
        (seg_dist(x, y, 0.2f, 0.2f, 0.8f, 0.8f) < 0.07f || seg_dist(x, y, 0.8f, 0.2f, 0.2f, 0.8f) < 0.07f) &&
        d > 0.12f;
    return cross || (d <= 0.5f && d >= 0.43f);
  });
  // Sixteen headings, clockwise from up, for pointers that cannot be turned: "pointer_N" is an
  // arrow head and "hit_arc_N" an arc of a ring, both at N x 22.5 degrees.
  for (int i = 0; i < Sprite::kHeadings; ++i) {
    const float a = static_cast<float>(i) * 6.2831853f / static_cast<float>(Sprite::kHeadings);
    const float dx = std::sin(a), dy = -std::cos(a);  // y down
    bake(str("pointer_", i).c_str(), 64, [=](float x, float y) {
      const float tx = 0.5f + dx * 0.45f, ty = 0.5f + dy * 0.45f;
      const float bx = 0.5f - dx * 0.2f, by = 0.5f - dy * 0.2f;
      const float lx = bx - dy * 0.32f, ly = by + dx * 0.32f, rx = bx + dy * 0.32f, ry = by - dx * 0.32f;
      return in_triangle(x, y, tx, ty, lx, ly, rx, ry);
    });
    bake(str("hit_arc_", i).c_str(), 64, [=](float x, float y) {
      const float ux = x - 0.5f, uy = y - 0.5f, d = std::hypot(ux, uy);
      if (d > 0.5f || d < 0.36f) return false;
      const float along = (ux * dx + uy * dy) / d;
      return along > 0.87f;  // about 30 degrees each side
    });
  }
  bake("heart", 64, [](float x, float y) {
    const float u = (x - 0.5f) * 2.6f, v = (0.42f - y) * 2.6f;
    const float a = u * u + v * v - 1;
    return a * a * a - u * u * v * v * v <= 0;
  });
  // Clear in the middle, thickening to the edges: the hurt vignette, stretched over the screen.
  {
    constexpr int n = 128;
    std::vector<uint8_t> px(static_cast<std::size_t>(n) * n * 4, 255);
    for (int y = 0; y < n; ++y) {
      for (int x = 0; x < n; ++x) {
        const float u = (static_cast<float>(x) + 0.5f) / n * 2 - 1,
                    v = (static_cast<float>(y) + 0.5f) / n * 2 - 1;
        const float k = std::clamp((std::sqrt(u * u + v * v) - 0.45f) / 0.75f, 0.0f, 1.0f);
        px[(static_cast<std::size_t>(y) * n + x) * 4 + 3] = static_cast<uint8_t>(255 * k * k * (3 - 2 * k));
      }
    }
    make_sprite("vignette", n, n, std::move(px));
  }
  // The ten guns' side views for the gun choosers, "gun0" ... "gun9": longer barrels and bodies,
  // stocks and magazines as the guns grow.
  struct GunShape {
    float barrel, body, stock, mag;
  };
  static constexpr GunShape guns[] = {{0.18f, 0.30f, 0, 0.10f},     {0.30f, 0.34f, 0.14f, 0.14f},
                                      {0.22f, 0.36f, 0.08f, 0.20f}, {0.34f, 0.38f, 0.18f, 0.16f},
                                      {0.30f, 0.42f, 0.20f, 0},     {0.44f, 0.34f, 0.20f, 0.12f},
                                      {0.30f, 0.46f, 0.18f, 0.22f}, {0.36f, 0.40f, 0.14f, 0.08f},
                                      {0.42f, 0.38f, 0.20f, 0.14f}, {0.32f, 0.48f, 0.16f, 0.18f}};
  for (int g = 0; g < 10; ++g) {
    const GunShape s = guns[g];
    const float body_x0 = 0.5f - s.body / 2 - (s.barrel - s.stock) / 4;
    const float body_x1 = body_x0 + s.body;
    bake(str("gun", g).c_str(), 128, [s, body_x0, body_x1](float x, float y) {
      const bool body = x >= body_x0 && x <= body_x1 && y >= 0.38f && y <= 0.52f;
      const bool barrel = x >= body_x1 && x <= body_x1 + s.barrel && y >= 0.41f && y <= 0.46f;
      const bool stock = x <= body_x0 && x >= body_x0 - s.stock && y >= 0.40f && y <= 0.56f - (body_x0 - x);
      const bool grip = x >= body_x0 + 0.02f && x <= body_x0 + 0.09f && y >= 0.52f && y <= 0.68f;
      const bool mag = s.mag > 0 && x >= body_x0 + s.body * 0.45f && x <= body_x0 + s.body * 0.45f + 0.07f &&
                       y >= 0.52f && y <= 0.52f + s.mag;
      return body || barrel || stock || grip || mag;
    });
  }
}

}  // namespace mf::engine::ui
