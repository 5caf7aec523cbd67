#pragma once
// The effect layers' part of a frame: their live sprites and decals as flat arrays.
#include "engine/render/frame.h"
#include "platform/fx.h"

namespace mf::engine::render {

void clear_effects(FrameData& out);
// Appends what `view` sees of a layer's sprites (blended or added) and decals.
void add_effects(const EffectLayer& layer, const CameraView& view, FrameData& out);
// Puts the blended sprites of every layer far to near, so near smoke covers far smoke and not the
// other way round; added light needs no order.
void sort_effects(const CameraView& view, FrameData& out);

}  // namespace mf::engine::render
