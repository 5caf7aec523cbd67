#pragma once
// Progress that crosses a scene load (who resets which counter: store/session.h). Progress itself is
// "lvlwin" in the store.
namespace mf::progress {

// Stores "lvlwin" := value when that is larger than the stored one; it never goes down.
void raise_levels_won(int value);
// Killed enemies and head-shots back to 0.
void reset_kill_counts();

}  // namespace mf::progress
