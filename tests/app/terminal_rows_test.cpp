// Every screen of the installer on a terminal of 24 rows shows all its texts
// where a terminal of 25 rows shows them: the rows it shows are rows of the
// 25-row terminal, in order and unchanged, and the one it leaves out holds
// nothing to read. The cursor stands on the same cell of the PC's screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/keys.h"
#include "platform/terminal/pty_screen.h"
#include "platform/terminal/terminal_display.h"
#include "platform/terminal/vt_screen.h"
#include "support/installer_rig.h"

namespace kdv {
namespace {

struct Shot {
  VideoBuffer cells;
  Frame frame;
};

struct Scene {
  const char* name;
  std::vector<KeyCode> keys;  // from the main screen; the program ends after them
  InstallerRigOptions options = {};
  std::vector<std::string> remove = {};  // from the distribution
};

// The screens of every key read of a scene.
std::vector<Shot> RunScene(const Scene& scene) {
  InstallerRig rig(scene.options);
  for (const std::string& name : scene.remove) std::remove((rig.a_drive / name).c_str());
  std::vector<Shot> shots;
  // Each key is pressed when the program waits for it, so that no key
  // test sees it before.
  std::size_t next = 0;
  rig.script.on_wait = [&] {
    shots.push_back(Shot{rig.display.cells(), rig.display.last()});
    shots.back().frame.cells = nullptr;
    if (next < scene.keys.size()) rig.Press(scene.keys[next++]);
  };
  try {
    rig.installer->Run();
  } catch (const KeyScriptExhausted&) {
    ADD_FAILURE() << scene.name << ": the program still waits for a key";
  } catch (const ProgramExit&) {
  }
  return shots;
}

bool Readable(const std::string& glyph) {
  if (glyph == " ") return false;
  // Box drawing characters (U+2500-U+257F) are frame lines.
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(glyph[i]); };
  return !(glyph.size() == 3 && b(0) == 0xE2 && (b(1) == 0x94 || b(1) == 0x95));
}

struct Shown {
  std::vector<std::string> rows;  // the glyphs of each row
  std::vector<bool> text;         // whether the row has anything to read
  int cursor_row, cursor_col;
};

Shown Look(const VtScreen& vt, int rows) {
  Shown s;
  for (int row = 1; row <= rows; ++row) {
    std::string line;
    bool text = false;
    for (int col = 1; col <= kScreenColumns; ++col) {
      line += vt.At(row, col).glyph;
      text = text || Readable(vt.At(row, col).glyph);
    }
    s.rows.push_back(line);
    s.text.push_back(text);
  }
  s.cursor_row = vt.cursor_row();
  s.cursor_col = vt.cursor_col();
  return s;
}

// What the terminal shows after each of the shots.
std::vector<Shown> Present(const std::vector<Shot>& shots, int rows) {
  PtyScreen pty("xterm-256color", rows, kScreenColumns);
  VtScreen vt(rows, kScreenColumns);
  std::vector<Shown> shown;
  {
    TerminalDisplay display(ColourDepth::k256, true, pty.slave_fd(), true);
    EXPECT_FALSE(display.TooSmall());
    for (const Shot& shot : shots) {
      Frame f = shot.frame;
      f.cells = &shot.cells;
      display.Present(f);
      vt.Feed(pty.TakeOutput());
      shown.push_back(Look(vt, rows));
    }
  }
  return shown;
}

std::string Dump(const Shown& s) {
  std::string out;
  for (const std::string& row : s.rows) out += "|" + row + "|\n";
  return out;
}

TEST(TerminalRows, EveryScreenKeepsItsTextsOnTwentyFourRows) {
  InstallerRigOptions no_printer;
  no_printer.extra = {{"KORMELDAVINTE_LPT1", ""}};
  InstallerRigOptions small_d;
  small_d.extra = {{"KORMELDAVINTE_DRIVE_D_SIZE", "368640"}};
  InstallerRigOptions no_copy;
  no_copy.skip_copy = true;
  const std::vector<Scene> scenes = {
      {"menus", {'P', KeyEsc, 'A', KeyRight, KeyDown, KeyEsc, 'L', KeyEsc, 'R', KeyLeft, KeyEsc, KeyEsc, KeyEnd, 'E'}},
      {"installation", {'P', 'I', KeyEnter, KeyEnter, 'N', KeyEnter, 'J', KeyEsc, 'E'}},
      {"help", {'P', 'I', KeyEnter, KeyAltH, KeyEsc, KeyEsc, KeyEsc, 'E'}},
      {"missing document", {'P', 'I', KeyEnter, KeyEsc, 'E'}, {}, {"QZ7.DOC"}},
      {"missing program", {'P', 'I', KeyEsc, 'E'}, {}, {"QZ7.COM"}},
      {"no space", {'P', 'I', 'D', KeyEnter, KeyEnter, 'J', KeyEsc, 'E'}, small_d},
      {"directory error",
       {'P', 'I', KeyEnter, KeyCtrlY, 'N', 'O', 'P', 'E', '\\', 'W', 'Q', 'Z', '7', KeyEnter, 'J', KeyEsc, 'E'}},
      {"empty field", {'P', 'I', KeyEnter, KeyCtrlY, KeyEsc, KeyEsc, 'E'}},
      {"not installed", {'P', 'I', KeyEnter, KeyEnter, 'J', KeyEsc, 'E'}, no_copy},
      {"viewer", {'A', 'L', KeyPgDn, KeyPgDn, KeyDown, KeyEnd, KeyUp, KeyHome, KeyEsc, 'L', 'L', KeyEnd, KeyEsc, 'E'}},
      {"printing", {'A', 'D', 'J', ' ', KeyEsc, 'E'}},
      {"printer not ready", {'A', 'D', 'N', ' ', 'N', 'E'}, no_printer},
  };
  for (const Scene& scene : scenes) {
    SCOPED_TRACE(scene.name);
    const std::vector<Shot> shots = RunScene(scene);
    ASSERT_GT(shots.size(), scene.keys.size() / 2);
    const std::vector<Shown> full = Present(shots, kScreenRows);
    const std::vector<Shown> view = Present(shots, kScreenRows - 1);
    for (std::size_t i = 0; i < shots.size(); ++i) {
      const Shown& f = full[i];
      const Shown& v = view[i];
      // The 24 rows are the 25 less one, in order.
      std::size_t skipped = 0, at = 0;
      for (std::size_t r = 0; r < f.rows.size(); ++r) {
        if (at < v.rows.size() && v.rows[at] == f.rows[r]) {
          ++at;
        } else {
          ++skipped;
          EXPECT_FALSE(f.text[r]) << "key read " << i << ": row " << r + 1 << " is left out\n" << Dump(f) << Dump(v);
        }
      }
      EXPECT_EQ(at, v.rows.size()) << "key read " << i << "\n" << Dump(f) << Dump(v);
      EXPECT_EQ(skipped, 1u);
      // The cursor on the same cell of the PC's screen.
      EXPECT_EQ(v.cursor_col, f.cursor_col) << "key read " << i;
      EXPECT_EQ(v.rows[static_cast<std::size_t>(v.cursor_row - 1)], f.rows[static_cast<std::size_t>(f.cursor_row - 1)])
          << "key read " << i;
      EXPECT_EQ(f.cursor_row, shots[i].frame.cursor_row) << "key read " << i;
      EXPECT_EQ(f.cursor_col, shots[i].frame.cursor_col) << "key read " << i;
    }
  }
}

}  // namespace
}  // namespace kdv
