#pragma once
// A menu bar of up to ten titles, each either a command of its own or the
// opener of a drop-down box of up to fifteen items. The result names the
// choice: 0 for Esc on the bar, a title number, or title * 100 + item.
#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "console/keys.h"
#include "console/screen.h"
#include "console/windows.h"

namespace kdv {

using MenuCode = int;

inline constexpr int MaxMenuTitles = 10;
inline constexpr int MaxMenuItems = 15;
inline constexpr std::size_t MaxTitleText = 15;
inline constexpr std::size_t MaxItemText = 30;

inline constexpr int MenuTextColor = Yellow;
inline constexpr int MenuBackColor = Blue;
inline constexpr int MenuFrameStyle = WindowSingleFrame;
// The numbered window every drop-down box is opened as.
inline constexpr int DropDownWindow = 25;

struct MenuTitle {
  std::string text;            // written unchanged, blanks included; at most 15 bytes
  std::uint8_t drop_down = 0;  // 0: a command of its own
  std::uint8_t hotkey = 0;     // compared with upper-cased keys
  int column = 1;
  int row = 1;
};

struct MenuItem {
  std::string text;  // at most 30 bytes
  std::uint8_t hotkey = 0;
};

struct DropDownBox {
  int left = 0, top = 0, right = 0, bottom = 0;
};

struct DropDown {
  int count = 0;
  DropDownBox box;
  std::array<std::string, MaxMenuItems> texts;
  std::array<std::uint8_t, MaxMenuItems> hotkeys{};
  int width = 0;
};

class PullDownMenu {
 public:
  PullDownMenu(Screen& screen, Keys& keys, Windows& windows) : screen_(screen), keys_(keys), windows_(windows) {}

  // Start-up: no title has a drop-down yet.
  void ClearDropDownFlags() { has_drop_down_.fill(false); }

  // Stores the first `count` items of `items` for title number `title`.
  void DefineDropDown(int title, int count, int width, std::span<const MenuItem> items);

  // Shows the bar of the first `count` titles and runs it until a choice.
  // The text window must be the full screen.
  MenuCode RunPullDownMenu(std::span<const MenuTitle> titles, int count);

  // Title numbers are 1-based.
  bool HasDropDown(int title) const { return has_drop_down_[title - 1]; }
  const DropDown& DropDownOf(int title) const { return drop_downs_[title - 1]; }
  int LastTitle() const { return last_title_; }

 private:
  KeyCode ReadKey();
  void PrepareBoxes();
  MenuCode RunBar();
  MenuCode RunDropDowns();
  void HighlightTitle(int old_title, int new_title);
  void PlaceCursorOnTitle(int title);
  void HighlightItem(const DropDown& d, int old_item, int new_item);
  void CloseDropDown(bool rehighlight, int old_title, int new_title);
  int TitleByHotkey(KeyCode key) const;
  MenuCode ItemCodeByHotkey(KeyCode key) const;
  int NeighbourWithDropDown(int title, int step) const;

  Screen& screen_;
  Keys& keys_;
  Windows& windows_;
  std::array<bool, MaxMenuTitles> has_drop_down_{};
  std::array<DropDown, MaxMenuTitles> drop_downs_;
  int last_title_ = 1;

  // Valid during one RunPullDownMenu call.
  std::span<const MenuTitle> titles_;
  int count_ = 0;
  int current_ = 1;
};

}  // namespace kdv
