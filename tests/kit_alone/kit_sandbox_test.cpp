// The kit on its own: this program links the engine and the kit and no game code, loads the kit's
// sandbox and lets its fight run, as the kit's hooks do nothing without a game.
#include <gtest/gtest.h>

#include "engine/audio/audio_engine.h"
#include "engine/core/settings.h"
#include "engine/core/world.h"
#include "engine/physics/bullet_physics.h"
#include "engine/render/mesh.h"
#include "engine/scene/json_scene_source.h"
#include "engine/ui/ui_engine.h"
#include "platform/kit/enemy_health.h"
#include "platform/kit/player_controller.h"
#include "platform/object.h"
#include "platform/registry.h"
#include "platform/time.h"

namespace mf::test {
namespace {

class KitAlone : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::World::reset();
    engine::physics::install();
    render::load_assets(MF_DATA_DIR);
    engine::settings::load(std::string(MF_DATA_DIR) + "/settings.json");
    engine::ui::init();
    engine::audio::init();
    engine::World::get().set_scene_source(&shipped_);
  }
  void TearDown() override {
    engine::World::get().set_scene_source(nullptr);
    engine::World::reset();
    engine::physics::uninstall();
  }
  static int count(const char* tag) { return static_cast<int>(GameObject::find_all_with_tag(tag).size()); }
  // Frames until `done` holds, at most `limit` seconds of game time; whether it held.
  template <class F>
  static bool run_until(F done, double limit) {
    for (double t = 0; t < limit; t += 1.0 / 60) {
      if (done()) return true;
      engine::World::get().frame(1.0 / 60);
    }
    return done();
  }
  engine::JsonSceneSource shipped_{MF_DATA_DIR};
};

TEST_F(KitAlone, SandboxFightsWithoutAnyGameCode) {
  EXPECT_EQ(registry::find("GameManager"), nullptr) << "this program holds no game classes";
  ASSERT_TRUE(engine::World::get().load_now("KitSandbox"));
  EnemyHealth::enemyCount = 0;
  engine::World::get().frame(1.0 / 60);
  ASSERT_EQ(count("Robot"), 3);
  ASSERT_EQ(count("Friend"), 2);
  // The friends clear the yard on their own; each death is counted once.
  EXPECT_TRUE(run_until([] { return count("Robot") == 0; }, 90));
  EXPECT_EQ(EnemyHealth::enemyCount, 3);
}

TEST_F(KitAlone, APlayerDeathEndsInTheKitsOwnLoss) {
  ASSERT_TRUE(engine::World::get().load_now("KitSandbox"));
  engine::World::get().frame(1.0 / 60);
  auto pc = PlayerController::instance;
  ASSERT_TRUE(pc);
  pc->ApplyDamage(1000, {}, false);
  EXPECT_TRUE(pc->dead());
  EXPECT_TRUE(pc->stopControls);
  // The kit's own loss, with no mission to ask: a second of slow motion, then the world stops.
  EXPECT_TRUE(run_until([] { return time::scale() == 0; }, 5));
  EXPECT_FALSE(pc->routine_running("LoseGame"));
}

}  // namespace
}  // namespace mf::test
