#pragma once
// Every stored key of the game, spelled once. Absent keys read as 0 / 0.0.
#include <string_view>

#include "platform/kit/stored_keys.h"
#include "platform/prefs.h"

namespace mf::keys {

inline constexpr std::string_view TotalCoins = "TotalCoins";  // int: the coin balance
inline constexpr std::string_view LevelsWon = "lvlwin";       // int: highest level index the player may start
inline constexpr std::string_view CurrentWeapon =
    kit::keys::CurrentWeapon;                                         // int: carried weapon's inventory index
inline constexpr std::string_view CurrentTexture = "CurrentTexture";  // int: finish of the carried gun
inline constexpr std::string_view HealthKit = "HealthKit";            // int: health kits held
inline constexpr std::string_view Grenade = "Grenade";           // int: grenades carried between missions
inline constexpr std::string_view Auto = "Auto";                 // int: 0 auto-fire on, 1 off
inline constexpr std::string_view Music = "Music";               // float: music volume 0..1
inline constexpr std::string_view SoundFX = kit::keys::SoundFX;  // float: sound-effect volume 0..1
inline constexpr std::string_view FirstTime = "FirstTime";       // int: 1 once the menu has started
inline constexpr std::string_view Privacy = "privacy";           // int: 1 once consent was given
inline constexpr std::string_view Splashh = "splashh";           // int: the menu's once-per-run interstitial
inline constexpr std::string_view TotalCredit = "TotalCredit";   // int: never written, shows 0
inline constexpr std::string_view QualityPreset =
    "QualityPreset";  // int: 1 low, 2 medium, 3 high; absent: the device's

// The keys read every frame (HUD, auto-fire, the wave guns' refill): kept between writes, read on
// the main thread only.
namespace frame {
inline const PrefKey TotalCoins{keys::TotalCoins};
inline const PrefKey CurrentWeapon{keys::CurrentWeapon};
inline const PrefKey HealthKit{keys::HealthKit};
inline const PrefKey Auto{keys::Auto};
}  // namespace frame

// "Gun1" ... "Gun9": 1 when gun g is owned. Gun 0 is always owned and has no key; g outside 1..9
// gives "".
constexpr std::string_view gun(int g) {
  constexpr std::string_view names[] = {"",     "Gun1", "Gun2", "Gun3", "Gun4",
                                        "Gun5", "Gun6", "Gun7", "Gun8", "Gun9"};
  return g >= 1 && g <= 9 ? names[g] : std::string_view{};
}

// Gun g (0..9) is this weapon index in the player's inventory.
constexpr int weapon_of_gun(int g) { return g + kit::keys::kFirstGun; }

}  // namespace mf::keys
