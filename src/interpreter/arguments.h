#pragma once
// How the interpreter cuts a command's text into arguments: blanks, tabs and
// the characters , ; = separate them, as DOS's interpreter takes them.
#include <string>
#include <string_view>
#include <vector>

namespace kdv {

inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }
inline bool IsDelimiter(char c) { return IsBlank(c) || c == ',' || c == ';' || c == '='; }

inline std::vector<std::string> SplitArguments(std::string_view rest) {
  std::vector<std::string> args;
  std::size_t i = 0;
  while (i < rest.size()) {
    while (i < rest.size() && IsDelimiter(rest[i])) ++i;
    const std::size_t start = i;
    while (i < rest.size() && !IsDelimiter(rest[i])) ++i;
    if (i > start) args.emplace_back(rest.substr(start, i - start));
  }
  return args;
}

// The text without the blanks and delimiters at either end.
inline std::string_view TrimDelimiters(std::string_view s) {
  while (!s.empty() && IsDelimiter(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsDelimiter(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace kdv
