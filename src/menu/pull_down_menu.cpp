#include "menu/pull_down_menu.h"

#include <algorithm>

namespace kdv {

namespace {

bool IsLetterOrDigit(KeyCode key) { return (key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9'); }

}  // namespace

void PullDownMenu::DefineDropDown(int title, int count, int width, std::span<const MenuItem> items) {
  DropDown& d = drop_downs_[title - 1];
  d.count = count;
  d.width = width;
  for (int k = 0; k < count; ++k) {
    d.texts[k] = Cut(items[k].text, MaxItemText);
    d.hotkeys[k] = items[k].hotkey;
  }
}

MenuCode PullDownMenu::RunPullDownMenu(std::span<const MenuTitle> titles, int count) {
  titles_ = titles;
  // Never read past the caller's array, whatever count says.
  count_ = std::clamp(count, 0, std::min<int>(MaxMenuTitles, static_cast<int>(titles.size())));
  if (count_ == 0) return 0;
  for (int i = 1; i <= count_; ++i)
    if (titles_[i - 1].drop_down != 0) has_drop_down_[i - 1] = true;
  PrepareBoxes();
  const MenuCode code = RunBar();
  if (code == 0)
    last_title_ = 1;
  else if (code >= 100)
    last_title_ = code / 100;
  else
    last_title_ = code;
  return code;
}

void PullDownMenu::PrepareBoxes() {
  for (int i = 1; i <= count_; ++i) {
    if (!HasDropDown(i)) continue;
    const MenuTitle& t = titles_[i - 1];
    DropDown& d = drop_downs_[i - 1];
    DropDownBox& b = d.box;
    b.left = t.column;
    b.top = t.row + 1;
    b.right = t.column + d.width + 3;
    b.bottom = b.top + d.count + 1;
    // The box keeps its width but never reaches the last column.
    while (b.right > 79) {
      --b.right;
      --b.left;
    }
  }
}

KeyCode PullDownMenu::ReadKey() {
  screen_.HideCursor();
  const KeyCode key = Screen::UpCaseChar(keys_.ReadKeyCode());
  screen_.ShowCursor();
  return key;
}

void PullDownMenu::HighlightTitle(int old_title, int new_title) {
  const MenuTitle& o = titles_[old_title - 1];
  const MenuTitle& n = titles_[new_title - 1];
  screen_.WriteAt(o.column, o.row, Cut(o.text, MaxTitleText));
  screen_.WriteInverseAt(n.column, n.row, Cut(n.text, MaxTitleText));
}

void PullDownMenu::PlaceCursorOnTitle(int title) {
  const MenuTitle& t = titles_[title - 1];
  screen_.console().GotoXY(t.column, t.row);
}

int PullDownMenu::TitleByHotkey(KeyCode key) const {
  for (int i = 1; i <= count_; ++i)
    if (titles_[i - 1].hotkey == key) return i;
  return 0;
}

MenuCode PullDownMenu::ItemCodeByHotkey(KeyCode key) const {
  for (int i = 1; i <= count_; ++i) {
    if (!HasDropDown(i)) continue;
    const DropDown& d = drop_downs_[i - 1];
    for (int k = 1; k <= d.count; ++k)
      if (d.hotkeys[k - 1] == key) return i * 100 + k;
  }
  return 0;
}

int PullDownMenu::NeighbourWithDropDown(int title, int step) const {
  int t = title;
  for (int n = 0; n < count_; ++n) {
    t += step;
    if (t < 1) t = count_;
    if (t > count_) t = 1;
    if (HasDropDown(t)) return t;
  }
  return title;
}

MenuCode PullDownMenu::RunBar() {
  current_ = (last_title_ >= 1 && last_title_ <= count_) ? last_title_ : 1;
  for (int i = 1; i <= count_; ++i) {
    const MenuTitle& t = titles_[i - 1];
    screen_.WriteAt(t.column, t.row, Cut(t.text, MaxTitleText));
  }
  {
    const MenuTitle& t = titles_[current_ - 1];
    screen_.WriteInverseAt(t.column, t.row, Cut(t.text, MaxTitleText));
  }
  for (;;) {
    KeyCode key = ReadKey();
    int target = 0;  // a title to move to by cursor keys
    switch (key) {
      case KeyEnter: break;
      case KeyEsc: return 0;
      case KeyLeft: target = current_ == 1 ? count_ : current_ - 1; break;
      case KeyRight: target = current_ == count_ ? 1 : current_ + 1; break;
      case KeyHome: target = 1; break;
      case KeyEnd: target = count_; break;
      default: {
        const int t = TitleByHotkey(key);
        if (t != 0) {
          HighlightTitle(current_, t);
          current_ = t;
          key = KeyEnter;
        } else if (!IsLetterOrDigit(key)) {
          const MenuCode code = ItemCodeByHotkey(key);
          if (code != 0) {
            HighlightTitle(current_, code / 100);
            return code;
          }
        }
        break;
      }
    }
    if (target != 0) {
      HighlightTitle(current_, target);
      current_ = target;
      PlaceCursorOnTitle(target);
    } else if (key == KeyEnter) {
      if (!HasDropDown(current_)) return current_;
      const MenuCode code = RunDropDowns();
      if (code != 0) return code;
    }
  }
}

void PullDownMenu::HighlightItem(const DropDown& d, int old_item, int new_item) {
  screen_.SetColoursSaving(MenuTextColor, MenuBackColor, false);
  if (old_item != 0) screen_.WriteAt(2, old_item, d.texts[old_item - 1]);
  screen_.WriteInverseAt(2, new_item, d.texts[new_item - 1]);
  screen_.RestoreColours(false);
}

void PullDownMenu::CloseDropDown(bool rehighlight, int old_title, int new_title) {
  if (rehighlight) {
    // Put the new highlight into the saved image, so that the restore below
    // shows it.
    windows_.PopScreen();
    windows_.SetFullScreenWindow();
    HighlightTitle(old_title, new_title);
    windows_.PushScreen();
  }
  windows_.PopScreen();
  windows_.SetFullScreenWindow();
}

MenuCode PullDownMenu::RunDropDowns() {
  for (;;) {
    const int m = current_;
    const DropDown& d = drop_downs_[m - 1];
    windows_.PushScreen();
    windows_.OpenWindow(DropDownWindow, d.box.left, d.box.top, d.box.right, d.box.bottom, MenuFrameStyle, MenuTextColor,
                        MenuBackColor, "", "");
    for (int k = 1; k <= d.count; ++k) screen_.WriteAt(2, k, d.texts[k - 1]);
    int item = 1;
    HighlightItem(d, 0, item);

    bool reopen = false;
    while (!reopen) {
      const KeyCode key = ReadKey();
      int target = 0;  // an item to move the highlight to
      switch (key) {
        case KeyEnter: CloseDropDown(false, m, m); return m * 100 + item;
        case KeyEsc: CloseDropDown(false, m, m); return 0;
        case KeyUp: target = item == 1 ? d.count : item - 1; break;
        case KeyDown: target = item == d.count ? 1 : item + 1; break;
        case KeyHome: target = 1; break;
        case KeyEnd: target = d.count; break;
        case KeyLeft:
        case KeyRight: {
          const int t = NeighbourWithDropDown(m, key == KeyLeft ? -1 : 1);
          CloseDropDown(true, m, t);
          current_ = t;
          reopen = true;
          break;
        }
        default:
          if (IsLetterOrDigit(key)) {
            for (int k = 1; k <= d.count; ++k) {
              if (d.hotkeys[k - 1] == key) {
                CloseDropDown(false, m, m);
                return m * 100 + k;
              }
            }
          } else if (const int t = TitleByHotkey(key); t != 0) {
            CloseDropDown(true, m, t);
            current_ = t;
            if (!HasDropDown(t)) return t;
            reopen = true;
          } else if (const MenuCode code = ItemCodeByHotkey(key); code != 0) {
            CloseDropDown(true, m, code / 100);
            return code;
          }
          break;
      }
      if (target != 0) {
        HighlightItem(d, item, target);
        item = target;
      }
    }
  }
}

}  // namespace kdv
