#pragma once
// The document viewer: a text file loaded line by line into heap blocks and
// shown page by page in numbered window 24 above a key help line.
#include <string>
#include <string_view>
#include <vector>

#include "console/boxes.h"
#include "console/keys.h"
#include "console/screen.h"
#include "console/windows.h"
#include "dos/dos_services.h"
#include "platform/machine/pc.h"
#include "platform/msdos/checked_text_file.h"
#include "platform/msdos/runtime.h"

namespace kdv {

inline constexpr int MaxDocumentLines = 1500;

class DocumentViewer {
 public:
  // Rows of the text area, and the lines a page step moves.
  static constexpr int TextRows = 21;
  static constexpr int PageStep = TextRows - 1;
  // A line's heap block: its length, then up to 79 characters.
  static constexpr std::size_t LineBlockSize = 80;
  static constexpr std::size_t MaxLineLength = LineBlockSize - 1;

  DocumentViewer(Pc& pc, Screen& screen, Keys& keys, Windows& windows, Boxes& boxes, DosServices& files)
      : pc_(pc), screen_(screen), keys_(keys), windows_(windows), boxes_(boxes), files_(files) {}
  ~DocumentViewer() { ReleaseLines(); }
  DocumentViewer(const DocumentViewer&) = delete;
  DocumentViewer& operator=(const DocumentViewer&) = delete;

  // Shows the named text file (found as DOS finds it) until the user leaves
  // with Esc, or says that it is missing; the screen is then as before.
  void ViewDocument(std::string_view name);

  // Where the last call left off: lines loaded and the lines shown in the
  // first and last row of the text area.
  int LineCount() const { return line_count_; }
  int TopLine() const { return top_line_; }
  int BottomLine() const { return bottom_line_; }

 private:
  void ShowLoadingNote();
  // Reads up to MaxDocumentLines lines, each into its own heap block.
  void LoadLines(CheckedTextFile& file);
  void DrawViewer(const std::string& name);
  void ShortDisplay();
  void Browse();
  // The moves of the browse loop; false (and nothing changed) where the
  // view is already at that end.
  bool LineDown();
  bool LineUp();
  bool PageDown();
  bool PageUp();
  bool ShowLastPage();
  bool ShowFirstPage();
  void WriteLine(int line, int row);
  void Redraw();
  void RestoreScreen();
  void ReleaseLines();

  Pc& pc_;
  Screen& screen_;
  Keys& keys_;
  Windows& windows_;
  Boxes& boxes_;
  DosServices& files_;
  // DocumentLines: block i - 1 holds line i.
  std::vector<HeapBlock> document_lines_;
  int line_count_ = 0;
  int top_line_ = 1;
  int bottom_line_ = TextRows;
};

}  // namespace kdv
