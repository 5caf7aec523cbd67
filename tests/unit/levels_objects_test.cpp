// Per-level objects: the selected level's marker and list shown, the shared scenery hidden, and the
// first level's objects and the cameras' masks put back when its opening ends.
#include "levels/levels_wise_objects_activation.h"

#include "levels_fixture.h"
#include "platform/kit/camera_rig.h"
#include "platform/render.h"

namespace mf::test {
namespace {

// Sets up a main camera with a weapon camera below it and a rig that knows both, as lvl1Objects()
// has to restore the culling masks of the two cameras.
class LevelObjects : public LevelsTest {
 public:
  void SetUp() override {
    LevelsTest::SetUp();
    auto cam = GameObject::create("Main Camera");
    cam->set_tag("MainCamera");
    view_ = cam->add_component<Camera>();
    weapon_ = GameObject::create("Weapon Camera", cam)->add_component<Camera>();
    auto rig = cam->add_component<CameraRig>();
    rig->weaponCamera = weapon_;
  }
  LevelsWiseObjectsActivation& activation(int markers = 20) {
    auto o = GameObject::create("LevelObjects");
    // Kept inactive while the lists are filled, so the script's start does not see them empty. The
    // test activates the object when it is ready.
    o->set_active(false);
    auto a = o->add_component<LevelsWiseObjectsActivation>();
    auto group = [&](const std::string& name, int n, bool active) {
      std::vector<Ref<GameObject>> list;
      for (int i = 0; i < n; ++i) {
        auto g = GameObject::create(name + " " + std::to_string(i));
        g->set_active(active);
        list.push_back(g);
      }
      return list;
    };
    a->allenvobjs = group("Env", 3, true);
    // Pointers to the members let the loop fill them by index: lists[i] is lvl(i+1), so level
    // index 3 belongs to lvl4.
    std::vector<Ref<GameObject>>* lists[] = {&a->lvl1, &a->lvl2, &a->lvl3, &a->lvl4, &a->lvl5,
                                             &a->lvl6, &a->lvl7, &a->lvl8, &a->lvl9, &a->lvl10};
    for (int i = 0; i < 10; ++i) *lists[i] = group("Lvl" + std::to_string(i + 1), 2, false);
    a->lvlsObjLvlWise = group("Marker", markers, false);
    return *a;
  }
  // True for an empty list whichever state is asked for.
  static bool all(const std::vector<Ref<GameObject>>& list, bool active) {
    for (const auto& o : list)
      if (o->active_self() != active) return false;
    return true;
  }
  // Which of lvl1..lvl10 are shown, as a string of 0/1.
  static std::string lists_shown(const LevelsWiseObjectsActivation& a) {
    const std::vector<Ref<GameObject>>* lists[] = {&a.lvl1, &a.lvl2, &a.lvl3, &a.lvl4, &a.lvl5,
                                                   &a.lvl6, &a.lvl7, &a.lvl8, &a.lvl9, &a.lvl10};
    std::string out;
    // '?' marks a list that is only partly switched, so it can match neither a 0 nor a 1 in the
    // expected string. The character's position is the level index.
    for (const auto* l : lists) out += all(*l, true) ? '1' : all(*l, false) ? '0' : '?';
    return out;
  }
  // Gives the index of the only active marker, -1 for none and -2 for more than one. Once at -2 it
  // stays there, because a further active marker finds a value other than -1.
  static int marker_shown(const LevelsWiseObjectsActivation& a) {
    int which = -1;
    for (std::size_t i = 0; i < a.lvlsObjLvlWise.size(); ++i)
      if (a.lvlsObjLvlWise[i]->active_self()) which = which == -1 ? static_cast<int>(i) : -2;
    return which;
  }
  Ref<Camera> view_, weapon_;
};

TEST_F(LevelObjects, EachLevelShowsItsMarkerAndItsListAndHidesTheSharedScenery) {
  struct Case {
    int level;
    const char* lists;
    bool env;
  };
  // Level 0 shows its marker alone and keeps the scenery, as its objects wait for lvl1Objects().
  // Levels 1 to 9 show the list at their own index: level 3 gives a 1 in position 3, which is
  // lvl4. From 10 on there is no list left, but the marker still appears and the scenery still
  // goes.
  const Case cases[] = {{0, "0000000000", true},  {1, "0100000000", false},  {3, "0001000000", false},
                        {9, "0000000001", false}, {10, "0000000000", false}, {12, "0000000000", false},
                        {19, "0000000000", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    level_count() = c.level;
    auto& a = activation();
    a.object().set_active(true);
    frames(1);
    EXPECT_EQ(LevelsWiseObjectsActivation::instance.get(), &a);
    EXPECT_EQ(marker_shown(a), c.level);
    EXPECT_EQ(lists_shown(a), c.lists);
    EXPECT_TRUE(all(a.allenvobjs, c.env));
    // The next case builds its own script object, so this one is destroyed and a frame is run to
    // let that take effect.
    destroy(a.object().self());
    frames(1);
  }
}

TEST_F(LevelObjects, TheFirstLevelGetsItsObjectsAndTheCameraMasksBackWhenItsOpeningEnds) {
  level_count() = 0;
  frames(1);  // the rig remembers the normal masks
  const int view_mask = view_->cullingMask, weapon_mask = weapon_->cullingMask;
  auto& a = activation();
  a.object().set_active(true);
  frames(1);
  // Both masks are changed to a value that differs from the remembered one, so the checks below
  // fail unless lvl1Objects() writes them back.
  view_->cullingMask = weapon_->cullingMask = 1 << 30;  // the opening's blank view
  a.lvl1Objects();
  EXPECT_TRUE(all(a.allenvobjs, false));
  EXPECT_EQ(lists_shown(a), "1000000000");
  EXPECT_EQ(view_->cullingMask, view_mask);
  EXPECT_EQ(weapon_->cullingMask, weapon_mask);

  // On another level it only hides the scenery and restores the masks.
  level_count() = 5;
  // Hidden by hand, so that lvl1Objects() would give itself away by showing it again on level 5.
  a.lvl1[0]->set_active(false);
  view_->cullingMask = 0;
  a.lvl1Objects();
  EXPECT_FALSE(a.lvl1[0]->active_self());
  EXPECT_EQ(view_->cullingMask, view_mask);
}

TEST_F(LevelObjects, TooFewMarkersIsAConfigurationErrorAndTheGameGoesOn) {
  level_count() = 14;
  // Ten markers cover indexes 0 to 9, and level 14 is past them.
  auto& a = activation(10);
  a.object().set_active(true);
  frames(2);
  EXPECT_TRUE(
      error_logged("LevelsWiseObjectsActivation on /LevelObjects: start: configuration error: "
                   "lvlsObjLvlWise[14]: the list has 10 entries"));
  // The marker lookup has to come before the scenery is hidden: a failed start then leaves the
  // scene as it was.
  EXPECT_TRUE(all(a.allenvobjs, true)) << "nothing changed";
  // An unset entry in the middle of the list is reported with its index when the scenery is
  // hidden.
  a.allenvobjs[1].reset();
  EXPECT_FALSE(engine_call(a, "lvl1Objects", [&] { a.lvl1Objects(); }));
  EXPECT_TRUE(error_logged("allenvobjs[1] is not set"));
}

}  // namespace
}  // namespace mf::test
