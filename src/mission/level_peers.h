#pragma once
// Members of the level scripts that the mission's per-level steps touch: the countdown (level
// indexes 5, 8, 15, 18), the mounted-gun wave (index 4), the timed wave (index 9), the briefcase (index 3),
// the creatures' contact damage and the one-at-a-time enemy activator.
#include "mission/peer.h"

namespace mf::peers {

inline const PeerMember timer_running{"TimerScript", "timerIsRunning"};
inline const PeerMember timer_start{"TimerScript", "TimerStart"};
inline const PeerMember timer_text{"TimerScript", "timeText"};

inline const PeerMember wave_timer_image{"EnemyPrefabScript", "TimerImage"};
inline const PeerMember wave_weapon{"EnemyPrefabScript", "WeaponNo"};
inline const PeerMember wave_alive{"EnemyPrefabScript", "NoOfEnemies"};
inline const PeerMember wave_refilling{"EnemyPrefabScript", "IsRefill"};
inline const PeerMember wave_controls[] = {
    {"EnemyPrefabScript", "JoystickBtn"}, {"EnemyPrefabScript", "jumpbtn"},
    {"EnemyPrefabScript", "reloadbtn"},   {"EnemyPrefabScript", "Zoom"},
    {"EnemyPrefabScript", "NextBtn"},     {"EnemyPrefabScript", "PreviousBtn"},
    {"EnemyPrefabScript", "GunBtn"}};  // the joystick first

inline const PeerMember timed_wave_alive{"Level10Script", "NoOfEnemies"};

inline const PeerMember have_briefcase{"BreifcaseScript", "HaveBriefcase"};
inline const PeerMember creature_triggered{"DamageScript", "triggered"};

}  // namespace mf::peers
