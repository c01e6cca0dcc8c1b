/*
 * Turns the end of a recording into the sentence shown to the user. HowRecordingEnded settles how
 * the run ended, and the line builders join that to the output file's paths and the recorded
 * length. Paths and failure text go through driver::Printable before they enter a line.
 */
#include "record/outcome.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "driver/option_table.h"

namespace frontends {

RecordingEnd HowRecordingEnded(platform::EndReason reason, bool write_failed) {
  // A failed write outranks the run's own reason, since a completed run can still leave a partial
  // file. Empty is never returned here, so a caller has to choose it.
  if (write_failed) return RecordingEnd::WriteFailed;
  return reason == platform::EndReason::Completed ? RecordingEnd::Complete : RecordingEnd::CutShort;
}

std::string FormatDuration(double seconds) {
  // Rounding to whole tenths before splitting lets a carry reach the minutes: 59.96 becomes 600
  // tenths and prints as 1:00.0, not 0:60.0. Negative lengths count as zero.
  const long long tenths = std::llround(std::max(seconds, 0.0) * 10.0);
  char text[32] = {};
  std::snprintf(text, sizeof text, "%lld:%02lld.%lld", tenths / 600, tenths / 10 % 60, tenths % 10);
  return text;
}

std::string RecordingLine(const host::OutputFile& file, double seconds, RecordingEnd end) {
  const std::string duration = FormatDuration(seconds);
  const std::string name = driver::Printable(file.committed_path());
  const std::string earlier =
      file.kept_earlier() ? "; " + driver::Printable(file.path()) + " still holds the earlier recording" : "";
  switch (end) {
    case RecordingEnd::Complete: return "quorl: wrote " + name + " (" + duration + ")";
    case RecordingEnd::CutShort: return "quorl: run cut short: " + name + " holds the first " + duration + earlier;
    case RecordingEnd::WriteFailed:
      return "quorl: " + name + " holds the first " + duration + ", all that could be written" + earlier;
    case RecordingEnd::Empty: break;
  }
  return NothingRecordedLine(file.path());
}

std::string CommitFailedLine(const host::Failure& failure, const host::OutputFile& file, double seconds,
                             RecordingEnd end) {
  const std::string why = driver::Printable(failure.Printed());
  // An empty committed path means that no file holds the recording, so the requested name is
  // reported.
  if (file.committed_path().empty()) return why + "; " + driver::Printable(file.path()) + " not written";
  const std::string holder = driver::Printable(file.committed_path());
  if (end == RecordingEnd::Complete) {
    return why + "; " + holder + " holds the whole recording (" + FormatDuration(seconds) + ")";
  }
  return why + "; " + holder + " holds the first " + FormatDuration(seconds);
}

std::string NothingRecordedLine(const std::string& path) {
  return "quorl: nothing was recorded, " + driver::Printable(path) + " not written";
}

}  // namespace frontends
