#pragma once
// How a recording ended, and the line that says what the file holds.

#include <string>

#include "host/output_file.h"
#include "platform/sink.h"
#include "session/sink.h"

namespace frontends {

enum class RecordingEnd { Complete, CutShort, WriteFailed, Empty };

// What a recorder's file holds when the run ended for `reason`: the whole
// run, or the part before a break, a fault or another output's failure.
RecordingEnd HowRecordingEnded(platform::EndReason reason, bool write_failed);

// "quorl: wrote demo.mkv (1:02.5)", or what a cut-short file holds and,
// where it took a name of its own, that the earlier file is still there.
std::string RecordingLine(const host::OutputFile& file, double seconds, RecordingEnd end);
// After a failed commit: why, and where the recording is, if anywhere: the
// temporary file that holds it when only its name could not be given, else
// "NAME not written".
std::string CommitFailedLine(const host::Failure& failure, const host::OutputFile& file, double seconds,
                             RecordingEnd end);
// "quorl: nothing was recorded, demo.mkv not written".
std::string NothingRecordedLine(const std::string& path);

// The report's kind for a file that was given its name.
inline session::Report::Kind Written(RecordingEnd end) {
  return end == RecordingEnd::Complete ? session::Report::Kind::Written : session::Report::Kind::CutShort;
}

// Minutes, seconds and tenths: 1:02.5.
std::string FormatDuration(double seconds);

}  // namespace frontends
