#pragma once
// The volume and auto-fire rules both settings panels (menu and mission) share: stored volumes
// limited when applied, the step of a volume button, and the global mute rule.
#include <string_view>
#include <vector>

#include "platform/audio.h"
#include "platform/object.h"

namespace mf::audio_settings {

inline constexpr float kStep = 0.1f;
// The mission plays its music this much below the stored "Music".
inline constexpr float kMissionMusicOffset = 0.5f;

// A volume limited to 0..1; steps land on thousandths so ten steps from 1 reach exactly 0.
float limit(float v);
// The stored float at `key` (a volume) limited to 0..1; a value outside, or not a number, is
// logged with the key and the limited value is used.
float stored(std::string_view key);
// Moves the source's volume by delta (limited) and returns the new volume.
float step(AudioSource& source, float delta);
// Sets every source of the list (each must be set) to v.
void set_all(const std::vector<Ref<AudioSource>>& sources, const char* field, float v);
// The listener plays when either stored volume is not 0, and is silent when both are.
void mute_check();
// Shows the marker of the stored auto-fire choice: "Auto" 0 shows `yes`, 1 shows `no`, any other
// value leaves both as they are.
void show_auto_choice(const Ref<GameObject>& yes, const Ref<GameObject>& no);
// Stores the choice (0 on, 1 off) and shows its marker.
void choose_auto(const Ref<GameObject>& yes, const Ref<GameObject>& no, int value);

}  // namespace mf::audio_settings
