#pragma once
// A front end: receives the emulated monitor's frames and the speaker's
// changes, answers only whether to stop, and may ask the session's control
// for a pause or a seek.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/settings.h"
#include "driver/timeline.h"
#include "platform/sink.h"
#include "session/sink.h"

namespace frontends {

// Front ends and recorders are the session's sinks.
using Frontend = session::Sink;

// Each returns nullptr and sets error (one line) when it cannot start.
std::unique_ptr<Frontend> MakeWindowFrontend(const FrontendSettings& options, std::string& error);
std::unique_ptr<Frontend> MakeTerminalFrontend(const FrontendSettings& options, std::string& error);

// The sinks that --wav and --record ask for (none when neither is given).
// Checks paths and extensions before the demo starts; nullptr and error on
// failure. `show_progress` adds the headless progress report of a run that
// starts with step `start_step` under the speed preset `speed`.
// The progress of a clip (`seek`, `until`) counts the clip's own length.
std::unique_ptr<Frontend> MakeRecorders(const FrontendSettings& options, std::size_t start_step,
                                        const std::string& speed, bool show_progress, std::string& error,
                                        const std::optional<driver::Target>& seek = std::nullopt,
                                        const std::optional<driver::Target>& until = std::nullopt);

}  // namespace frontends
