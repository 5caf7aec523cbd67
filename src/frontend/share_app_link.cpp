#include "frontend/share_app_link.h"

#include "platform/device.h"
#include "platform/settings.h"

namespace mf {

void ShareAppLink::describe(ClassBuilder<ShareAppLink>& c) {
  c.field("subject", &ShareAppLink::subject)
      .field("body", &ShareAppLink::body)
      .op("shareText", &ShareAppLink::shareText);
}
MF_REGISTER(ShareAppLink)

// Texts left empty in the scene come from the settings, where the store texts live.
void ShareAppLink::shareText() {
  const std::string s = subject.empty() ? settings::text("share.subject") : subject;
  const std::string b = body.empty() ? settings::text("share.body") : body;
  device::share(b, "Share Via", s);
}

}  // namespace mf
