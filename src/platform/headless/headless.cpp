/*
 * Stands in for screen, keyboard and speaker without hardware: it keeps the last frame, plays back
 * scripted keys and records tones. Free functions turn screen cells into text, and HeadlessPc
 * applies them to its live video buffer.
 */
#include "platform/headless/headless.h"

#include "platform/base/cp437.h"

namespace kdv {

void HeadlessDisplay::Present(const Frame& frame) {
  cells_ = *frame.cells;
  last_ = frame;
  // The frame only points to its cells, so the kept frame is pointed at the copy.
  last_.cells = &cells_;
  ++presents_;
}

PcKey ScriptedKeys::WaitKey() {
  if (script_.empty()) throw KeyScriptExhausted();
  const PcKey key = script_.front();
  script_.pop_front();
  // Both queues hold one entry per key and must shrink together.
  ahead_.pop_front();
  return key;
}

bool ScriptedKeys::TakeBreak() {
  // A break behind other keys waits until those have been read.
  if (script_.empty() || !script_.front().ctrl_break) return false;
  script_.pop_front();
  ahead_.pop_front();
  return true;
}

void ScriptedKeys::Type(std::string_view cp437) {
  for (char c : cp437) Char(static_cast<std::uint8_t>(c));
}

void RecordingSpeaker::ToneOn(unsigned hz, std::uint64_t now_ms) {
  if (also_ != nullptr) also_->ToneOn(hz, now_ms);
  // A new tone ends the running one: started at 100 and followed at 250, the first lasts 150 ms.
  if (on_) tones_.back().duration_ms = now_ms - tones_.back().start_ms;
  tones_.push_back({hz, now_ms, 0});
  on_ = true;
}

void RecordingSpeaker::ToneOff(std::uint64_t now_ms) {
  if (also_ != nullptr) also_->ToneOff(now_ms);
  // A repeated off call must not lengthen a finished tone.
  if (!on_) return;
  tones_.back().duration_ms = now_ms - tones_.back().start_ms;
  on_ = false;
}

int RecordingSpeaker::CountTones(unsigned hz) const {
  int n = 0;
  for (const auto& t : tones_) n += t.hz == hz ? 1 : 0;
  return n;
}

std::string CellBytes(const VideoBuffer& cells, int col, int row, int length) {
  std::string bytes;
  // Columns count from 1, so the last one is included.
  for (int c = col; c < col + length && c <= kScreenColumns; ++c) bytes += static_cast<char>(cells.Char(c, row));
  return bytes;
}

std::string CellText(const VideoBuffer& cells, int col, int row, int length) {
  return Cp437ToUtf8(CellBytes(cells, col, row, length));
}

std::string RowText(const VideoBuffer& cells, int row) { return CellText(cells, 1, row, kScreenColumns); }

std::string ScreenText(const VideoBuffer& cells) {
  std::string out;
  for (int row = 1; row <= kScreenRows; ++row) {
    if (row > 1) out += '\n';
    out += RowText(cells, row);
  }
  return out;
}

std::string HeadlessPc::Text(int col, int row, int length) const { return CellText(pc.video, col, row, length); }
std::string HeadlessPc::RowText(int row) const { return kdv::RowText(pc.video, row); }
std::string HeadlessPc::ScreenText() const { return kdv::ScreenText(pc.video); }

}  // namespace kdv
