#include "viewer/document_viewer.h"

#include <algorithm>

#include "platform/base/cp437.h"

namespace kdv {
namespace {

constexpr auto kLoadingNote = "╡ Einen Augenblick bitte... ╞"_cp;
constexpr auto kKeyHelp = "Bedienung:  [Bild↑] --- [Bild↓] --- [↑] --- [↓] --- [Pos1] --- [Ende] --- [Esc]"_cp;
constexpr int kViewerWindow = 24;
constexpr int kKeyHelpRow = 24;
constexpr int kKeyHelpBackground = Cyan;

}  // namespace

void DocumentViewer::ViewDocument(std::string_view name) {
  const std::string n = Cut(name);
  windows_.PushScreen();
  if (!files_.FileExists(n)) {
    boxes_.ShowMessage(16, 18, "* Achtung *", "Ich kann die Datei " + n + " nicht finden!");
  } else {
    ShowLoadingNote();
    CheckedTextFile file(pc_.runtime, "ViewDocument");
    file.Open(pc_.dos, n);
    LoadLines(file);
    DrawViewer(n);
    file.Close();
    if (line_count_ <= TextRows) {
      bottom_line_ = line_count_;
      ShortDisplay();
    } else {
      Browse();
    }
    ReleaseLines();
  }
  RestoreScreen();
}

void DocumentViewer::ShowLoadingNote() {
  screen_.ApplyNormalColours();
  screen_.WriteCentred(1, 79, 25, kLoadingNote);
  // Show it now: a long document keeps the user waiting while it loads.
  pc_.console.Present();
}

void DocumentViewer::LoadLines(CheckedTextFile& file) {
  Runtime& rt = pc_.runtime;
  ReleaseLines();
  line_count_ = 0;
  std::string text;
  text.reserve(MaxLineLength);
  // Nothing after the last line taken is read; each line's block is taken
  // from the heap before its line is read.
  file.ForEachLine(MaxDocumentLines, [&](int) {
    ++line_count_;
    HeapBlock& block = document_lines_.emplace_back(rt.Allocate(LineBlockSize, "DocumentLines"));
    // The rest of a longer line is skipped, never stored.
    file.ReadLine(text, MaxLineLength);
    block.data()[0] = static_cast<std::uint8_t>(text.size());
    std::copy(text.begin(), text.end(), block.data() + 1);
  });
}

// The window with the name in its frame above the key help line; the text
// area becomes the current window.
void DocumentViewer::DrawViewer(const std::string& name) {
  screen_.ApplyNormalColours();
  pc_.console.ClrScr();
  top_line_ = 1;
  bottom_line_ = TextRows;

  pc_.console.TextBackground(kKeyHelpBackground);
  screen_.DrawHorizontalRun(1, kKeyHelpRow, kScreenColumns, ' ');
  screen_.WriteInverseAt(1, kKeyHelpRow, kKeyHelp);
  screen_.ApplyNormalColours();

  const ColourPair& normal = screen_.NormalColours();
  windows_.OpenWindow(kViewerWindow, 1, 1, kScreenColumns, 23, WindowSingleFrame, normal.text, normal.background,
                      std::string("┤ "_cp) + name + std::string(" ├"_cp), "");
}

void DocumentViewer::ShortDisplay() {
  for (int line = 1; line <= line_count_; ++line) WriteLine(line, line);
  screen_.HideCursor();
  keys_.WaitForKey(KeyEsc);
  screen_.ShowCursor();
}

void DocumentViewer::Browse() {
  for (int row = 1; row <= TextRows; ++row) WriteLine(row, row);
  screen_.HideCursor();
  for (KeyCode key = keys_.ReadKeyCode(); key != KeyEsc; key = keys_.ReadKeyCode()) {
    bool moved = false;
    switch (key) {
      case KeyDown: moved = LineDown(); break;
      case KeyUp: moved = LineUp(); break;
      case KeyPgDn: moved = PageDown(); break;
      case KeyPgUp: moved = PageUp(); break;
      case KeyEnd: moved = ShowLastPage(); break;
      case KeyHome: moved = ShowFirstPage(); break;
      default: continue;  // other keys are ignored
    }
    if (!moved) screen_.Beep(1);
  }
  screen_.ShowCursor();
}

bool DocumentViewer::LineDown() {
  if (bottom_line_ >= line_count_) return false;
  ++top_line_;
  ++bottom_line_;
  pc_.console.GotoXY(1, 1);
  pc_.console.DelLine();
  WriteLine(bottom_line_, TextRows);
  return true;
}

bool DocumentViewer::LineUp() {
  if (top_line_ <= 1) return false;
  --top_line_;
  --bottom_line_;
  pc_.console.GotoXY(1, 1);
  pc_.console.InsLine();
  WriteLine(top_line_, 1);
  return true;
}

bool DocumentViewer::PageDown() {
  if (bottom_line_ + PageStep > line_count_) return ShowLastPage();
  top_line_ += PageStep;
  bottom_line_ += PageStep;
  Redraw();
  return true;
}

bool DocumentViewer::PageUp() {
  if (top_line_ - PageStep < 1) return ShowFirstPage();
  top_line_ -= PageStep;
  bottom_line_ -= PageStep;
  Redraw();
  return true;
}

bool DocumentViewer::ShowLastPage() {
  if (bottom_line_ >= line_count_) return false;
  top_line_ = line_count_ - PageStep;
  bottom_line_ = line_count_;
  Redraw();
  return true;
}

bool DocumentViewer::ShowFirstPage() {
  if (top_line_ <= 1) return false;
  top_line_ = 1;
  bottom_line_ = TextRows;
  Redraw();
  return true;
}

// Glyphs, cut at the text area's right edge: a document line never wraps
// into, scrolls or otherwise touches another row. A bell byte rings and
// takes no cell, as the console's write has it.
void DocumentViewer::WriteLine(int line, int row) {
  const HeapBlock& block = document_lines_[line - 1];
  pc_.console.GotoXY(1, row);
  pc_.console.WriteClipped(std::string_view(reinterpret_cast<const char*>(block.data()) + 1, block.data()[0]));
}

void DocumentViewer::Redraw() {
  pc_.console.ClrScr();
  for (int row = 1; row <= TextRows; ++row) WriteLine(top_line_ + row - 1, row);
}

// Back to the screen and cursor of the call, in the full-screen window.
void DocumentViewer::RestoreScreen() {
  windows_.SetFullScreenWindow();
  // PopScreen puts the cursor back; setting the window once more would home it.
  windows_.PopScreen();
}

void DocumentViewer::ReleaseLines() {
  for (HeapBlock& block : document_lines_) block.Release();
  document_lines_.clear();
}

}  // namespace kdv
