#pragma once
// How a recording ended, and the line that says what the file holds.

#include <string>

#include "platform/sink.h"

namespace frontends {

enum class RecordingEnd { Complete, CutShort, WriteFailed, Empty };

// What a recorder's file holds when the run ended for `reason`: the whole
// run, or the part before a break, a fault or another output's failure.
RecordingEnd HowRecordingEnded(platform::EndReason reason, bool write_failed);

// "quorl: wrote demo.mkv (1:02.5)", or what a cut-short file holds.
std::string RecordingLine(const std::string& path, double seconds, RecordingEnd end);

// Minutes, seconds and tenths: 1:02.5.
std::string FormatDuration(double seconds);

}  // namespace frontends
