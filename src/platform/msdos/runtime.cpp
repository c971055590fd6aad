/*
 * Keeps count of an emulated heap's bytes, turns run-time errors into a ProgramExit exception and
 * holds the last I/O result. Allocate charges a block's size to heap_used_ and the block pays it
 * back in Release through its owner pointer, so a block must not outlive its Runtime.
 */
#include "platform/msdos/runtime.h"

namespace kdv {

HeapBlock& HeapBlock::operator=(HeapBlock&& other) noexcept {
  if (this != &other) {
    Release();
    owner_ = other.owner_;
    data_ = std::move(other.data_);
    size_ = other.size_;
    // The source must forget its owner, or its destructor would subtract the same bytes from
    // heap_used_ a second time.
    other.owner_ = nullptr;
    other.size_ = 0;
  }
  return *this;
}

void HeapBlock::Release() {
  if (owner_ != nullptr) owner_->heap_used_ -= size_;
  owner_ = nullptr;
  data_.reset();
  size_ = 0;
}

HeapBlock Runtime::Allocate(std::size_t size, const char* where) {
  if (size > LargestFreeBlock()) ErrorStop(kHeapOverflow, where);
  HeapBlock block;
  block.owner_ = this;
  // A zero-size request still gets one real byte, so the block tests true while the heap is
  // charged 0.
  block.data_ = std::make_unique<std::uint8_t[]>(size == 0 ? 1 : size);
  block.size_ = size;
  heap_used_ += size;
  return block;
}

void Runtime::ErrorStop(int number, const std::string& where) {
  throw ProgramExit{number,
                    "Laufzeitfehler " + std::to_string(number) + " (" + RuntimeErrorName(number) + ") bei " + where};
}

void Runtime::SetIoResult(int result, const char* where) {
  // ErrorStop throws, so a result that stops the program is not stored.
  if (result != 0 && io_check_) ErrorStop(result, where);
  io_result_ = result;
}

int Runtime::TakeIoResult() {
  const int r = io_result_;
  io_result_ = 0;
  return r;
}

std::string RuntimeErrorName(int number) {
  switch (number) {
    case 2: return "Datei nicht gefunden";
    case 3: return "Pfad nicht gefunden";
    case 4: return "zu viele offene Dateien";
    case 5: return "Zugriff verweigert";
    case 6: return "ungültige Dateinummer";
    case 100: return "Lesefehler";
    case 101: return "Schreibfehler";
    case 102: return "Datei nicht zugeordnet";
    case 103: return "Datei nicht geöffnet";
    case 104: return "Datei nicht zum Lesen geöffnet";
    case 105: return "Datei nicht zum Schreiben geöffnet";
    case 150: return "Diskette schreibgeschützt";
    case 152: return "Laufwerk nicht bereit";
    case 159: return "Drucker ohne Papier";
    case 160: return "Schreibfehler am Gerät";
    case 162: return "Hardwarefehler";
    case 203: return "Heap-Überlauf";
    default: return "Fehler";
  }
}

}  // namespace kdv
