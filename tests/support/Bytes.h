// The bytes of a file, as the tests, fuzz targets and benchmarks build, write
// and read them.
#ifndef QUORREL_TESTS_SUPPORT_BYTES_H
#define QUORREL_TESTS_SUPPORT_BYTES_H

#include <cstdint>
#include <string>
#include <vector>

namespace ktest {

using Bytes = std::vector<unsigned char>;

// The characters of text as bytes.
Bytes Text(const std::string& text);

Bytes operator+(Bytes a, const Bytes& b);

// Little-endian, lowest byte first: size bytes of value.
void PutLe(Bytes& out, uint32_t value, int size);

// The whole file at path (UTF-8, as in TestFiles.h); false when it could not
// be written whole.
bool WriteFile(const std::string& path, const Bytes& bytes);
// The file's bytes; empty when it cannot be read.
Bytes ReadFile(const std::string& path);

}  // namespace ktest

#endif
