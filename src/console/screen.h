#pragma once
// The lowest drawing layer of the text interface: the colour pair every
// screen returns to, cursor visibility, writing, frames, areas, beeps.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/machine/pc.h"
#include "platform/pc/pc_colours.h"

namespace kdv {

struct ColourPair {
  int text = 15;
  int background = 0;
};

// Frame styles of DrawFrame (the value is itself a frame character).
inline constexpr int FrameDouble = 205;
inline constexpr int FrameBlocks = 220;
inline constexpr int FrameSquares = 254;
inline constexpr int FrameSingle = 196;
// Box styles of DrawBox (the letters d, e, h, u, z).
inline constexpr int BoxDouble = 100;
inline constexpr int BoxSingle = 101;
inline constexpr int BoxMedium = 104;
inline constexpr int BoxLight = 117;
inline constexpr int BoxDark = 122;

inline constexpr int TitleColour = White;
inline constexpr int BottomTitleColour = White;
inline constexpr unsigned BeepFrequency = 500;
inline constexpr unsigned BeepDuration = 200;
inline constexpr std::size_t MaxTextLength = 79;

// Cuts a text to at most `n` bytes.
std::string Cut(std::string_view text, std::size_t n = MaxTextLength);

class Screen {
 public:
  explicit Screen(Pc& pc) : pc_(pc), con_(pc.console) {}

  // True when low <= value <= high, compared as signed 16-bit numbers.
  static bool InRange(int low, int high, int value);
  bool IsColourDisplay() const;

  void HideCursor();
  void ShowCursor();
  bool CursorVisible() const { return cursor_visible_; }

  void Beep(int count);
  void BeepOnce() { Beep(1); }

  ColourPair& NormalColours() { return normal_; }
  const ColourPair& SavedColours() const { return saved_; }
  void ApplyNormalColours();
  void SetInverseColours();
  void ValidateColours(int& text, int& background) const;
  void SetColours(int text, int background, bool clear);
  void SetColoursSaving(int text, int background, bool clear);
  void RestoreColours(bool clear);

  // Positions are relative to the current text window.
  void WriteAt(int x, int y, std::string_view text);
  void WriteInverseAt(int x, int y, std::string_view text);
  void WriteColouredAt(int x, int y, int colour, std::string_view text);
  void WriteCentred(int left, int right, int y, std::string_view text);
  static int CentredColumn(int left, int right, std::size_t length);

  void DrawHorizontalRun(int x, int y, int count, std::uint8_t ch);
  void DrawVerticalRun(int x, int y, int count, std::uint8_t ch);
  void DrawFrame(int x1, int y1, int x2, int y2, int style, std::string_view top_title, std::string_view bottom_title);
  void DrawBox(int x1, int y1, int x2, int y2, int style);
  void ClearArea(int x1, int y1, int x2, int y2);

  // The upper case of entered text and key answers: a-z and the German
  // umlauts ä ö ü (code page 437); every other byte stays.
  static std::uint8_t UpCaseChar(std::uint8_t ch);
  static void UpCaseText(std::string& text);

  void InitColours();
  void InitScreenToolkit();

  Console& console() { return con_; }
  Pc& pc() { return pc_; }

 private:
  Pc& pc_;
  Console& con_;
  ColourPair normal_{White, Black};
  ColourPair saved_{White, Black};
  bool cursor_visible_ = true;
  std::uint8_t shape_start_ = 6;
  std::uint8_t shape_end_ = 7;
};

}  // namespace kdv
