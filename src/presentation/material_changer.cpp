/*
 * Finds four gun models at start and keeps each one's materials in step with its finish index.
 * start builds a table of pointers into the component's own fields, then resolves each gun in one
 * of two ways: a single .glb model gets its finishes cloned in advance, while a gun made of child
 * objects gets a list of part renderers. update passes every gun to dress, which checks the index
 * and then follows the way chosen at start. Body, magazine and parts keep the same slot order
 * throughout.
 */
#include "presentation/material_changer.h"

#include "platform/log.h"

namespace mf {

namespace {

// A descendant by exact name, inactive ones included, depth first.
Ref<GameObject> find_below(const GameObject& root, std::string_view name) {
  // A child is tested before its own descendants, but an earlier sibling's whole subtree comes
  // before the next sibling, so with duplicate names the first in that order wins. The root itself
  // is not tested.
  for (const auto& child : root.children()) {
    if (child->name() == name) return child;
    if (auto found = find_below(*child, name)) return found;
  }
  return {};
}

// A gun model file's materials, by finish slot.
constexpr const char* kPartNames[] = {"Body", "Mag", "Parts"};

}  // namespace

void MaterialChanger::Materials::describe(RecordBuilder<Materials>& r) {
  r.field("MainBody", &Materials::MainBody)
      .field("MagAndReloderOrChamber", &Materials::MagAndReloderOrChamber)
      .field("Parts", &Materials::Parts);
}

// The index and finish list of each gun are the inputs. The gun references are outputs that start
// overwrites, as it does the part references of guns built from child objects.
void MaterialChanger::describe(ClassBuilder<MaterialChanger>& c) {
  using M = MaterialChanger;
  c.field("DisertEgalTextureIndex", &M::DisertEgalTextureIndex)
      .field("DisertEgalMaterials", &M::DisertEgalMaterials)
      .field("DisertEgal", &M::DisertEgal)
      .field("DEMAINBODY", &M::DEMAINBODY)
      .field("DERELODER", &M::DERELODER)
      .field("DEPART", &M::DEPART)
      .field("DEPART2", &M::DEPART2)
      .field("DEPART3", &M::DEPART3)
      .field("DEPART4", &M::DEPART4)
      .field("MAG", &M::MAG)
      .field("GlockG22TexturesIndex", &M::GlockG22TexturesIndex)
      .field("GlockG22Materials", &M::GlockG22Materials)
      .field("GlockG22", &M::GlockG22)
      .field("GMainBody", &M::GMainBody)
      .field("GPART", &M::GPART)
      .field("GPART2", &M::GPART2)
      .field("GRELODER", &M::GRELODER)
      .field("GMAG", &M::GMAG)
      .field("GPART3", &M::GPART3)
      .field("GPART4", &M::GPART4)
      .field("SAndW357TextureIndex", &M::SAndW357TextureIndex)
      .field("SAndW357Materials", &M::SAndW357Materials)
      .field("SAndW357", &M::SAndW357)
      .field("SMAINBODY", &M::SMAINBODY)
      .field("SCHAMBER", &M::SCHAMBER)
      .field("SPART", &M::SPART)
      .field("SPART2", &M::SPART2)
      .field("SPART3", &M::SPART3)
      .field("SPART4", &M::SPART4)
      .field("SPART5", &M::SPART5)
      .field("SAndW500TextureIndex", &M::SAndW500TextureIndex)
      .field("SAndW500Materials", &M::SAndW500Materials)
      .field("SAndW500", &M::SAndW500)
      .field("SWMAINBODY", &M::SWMAINBODY)
      .field("SWCHAMBER", &M::SWCHAMBER)
      .field("SWPART", &M::SWPART)
      .field("SWPART2", &M::SWPART2)
      .field("SWPART3", &M::SWPART3)
      .field("SWPART4", &M::SWPART4)
      .field("SWPART5", &M::SWPART5);
}
MF_REGISTER(MaterialChanger)

void MaterialChanger::build_table() {
  // The entries point at this component's members, so a changed index is seen by the next update
  // without rebuilding, and the table is valid only while the component stays at the same address.
  // The empty list and the -1 are the renderers and the last reported index; the remaining members
  // keep their defaults.
  guns_ = {
      {"Disert Egal 50 CAL",
       &DisertEgalTextureIndex,
       &DisertEgalMaterials,
       &DisertEgal,
       {{&DEMAINBODY, "MainBody", kBody},
        {&DERELODER, "RELODER", kMag},
        {&DEPART, "PART", kParts},
        {&DEPART2, "PART2", kParts},
        {&DEPART3, "PART3", kParts},
        {&DEPART4, "PART4", kParts},
        {&MAG, "MAG", kMag}},
       {},
       -1},
      {"Glock G22",
       &GlockG22TexturesIndex,
       &GlockG22Materials,
       &GlockG22,
       {{&GMainBody, "MainBody", kBody},
        {&GPART, "PART", kParts},
        {&GPART2, "PART2", kParts},
        {&GRELODER, "RELODER", kMag},
        {&GMAG, "MAG", kMag},
        {&GPART3, "PART3", kParts},
        {&GPART4, "PART4", kParts}},
       {},
       -1},
      {"S & W 357",
       &SAndW357TextureIndex,
       &SAndW357Materials,
       &SAndW357,
       {{&SMAINBODY, "MainBody", kBody},
        {&SCHAMBER, "Chamber", kMag},
        {&SPART, "PART", kParts},
        {&SPART2, "PART2", kParts},
        {&SPART3, "PART3", kParts},
        {&SPART4, "PART4", kParts},
        {&SPART5, "PART5", kParts}},
       {},
       -1},
      {"S & W 500",
       &SAndW500TextureIndex,
       &SAndW500Materials,
       &SAndW500,
       {{&SWMAINBODY, "MainBody", kBody},
        {&SWCHAMBER, "Chamber", kMag},
        {&SWPART, "PART", kParts},
        {&SWPART2, "PART2", kParts},
        {&SWPART3, "PART3", kParts},
        {&SWPART4, "PART4", kParts},
        {&SWPART5, "PART5", kParts}},
       {},
       -1},
  };
}

void MaterialChanger::start() {
  build_table();
  for (Gun& gun : guns_) {
    // The models usually sit unselected (inactive) among the player's weapons, below this
    // component, where a scene-wide search does not look.
    *gun.root = GameObject::find(gun.name);
    if (!gun.root->alive()) *gun.root = find_below(object(), gun.name);
    if (!gun.root->alive()) {
      log::error(str(object().path(), ": MaterialChanger: no gun model named \"", gun.name, "\""));
      continue;
    }
    // A .glb mesh means one renderer draws the whole gun, so the search for child parts is skipped
    // and its part fields are left untouched.
    if (auto r = (*gun.root)->get_component<MeshRenderer>(); r && r->mesh.ends_with(".glb")) {
      // An unselected gun's renderer has not been enabled yet: load its model now.
      if (!r->has_model_file()) r->set_mesh(r->mesh);
      gun.model = r;
      bind_model(gun);
      continue;
    }
    for (const Part& p : gun.parts) {
      *p.field = {};
      // Only direct children are searched, and the first with the exact name is taken.
      for (const auto& child : (*gun.root)->children()) {
        if (child->name() == p.child) {
          *p.field = child;
          break;
        }
      }
      Ref<MeshRenderer> r;
      if (p.field->alive()) r = (*p.field)->get_component<MeshRenderer>();
      if (!r)
        log::error(str(object().path(), ": MaterialChanger: \"", gun.name, "\" has no part \"", p.child,
                       "\" with a mesh renderer"));
      // Pushed even when null, so that renderers[k] keeps matching parts[k], which dress relies
      // on.
      gun.renderers.push_back(r);
    }
  }
}

void MaterialChanger::bind_model(Gun& gun) {
  // Indexed like kPartNames: 0 Body, 1 Mag, 2 Parts. A null entry makes every finish skip that
  // slot.
  const Material* own[3] = {};
  for (int k = 0; k < 3; ++k) {
    own[k] = gun.model->own_part_material(kPartNames[k]);
    if (!own[k])
      log::error(str(object().path(), ": MaterialChanger: \"", gun.name, "\" model ", gun.model->mesh,
                     " has no part material \"", kPartNames[k], "\"; finishes leave that part as it is"));
  }
  for (const Materials& f : *gun.finishes) {
    // Must list the slots in the order of kPartNames, since k indexes both.
    const Ref<Material>* by_slot[] = {&f.MainBody, &f.MagAndReloderOrChamber, &f.Parts};
    std::array<Ref<Material>, 3> set;
    for (int k = 0; k < 3; ++k) {
      const Ref<Material>& finish = *by_slot[k];
      if (!own[k] || !finish.is_set()) continue;
      // The model's textures keep their detail; the finish gives the colour.
      set[static_cast<std::size_t>(k)] = own[k]->clone(finish->name());
      set[static_cast<std::size_t>(k)]->color = finish->color;
    }
    // Added even if all three slots are empty, so finish i is always found at dressed[i - 1].
    gun.dressed.push_back(std::move(set));
  }
}

void MaterialChanger::update() {
  for (Gun& gun : guns_) dress(gun);
}

void MaterialChanger::dress(Gun& gun) {
  const int i = *gun.index;
  // Finishes count from 1. With two in the list, index 3 passes this test but fails the size test
  // below, and 0 fails here. Testing the range first also keeps a negative index from being cast
  // to an unsigned size.
  const bool in_range = i >= 1 && i <= 4;
  if (!in_range || static_cast<std::size_t>(i) > gun.finishes->size()) {
    // A bad index that stays the same is logged once rather than every frame; changing from 7 to 8
    // logs again.
    if (gun.reported != i) {
      if (!in_range)
        log::error(str(object().path(), ": MaterialChanger: \"", gun.name, "\" finish ", i,
                       " is not 1-4; the gun keeps its look"));
      else
        log::error(str(object().path(), ": MaterialChanger: \"", gun.name, "\" finish ", i,
                       " but the list has ", gun.finishes->size(), " entries; the gun keeps its look"));
      gun.reported = i;
    }
    return;
  }
  // A valid index clears the memory, so 7, then 1, then 7 reports 7 twice.
  gun.reported = -1;
  if (gun.model) {
    // worn starts at 0, which no valid index equals, so the first valid finish is always applied;
    // after that, work is done only on a change.
    if (gun.worn == i || !gun.model.alive()) return;
    const auto& set = gun.dressed[static_cast<std::size_t>(i - 1)];
    for (std::size_t k = 0; k < 3; ++k) {
      // An empty slot leaves the part wearing what it has, which may be the previous finish rather
      // than the model's own look.
      if (set[k].is_set()) gun.model->set_part_material(kPartNames[k], set[k]);
    }
    gun.worn = i;
    return;
  }
  // Guns made of child objects are set again on each update, straight from the list, so edits to a
  // finish show at once. The clones of a .glb gun keep the colours they were given at start.
  const Materials& finish = (*gun.finishes)[static_cast<std::size_t>(i - 1)];
  // Ordered as the Slot enum, whose values index it: kBody 0, kMag 1, kParts 2.
  const Ref<Material>* by_slot[] = {&finish.MainBody, &finish.MagAndReloderOrChamber, &finish.Parts};
  for (std::size_t k = 0; k < gun.parts.size(); ++k) {
    auto& r = gun.renderers[k];
    // Passes over parts that had no renderer at start and renderers destroyed since.
    if (r.alive()) r->set_material(*by_slot[gun.parts[k].slot]);
  }
}

}  // namespace mf
