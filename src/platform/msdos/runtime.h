#pragma once
// The run-time core: how the program ends, the heap, and I/O results with
// the automatic I/O check.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/base/program_exit.h"

namespace kdv {

inline constexpr int kHeapOverflow = 203;
inline constexpr std::size_t kDefaultHeapLimit = 147456;

class Runtime;

// A block of the emulated heap; returns its bytes to the heap when destroyed.
class HeapBlock {
 public:
  HeapBlock() = default;
  HeapBlock(HeapBlock&& other) noexcept { *this = std::move(other); }
  HeapBlock& operator=(HeapBlock&& other) noexcept;
  ~HeapBlock() { Release(); }
  HeapBlock(const HeapBlock&) = delete;
  HeapBlock& operator=(const HeapBlock&) = delete;

  std::uint8_t* data() { return data_.get(); }
  const std::uint8_t* data() const { return data_.get(); }
  std::size_t size() const { return size_; }
  explicit operator bool() const { return data_ != nullptr; }
  void Release();

 private:
  friend class Runtime;
  Runtime* owner_ = nullptr;
  std::unique_ptr<std::uint8_t[]> data_;
  std::size_t size_ = 0;
};

class Runtime {
 public:
  explicit Runtime(std::size_t heap_limit = kDefaultHeapLimit) : heap_limit_(heap_limit) {}

  // Heap: blocks by size; an allocation that cannot be met is run-time error 203.
  HeapBlock Allocate(std::size_t size, const char* where = "Heap");
  std::size_t LargestFreeBlock() const { return heap_limit_ - heap_used_; }
  std::size_t HeapUsed() const { return heap_used_; }
  std::size_t HeapLimit() const { return heap_limit_; }

  // Run-time error stop: ends the program with the error number as exit code.
  [[noreturn]] void ErrorStop(int number, const std::string& where);

  // I/O results. An operation stores its result with SetIoResult; with the
  // automatic check in force (the default) a non-zero result stops the program.
  void SetIoResult(int result, const char* where);
  int TakeIoResult();  // reads and clears, as the run-time's IOResult does
  void SuspendIoCheck() { io_check_ = false; }
  void ResumeIoCheck() { io_check_ = true; }
  bool IoCheck() const { return io_check_; }

 private:
  friend class HeapBlock;
  std::size_t heap_limit_;
  std::size_t heap_used_ = 0;
  int io_result_ = 0;
  bool io_check_ = true;
};

// Text of a run-time error number for the one-line report.
std::string RuntimeErrorName(int number);

}  // namespace kdv
