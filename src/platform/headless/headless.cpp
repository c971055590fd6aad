#include "platform/headless/headless.h"

#include "platform/base/cp437.h"

namespace kdv {

void HeadlessDisplay::Present(const Frame& frame) {
  cells_ = *frame.cells;
  last_ = frame;
  last_.cells = &cells_;
  ++presents_;
}

PcKey ScriptedKeys::WaitKey() {
  if (script_.empty()) throw KeyScriptExhausted();
  const PcKey key = script_.front();
  script_.pop_front();
  ahead_.pop_front();
  return key;
}

void ScriptedKeys::Type(std::string_view cp437) {
  for (char c : cp437) Char(static_cast<std::uint8_t>(c));
}

void RecordingSpeaker::ToneOn(unsigned hz, std::uint64_t now_ms) {
  if (on_) ToneOff(now_ms);
  tones_.push_back({hz, now_ms, 0});
  on_ = true;
}

void RecordingSpeaker::ToneOff(std::uint64_t now_ms) {
  if (!on_) return;
  tones_.back().duration_ms = now_ms - tones_.back().start_ms;
  on_ = false;
}

int RecordingSpeaker::CountTones(unsigned hz) const {
  int n = 0;
  for (const auto& t : tones_) n += t.hz == hz ? 1 : 0;
  return n;
}

std::string HeadlessPc::Text(int col, int row, int length) const {
  std::string bytes;
  for (int c = col; c < col + length && c <= kScreenColumns; ++c) bytes += static_cast<char>(pc.video.Char(c, row));
  return Cp437ToUtf8(bytes);
}

std::string HeadlessPc::RowText(int row) const { return Text(1, row, kScreenColumns); }

std::string HeadlessPc::ScreenText() const {
  std::string out;
  for (int row = 1; row <= kScreenRows; ++row) {
    if (row > 1) out += '\n';
    out += RowText(row);
  }
  return out;
}

}  // namespace kdv
