// The terrain: its files (good and broken), the ground rays and agents meet, and the flat ground
// that stands in for a file that cannot be used.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../tools/png_bytes.h"
#include "engine/terrain/terrain_file.h"
#include "physics_fixture.h"
#include "platform/nav.h"
#include "platform/terrain.h"

namespace mf {
namespace {

namespace fs = std::filesystem;
using test::PhysicsTest;
using test::png_bytes;

// The grid is 3 samples along x and 2 along z, 2 m apart, so it spans x from -2 to 2 and z from -1
// to 1. A sample becomes metres as sample * 0.01 - 1: 100 gives 0 m and 600 gives 5 m.
const char* kHeader = R"({"size": [3, 2], "cell": 2, "origin": [-2, -1], "heightScale": 0.01,
                          "heightOffset": -1, "heights": "h.png"})";

// 3 x 2 samples: row z = -1 is 0, 1, 2 m; row z = 1 is 3, 4, 5 m.
std::string good_heights() { return png_bytes(3, 2, 1, 16, {100, 200, 300, 400, 500, 600}); }

// The second accepted header leaves out the origin, so that field is optional, while a missing
// size, heightOffset or heights is refused. The refused objects each break one field, so the path
// in the error can only come from that field.
TEST(TerrainFile, HeadersAreCheckedFieldByField) {
  struct Case {
    const char* json;
    const char* error;  // empty: accepted
  } cases[] = {
      {kHeader, ""},
      {R"({"size": [3, 2], "cell": 2, "heightScale": 1, "heightOffset": 0, "heights": "h.png",
          "splat": "s.png", "materials": [{"color": "c.png", "normal": "n.png", "tile": 3}]})",
       ""},
      {"[1, 2]", "not a JSON object"},
      {"{\"size\": ", "not a JSON object"},
      {R"({"cell": 2, "heightScale": 1, "heightOffset": 0, "heights": "h.png"})", "/size"},
      {R"({"size": [1, 2], "cell": 2, "heightScale": 1, "heightOffset": 0, "heights": "h.png"})",
       "/size: [1, 2]"},
      {R"({"size": [3, 99999], "cell": 2, "heightScale": 1, "heightOffset": 0, "heights": "h.png"})",
       "/size"},
      {R"({"size": [3, 2.5], "cell": 2, "heightScale": 1, "heightOffset": 0, "heights": "h.png"})", "/size"},
      {R"({"size": [3, 2], "cell": 0, "heightScale": 1, "heightOffset": 0, "heights": "h.png"})", "/cell"},
      {R"({"size": [3, 2], "cell": "2", "heightScale": 1, "heightOffset": 0, "heights": "h.png"})", "/cell"},
      {R"({"size": [3, 2], "cell": 2, "heightScale": -1, "heightOffset": 0, "heights": "h.png"})",
       "/heightScale"},
      {R"({"size": [3, 2], "cell": 2, "heightScale": 1, "heights": "h.png"})", "/heightOffset"},
      {R"({"size": [3, 2], "cell": 2, "heightScale": 1, "heightOffset": 0})", "/heights"},
      {R"({"size": [3, 2], "cell": 2, "heightScale": 1, "heightOffset": 0, "heights": "../x.png"})",
       "/heights"},
      {R"({"size": [3, 2], "cell": 2, "heightScale": 1, "heightOffset": 0, "heights": "h.png", "origin": [1]})",
       "/origin"},
      {R"({"size": [3, 2], "cell": 2, "heightScale": 1, "heightOffset": 0, "heights": "h.png",
          "materials": [{}, {}, {}, {}, {}]})",
       "/materials"},
      {R"({"size": [3, 2], "cell": 2, "heightScale": 1, "heightOffset": 0, "heights": "h.png",
          "materials": [{"color": "/etc/passwd"}]})",
       "/materials/0/color"},
      {R"({"size": [3, 2], "cell": 2, "heightScale": 1, "heightOffset": 0, "heights": "h.png",
          "materials": [{"tile": 0}]})",
       "/materials/0/tile"},
  };
  // Header and error are made anew for each case, so nothing parsed or reported by one case
  // reaches the next.
  for (const Case& c : cases) {
    engine::terrain::Header h;
    std::string error;
    const bool ok = engine::terrain::parse_header(c.json, h, error);
    if (*c.error == 0) {
      EXPECT_TRUE(ok) << c.json << ": " << error;
    } else {
      EXPECT_FALSE(ok) << c.json;
      // Only a part of the message is compared. Most cases pin the path of the bad field and leave
      // the wording free; "/size: [1, 2]" also pins that the refused value is quoted.
      EXPECT_NE(error.find(c.error), std::string::npos) << c.json << ": " << error;
    }
  }
}

// The header is parsed first because decode_heights takes the expected size and the height scale
// from it.
TEST(TerrainFile, HeightsMustBeSixteenBitGreyOfTheHeadersSize) {
  engine::terrain::Header h;
  std::string error;
  ASSERT_TRUE(engine::terrain::parse_header(kHeader, h, error));
  const std::string good = good_heights();
  // The arguments of png_bytes are width, height, channels, bits and samples, so the three-channel
  // case needs 3 * 2 * 3 = 18 values. Both cuts of the good file, at 40 and 60 bytes, keep the PNG
  // signature and image header, which together take 33 bytes; what fails is the data after them,
  // with a different message for each.
  struct Case {
    std::string png;
    const char* error;
  } cases[] = {
      {good, ""},
      {png_bytes(3, 2, 1, 8, {1, 2, 3, 4, 5, 6}), "16-bit grey"},
      {png_bytes(3, 2, 3, 16, std::vector<uint16_t>(18, 7)), "16-bit grey"},
      {png_bytes(2, 2, 1, 16, {1, 2, 3, 4}), "is 2 x 2 where the header says 3 x 2"},
      {"not a png at all", "not a PNG"},
      {good.substr(0, 40), "cannot be decoded"},
      {good.substr(0, 60), "is cut short"},
      {"", "empty"},
  };
  for (const Case& c : cases) {
    TerrainData d;
    // The error string is shared with the header parsing above and by all cases, so it is emptied
    // before each decode.
    error.clear();
    const bool ok = engine::terrain::decode_heights(h, reinterpret_cast<const uint8_t*>(c.png.data()),
                                                    c.png.size(), d, error);
    if (*c.error == 0) {
      // A failed decode ends the test here, since the checks below read the samples.
      ASSERT_TRUE(ok) << error;
      EXPECT_FLOAT_EQ(d.height(0, 0), 0.0f);
      // height() takes the column and row of a sample, not metres: column 2, row 1 is the last
      // sample, 600, hence 5 m.
      EXPECT_FLOAT_EQ(d.height(2, 1), 5.0f);
      EXPECT_FLOAT_EQ(d.min_height, 0.0f);
      EXPECT_FLOAT_EQ(d.max_height, 5.0f);
    } else {
      EXPECT_FALSE(ok) << c.error;
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
  }
}

// Heights inside a cell follow its two triangles, split from (x+1, z) to (x, z+1).
TEST(TerrainFile, HeightBetweenSamplesFollowsTheCellsTriangles) {
  engine::terrain::Header h;
  std::string error;
  ASSERT_TRUE(engine::terrain::parse_header(kHeader, h, error));
  const std::string png = good_heights();
  TerrainData d;
  ASSERT_TRUE(
      engine::terrain::decode_heights(h, reinterpret_cast<const uint8_t*>(png.data()), png.size(), d, error));
  // height_at() takes metres in the terrain's own space, so the first sample is found at the
  // origin (-2, -1) and the last at (2, 1).
  EXPECT_FLOAT_EQ(d.height_at(-2, -1), 0.0f);
  EXPECT_FLOAT_EQ(d.height_at(2, 1), 5.0f);
  EXPECT_FLOAT_EQ(d.height_at(-1, -1), 0.5f);        // half way along the first edge
  // x is (-1.5 + 2) / 2 = 0.25 of the way into the cell and z is (-0.5 + 1) / 2 = 0.25. The two
  // add up to less than 1, which picks the triangle at the cell's first corner.
  EXPECT_FLOAT_EQ(d.height_at(-1.5f, -0.5f), 1.0f);  // lower triangle: 0 + 0.25 * 1 + 0.25 * 3
  // Both fractions are 0.75 and add up to more than 1, so the height is worked back from the far
  // corner, 4 m, by the remaining quarter on each axis.
  EXPECT_FLOAT_EQ(d.height_at(-0.5f, 0.5f), 3.0f);   // upper triangle: 4 - 0.25 * 1 - 0.25 * 3
  // Each axis is clamped on its own: (-50, 50) becomes (-2, 1), where the sample 400 stands for 3
  // m.
  EXPECT_FLOAT_EQ(d.height_at(-50, 50), 3.0f);       // outside: the nearest edge
}

// Each test gets a data directory of its own, holding only the files it writes. Errors are looked
// up in what the base fixture gathers; warnings are gathered here, so a test can tell a refused
// terrain from one that merely lost a texture.
class TerrainTest : public PhysicsTest {
 public:
  void SetUp() override {
    PhysicsTest::SetUp();
    // The test's name is part of the path, which keeps the tests of this fixture out of each
    // other's files.
    dir_ = fs::temp_directory_path() /
           ("mf_terrain_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_ / "terrain");
    terrain::set_data_dir(dir_.string());
    terrain::forget_files();
    // The sink holds a pointer to this fixture, so TearDown has to remove it before the fixture is
    // gone.
    warnings_ = log::add_sink([this](LogLevel level, std::string_view line) {
      if (level == LogLevel::Warning) warned.emplace_back(line);
    });
  }
  // The data directory is global. It is set back to the shipped one because later tests, such as
  // the one reading the shipped ground, rely on their own paths and not on a deleted directory.
  void TearDown() override {
    log::remove_sink(warnings_);
    terrain::forget_files();
    terrain::set_data_dir(MF_DATA_DIR);
    PhysicsTest::TearDown();
    fs::remove_all(dir_);
  }
  void write(const std::string& name, const std::string& bytes) {
    // The stream is a temporary, so the file is flushed and closed by the end of this statement
    // and can be read at once. Binary mode keeps the PNG bytes unchanged.
    std::ofstream(dir_ / "terrain" / name, std::ios::binary) << bytes;
  }
  // Files must be written before this is called, because the terrain is brought to life here.
  // Callers that pass no sizes get the default fallback and navigation extent.
  static Ref<Terrain> ground(vec3 at = vec3(0), vec2 fallback = vec2(240, 140), vec2 nav = vec2(124, 74)) {
    auto o = GameObject::create("Ground");
    // The object stays inactive until its position and sizes are set, so that activation works
    // with the final values and not with the component's defaults.
    o->set_active(false);
    o->transform().set_position(at);
    auto t = o->add_component<Terrain>();
    t->fallbackSize = fallback;
    t->navExtent = nav;
    o->set_active(true);
    return t;
  }
  // The directory is emptied between cases; otherwise a case meant to lack h.png would find the
  // one left by the case before.
  void clear_dir() {
    fs::remove_all(dir_ / "terrain");
    fs::create_directories(dir_ / "terrain");
  }
  // The ray starts at y = 50, so the ground has to lie below that. A miss returns -999, a height
  // no ground in these tests has, which lets callers compare for it exactly.
  static float ray_down(float x, float z) {
    physics::RaycastHit hit;
    if (!physics::raycast(vec3(x, 50, z), vec3(0, -1, 0), &hit)) return -999;
    return hit.point.y;
  }
  std::vector<std::string> warned;

 private:
  fs::path dir_;
  std::size_t warnings_ = 0;
};

// Rays down onto the ground meet it at the heights of the file, the object's position added.
TEST_F(TerrainTest, RaysMeetTheGroundAtItsHeights) {
  write("terrain.json", kHeader);
  write("h.png", good_heights());
  // The object's position shifts the grid to x from 8 to 12 and raises it by 1 m.
  auto t = ground(vec3(10, 1, 0));
  ASSERT_EQ(t->data()->nx, 3);
  // For (11.9, 0.9) the local point is (1.9, 0.9), that is 1.95 columns and 0.95 rows in. A column
  // adds 1 m and a row 3 m, so 1.95 + 2.85 + 1 = 5.8.
  struct Point {
    float x, z, y;
  } points[] = {{8, -1, 1},       {11.9f, 0.9f, 5.8f}, {9, -1, 1.5f},
                {8.5f, -0.5f, 2}, {9.5f, 0.5f, 4},     {11, 0, 4}};
  for (const Point& p : points) {
    EXPECT_NEAR(ray_down(p.x, p.z), p.y, 1e-3f) << p.x << ", " << p.z;
    // height_at() of the component takes world coordinates and includes the object's height,
    // unlike the one of TerrainData. It must agree with the ray, which gets the wider tolerance
    // because it goes through the physics.
    EXPECT_NEAR(t->height_at(p.x, p.z), p.y, 1e-5f);
  }
  EXPECT_EQ(ray_down(30, 0), -999);  // past the edge
  EXPECT_TRUE(errors.empty());
}

// What the file says is wrong, and where; flat ground of the fallback size at 0 m meanwhile.
TEST_F(TerrainTest, ABrokenFileIsNamedAndFlatGroundStandsIn) {
  // A null header or empty heights means that the file is not written at all, which is how the
  // "cannot be read" cases arise.
  struct Case {
    const char* header;
    std::string heights;
    const char* said;
  } cases[] = {
      {nullptr, "", "terrain.json: cannot be read"},
      {"{", "", "terrain.json: not a JSON object"},
      {kHeader, "", "h.png: cannot be read"},
      {kHeader, png_bytes(2, 2, 1, 16, {1, 2, 3, 4}), "h.png: is 2 x 2 where the header says 3 x 2"},
  };
  for (const Case& c : cases) {
    // Remembered files, old errors and old files on disk all go before the new ones are written,
    // so that each case is judged by its own files.
    terrain::forget_files();
    errors.clear();
    clear_dir();
    if (c.header) write("terrain.json", c.header);
    if (!c.heights.empty()) write("h.png", c.heights);
    // The fallback of 40 x 20 m is centred on the object and reaches 20 m along x and 10 m along
    // z: the ray at (19, 9) meets it and the one at (25, 0) does not.
    auto t = ground(vec3(0), vec2(40, 20));
    EXPECT_TRUE(logged(c.said)) << c.said << (errors.empty() ? std::string() : " / " + errors[0]);
    EXPECT_TRUE(logged("flat ground stands in")) << c.said;
    ASSERT_TRUE(t->data());
    EXPECT_NEAR(t->data()->width(), 40, 0.01f);
    EXPECT_NEAR(ray_down(19, 9), 0, 1e-3f);
    EXPECT_EQ(ray_down(25, 0), -999);
    // The terrain is switched off so that its ground does not catch the rays of the next case.
    t->object().set_active(false);
  }
}

// A texture that cannot be used leaves its material plain; the ground is still the file's.
TEST_F(TerrainTest, ABrokenTextureIsNamedAndLeftOut) {
  // Each texture fails in its own way: the splat map is no PNG, the second colour is absent, and
  // the first normal map differs in size from its colour.
  write("terrain.json", R"({"size": [3, 2], "cell": 2, "origin": [-2, -1], "heightScale": 0.01,
    "heightOffset": -1, "heights": "h.png", "splat": "s.png",
    "materials": [{"color": "sand.png", "normal": "sand_n.png"}, {"color": "gone.png"}]})");
  write("h.png", good_heights());
  write("s.png", "garbage");
  write("sand.png", png_bytes(2, 2, 3, 8, std::vector<uint16_t>(12, 200)));
  write("sand_n.png", png_bytes(4, 4, 3, 8, std::vector<uint16_t>(48, 128)));
  auto t = ground();
  const auto& d = *t->data();
  // Texture trouble is reported as warnings only; an error here would mean that the ground itself
  // was refused.
  EXPECT_TRUE(errors.empty());
  auto said = [&](const std::string& part) {
    for (const auto& w : warned)
      if (w.find(part) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(said("s.png: not a PNG"));
  EXPECT_TRUE(said("gone.png: cannot be read"));
  EXPECT_TRUE(said("sand_n.png: is 4 x 4 where its colour texture is 2 x 2"));
  EXPECT_TRUE(d.splat.empty());
  EXPECT_EQ(d.layers[0].size, 2);
  // The texture has one colour throughout, so its tint is that value as a plain fraction, 200 /
  // 255 or about 0.784, with no gamma conversion.
  EXPECT_NEAR(d.layers[0].tint.r, 200.0f / 255.0f, 1e-4f);
  // Only the mismatched normal map is dropped; the colour beside it keeps its size of 2.
  EXPECT_TRUE(d.layers[0].normal.empty());
  EXPECT_TRUE(d.layers[1].color.empty());
  EXPECT_NEAR(ray_down(1.9f, 0.9f), 4.8f, 1e-3f);
}

// The navigation mesh lies on the ground inside the terrain's extent, at its heights.
TEST_F(TerrainTest, AgentsWalkOnTheGround) {
  // Column x stands at x - 20 metres and is (1000 + 10x) * 0.01 - 10 = x / 10 metres high. The
  // ground thus rises from 0 m at -20 to 4 m at 20, and is 3 m high at x = 10.
  std::vector<uint16_t> h(41 * 41);
  for (int z = 0; z < 41; ++z)
    for (int x = 0; x < 41; ++x)
      h[std::size_t(z * 41 + x)] = uint16_t(1000 + x * 10);  // a 1 in 10 slope up east
  write("terrain.json", R"({"size": [41, 41], "cell": 1, "origin": [-20, -20], "heightScale": 0.01,
    "heightOffset": -10, "heights": "h.png"})");
  write("h.png", png_bytes(41, 41, 1, 16, h));
  // The fallback is only 1 x 1 m, so agents can reach the points below only on the ground from the
  // file.
  ground(vec3(0), vec2(1, 1), vec2(15, 15));
  // The mesh is built after the ground is active, as it is made from what stands in the world at
  // that moment.
  ASSERT_TRUE(nav::build());
  vec3 on;
  ASSERT_TRUE(nav::sample_position(vec3(10, 5, 0), 6, on));
  // The tolerance is wide because a navigation mesh only approximates the surface under it.
  EXPECT_NEAR(on.y, 3.0f, 0.3f);
  EXPECT_FALSE(nav::sample_position(vec3(18, 3.8f, 0), 1, on));  // outside the extent
  std::vector<vec3> corners;
  EXPECT_TRUE(nav::find_path(vec3(-10, -1, -10), vec3(10, 3, 10), corners));
}

}  // namespace
}  // namespace mf

namespace mf {
namespace {

// The shipped ground: flat where the base stands, low inside the mission edge, ridges beyond it.
TEST(TerrainFile, TheShippedGroundKeepsTheBaseFlatAndRisesBeyondTheEdge) {
  std::string error;
  std::vector<std::string> warnings;
  // A null result means failure, with the reason in error. Lesser problems go to warnings, and the
  // shipped files may have none.
  auto d = terrain::read(std::string(MF_DATA_DIR) + "/terrain/terrain.json", error, warnings);
  ASSERT_TRUE(d) << error;
  // The streamed warnings[0] is evaluated only when the expectation fails, and then the list has
  // an entry.
  EXPECT_TRUE(warnings.empty()) << warnings[0];
  for (const vec2 p : {vec2(70, 0), vec2(-72, 6), vec2(-2, 2), vec2(92, 18), vec2(-70, -6), vec2(10, -8)})
    EXPECT_NEAR(d->height_at(p.x, p.y), 0.0f, 0.01f) << p.x << ", " << p.y;
  float highest = -1e9f;
  // The area is sampled at every whole metre, 233 x 133 points, so a peak narrower than that could
  // pass between them. Whole steps are exact in float, so both ends are reached.
  for (float x = -116; x <= 116; x += 1)
    for (float z = -66; z <= 66; z += 1) highest = std::max(highest, d->height_at(x, z));
  EXPECT_LT(highest, 3.0f);
  for (const vec2 p : {vec2(0, 100), vec2(0, -100), vec2(150, 0), vec2(-150, 0)})
    EXPECT_GT(d->height_at(p.x, p.y), 8.0f);
}

}  // namespace
}  // namespace mf
