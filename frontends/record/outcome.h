#pragma once
// How a recording ended, and the line that says what the file holds.

#include <string>

namespace frontends {

enum class RecordingEnd { Complete, CutShort, WriteFailed, Empty };

// The run's end as a recorder's OnEnd sees it. The program calls EndRun from
// its handler when a break, a fault or a failed write ended the run, so an
// exception being handled means the run was cut short.
RecordingEnd HowRecordingEnded(bool write_failed);

// "quorl: wrote demo.mkv (1:02.5)", or what a cut-short file holds.
std::string RecordingLine(const std::string& path, double seconds, RecordingEnd end);

// A failure found while finishing a file: thrown as driver::OutputFailure
// when the run had ended normally, else only printed, since the program is
// already on its way out. Does nothing for an empty line.
void ReportEndFailure(const std::string& line);

// Minutes, seconds and tenths: 1:02.5.
std::string FormatDuration(double seconds);

}  // namespace frontends
