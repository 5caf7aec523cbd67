#pragma once
// What the desktop backend plugs into the device layer: the share chooser it draws.
#include <functional>
#include <string>

namespace mf::engine {

struct ShareRequest {
  std::string title, subject, text;
};
// The desktop's chooser; unset (headless) records the message only. Called on the main thread.
void set_share_chooser(std::function<void(const ShareRequest&)> chooser);
// Opens a new e-mail with the subject and text through the desktop's opener (a mailto address;
// argument vector, never a shell).
bool open_mail(const std::string& subject, const std::string& text);
// "mailto:?subject=...&body=..." with both parts percent-encoded.
std::string mailto_address(const std::string& subject, const std::string& text);

}  // namespace mf::engine
