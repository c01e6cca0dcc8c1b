#pragma once
// Hands each frame to several front ends in turn; any of them can stop the run.

#include <memory>
#include <vector>

#include "common/frontend.h"

namespace frontends {

class TeeSink final : public Frontend {
 public:
  void Add(std::unique_ptr<Frontend> frontend) {
    if (frontend) frontends_.push_back(std::move(frontend));
  }
  bool empty() const { return frontends_.empty(); }

  bool OnFrame(const platform::Frame& frame) override {
    bool stop = false;
    for (auto& f : frontends_) stop = f->OnFrame(frame) || stop;
    return stop;
  }
  void OnVideoMode(platform::VideoMode mode, platform::Ticks time) override {
    for (auto& f : frontends_) f->OnVideoMode(mode, time);
  }
  void OnEnd(platform::Ticks time, std::span<const platform::SpeakerChange> speaker) override {
    for (auto& f : frontends_) f->OnEnd(time, speaker);
  }
  void OnDumpPoint(std::uint32_t pass, std::string_view name) override {
    for (auto& f : frontends_) f->OnDumpPoint(pass, name);
  }
  void Close() override {
    for (auto& f : frontends_) f->Close();
  }

 private:
  std::vector<std::unique_ptr<Frontend>> frontends_;
};

}  // namespace frontends
