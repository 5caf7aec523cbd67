// Start order between classes: a class registered with a start order starts after (or before) the
// others that start in the same frame, whatever order their objects were made in.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <algorithm>

#include "core_support.h"

namespace mf::test {
namespace {

using ::testing::ElementsAre;

// Registers itself in start, as a manager that others reach through a static does.
class OrderRegistrar : public Component {
  MF_CLASS(OrderRegistrar)
 public:
  static inline Ref<OrderRegistrar> instance;
  void start() override {
    instance = self<OrderRegistrar>();
    note(object().name() + ".start");
  }
};
void OrderRegistrar::describe(ClassBuilder<OrderRegistrar>&) {}

// Reads the registrar's static in its own start.
class OrderReader : public Component {
  MF_CLASS(OrderReader)
 public:
  bool saw_registrar = false;
  void start() override {
    saw_registrar =
        OrderRegistrar::instance && OrderRegistrar::instance->object().scene() == object().scene();
    note(object().name() + ".start");
  }
};
void OrderReader::describe(ClassBuilder<OrderReader>& c) { c.start_order(100); }

class OrderFirst : public Component {
  MF_CLASS(OrderFirst)
 public:
  void start() override { note(object().name() + ".start"); }
};
void OrderFirst::describe(ClassBuilder<OrderFirst>& c) { c.start_order(-100); }

class StartOrder : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    OrderRegistrar::instance.reset();
  }
};

TEST_F(StartOrder, OrderedClassesStartAfterAndBeforeTheDefaultWhateverTheCreationOrder) {
  auto r1 = GameObject::create("Reader1");
  auto reader = r1->add_component<OrderReader>();
  GameObject::create("Last")->add_component<OrderFirst>();
  probed("P1");
  GameObject::create("Manager")->add_component<OrderRegistrar>();
  probed("P2");
  take_journal();

  run_frames(1);
  auto starts = take_journal();
  starts.erase(std::remove_if(starts.begin(), starts.end(),
                              [](const std::string& s) { return s.find(".start") == std::string::npos; }),
               starts.end());
  // Equal orders keep their creation order.
  EXPECT_THAT(starts, ElementsAre("Last.start", "P1.start", "Manager.start", "P2.start", "Reader1.start"));
  EXPECT_TRUE(reader->saw_registrar);
}

TEST_F(StartOrder, OrderHoldsOnlyWithinOneFrame) {
  // A reader that starts a frame before the registrar exists does not see it: the order sorts one
  // frame's starts, it does not hold a component back.
  auto reader = GameObject::create("Reader")->add_component<OrderReader>();
  run_frames(1);
  GameObject::create("Manager")->add_component<OrderRegistrar>();
  run_frames(1);
  EXPECT_FALSE(reader->saw_registrar);
  EXPECT_TRUE(OrderRegistrar::instance);
}

}  // namespace
}  // namespace mf::test
