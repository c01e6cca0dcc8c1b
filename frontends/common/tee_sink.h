/*
 * Passes each call to the front ends of one list, in the order they were added, and merges their
 * answers into one. Verdicts are joined, pause waits are or-ed and report lines are appended, so a
 * caller can treat the group as a single Frontend. With an empty list the calls do nothing and
 * return default values.
 */
#pragma once
// Hands each frame to several front ends in turn; the gravest verdict wins.

#include <memory>
#include <vector>

#include "common/frontend.h"

namespace frontends {

class TeeSink final : public Frontend {
 public:
  void Add(std::unique_ptr<Frontend> frontend) {
    // A null pointer is dropped here, so the loops below can call each entry unchecked.
    if (frontend) frontends_.push_back(std::move(frontend));
  }
  bool empty() const { return frontends_.empty(); }

  platform::Verdict OnFrame(const platform::Frame& frame) override {
    platform::Verdict verdict;
    for (auto& f : frontends_) verdict.Join(f->OnFrame(frame));
    return verdict;
  }
  void OnVideoMode(platform::VideoMode mode, platform::Ticks time) override {
    for (auto& f : frontends_) f->OnVideoMode(mode, time);
  }
  platform::Verdict OnEnd(const platform::RunEnd& end) override {
    platform::Verdict verdict;
    for (auto& f : frontends_) verdict.Join(f->OnEnd(end));
    return verdict;
  }
  void OnStep(std::uint32_t pass, std::size_t step) override {
    for (auto& f : frontends_) f->OnStep(pass, step);
  }
  void Close() override {
    for (auto& f : frontends_) f->Close();
  }
  void Attach(session::Control& control) override {
    for (auto& f : frontends_) f->Attach(control);
  }
  void OnPause(bool paused) override {
    for (auto& f : frontends_) f->OnPause(paused);
  }
  bool WhilePaused() override {
    bool waited = false;
    // The call stands left of the || so that each front end gets its turn; the other way round,
    // the first true would skip the rest.
    for (auto& f : frontends_) waited = f->WhilePaused() || waited;
    return waited;
  }
  void OnCut() override {
    for (auto& f : frontends_) f->OnCut();
  }
  void OnLeadIn(const session::LeadIn& lead_in) override {
    for (auto& f : frontends_) f->OnLeadIn(lead_in);
  }
  void OnLeadOut(std::span<const platform::SpeakerChange> changes) override {
    for (auto& f : frontends_) f->OnLeadOut(changes);
  }
  session::Report TakeReport() override {
    session::Report all;
    for (auto& f : frontends_) {
      session::Report one = f->TakeReport();
      all.lines.insert(all.lines.end(), one.lines.begin(), one.lines.end());
      // Lines keep the list's order, but the greatest kind wins, whichever front end gave it.
      if (one.kind > all.kind) all.kind = one.kind;
    }
    return all;
  }

 private:
  std::vector<std::unique_ptr<Frontend>> frontends_;
};

}  // namespace frontends
