#pragma once
// The installed ad networks and analytics service. Until the app installs its own, each is a null
// twin that never completes anything and sends nothing.
#include "platform/sdk/analytics.h"
#include "platform/sdk/primary_ads.h"
#include "platform/sdk/video_ads.h"

namespace mf::sdk {

// The installed services (or their null twins); safe from any thread.
PrimaryAdNetwork& primary();
VideoAdNetwork& video();
AnalyticsService& analytics();

// Installs the services (not owned); nullptr puts the null twin back. Call on the main thread
// while no network thread runs.
void install(PrimaryAdNetwork* primary, VideoAdNetwork* video, AnalyticsService* analytics);

}  // namespace mf::sdk
