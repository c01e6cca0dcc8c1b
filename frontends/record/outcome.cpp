#include "record/outcome.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace frontends {

RecordingEnd HowRecordingEnded(platform::EndReason reason, bool write_failed) {
  if (write_failed) return RecordingEnd::WriteFailed;
  return reason == platform::EndReason::Completed ? RecordingEnd::Complete : RecordingEnd::CutShort;
}

std::string FormatDuration(double seconds) {
  const long long tenths = std::llround(std::max(seconds, 0.0) * 10.0);
  char text[32] = {};
  std::snprintf(text, sizeof text, "%lld:%02lld.%lld", tenths / 600, tenths / 10 % 60, tenths % 10);
  return text;
}

std::string RecordingLine(const std::string& path, double seconds, RecordingEnd end) {
  const std::string duration = FormatDuration(seconds);
  switch (end) {
    case RecordingEnd::Complete: return "quorl: wrote " + path + " (" + duration + ")";
    case RecordingEnd::CutShort: return "quorl: run cut short: " + path + " holds the first " + duration;
    case RecordingEnd::WriteFailed:
      return "quorl: " + path + " holds the first " + duration + ", all that could be written";
    case RecordingEnd::Empty: break;
  }
  return "quorl: nothing was recorded, " + path + " not written";
}

}  // namespace frontends
