#include "common/settings.h"

namespace frontends {

namespace {

std::function<std::string(const std::string&)> Scale(const char* name, int& into) {
  return [name, &into](const std::string& value) {
    if (!driver::ParseWhole<int>(value, 1, kMaxScale, into)) {
      return driver::BadValue(name, value, "1 to " + std::to_string(kMaxScale));
    }
    return std::string();
  };
}

std::function<std::string(const std::string&)> Scale(const char* name, std::optional<int>& into) {
  return [name, &into](const std::string& value) {
    int scale = 0;
    if (!driver::ParseWhole<int>(value, 1, kMaxScale, scale)) {
      return driver::BadValue(name, value, "1 to " + std::to_string(kMaxScale));
    }
    into = scale;
    return std::string();
  };
}

std::function<std::string(const std::string&)> File(const char* name, std::optional<std::string>& into) {
  return [name, &into](const std::string& value) {
    if (value.empty()) return driver::BadValue(name, value, "a file name");
    into = value;
    return std::string();
  };
}

std::function<std::string(const std::string&)> Flag(bool& into) {
  return [&into](const std::string&) {
    into = true;
    return std::string();
  };
}

}  // namespace

driver::OptionTable FrontendOptionTable(FrontendSettings& s) {
  driver::OptionTable table;
  std::vector<std::string> names;
  std::string form;
  for (const FrontendName& frontend : kFrontendNames) {
    names.emplace_back(frontend.name);
    form += (form.empty() ? "" : "|") + names.back();
  }
  table.push_back({"frontend", form,
                   "where to play (default: a window if a display is available, else the terminal, else headless)",
                   names, [&s](const std::string& value) {
                     for (const FrontendName& frontend : kFrontendNames) {
                       if (frontend.name == value) s.kind = frontend.kind;
                     }
                     return std::string();
                   }});
  table.push_back({"scale", "N",
                   "window scale, 1 to " + std::to_string(kMaxScale) + " (default: the largest that fits)", {},
                   Scale("scale", s.scale)});
  table.push_back({"fullscreen", "", "start the window fullscreen (Alt+Enter toggles)", {}, Flag(s.fullscreen)});
  table.push_back({"mute", "", "no sound", {}, Flag(s.mute)});
  table.push_back({"wav", "FILE", "record the speaker to a 48 kHz 16-bit mono WAV file", {}, File("wav", s.wav_path)});
  table.push_back({"record", "FILE", "record video with sound, FILE.mp4 or FILE.mkv", {},
                   File("record", s.record_path)});
  table.push_back({"record-scale", "N",
                   "recorded picture scale, 1 to " + std::to_string(kMaxScale) + " (default " +
                       std::to_string(kDefaultMp4Scale) + " for .mp4, " + std::to_string(kDefaultLosslessScale) +
                       " for .mkv)",
                   {}, Scale("record-scale", s.record_scale)});
  return table;
}

}  // namespace frontends
