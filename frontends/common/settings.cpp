/*
 * Turns the command line's front-end options into a table of rows, each pairing its help text with
 * a closure that parses one value and stores it. The closures return an empty string on success
 * and a printable error line otherwise. They write straight into the settings object given to the
 * table, so that object must outlive the table. The two recording-size options share one setting
 * through a common helper, which remembers which of them set it.
 */
#include "common/settings.h"

namespace frontends {

namespace {

// The closure holds the name's pointer and a reference to the target, not copies, so both must
// stay alive as long as it does; the rows pass string literals and fields of the settings.
std::function<std::string(const std::string&)> Scale(const char* name, int& into) {
  return [name, &into](const std::string& value) {
    if (!driver::ParseWhole<int>(value, 1, kMaxScale, into)) {
      return driver::BadValue(name, value, "1 to " + std::to_string(kMaxScale));
    }
    return std::string();
  };
}

// Both options name one setting: the second of them is refused.
std::string TakeRecordSize(FrontendSettings& s, const char* name, RecordSize size) {
  // Repeating the same option is allowed and the last value wins: --record-scale=2 then
  // --record-scale=3 leaves 3 by 3. Mixing the two options is refused in either order, even if the
  // sizes agree.
  if (s.record_size && s.record_size_option != name) {
    return std::string("quorl: --") + name + " and --" + s.record_size_option +
           " both set the recorded size: give one of them";
  }
  s.record_size = size;
  s.record_size_option = name;
  return {};
}

std::function<std::string(const std::string&)> RecordScale(FrontendSettings& s) {
  return [&s](const std::string& value) {
    int scale = 0;
    if (!driver::ParseWhole<int>(value, 1, kMaxScale, scale)) {
      return driver::BadValue("record-scale", value, "1 to " + std::to_string(kMaxScale));
    }
    // Sizes are stored as multiples of the screen, not in pixels, so a scale of 4 becomes 4 by 4,
    // the same as --record-size=1280x800.
    return TakeRecordSize(s, "record-scale", RecordSize{scale, scale});
  };
}

// WIDTHxHEIGHT, each a whole multiple of the screen's 320 x 200.
std::function<std::string(const std::string&)> RecordSizeValue(FrontendSettings& s) {
  return [&s](const std::string& value) {
    const std::string expected = "WIDTHxHEIGHT, such as 1600x1200, a width of 320 to " +
                                 std::to_string(320 * kMaxScale) + " in steps of 320 and a height of 200 to " +
                                 std::to_string(200 * kMaxScale) + " in steps of 200";
    const std::size_t x = value.find('x');
    int width = 0, height = 0;
    // The missing 'x' must be tested first: npos + 1 wraps to 0, and the second half would then be
    // the whole value. The lower bounds of 320 and 200 rule out zero, which would pass the
    // remainder tests and give a picture of no size.
    if (x == std::string::npos ||
        !driver::ParseWhole<int>(std::string_view(value).substr(0, x), 320, 320 * kMaxScale, width) ||
        !driver::ParseWhole<int>(std::string_view(value).substr(x + 1), 200, 200 * kMaxScale, height) ||
        width % 320 != 0 || height % 200 != 0) {
      return driver::BadValue("record-size", value, expected);
    }
    // 1600x1200 becomes 5 across and 6 down; the two factors may differ, unlike with the scale
    // option.
    return TakeRecordSize(s, "record-size", RecordSize{width / 320, height / 200});
  };
}

std::function<std::string(const std::string&)> File(const char* name, std::optional<std::string>& into) {
  return [name, &into](const std::string& value) {
    // An empty name is refused here because storing it would make the option count as given.
    if (value.empty()) return driver::BadValue(name, value, "a file name");
    into = value;
    return std::string();
  };
}

// The value is ignored: the option's presence alone sets the flag, and nothing here can clear it
// again.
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
  // One pass over the name table builds both the list of accepted values and the form shown in the
  // help, joined by '|', so a new front end's name appears in both.
  for (const FrontendName& frontend : kFrontendNames) {
    names.emplace_back(frontend.name);
    form += (form.empty() ? "" : "|") + names.back();
  }
  table.push_back({"frontend", form,
                   "where to play (default: a window if a display is available, else the terminal, else headless)",
                   names, [&s](const std::string& value) {
                     // A value matching no name would leave the kind unset without an error, so
                     // this depends on the row's list of names.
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
  table.push_back({"record", "FILE", "record video with sound, FILE.mp4 or FILE.mkv, or a GIF clip without sound, FILE.gif (320x240, 50 fps)", {},
                   File("record", s.record_path)});
  table.push_back({"record-size", "WxH",
                   "the recorded picture, whole multiples of 320x200, shown at 4:3: 1600x1200 (default for "
                   ".mp4: square pixels, each screen pixel 5x6), 3200x2400 (square, 10x12), 1280x800 (each "
                   "pixel 4x4, aspect 5:6), 320x200 (default for .mkv)",
                   {}, RecordSizeValue(s)});
  table.push_back({"record-scale", "N",
                   "each screen pixel NxN in the recording, 1 to " + std::to_string(kMaxScale) +
                       " (aspect 5:6): the same as --record-size=" + "320Nx200N",
                   {}, RecordScale(s)});
  table.push_back({"record-fps", "50|60",
                   "the recording's frame rate, each frame the screen at its instant (default: every frame of "
                   "the monitor's 70.086 Hz)",
                   {"50", "60"}, [&s](const std::string& value) {
                     // Every value but "50" is stored as 60, which is right only for the two
                     // values the row lists.
                     s.record_fps = value == "50" ? 50 : 60;
                     return std::string();
                   }});
  return table;
}

}  // namespace frontends
