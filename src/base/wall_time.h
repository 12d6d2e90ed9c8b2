// A moment as the local clock shows it. The reports print it; the platform layer produces it, so the
// text builders never consult the machine's time zone themselves.
#pragma once

struct wallTime {
  int year = 0, month = 0, day = 0;
  int hour = 0, minute = 0, second = 0;
  int offsetMinutes = 0;  // local time minus UTC
};
