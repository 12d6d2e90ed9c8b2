// The native build has no painter: the report sends its messages without the photo.
#include "ui/timeline_image.h"

std::string timelinePng(const timelinePicture&) {
  return {};
}
