#pragma once
// What the game may ask of the device: memory, connectivity, build type, opening addresses, sharing
// a message, quitting.
// The desktop answers from the machine; the command line and the scenario driver may override.
#include <string>
#include <string_view>

namespace mf::device {

// Installed memory in MB.
int memory_mb();
// Whether the device can reach the network.
bool online();
// Whether this is a debug (development) build.
bool debug_build();

// Opens an http, https or market address with the desktop's opener. Anything else is refused and
// logged. False when refused or there is no opener; it starts off the caller's thread, so a slow or
// stuck one never holds up the frame.
bool open_url(std::string_view url);
// Offers a plain-text message to the device's share chooser titled `title` (the desktop's "Share
// Via" panel copies it to the clipboard or writes an e-mail with `subject`). Headless runs record it.
void share(std::string_view text, std::string_view title, std::string_view subject = {});
// Ends the run after this frame.
void quit();

// Overrides, for the command line and the scenario driver.
void set_memory_mb(int mb);
void set_online(bool online);
void set_debug_build(bool debug);

// The last address given to open_url (tests read it; headless and bounded runs never start an opener).
std::string last_opened_url();
// The last message given to share (tests read it).
std::string last_shared_text();
// Off: addresses are only recorded and logged, no opener is started (headless, tests, benchmarks).
void set_opener_enabled(bool enabled);

}  // namespace mf::device
