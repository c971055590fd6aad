/*
 * Turns the text of a key file into a list of key and wait steps, or into one error message with
 * an exit code. ReadKeyScript loads the file and hands its bytes to ParseKeyScript, which walks
 * them once and sorts each token: quoted text, a single character, a numeric form with a prefix,
 * or a key name for NamedKey. Typed characters go through code page 437, while named keys come
 * from a table and a few prefix rules. The first bad token ends the parse, and no steps are
 * returned with it.
 */
#include "platform/replay/key_script.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/base/cp437.h"
#include "platform/host/pc_keyboard.h"

namespace kdv {
namespace {

constexpr unsigned kMaxWaitMs = 3600000;  // an hour: a longer pause is a typing error

// One table entry. NamedKey compares it with a lowered name, so the name here must be written in
// lower case or it never matches.
struct Name {
  std::string_view name;
  PcKey key;
};

constexpr PcKey Ch(std::uint8_t c) { return PcKey{c, 0, false}; }
constexpr PcKey Sc(std::uint8_t s) { return PcKey{0, s, false}; }

// The keys without a modifier, and the few combinations whose names say
// which scan code the PC's keyboard gives them.
constexpr std::array<Name, 27> kPlain = {{
    {"enter", Ch(13)},
    {"esc", Ch(27)},
    {"tab", Ch(9)},
    {"backtab", Sc(ScanShiftTab)},
    {"backspace", Ch(8)},
    {"space", Ch(32)},
    {"up", Sc(ScanUp)},
    {"down", Sc(ScanDown)},
    {"left", Sc(ScanLeft)},
    {"right", Sc(ScanRight)},
    {"home", Sc(ScanHome)},
    {"end", Sc(ScanEnd)},
    {"pgup", Sc(ScanPgUp)},
    {"pgdn", Sc(ScanPgDn)},
    {"ins", Sc(ScanIns)},
    {"del", Sc(ScanDel)},
    {"shift+tab", Sc(ScanShiftTab)},
    {"ctrl+left", Sc(ScanCtrlLeft)},
    {"ctrl+right", Sc(ScanCtrlRight)},
    {"ctrl+end", Sc(ScanCtrlEnd)},
    {"ctrl+pgdn", Sc(ScanCtrlPgDn)},
    {"ctrl+home", Sc(ScanCtrlHome)},
    {"ctrl+pgup", Sc(ScanCtrlPgUp)},
    {"ctrl+prtsc", Sc(ScanCtrlPrtSc)},
    {"ctrl+enter", Ch(10)},
    {"ctrl+backspace", Ch(127)},
    {"ctrl+break", PcKey{0, 0, true}},
}};

// Changes ASCII letters only, byte for byte. The length stays the same, so a position found in the
// lowered copy also holds in the original token.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// A number of digits only, at most `max`.
bool Number(std::string_view digits, unsigned max, unsigned& out) {
  // Seven digits give at most 9999999, so the sum below cannot overflow, and the largest limit in
  // use, 3600000, still fits. Leading zeros count as digits.
  if (digits.empty() || digits.size() > 7) return false;
  unsigned value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value > max) return false;
  out = value;
  return true;
}

// F1 to F10 after the prefix's block start: F1 is scan code `first`.
bool FunctionKey(std::string_view rest, std::uint8_t first, PcKey& key) {
  unsigned n = 0;
  // The size test comes first because rest[0] is read next. Number caps n at 10 and n < 1 refuses
  // "f0"; "f3" gives first + 2.
  if (rest.size() < 2 || rest[0] != 'f' || !Number(rest.substr(1), 10, n) || n < 1) return false;
  key = Sc(static_cast<std::uint8_t>(first + n - 1));
  return true;
}

// The code page 437 code of one typed character (UTF-8), as a terminal
// delivers it: -1 for none, and for the codes that are the program's key
// codes (157-250 but "ß"), which no typed character may stand for.
int TypedCode(char32_t cp) {
  if (cp < 32 || cp == 127) return -1;  // control characters have names
  const int code = UnicodeToCp437(cp);
  // A character beyond ASCII that the table maps to an ASCII code is refused, so it cannot turn
  // into a different plain key.
  if (code < 0 || (code < 128 && cp >= 128)) return -1;
  if (IsExtendedKeyCode(static_cast<std::uint8_t>(code))) return -1;
  return code;
}

// Each character of text as a key; false when one cannot be typed.
bool TypeText(std::string_view text, std::vector<KeyScriptStep>& out) {
  for (std::size_t i = 0; i < text.size();) {
    // DecodeUtf8 moves i past the character it read, which is why the loop has no increment of its
    // own.
    const int code = TypedCode(DecodeUtf8(text, i));
    // Keys of the characters before the bad one are already in out; the parser's fail clears them.
    if (code < 0) return false;
    out.push_back({Ch(static_cast<std::uint8_t>(code))});
  }
  return true;
}

bool OneCharacter(std::string_view token) {
  std::size_t i = 0;
  DecodeUtf8(token, i);
  return i == token.size();
}

}  // namespace

bool NamedKey(std::string_view name, PcKey& key) {
  const std::string n = Lower(name);
  for (const Name& entry : kPlain)
    if (entry.name == n) {
      key = entry.key;
      return true;
    }
  // The table is searched first, so combinations such as "shift+tab" are settled before the prefix
  // rules, which would refuse them.
  if (FunctionKey(n, ScanF1, key)) return true;
  const auto after = [&](std::string_view prefix, std::string_view& rest) {
    // A bare prefix such as "shift+" fails here, so rest is never empty after a match. It points
    // into n, which lives until the function returns.
    if (n.size() <= prefix.size() || n.compare(0, prefix.size(), prefix) != 0) return false;
    rest = std::string_view(n).substr(prefix.size());
    return true;
  };
  std::string_view rest;
  if (after("shift+", rest)) return FunctionKey(rest, ScanShiftF1, key);
  if (after("ctrl+", rest)) {
    if (FunctionKey(rest, ScanCtrlF1, key)) return true;
    if (rest.size() == 1 && rest[0] >= 'a' && rest[0] <= 'z') {
      // Ctrl with a letter is a character code, not a scan code: "ctrl+a" gives 1 and "ctrl+y"
      // gives 25.
      key = Ch(static_cast<std::uint8_t>(rest[0] - 'a' + 1));
      return true;
    }
    return false;
  }
  if (after("alt+", rest)) {
    if (FunctionKey(rest, ScanAltF1, key)) return true;
    if (rest.size() != 1) return false;
    // Alt combinations give scan codes. Digits 1 to 9 count up from ScanAlt1, so "alt+3" is
    // ScanAlt1 + 2; 0 has a constant of its own.
    const char c = rest[0];
    if (c >= 'a' && c <= 'z')
      key = Sc(LetterScan(c));
    else if (c >= '1' && c <= '9')
      key = Sc(static_cast<std::uint8_t>(ScanAlt1 + (c - '1')));
    else if (c == '0')
      key = Sc(ScanAlt0);
    else if (c == '-')
      key = Sc(ScanAltMinus);
    else if (c == '=')
      key = Sc(ScanAltEquals);
    else
      return false;
    return true;
  }
  return false;
}

KeyScriptParse ParseKeyScript(std::string_view text) {
  KeyScriptParse result;
  auto& steps = result.script.steps;
  int line = 1;
  const auto fail = [&](std::string_view what, std::string_view token) {
    result.error = "Zeile " + std::to_string(line) + ": " + std::string(what) + " \"" + std::string(token) + "\"";
    result.code = 2;
    // Drops the steps gathered so far, so an error never comes with half a script.
    steps.clear();
    return result;
  };
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\n') {
      ++line;
      ++i;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
      ++i;
      continue;
    }
    // Starts a comment only where a token would begin; inside a token it is an ordinary character.
    // To type it as a key, quote it.
    if (c == '#') {
      while (i < text.size() && text[i] != '\n') ++i;
      continue;
    }
    if (c == '"') {
      // There is no escape for a quote inside the text, and the closing one must stand on the same
      // line. A quote itself can be given as Char:34.
      const std::size_t close = text.find('"', i + 1);
      const std::size_t eol = text.find('\n', i + 1);
      if (close == std::string_view::npos || (eol != std::string_view::npos && eol < close))
        return fail("Text ohne schließendes Anführungszeichen",
                    text.substr(i, eol == std::string_view::npos ? eol : eol - i));
      const std::string_view quoted = text.substr(i + 1, close - i - 1);
      if (!TypeText(quoted, steps)) return fail("nicht tippbares Zeichen in", text.substr(i, close - i + 1));
      i = close + 1;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && std::string_view(" \t\r\n\f\v").find(text[end]) == std::string_view::npos) ++end;
    const std::string_view token = text.substr(i, end - i);
    i = end;
    // Tested before the names and on the unlowered token, so "J" and "j" stay different keys.
    if (OneCharacter(token)) {
      if (!TypeText(token, steps)) return fail("nicht tippbares Zeichen", token);
      continue;
    }
    const std::string lower = Lower(token);
    unsigned n = 0;
    if (lower.rfind("char:", 0) == 0) {
      if (!Number(token.substr(5), 255, n)) return fail("ungültiger Zeichencode", token);
      steps.push_back({Ch(static_cast<std::uint8_t>(n))});
    } else if (lower.rfind("scan:", 0) == 0) {
      if (!Number(token.substr(5), 255, n)) return fail("ungültiger Scancode", token);
      steps.push_back({Sc(static_cast<std::uint8_t>(n))});
    } else if (lower.rfind("wait:", 0) == 0) {
      if (!Number(token.substr(5), kMaxWaitMs, n)) return fail("ungültige Wartezeit", token);
      steps.push_back({PcKey{}, true, n});
    } else {
      PcKey key;
      if (!NamedKey(token, key)) return fail("unbekannte Taste", token);
      steps.push_back({key});
    }
  }
  return result;
}

namespace {

std::string FileProblem(int err) {
  switch (err) {
    case ENOENT: return "Datei nicht gefunden";
    case EACCES: return "keine Berechtigung zum Lesen";
    case EISDIR: return "ist ein Verzeichnis";
    default: return std::strerror(err);
  }
}

}  // namespace

KeyScriptParse ReadKeyScript(const std::string& path) {
  KeyScriptParse result;
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  std::string text;
  if (file) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, file.get())) > 0) text.append(buf, n);
  }
  // fread returns 0 both at the end and on an error, so ferror tells them apart. On Linux a
  // directory can be opened for reading and fails only at the read.
  if (!file || std::ferror(file.get())) {
    result.error = path + ": " + FileProblem(errno);
    result.code = 1;
    return result;
  }
  result = ParseKeyScript(text);
  // The code set by the parser stays; only the message gains the path in front, as in "path: Zeile
  // 3: ...".
  if (!result.error.empty()) result.error = path + ": " + result.error;
  return result;
}

}  // namespace kdv
