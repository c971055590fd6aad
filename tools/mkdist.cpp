// kdv_mkdist: builds the sample distribution from its masters.
//
//   kdv_mkdist <dist folder> <output folder>
//
// Every file of <dist folder>/text is a UTF-8 master with LF line ends; it is
// written to the output folder under its upper-case name (as a DOS disk holds
// it) in code page 437 with CR LF line ends. QZ7.COM is written from the byte
// listing <dist folder>/src/qz7.hex. Before anything is written every master
// is checked; any fault is reported as file:line and nothing is written, so a
// broken master fails the build instead of shipping.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/cp437.h"

namespace fs = std::filesystem;

namespace {

// The viewer shows 78 columns; two stay free so no line touches the frame.
constexpr std::size_t MaxDocumentWidth = 76;
// Lines of the help and control files are read as 79 characters at most.
constexpr std::size_t MaxFileLine = 79;
constexpr std::size_t ControlFileLines = 44;
constexpr std::size_t MaxHelpLines = 22;
constexpr std::size_t MaxComSize = 65536 - 256;

struct Master {
  std::string name;                // as in the source folder
  std::string dos_name;            // upper case, as written
  std::vector<std::string> lines;  // code page 437, without line ends
};

class Checker {
 public:
  void Fail(const std::string& file, std::size_t line, const std::string& what) {
    std::ostringstream s;
    s << file;
    if (line) s << ':' << line;
    s << ": " << what;
    errors_.push_back(s.str());
  }
  bool Ok() const { return errors_.empty(); }
  void Report() const {
    for (const auto& e : errors_) std::cerr << "kdv_mkdist: " << e << '\n';
  }

 private:
  std::vector<std::string> errors_;
};

std::string Upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool ReadFile(const fs::path& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  out = s.str();
  return !in.bad();
}

// Splits a UTF-8 master into code page 437 lines; reports every character
// that code page 437 lacks or that would act as a control code in a DOS text
// file (a Ctrl-Z would end it, a CR or tab would break the fixed columns).
bool LoadMaster(const fs::path& path, Checker& check, Master& m) {
  m.name = path.filename().string();
  m.dos_name = Upper(m.name);
  std::string text;
  if (!ReadFile(path, text)) {
    check.Fail(m.name, 0, "cannot be read");
    return false;
  }
  if (!text.empty() && text.back() != '\n') check.Fail(m.name, 0, "last line has no line end");
  bool ok = true;
  std::size_t start = 0, line_no = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string_view utf8(text.data() + start, end - start);
    ++line_no;
    std::string line;
    std::size_t i = 0, column = 0;
    while (i < utf8.size()) {
      const char32_t cp = kdv::DecodeUtf8(utf8, i);
      ++column;
      const int code = kdv::UnicodeToCp437(cp);
      if (cp == U'\uFFFD' || code < 0) {
        check.Fail(m.name, line_no, "column " + std::to_string(column) + ": character without a code page 437 code");
        ok = false;
      } else if (code < 32 || code == 127) {
        check.Fail(m.name, line_no, "column " + std::to_string(column) + ": control character");
        ok = false;
      } else {
        line += static_cast<char>(code);
      }
    }
    // The checked line converts one to one; the shared conversion stays the
    // single source of the byte values.
    if (ok && kdv::Utf8ToCp437(utf8) != line) {
      check.Fail(m.name, line_no, "conversion mismatch");
      ok = false;
    }
    m.lines.push_back(std::move(line));
    start = end + 1;
  }
  return ok;
}

void CheckDocument(const Master& m, Checker& check) {
  if (m.lines.empty()) check.Fail(m.name, 0, "empty document");
  for (std::size_t i = 0; i < m.lines.size(); ++i)
    if (m.lines[i].size() > MaxDocumentWidth)
      check.Fail(m.name, i + 1,
                 "line of " + std::to_string(m.lines[i].size()) + " characters, at most " +
                     std::to_string(MaxDocumentWidth) + " fit the viewer");
}

// One code: a decimal byte value or the parameter letter n.
bool IsCode(const std::string& t) {
  if (t == "n") return true;
  if (t.empty() || t.size() > 3) return false;
  if (!std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
  return std::stoi(t) <= 255;
}

void CheckControlFile(const Master& m, Checker& check) {
  if (m.lines.size() != ControlFileLines) {
    check.Fail(
        m.name, 0,
        std::to_string(m.lines.size()) + " lines, a control file has exactly " + std::to_string(ControlFileLines));
  }
  if (m.lines.empty()) return;
  const std::string& model = m.lines[0];
  if (model.empty() || model.size() > MaxFileLine || model.back() == ' ')
    check.Fail(m.name, 1, "the printer model name must be 1 to 79 characters, no trailing blank");
  for (std::size_t k = 1; k < m.lines.size(); ++k) {
    const std::string& l = m.lines[k];
    const std::size_t n = k + 1;
    if (l.size() < 32 || l.size() > MaxFileLine) {
      check.Fail(m.name, n, "a function line has 32 to 79 characters");
      continue;
    }
    const std::string name = l.substr(0, 29);
    if (name[0] == ' ' || name.find(':') != std::string::npos)
      check.Fail(m.name, n, "columns 1-29 must hold the function name, left-aligned");
    if (l[29] != ':') check.Fail(m.name, n, "column 30 must be ':'");
    if (l[30] != ' ') check.Fail(m.name, n, "column 31 must be a blank");
    // From column 32: codes separated by single blanks, nothing else.
    const std::string codes = l.substr(31);
    std::size_t pos = 0;
    bool good = true;
    while (good) {
      const std::size_t blank = codes.find(' ', pos);
      const std::string token = codes.substr(pos, blank == std::string::npos ? std::string::npos : blank - pos);
      good = IsCode(token);
      if (blank == std::string::npos) break;
      pos = blank + 1;
    }
    if (!good) check.Fail(m.name, n, "from column 32: decimal codes 0-255 or n, separated by single blanks");
  }
}

bool ParseWindow(const std::string& line, int (&v)[4]) {
  std::istringstream in(line);
  for (int& x : v)
    if (!(in >> x)) return false;
  std::string rest;
  return !(in >> rest);
}

void CheckHelpFile(const Master& m, Checker& check) {
  bool field_topic = false;
  std::size_t i = 0;
  for (; i < m.lines.size(); ++i)
    if (m.lines[i].size() > MaxFileLine) check.Fail(m.name, i + 1, "line longer than 79 characters");
  i = 0;
  while (i < m.lines.size()) {
    const std::string& marker = m.lines[i];
    if (marker.empty() || marker[0] != '#') {
      ++i;
      continue;
    }
    const std::size_t marker_no = i + 1;
    const std::string topic = marker.substr(1);
    if (marker == "#end" || topic.empty() || topic.front() == ' ' || topic.back() == ' ') {
      check.Fail(m.name, marker_no, "topic marker without a proper name");
      ++i;
      continue;
    }
    if (topic == "HilfeEingabefeld") field_topic = true;
    if (i + 3 >= m.lines.size()) {
      check.Fail(m.name, marker_no, "topic " + topic + " is cut short");
      break;
    }
    int w[4];
    if (!ParseWindow(m.lines[i + 1], w)) {
      check.Fail(m.name, i + 2, "window line must be four whole numbers x1 y1 x2 y2");
      ++i;
      continue;
    }
    const int x1 = w[0], y1 = w[1], x2 = w[2], y2 = w[3];
    const bool window_ok = x1 >= 1 && y1 >= 1 && x2 <= 80 && y2 <= 25 && x2 - x1 >= 4 && y2 - y1 >= 2;
    if (!window_ok) check.Fail(m.name, i + 2, "window does not fit the 80 x 25 screen");
    const std::size_t inner_width = window_ok ? static_cast<std::size_t>(x2 - x1 - 1) : 0;
    const std::size_t inner_rows = window_ok ? static_cast<std::size_t>(y2 - y1 - 1) : 0;
    const std::size_t frame_text = window_ok ? static_cast<std::size_t>(x2 - x1 - 3) : 0;
    if (window_ok && m.lines[i + 2].size() > frame_text)
      check.Fail(m.name, i + 3, "title longer than the frame allows (" + std::to_string(frame_text) + ")");
    if (window_ok && m.lines[i + 3].size() > frame_text)
      check.Fail(m.name, i + 4, "footer longer than the frame allows (" + std::to_string(frame_text) + ")");
    std::vector<std::string> text;
    std::size_t j = i + 4;
    for (; j < m.lines.size() && m.lines[j] != "#end"; ++j) {
      if (window_ok && m.lines[j].size() > inner_width)
        check.Fail(m.name, j + 1, "text line wider than the window's inside (" + std::to_string(inner_width) + ")");
      text.push_back(m.lines[j]);
    }
    if (j == m.lines.size()) {
      check.Fail(m.name, marker_no, "topic " + topic + " has no #end");
      break;
    }
    if (text.size() > MaxHelpLines) check.Fail(m.name, marker_no, "topic " + topic + " has more than 22 text lines");
    if (window_ok && text.size() > inner_rows)
      check.Fail(m.name, marker_no,
                 "topic " + topic + " has more text lines than the window's " + std::to_string(inner_rows) + " rows");
    if (topic == "HilfeEingabefeld") {
      // The field editor writes its four arrows into column 3 of rows 2-5.
      for (std::size_t r = 1; r <= 4; ++r)
        if (r >= text.size() || text[r].size() < 3 || text[r][2] != ' ')
          check.Fail(m.name, i + 5 + r,
                     "column 3 of text row " + std::to_string(r + 1) + " must be a blank for the arrow");
    }
    i = j + 1;
  }
  if (!field_topic) check.Fail(m.name, 0, "topic HilfeEingabefeld is missing");
}

// Hex byte pairs separated by blanks; ";" starts a comment.
bool LoadHex(const fs::path& path, Checker& check, std::string& bytes) {
  const std::string name = path.filename().string();
  std::string text;
  if (!ReadFile(path, text)) {
    check.Fail(name, 0, "cannot be read");
    return false;
  }
  std::istringstream in(text);
  std::string line;
  std::size_t n = 0;
  bool ok = true;
  while (std::getline(in, line)) {
    ++n;
    line = line.substr(0, line.find(';'));
    std::istringstream words(line);
    std::string t;
    while (words >> t) {
      if (t.size() != 2 || !std::isxdigit(static_cast<unsigned char>(t[0])) ||
          !std::isxdigit(static_cast<unsigned char>(t[1]))) {
        check.Fail(name, n, "'" + t + "' is not a hex byte");
        ok = false;
        continue;
      }
      bytes += static_cast<char>(std::stoi(t, nullptr, 16));
    }
  }
  if (bytes.empty() || bytes.size() > MaxComSize) {
    check.Fail(name, 0, "a .COM program has 1 to 65280 bytes");
    ok = false;
  }
  return ok;
}

bool WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: kdv_mkdist <dist folder> <output folder>\n";
    return 2;
  }
  const fs::path source = argv[1];
  const fs::path target = argv[2];
  Checker check;

  std::vector<fs::path> paths;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(source / "text", ec))
    if (e.is_regular_file()) paths.push_back(e.path());
  if (ec) check.Fail((source / "text").string(), 0, "cannot be listed: " + ec.message());
  std::sort(paths.begin(), paths.end());

  std::vector<Master> masters;
  for (const auto& p : paths) {
    Master m;
    // A master with bad characters is not judged further: its columns are off.
    if (!LoadMaster(p, check, m)) continue;
    const std::string ext = Upper(p.extension().string());
    if (m.dos_name == "STANDARD.DT")
      CheckControlFile(m, check);
    else if (ext == ".HLP")
      CheckHelpFile(m, check);
    else
      CheckDocument(m, check);
    masters.push_back(std::move(m));
  }
  for (const char* needed : {"QZ7.DOC", "LIZENZ.TXT", "REGISTER.TXT", "SYSHELP.HLP", "STANDARD.DT"})
    if (std::none_of(paths.begin(), paths.end(),
                     [&](const fs::path& p) { return Upper(p.filename().string()) == needed; }))
      check.Fail((source / "text").string(), 0, std::string("the distribution needs ") + needed);

  std::string program;
  LoadHex(source / "src" / "qz7.hex", check, program);

  if (!check.Ok()) {
    check.Report();
    std::cerr << "kdv_mkdist: the distribution was not written\n";
    return 1;
  }

  fs::create_directories(target, ec);
  bool written = !ec;
  for (const auto& m : masters) {
    std::string bytes;
    for (const auto& l : m.lines) bytes += l + "\r\n";
    written = WriteFile(target / m.dos_name, bytes) && written;
  }
  written = WriteFile(target / "QZ7.COM", program) && written;
  if (!written) {
    std::cerr << "kdv_mkdist: cannot write " << target.string() << '\n';
    return 1;
  }
  return 0;
}
