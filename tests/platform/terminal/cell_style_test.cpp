/*
 * Checks how a PC text attribute byte and a code page 437 character become something a terminal
 * can show. Attributes go through ColourStyle, whose result depends on the colour depth and which
 * gives a monochrome style at depth kNone. PcToAnsi and Nearest256 are tested alone first, because
 * the expected colours at the lower depths follow from them. The last test covers the choice
 * between monochrome and colour and the choice of a depth.
 */
#include "platform/terminal/cell_style.h"

#include <gtest/gtest.h>

#include "platform/terminal/terminal_session.h"

namespace kdv {
namespace {

TEST(CellStyle, PcColoursTradeBlueAndRedForAnsi) {
  // PC colours carry blue in bit 0 and red in bit 2, ANSI the other way round, so these two bits
  // swap while green and brightness stay. Brown, 6 = 110b, becomes 3 = 011b, and 9 = 1001b becomes
  // 12 = 1100b.
  const int ansi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (int pc = 0; pc < 16; ++pc) EXPECT_EQ(PcToAnsi(pc), ansi[pc]) << pc;
}

TEST(CellStyle, VgaColoursTakeTheNearest256Index) {
  EXPECT_EQ(Nearest256(0x000000), 16);
  EXPECT_EQ(Nearest256(0xFFFFFF), 231);
  EXPECT_EQ(Nearest256(0x0000AA), 19);   // blue: 0,0,175
  EXPECT_EQ(Nearest256(0xAAAAAA), 248);  // light grey: 168,168,168
  EXPECT_EQ(Nearest256(0x555555), 240);  // dark grey: 88,88,88
  EXPECT_EQ(Nearest256(0xFFFF55), 227);  // yellow: 255,255,95
  // In the colour cube 170 is nearest to level 3 (175), 85 to level 1 (95) and 0 to level 0, hence
  // 16 + 36*3 + 6*1 + 0 = 130.
  EXPECT_EQ(Nearest256(0xAA5500), 130);  // brown: 175,95,0
}

TEST(CellStyle, ColourAttributePerDepth) {
  // Yellow on blue, blinking.
  const std::uint8_t attr = 0x9E;
  // 0x9E is blink (bit 7), background 1 and foreground 14. PC 14 is ANSI 11, which eight colours
  // cannot hold, so it becomes 3 with bold for the brightness.
  const CellStyle eight = ColourStyle(attr, ColourDepth::kEight);
  EXPECT_EQ(eight.fg, 3);
  EXPECT_EQ(eight.bg, 4);
  EXPECT_TRUE(eight.bold);
  EXPECT_TRUE(eight.blink);
  const CellStyle sixteen = ColourStyle(attr, ColourDepth::kSixteen);
  EXPECT_EQ(sixteen.fg, 11);
  EXPECT_EQ(sixteen.bg, 4);
  // Sixteen colours have a number for bright yellow itself, so bold is not needed to brighten it.
  EXPECT_FALSE(sixteen.bold);
  const CellStyle indexed = ColourStyle(attr, ColourDepth::k256);
  EXPECT_EQ(indexed.fg, 227);
  EXPECT_EQ(indexed.bg, 19);
  const CellStyle direct = ColourStyle(0x4F, ColourDepth::kDirect);
  EXPECT_EQ(direct.fg, 0xFFFFFF);
  EXPECT_EQ(direct.bg, 0xAA0000);
  EXPECT_FALSE(direct.blink);
}

// Bits do not map one to one here: 0x88 has the brightness and blink bits set, yet it is only
// invisible, and a blue background (0x17) stays plain while cyan and green ones reverse.
TEST(CellStyle, MonochromeAttributes) {
  struct Case {
    std::uint8_t attr;
    bool bold, underline, reverse, blink, invisible;
  };
  const Case cases[] = {
      {0x07, false, false, false, false, false},
      {0x0F, true, false, false, false, false},
      {0x70, false, false, true, false, false},
      {0x78, true, false, true, false, false},
      {0xF0, false, false, true, true, false},
      {0x00, false, false, false, false, true},
      {0x88, false, false, false, false, true},
      {0x01, false, true, false, false, false},
      {0x09, true, true, false, false, false},
      {0x87, false, false, false, true, false},
      {0x1E, true, false, false, false, false},
      {0x17, false, false, false, false, false},
      // The edit field and the boxes (white on cyan): inverse, so the field's extent shows.
      {0x3F, true, false, true, false, false},
      {0x31, false, false, true, false, false},
      {0x20, false, false, true, false, false},
      {0x0B, true, false, false, false, false},
  };
  for (const auto& c : cases) {
    const CellStyle s = MonoStyle(c.attr);
    EXPECT_EQ(s.bold, c.bold) << int(c.attr);
    EXPECT_EQ(s.underline, c.underline) << int(c.attr);
    EXPECT_EQ(s.reverse, c.reverse) << int(c.attr);
    EXPECT_EQ(s.blink, c.blink) << int(c.attr);
    EXPECT_EQ(s.invisible, c.invisible) << int(c.attr);
    EXPECT_EQ(s.fg, -1);
  }
  // A colour depth of none renders as monochrome.
  EXPECT_TRUE(ColourStyle(0x70, ColourDepth::kNone).reverse);
}

TEST(CellStyle, AsciiStandInsArePrintable) {
  for (int ch = 0; ch < 256; ++ch) {
    const char a = AsciiGlyph(static_cast<std::uint8_t>(ch));
    EXPECT_GE(a, 32) << ch;
    EXPECT_LE(a, 126) << ch;
    if (ch >= 32 && ch < 127) {
      EXPECT_EQ(a, ch);
    }
  }
  EXPECT_EQ(AsciiGlyph(132), 'a');
  EXPECT_EQ(AsciiGlyph(154), 'U');
  EXPECT_EQ(AsciiGlyph(196), '-');
  EXPECT_EQ(AsciiGlyph(205), '=');
  EXPECT_EQ(AsciiGlyph(186), '|');
  EXPECT_EQ(AsciiGlyph(201), '+');
  EXPECT_EQ(AsciiGlyph(197), '+');
  EXPECT_EQ(AsciiGlyph(219), '#');
  EXPECT_EQ(AsciiGlyph(0), ' ');
}

TEST(TerminalSession, AdapterAndDepthChoice) {
  EXPECT_FALSE(ChooseMonochrome(nullptr, nullptr, 256));
  EXPECT_TRUE(ChooseMonochrome("mono", nullptr, 256));
  EXPECT_FALSE(ChooseMonochrome("colour", nullptr, 256));
  EXPECT_TRUE(ChooseMonochrome(nullptr, "1", 256));
  EXPECT_FALSE(ChooseMonochrome(nullptr, "", 256));
  EXPECT_TRUE(ChooseMonochrome(nullptr, nullptr, 2));
  EXPECT_FALSE(ChooseMonochrome(nullptr, nullptr, 8));
  EXPECT_EQ(ChooseDepth(8), ColourDepth::kEight);
  EXPECT_EQ(ChooseDepth(16), ColourDepth::kSixteen);
  // 88 colours are too few for indices up to 255, so the depth falls back to the next lower one.
  EXPECT_EQ(ChooseDepth(88), ColourDepth::kSixteen);
  EXPECT_EQ(ChooseDepth(256), ColourDepth::k256);
  EXPECT_EQ(ChooseDepth(0x1000000), ColourDepth::kDirect);
  EXPECT_EQ(ChooseDepth(0), ColourDepth::kNone);
}

}  // namespace
}  // namespace kdv
