/*
 * Turns text and numbers into byte vectors and moves such vectors to and from disk in binary mode,
 * so no line end is translated.
 */
#include "tests/support/Bytes.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace ktest {

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

void PutLe(Bytes& out, uint32_t value, int size) {
  for (int k = 0; k < size; ++k) {
    // Value 0x1234 with size 2 gives 34 12; size must not exceed 4, the width of value.
    out.push_back(static_cast<unsigned char>(value >> (8 * k)));
  }
}

bool WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(std::filesystem::u8path(path), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes what is still buffered, so a late failure reaches the check below.
  out.close();
  return !out.fail();
}

Bytes ReadFile(const std::string& path) {
  std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace ktest
