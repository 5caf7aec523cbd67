// Field values to and from JSON: every kind reads and writes back in the same form, references
// resolve over the loaded scenes (inactive objects too), and bad values say what was expected.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/core/world.h"
#include "engine/scene/value_io.h"
#include "platform/assets.h"
#include "platform/component.h"
#include "scene_test_types.h"

namespace mf {
namespace {

using engine::ValueContext;
using engine::World;
using engine::WorldResolver;
using nlohmann::json;

using test::LoaderProbe;
using test::LoaderTarget;

// Compares two JSON trees, letting numbers differ by less than 1e-4 because values that pass
// through float do not come back exactly. Integers and floats compare by value, so 3 matches 3.0.
// Arrays must agree in length and order; strings, booleans, null and mismatched kinds fall through
// to exact equality.
bool near_json(const json& a, const json& b) {
  if (a.is_number() && b.is_number()) return std::abs(a.get<double>() - b.get<double>()) < 1e-4;
  if (a.is_array() && b.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!near_json(a[i], b[i])) return false;
    }
    return true;
  }
  if (a.is_object() && b.is_object()) {
    // Equal sizes plus every key of a being found in b means both hold the same keys, so b needs
    // no loop of its own.
    if (a.size() != b.size()) return false;
    for (auto it = a.begin(); it != a.end(); ++it) {
      if (!b.contains(it.key()) || !near_json(*it, b[it.key()])) return false;
    }
    return true;
  }
  return a == b;
}

class ValueIoTest : public ::testing::Test {
 protected:
  // Builds the small world that the paths in the cases refer to: /Root carries a LoaderTarget,
  // /Root/Hidden is inactive and carries none, and the probe sits on an object of its own. The
  // template is registered under the name ValueCrate for the spawn cases.
  void SetUp() override {
    World::reset();
    root_ = GameObject::create("Root");
    root_->add_component<LoaderTarget>();
    hidden_ = GameObject::create("Hidden", root_);
    hidden_->set_active(false);
    probe_ = GameObject::create("Probe")->add_component<LoaderProbe>();
    auto crate = std::make_shared<Prefab>();
    crate->set_name("ValueCrate");
    assets::add(Prefab::kAssetKind, Ref<Asset>(std::static_pointer_cast<Asset>(crate)));
  }
  void TearDown() override { World::reset(); }

  const FieldDesc& field(const std::string& name) {
    const FieldDesc* f = LoaderProbe::class_info().record.field(name);
    EXPECT_NE(f, nullptr) << name;
    return *f;
  }
  // The descriptor finds the member from a Component pointer, hence the cast to the base. The
  // result points into the live probe, so reads change probe_ itself and writes show its current
  // state.
  void* storage(const FieldDesc& f) { return f.address(static_cast<Component*>(probe_.get())); }

  // Reads into the probe's field with references resolved over the world.
  bool read(const std::string& name, const json& value, ValueContext& ctx) {
    // The context only points at the resolver, which is a fixture member and so outlives each
    // read. "/v" below is the JSON pointer that error messages start from.
    ctx.resolver = &resolver_;
    const FieldDesc& f = field(name);
    return engine::read_value(*f.type, storage(f), value, ctx, "/v");
  }
  json write(const std::string& name) {
    const FieldDesc& f = field(name);
    return engine::write_value(*f.type, storage(f));
  }

  WorldResolver resolver_;
  Ref<GameObject> root_, hidden_;
  Ref<LoaderProbe> probe_;
};

// The cases share one probe and run in order, so a later case for the same field overwrites the
// earlier value.
TEST_F(ValueIoTest, EveryKindReadsAndWritesBackInTheSameForm) {
  struct Case {
    const char* field;
    json in, out;
  };
  // The output can differ in form from the input. For "#336699", 0x33 is 51 and 51/255 is 0.2,
  // likewise 0.4 and 0.6, and the absent alpha becomes 1. A turn of -90 degrees is written as 270,
  // and a row read without a label is written with an empty one.
  const Case cases[] = {
      {"flag", true, true},
      {"count", 7, 7},
      {"count", 3.0, 3},
      {"speed", 2.5, 2.5},
      {"speed", -4, -4},
      {"label", "x y", "x y"},
      {"size", {1, 2}, {1, 2}},
      {"offset", {1, 2, 3}, {1, 2, 3}},
      {"weights", {1, 2, 3, 4}, {1, 2, 3, 4}},
      {"tint", "#336699", {0.2, 0.4, 0.6, 1}},
      {"tint", "#FF000080", {1, 0, 0, 128 / 255.0}},
      {"tint", {1, 0, 0}, {1, 0, 0, 1}},
      {"tint", {0, 1, 0, 0.5}, {0, 1, 0, 0.5}},
      {"turn", {0, 90, 0}, {0, 90, 0}},
      {"turn", {0, -90, 0}, {0, 270, 0}},
      {"numbers", {1, 2}, {1, 2}},
      {"numbers", json::array(), json::array()},
      {"row", {{"count", 2}, {"spot", "/Root"}}, {{"count", 2}, {"label", ""}, {"spot", "/Root"}}},
      {"target", "/Root/Hidden", "/Root/Hidden"},
      {"target", nullptr, nullptr},
      {"peer", "/Root", "/Root"},
      {"peer", nullptr, nullptr},
      {"spawn", "ValueCrate", "ValueCrate"},
      {"spawn", nullptr, nullptr},
      {"on_use",
       json::array({{{"target", "/Root"}, {"component", "LoaderTarget"}, {"op", "Hit"}, {"arg", 2}}}),
       json::array({{{"target", "/Root"}, {"component", "LoaderTarget"}, {"op", "Hit"}, {"arg", 2}}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " = " + c.in.dump());
    ValueContext ctx;
    EXPECT_TRUE(read(c.field, c.in, ctx)) << (ctx.errors.empty() ? "" : ctx.errors[0]);
    const json out = write(c.field);
    EXPECT_TRUE(near_json(out, c.out)) << "wrote " << out.dump();
  }
  // The bound call runs on the component it was resolved to.
  ValueContext ctx;
  // Takes the last case, so the on_use entry has to stay at the end of the table. The loop has
  // already read it once; a total of 2 hits rather than 4 shows that a second read replaces the
  // bound calls instead of adding to them.
  ASSERT_TRUE(read("on_use", cases[std::size(cases) - 1].in, ctx));
  probe_->on_use.invoke();
  EXPECT_EQ(root_->get_component<LoaderTarget>()->hits, 2);
}

TEST_F(ValueIoTest, BadValuesSayWhatWasExpectedAndWhatWasFound) {
  struct Case {
    const char* field;
    json in;
    const char* error;
  };
  // A value of the right kind can still be refused: 3000000000 is an integer but exceeds the int
  // maximum of 2147483647. Errors inside a container extend the pointer with the key or index, as
  // in /v/cnt and /v/0. "Root" fails for its form, lacking the leading slash, while "/Root/Nope"
  // is well formed but names no object.
  const Case cases[] = {
      {"speed", "fast", R"(f.json: /v: expected float, got string "fast")"},
      {"count", 2.5, "f.json: /v: expected int, got float 2.5"},
      {"count", 3000000000LL, "f.json: /v: int out of range: 3000000000"},
      {"flag", "yes", R"(f.json: /v: expected bool, got string "yes")"},
      {"label", nullptr, "f.json: /v: expected string, got null"},
      {"tint", "#GG0000",
       R"(f.json: /v: expected colour [r, g, b], [r, g, b, a] or "#RRGGBB", got string "#GG0000")"},
      {"tint", {0, 0, 2}, "f.json: /v: colour components are 0..1, got 2"},
      {"size", {1, "a"}, "f.json: /v: expected vec2 [x, y], got array of 2"},
      {"turn", {{"x", 1}}, "f.json: /v: expected rotation in euler degrees [x, y, z], got object"},
      {"numbers", 3, "f.json: /v: expected array of int (an array), got int 3"},
      {"row", {{"cnt", 1}}, R"(f.json: /v/cnt: LoaderRow has no field "cnt")"},
      {"target", "/Root/Nope", "f.json: /v: no object at /Root/Nope"},
      {"target", "Root", R"(f.json: /v: expected an object path like "/Root/Child", got "Root")"},
      {"peer", "/Root/Hidden", "f.json: /v: no LoaderTarget component on /Root/Hidden"},
      {"spawn", "Nope", R"(f.json: /v: no template named "Nope")"},
      {"on_use", json::array({{{"target", "/Root"}, {"component", "LoaderTarget"}, {"op", "Hit"}}}),
       R"(f.json: /v/0: operation "Hit" needs an int argument ("arg"))"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " = " + c.in.dump());
    ValueContext ctx;
    ctx.file = "f.json";
    EXPECT_FALSE(read(c.field, c.in, ctx));
    // Asserted, not expected, because the next line indexes the first error.
    ASSERT_EQ(ctx.errors.size(), 1u);
    EXPECT_EQ(ctx.errors[0], c.error);
  }
}

// Reading goes on after a bad element: index 0 is fine, and indexes 1 and 2 each give an error. A
// boolean does not count as an int.
TEST_F(ValueIoTest, EveryBadElementIsReported) {
  ValueContext ctx;
  ctx.file = "f.json";
  EXPECT_FALSE(read("numbers", {1, "a", true}, ctx));
  ASSERT_EQ(ctx.errors.size(), 2u);
  EXPECT_EQ(ctx.errors[0], R"(f.json: /v/1: expected int, got string "a")");
  EXPECT_EQ(ctx.errors[1], "f.json: /v/2: expected int, got bool true");
}

// Calls read_value() directly, as the fixture's read() would set a resolver. Nothing exists at
// /Later/One, yet the read succeeds because deferring only notes the path and where to store the
// result. The scope and file id are arbitrary marks that must arrive unchanged in the record.
TEST_F(ValueIoTest, DeferredReferencesAreRecordedNotResolved) {
  ValueContext ctx;
  ctx.defer = true;
  ctx.scope = 3;
  ctx.file_id = 4;
  const FieldDesc& f = field("peer");
  ASSERT_TRUE(engine::read_value(*f.type, storage(f), json("/Later/One"), ctx, "/p"));
  ASSERT_EQ(ctx.deferred.size(), 1u);
  const auto& d = ctx.deferred[0];
  // The kind follows from the field's type: peer refers to a component, although its path names an
  // object.
  EXPECT_EQ(d.what, engine::DeferredRef::What::Component);
  EXPECT_EQ(d.storage, storage(f));
  EXPECT_EQ(d.path, "/Later/One");
  EXPECT_EQ(d.pointer, "/p");
  EXPECT_EQ(d.scope, 3);
  EXPECT_EQ(d.file_id, 4);
  EXPECT_FALSE(probe_->peer.is_set());
}

TEST_F(ValueIoTest, ReferencesToDestroyedObjectsWriteAsNull) {
  ValueContext ctx;
  ASSERT_TRUE(read("target", "/Root/Hidden", ctx));
  EXPECT_EQ(write("target"), "/Root/Hidden");
  destroy(hidden_);
  // Runs a frame after destroy() so that the checks below see the world with the removal carried
  // out.
  World::get().frame(1.0 / 60);
  // The reference still counts as set, so the null written next comes from the object being gone,
  // not from an empty field.
  EXPECT_TRUE(probe_->target.is_set());
  EXPECT_EQ(write("target"), nullptr);
}

}  // namespace
}  // namespace mf
