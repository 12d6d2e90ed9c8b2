// A timeline picture as a PNG file, for the report's photo and the window's Save. Painting needs the
// system's drawing: where the build has none, there is no picture.
#pragma once

#include <string>

#include "report/timeline.h"

// The PNG's bytes; empty when this platform cannot paint or the encoding fails.
std::string timelinePng(const timelinePicture& p);
