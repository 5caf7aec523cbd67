// Temporary stand-in until the widget code lands.
#include "engine/ui/ui_backend.h"

namespace mf::engine::ui {
void collect(DrawList& out, int, int) { out.clear(); }
const Texture* texture(uint32_t) { return nullptr; }
uint32_t texture_count() { return 0; }
bool pointer_down(int, vec2) { return false; }
bool pointer_move(int, vec2) { return false; }
bool pointer_up(int, vec2) { return false; }
}  // namespace mf::engine::ui
