#pragma once
// Small helpers the interpreter's commands share.
#include <cstdio>
#include <string>

#include "platform/msdos/dos_path.h"

namespace kdv {

inline DosPath Child(const DosPath& dir, const std::string& name) {
  DosPath p = dir;
  p.names.push_back(name);
  return p;
}

inline std::string Number(const char* format, long long value) {
  char buf[40];
  std::snprintf(buf, sizeof buf, format, value);
  return buf;
}

// The device a full path names: its last name is a device's, whatever the
// directories before it (whether they exist is the DOS's to say).
inline DosDevice DeviceAt(const DosPath& path) {
  return path.names.empty() ? DosDevice::kNone : DeviceOf(path.names.back());
}

inline bool IsPrinter(DosDevice d) { return d == DosDevice::kPrn || d == DosDevice::kLpt1; }

}  // namespace kdv
