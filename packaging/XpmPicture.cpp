/*
 * Turns XPM lines into a palette and one index a pixel. The values line settles how many lines
 * must follow, the colour lines fill a table from character to palette index, and the rows are
 * looked up in it. The result is built in a local picture that replaces the caller's only after
 * the last row, so a refusal changes nothing.
 */
#include "XpmPicture.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace {

constexpr long MaxSide = 256;
constexpr long MaxColours = 256;
constexpr int Undefined = -1;
// "<char> c #RRGGBB"
constexpr std::size_t ColourLineLength = 11;

// Moves text past the number, so that repeated calls walk along the line; strtol skips the blanks
// between. A number too large for long comes back as the type's limit, which the caller's range
// checks refuse.
bool ReadNumber(const char*& text, long& value) {
  char* end = nullptr;
  value = std::strtol(text, &end, 10);
  if (end == text) return false;
  text = end;
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return Undefined;
}

bool ReadHexByte(const char* text, unsigned char& value) {
  const int high = HexDigit(text[0]);
  const int low = high == Undefined ? Undefined : HexDigit(text[1]);
  if (low == Undefined) return false;
  value = static_cast<unsigned char>(high * 16 + low);
  return true;
}

}  // namespace

bool ReadIndexedXpm(const char* const* lines, std::size_t count, KIndexedPicture& picture) {
  if (count == 0) return false;
  long width = 0;
  long height = 0;
  long colours = 0;
  long charsPerPixel = 0;
  const char* values = lines[0];
  if (!ReadNumber(values, width) || !ReadNumber(values, height) || !ReadNumber(values, colours) ||
      !ReadNumber(values, charsPerPixel)) {
    return false;
  }
  while (*values == ' ') ++values;
  if (*values != '\0' || width < 1 || width > MaxSide || height < 1 || height > MaxSide || colours < 1 ||
      colours > MaxColours || charsPerPixel != 1) {
    return false;
  }
  const auto colourCount = static_cast<std::size_t>(colours);
  const auto rowCount = static_cast<std::size_t>(height);
  // "3 2 3 1" needs 1 + 3 + 2 = 6 lines. The exact match keeps the indexing of lines below within
  // count.
  if (count != 1 + colourCount + rowCount) return false;

  KIndexedPicture read;
  read.Width = static_cast<int>(width);
  read.Height = static_cast<int>(height);
  std::array<int, 256> indexOf;
  indexOf.fill(Undefined);
  for (std::size_t i = 0; i < colourCount; ++i) {
    const char* line = lines[1 + i];
    KPngColour colour{};
    // The length is tested first, so offsets 1 to 10 exist when they are read.
    if (std::strlen(line) != ColourLineLength || std::strncmp(line + 1, " c #", 4) != 0 ||
        !ReadHexByte(line + 5, colour.R) || !ReadHexByte(line + 7, colour.G) ||
        !ReadHexByte(line + 9, colour.B)) {
      return false;
    }
    // A plain char may be negative; the cast keeps the table index within 0 to 255.
    int& index = indexOf[static_cast<unsigned char>(line[0])];
    if (index != Undefined) return false;
    index = static_cast<int>(i);
    read.Palette.push_back(colour);
  }

  read.Pixels.reserve(static_cast<std::size_t>(width) * rowCount);
  for (std::size_t y = 0; y < rowCount; ++y) {
    const char* row = lines[1 + colourCount + y];
    if (std::strlen(row) != static_cast<std::size_t>(width)) return false;
    for (const char* pixel = row; *pixel != '\0'; ++pixel) {
      const int index = indexOf[static_cast<unsigned char>(*pixel)];
      if (index == Undefined) return false;
      // No more than 256 colours are let in, so the index fits the byte.
      read.Pixels.push_back(static_cast<unsigned char>(index));
    }
  }
  picture = std::move(read);
  return true;
}
