// The picture the report sends after its messages: the timeline of the hop the analysis measured to
// (the destination, or the last hop that answered), with the hop where the loss or latency it reports
// begins drawn faint behind it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/run.h"
#include "report/timeline.h"

inline constexpr pictureSize kReportPictureSize{1000, 420, 1.0};

// Nothing when no hop was probed.
std::optional<timelinePicture> reportTimeline(const sweepOutcome& run);
// "Timeline: " and the target as typed.
std::string timelineCaption(const analysisResult& analysis);
