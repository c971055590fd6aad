#pragma once
// The headless backend: scripted keys, a virtual clock, recorded tones and
// a display that keeps the last frame. Tests build a whole PC on it.
#include <cstdint>
#include <deque>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/host.h"
#include "platform/machine/pc.h"

namespace kdv {

// Thrown when the program waits for a key and the script has none left.
struct KeyScriptExhausted : std::runtime_error {
  KeyScriptExhausted() : std::runtime_error("the program waits for a key, but the key script is empty") {}
};

class HeadlessDisplay : public Display {
 public:
  void Present(const Frame& frame) override;
  const VideoBuffer& cells() const { return cells_; }
  const Frame& last() const { return last_; }
  int presents() const { return presents_; }

 private:
  VideoBuffer cells_;
  Frame last_;
  int presents_ = 0;
};

class ScriptedKeys : public KeySource {
 public:
  PcKey WaitKey() override;
  bool KeyAvailable() override { return !script_.empty(); }
  // A Ctrl-Break at the front of the script is taken by the running program.
  bool TakeBreak() override;
  // Scripted keys come one at a time after each frame, unless they were
  // pushed typed ahead: then they wait queued like a burst from a terminal.
  bool KeysQueued() override { return !script_.empty() && ahead_.front(); }
  void SetTypeAhead(bool on) { type_ahead_ = on; }
  bool BreakPending() override { return !script_.empty() && script_.front().ctrl_break; }

  void Push(PcKey key) {
    script_.push_back(key);
    ahead_.push_back(type_ahead_);
  }
  // Each byte as a typed character (code page 437).
  void Type(std::string_view cp437);
  void Char(std::uint8_t ch) { Push({ch, 0, false}); }
  void Extended(std::uint8_t scan) { Push({0, scan, false}); }
  void Break() { Push({0, 0, true}); }
  std::size_t pending() const { return script_.size(); }
  void Clear() {
    script_.clear();
    ahead_.clear();
  }

 private:
  std::deque<PcKey> script_;
  std::deque<bool> ahead_;  // per key: pushed typed ahead
  bool type_ahead_ = false;
};

class VirtualClock : public Clock {
 public:
  std::uint64_t NowMs() override { return now_; }
  void SleepMs(unsigned ms) override { now_ += ms; }
  void Advance(std::uint64_t ms) { now_ += ms; }

 private:
  std::uint64_t now_ = 0;
};

struct ToneRecord {
  unsigned hz;
  std::uint64_t start_ms;
  std::uint64_t duration_ms;  // 0 while the tone is still on
};

class RecordingSpeaker : public Speaker {
 public:
  void ToneOn(unsigned hz, std::uint64_t now_ms) override;
  void ToneOff(std::uint64_t now_ms) override;
  const std::vector<ToneRecord>& tones() const { return tones_; }
  int CountTones(unsigned hz) const;
  void Clear() { tones_.clear(); }
  // Every call is passed on to speaker too (null: to none), for tests that
  // listen to the sound itself.
  void Forward(Speaker* speaker) { also_ = speaker; }

 private:
  std::vector<ToneRecord> tones_;
  Speaker* also_ = nullptr;
  bool on_ = false;
};

// Reading a screen: the code page 437 bytes of cells (col, row) to
// (col + length - 1, row), cut at the right edge, and the same as UTF-8.
std::string CellBytes(const VideoBuffer& cells, int col, int row, int length);
std::string CellText(const VideoBuffer& cells, int col, int row, int length);
// One whole row, and all 25 rows joined with '\n', as UTF-8.
std::string RowText(const VideoBuffer& cells, int row);
std::string ScreenText(const VideoBuffer& cells);

// A whole headless PC: `HeadlessPc h; h.keys.Type("x"); ... h.pc.console`.
struct HeadlessPc {
  explicit HeadlessPc(const PcConfig& config = {}) : pc(display, keys, speaker, clock, config) {}
  HeadlessDisplay display;
  ScriptedKeys keys;
  RecordingSpeaker speaker;
  VirtualClock clock;
  Pc pc;

  // The live video buffer (what the next frame will show), as UTF-8 text.
  std::string RowText(int row) const;
  std::string Text(int col, int row, int length) const;
  std::uint8_t Attr(int col, int row) const { return pc.video.Attr(col, row); }
  std::uint8_t Char(int col, int row) const { return pc.video.Char(col, row); }
  std::string ScreenText() const;  // 25 lines joined with '\n'
};

}  // namespace kdv
