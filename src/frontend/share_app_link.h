#pragma once
// Shares a plain-text message about the game through the device's share chooser ("Share Via").
#include <string>

#include "platform/component.h"

namespace mf {

class ShareAppLink : public Component {
  MF_CLASS(ShareAppLink)
 public:
  std::string subject;  // the subject line of the shared message
  std::string body;     // the message text

  void shareText();
};

}  // namespace mf
