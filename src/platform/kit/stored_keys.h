#pragma once
// The stored settings the kit reads where a sound starts or a player is armed. The host game writes
// them and lists them with its own keys.
#include <string_view>

namespace mf::kit::keys {

inline constexpr std::string_view SoundFX = "SoundFX";  // float: effect volume 0..1; absent plays at 1
inline constexpr std::string_view CurrentWeapon = "CurrentWeapon";  // int: inventory index carried at start

// The inventory index armed when no weapon is stored: the first gun, after the kit's own slots.
inline constexpr int kFirstGun = 4;

}  // namespace mf::kit::keys
