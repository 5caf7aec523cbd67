#pragma once
// Dresses the four handgun models in one of up to four finishes. Each gun is found by its object
// name at start (among the active objects, else below this one), its parts by child name under it; every
// frame the finish chosen by the gun's index (1-4) goes onto its parts' mesh renderers.
#include <array>
#include <vector>

#include "platform/render.h"

namespace mf {

class MaterialChanger : public Component {
  MF_CLASS(MaterialChanger)
 public:
  // One finish: a material per part slot.
  struct Materials {
    MF_RECORD(Materials)
    Ref<Material> MainBody;
    Ref<Material> MagAndReloderOrChamber;
    Ref<Material> Parts;
  };

  int DisertEgalTextureIndex = 1;
  std::vector<Materials> DisertEgalMaterials;
  Ref<GameObject> DisertEgal, DEMAINBODY, DERELODER, DEPART, DEPART2, DEPART3, DEPART4, MAG;

  int GlockG22TexturesIndex = 1;
  std::vector<Materials> GlockG22Materials;
  Ref<GameObject> GlockG22, GMainBody, GPART, GPART2, GRELODER, GMAG, GPART3, GPART4;

  int SAndW357TextureIndex = 1;
  std::vector<Materials> SAndW357Materials;
  Ref<GameObject> SAndW357, SMAINBODY, SCHAMBER, SPART, SPART2, SPART3, SPART4, SPART5;

  int SAndW500TextureIndex = 1;
  std::vector<Materials> SAndW500Materials;
  Ref<GameObject> SAndW500, SWMAINBODY, SWCHAMBER, SWPART, SWPART2, SWPART3, SWPART4, SWPART5;

  void start() override;
  void update() override;

 private:
  enum Slot { kBody, kMag, kParts };
  struct Part {
    Ref<GameObject>* field;
    const char* child;
    Slot slot;
  };
  struct Gun {
    const char* name;
    int* index;
    std::vector<Materials>* finishes;
    Ref<GameObject>* root;
    std::vector<Part> parts;
    std::vector<Ref<MeshRenderer>> renderers;  // by part, resolved at start
    int reported = -1;                         // the bad index logged last, so it is logged once
    // A gun drawn from one model file with parts Body, Mag and Parts: per finish, the model's own
    // materials in the finish's colours, made at start so a change costs no allocation.
    Ref<MeshRenderer> model;
    std::vector<std::array<Ref<Material>, 3>> dressed;
    int worn = 0;  // the finish on the model now; 0 for its own look
  };
  std::vector<Gun> guns_;
  void build_table();
  void dress(Gun& gun);
  void bind_model(Gun& gun);
};

}  // namespace mf
