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

// 4 x 4 samples a pixel, so the edges are smooth. The shape sees the sprite's width as 0..1 and
// its height at the same scale, centred on 0.5.
void bake(const char* name, int width, int height, const Shape& inside, vec4 border = {}) {
  std::vector<uint8_t> px(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 255);
  const float w = static_cast<float>(width), top = 0.5f - static_cast<float>(height) / w / 2;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      int hits = 0;
      for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx)
          hits += inside((static_cast<float>(x) + (static_cast<float>(sx) + 0.5f) / 4) / w,
                         top + (static_cast<float>(y) + (static_cast<float>(sy) + 0.5f) / 4) / w);
      px[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4 +
         3] = static_cast<uint8_t>(hits * 255 / 16);
    }
  }
  make_sprite(name, width, height, std::move(px), border);
}

void bake(const char* name, int size, const Shape& inside, vec4 border = {}) {
  bake(name, size, size, inside, border);
}

bool in_box(float x, float y, float x0, float y0, float x1, float y1) {
  return x >= x0 && x <= x1 && y >= y0 && y <= y1;
}

bool in_ellipse(float x, float y, float cx, float cy, float rx, float ry) {
  const float u = (x - cx) / rx, v = (y - cy) / ry;
  return u * u + v * v <= 1;
}

// A bar of `width` along a segment: grips, legs, blades' backs.
bool in_bar(float x, float y, float ax, float ay, float bx, float by, float width) {
  return seg_dist(x, y, ax, ay, bx, by) <= width / 2;
}

// Side views of the weapon families, muzzle to the right, so each reads apart at a glance on the
// HUD: the handgun short and tall with its grip, the rifle long with a curved magazine and a
// stock, the SMG short with a long straight magazine and a wire stock, the shotgun a long tube
// with a pump, the sniper longest and thin under a scope on a bipod, the heavy gun a box with a
// handle and three barrels, the ray gun round with coils and a ball at the tip, the wave gun a
// flared horn, the flare gun a stubby wide bore, the knife a blade, the grenade an egg with its
// lever and ring.
bool handgun(float x, float y) {
  return in_round_box(x, y, 0.26f, 0.34f, 0.74f, 0.46f, 0.02f) ||  // slide
         in_bar(x, y, 0.34f, 0.46f, 0.28f, 0.72f, 0.12f) ||        // grip
         (in_ellipse(x, y, 0.47f, 0.50f, 0.07f, 0.06f) &&          // trigger guard
          !in_ellipse(x, y, 0.47f, 0.50f, 0.045f, 0.035f));
}

bool rifle(float x, float y, float reach) {
  const float muzzle = 0.62f + 0.32f * reach;
  return in_box(x, y, 0.26f, 0.38f, 0.62f, 0.48f) ||                                            // receiver
         in_box(x, y, 0.62f, 0.41f, muzzle, 0.45f) ||                                           // barrel
         in_box(x, y, muzzle - 0.03f, 0.34f, muzzle - 0.01f, 0.41f) ||                          // front sight
         in_triangle(x, y, 0.26f, 0.38f, 0.26f, 0.48f, 0.26f - 0.2f * reach - 0.04f, 0.54f) ||  // stock
         in_box(x, y, 0.26f - 0.2f * reach - 0.04f, 0.42f, 0.26f, 0.54f) ||
         in_bar(x, y, 0.33f, 0.48f, 0.30f, 0.62f, 0.06f) ||  // pistol grip
         in_bar(x, y, 0.47f, 0.48f, 0.53f, 0.64f, 0.07f);    // curved magazine
}

bool smg(float x, float y) {
  const bool wire_stock =
      in_box(x, y, 0.10f, 0.39f, 0.30f, 0.53f) && !in_box(x, y, 0.13f, 0.42f, 0.30f, 0.50f);
  return in_round_box(x, y, 0.30f, 0.37f, 0.68f, 0.48f, 0.02f) || in_box(x, y, 0.68f, 0.41f, 0.80f, 0.45f) ||
         in_box(x, y, 0.52f, 0.48f, 0.59f, 0.78f) ||  // long straight magazine
         in_bar(x, y, 0.37f, 0.48f, 0.34f, 0.64f, 0.07f) || wire_stock;
}

bool shotgun(float x, float y) {
  return in_box(x, y, 0.40f, 0.40f, 0.96f, 0.45f) ||               // barrel
         in_box(x, y, 0.40f, 0.46f, 0.86f, 0.49f) ||               // magazine tube
         in_round_box(x, y, 0.62f, 0.44f, 0.78f, 0.53f, 0.02f) ||  // pump
         in_box(x, y, 0.26f, 0.39f, 0.42f, 0.50f) ||               // receiver
         in_triangle(x, y, 0.27f, 0.40f, 0.27f, 0.50f, 0.03f, 0.60f) ||
         in_box(x, y, 0.03f, 0.44f, 0.27f, 0.60f) || in_bar(x, y, 0.31f, 0.50f, 0.27f, 0.60f, 0.06f);
}

bool sniper(float x, float y) {
  const bool scope = in_round_box(x, y, 0.30f, 0.25f, 0.62f, 0.33f, 0.03f) ||
                     in_box(x, y, 0.26f, 0.26f, 0.30f, 0.32f) || in_box(x, y, 0.62f, 0.26f, 0.67f, 0.32f);
  return scope || in_box(x, y, 0.36f, 0.33f, 0.39f, 0.40f) || in_box(x, y, 0.54f, 0.33f, 0.57f, 0.40f) ||
         in_box(x, y, 0.24f, 0.40f, 0.62f, 0.47f) || in_box(x, y, 0.62f, 0.42f, 0.99f, 0.445f) ||
         in_triangle(x, y, 0.24f, 0.40f, 0.24f, 0.47f, 0.02f, 0.56f) ||
         in_box(x, y, 0.02f, 0.44f, 0.24f, 0.56f) || in_bar(x, y, 0.30f, 0.47f, 0.27f, 0.58f, 0.05f) ||
         in_bar(x, y, 0.70f, 0.45f, 0.64f, 0.64f, 0.02f) ||
         in_bar(x, y, 0.72f, 0.45f, 0.78f, 0.64f, 0.02f);  // bipod
}

bool heavy(float x, float y) {
  const bool handle = in_box(x, y, 0.40f, 0.24f, 0.60f, 0.28f) || in_box(x, y, 0.40f, 0.24f, 0.43f, 0.34f) ||
                      in_box(x, y, 0.57f, 0.24f, 0.60f, 0.34f);
  bool barrels = false;
  for (const float by : {0.38f, 0.43f, 0.48f})
    barrels = barrels || in_box(x, y, 0.68f, by, 0.95f, by + 0.03f);
  return handle || barrels || in_round_box(x, y, 0.22f, 0.33f, 0.70f, 0.54f, 0.03f) ||
         in_box(x, y, 0.92f, 0.36f, 0.96f, 0.53f) ||  // barrel clamp
         in_box(x, y, 0.42f, 0.54f, 0.62f, 0.70f) ||  // ammunition box
         in_bar(x, y, 0.28f, 0.54f, 0.24f, 0.68f, 0.07f);
}

bool ray(float x, float y) {
  bool coils = false;
  for (const float cx : {0.60f, 0.67f, 0.74f}) coils = coils || in_box(x, y, cx, 0.35f, cx + 0.03f, 0.51f);
  return in_ellipse(x, y, 0.40f, 0.43f, 0.16f, 0.10f) || in_box(x, y, 0.54f, 0.41f, 0.82f, 0.45f) || coils ||
         in_ellipse(x, y, 0.87f, 0.43f, 0.06f, 0.06f) || in_bar(x, y, 0.34f, 0.50f, 0.30f, 0.68f, 0.08f);
}

bool wave(float x, float y) {
  const bool horn = (x >= 0.62f && in_triangle(x, y, 0.50f, 0.43f, 0.96f, 0.22f, 0.96f, 0.64f)) ||
                    in_box(x, y, 0.58f, 0.39f, 0.66f, 0.47f);
  return horn || in_round_box(x, y, 0.22f, 0.36f, 0.60f, 0.50f, 0.05f) ||
         in_bar(x, y, 0.32f, 0.50f, 0.28f, 0.68f, 0.08f) || in_box(x, y, 0.14f, 0.40f, 0.22f, 0.46f);
}

bool flare(float x, float y) {
  return in_round_box(x, y, 0.34f, 0.34f, 0.70f, 0.52f, 0.04f) ||  // wide barrel
         (in_ellipse(x, y, 0.72f, 0.43f, 0.05f, 0.11f) &&
          !in_ellipse(x, y, 0.73f, 0.43f, 0.03f, 0.07f)) ||  // bore
         in_bar(x, y, 0.38f, 0.52f, 0.32f, 0.74f, 0.11f) ||
         in_box(x, y, 0.30f, 0.30f, 0.36f, 0.36f);  // grip, hammer
}

bool knife(float x, float y) {
  const bool blade = in_triangle(x, y, 0.44f, 0.38f, 0.96f, 0.44f, 0.44f, 0.50f) && y <= 0.50f &&
                     (x < 0.70f || in_triangle(x, y, 0.70f, 0.38f, 0.96f, 0.44f, 0.70f, 0.50f));
  return blade || in_box(x, y, 0.40f, 0.32f, 0.44f, 0.56f) ||      // guard
         in_round_box(x, y, 0.14f, 0.39f, 0.40f, 0.49f, 0.04f) ||  // handle
         in_ellipse(x, y, 0.14f, 0.44f, 0.04f, 0.06f);
}

bool grenade(float x, float y) {
  const bool ring =
      in_ellipse(x, y, 0.62f, 0.26f, 0.07f, 0.07f) && !in_ellipse(x, y, 0.62f, 0.26f, 0.045f, 0.045f);
  return in_ellipse(x, y, 0.48f, 0.54f, 0.16f, 0.19f) || in_box(x, y, 0.42f, 0.30f, 0.56f, 0.37f) ||
         in_bar(x, y, 0.56f, 0.33f, 0.68f, 0.56f, 0.04f) || ring;
}

// "gun0" ... "gun9" are the armoury's ten guns (the gun choosers and the HUD), each drawn as its
// family; "icon_<family>" names every family for the weapons outside the ten.
void bake_gun_icons() {
  struct Named {
    const char* name;
    Shape shape;
  };
  const Shape rifle_long = [](float x, float y) { return rifle(x, y, 1); };
  const Shape carbine = [](float x, float y) { return rifle(x, y, 0.55f); };
  const Named named[] = {{"gun0", handgun},
                         {"gun1", carbine},
                         {"gun2", smg},
                         {"gun3", rifle_long},
                         {"gun4", shotgun},
                         {"gun5", sniper},
                         {"gun6", heavy},
                         {"gun7", ray},
                         {"gun8", sniper},
                         {"gun9", ray},
                         {"icon_handgun", handgun},
                         {"icon_rifle", rifle_long},
                         {"icon_smg", smg},
                         {"icon_shotgun", shotgun},
                         {"icon_sniper", sniper},
                         {"icon_heavy", heavy},
                         {"icon_ray", ray},
                         {"icon_wave", wave},
                         {"icon_flare", flare},
                         {"icon_knife", knife},
                         {"icon_grenade", grenade}};
  // Wide, as the HUD and the armoury show them: the gun in the middle, a margin at each end.
  constexpr float kMargin = 0.18f;
  for (const auto& n : named) {
    const Shape& shape = n.shape;
    bake(n.name, 176, 80, [&shape](float x, float y) {
      const float k = 1 + 2 * kMargin;
      return shape(x * k - kMargin, 0.5f + (y - 0.5f) * k);
    });
  }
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
  bake_gun_icons();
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
}

}  // namespace mf::engine::ui
