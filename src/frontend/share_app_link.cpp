#include "frontend/share_app_link.h"

#include "platform/device.h"

namespace mf {

void ShareAppLink::describe(ClassBuilder<ShareAppLink>& c) {
  c.field("subject", &ShareAppLink::subject)
      .field("body", &ShareAppLink::body)
      .op("shareText", &ShareAppLink::shareText);
}
MF_REGISTER(ShareAppLink)

void ShareAppLink::shareText() { device::share(body, "Share Via", subject); }

}  // namespace mf
