// Decoding of RLE8 and RLE4 streams.
#include "image/formats/KBmpRunLength.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "image/KFileBytes.h"

namespace {

// The byte after a count of 0.
constexpr int kEndOfLine = 0;
constexpr int kEndOfPicture = 1;
constexpr int kDelta = 2;  // 3 to 255: an absolute run of that many pixels

// The stream is read in pieces of this size.
constexpr size_t kPieceBytes = size_t{1} << 16;

// The stream's bytes one at a time; -1 at its end.
class KStreamBytes {
 public:
  KStreamBytes(KByteSource& source, unsigned char* piece) : Source_(source), Piece_(piece) {}

  int Next() {
    if (Next_ == Have_) {
      Have_ = Source_.Read(Piece_, kPieceBytes);
      Next_ = 0;
      if (Have_ == 0) {
        return -1;
      }
    }
    return Piece_[Next_++];
  }

 private:
  KByteSource& Source_;
  unsigned char* Piece_;
  size_t Next_ = 0;
  size_t Have_ = 0;
};

// The picture as the stream paints it: one row of indices at a time, handed
// on when the stream leaves it. The column never passes the row's end, so
// that no run, however long the stream, can make it overflow.
class KCanvas {
 public:
  KCanvas(int width, int height, unsigned char* indices,
          const std::function<void(int, const unsigned char*)>& row)
      : Width_(width), Height_(height), Indices_(indices), Row_(row) {
    std::memset(Indices_, 0, static_cast<size_t>(Width_));
  }

  bool Done() const { return Y_ >= Height_; }

  // The next pixel of the row; none beyond its end.
  void Put(unsigned index) {
    if (X_ < Width_) {
      Indices_[X_++] = static_cast<unsigned char>(index);
    }
  }

  void Right(int count) { X_ += std::min(count, Width_ - X_); }

  // To the next row (rows rows up), keeping the column.
  void Up(int rows) {
    for (int k = 0; k < rows && !Done(); ++k) {
      Row_(Y_, Indices_);
      std::memset(Indices_, 0, static_cast<size_t>(Width_));
      ++Y_;
    }
  }

  void EndOfLine() {
    Up(1);
    X_ = 0;
  }

  // The current row and every row above it as they stand.
  void Finish() { Up(Height_ - Y_); }

 private:
  int Width_;
  int Height_;
  unsigned char* Indices_;
  const std::function<void(int, const unsigned char*)>& Row_;
  int X_ = 0;
  int Y_ = 0;
};

// The index of pixel k of a run or of an absolute run's bytes.
unsigned RunIndex(KRunLength encoding, unsigned value, int k) {
  if (encoding == KRunLength::Rle8) {
    return value;
  }
  return k % 2 == 0 ? value >> 4 : value & 0x0Fu;
}

}  // namespace

bool DecodeRunLength(KByteSource& source, KRunLength encoding, int width, int height,
                     const std::function<void(int, const unsigned char*)>& row) {
  std::unique_ptr<unsigned char, decltype(&std::free)> piece(
      static_cast<unsigned char*>(std::malloc(kPieceBytes)), &std::free);
  std::unique_ptr<unsigned char, decltype(&std::free)> indices(
      static_cast<unsigned char*>(std::malloc(width > 0 ? static_cast<size_t>(width) : 1)), &std::free);
  if (piece == nullptr || indices == nullptr) {
    return false;
  }
  KStreamBytes bytes(source, piece.get());
  KCanvas canvas(width, height, indices.get(), row);
  while (!canvas.Done()) {
    const int count = bytes.Next();
    const int value = bytes.Next();
    if (count < 0 || value < 0) {
      break;
    }
    if (count > 0) {
      for (int k = 0; k < count; ++k) {
        canvas.Put(RunIndex(encoding, static_cast<unsigned>(value), k));
      }
      continue;
    }
    if (value == kEndOfLine) {
      canvas.EndOfLine();
    } else if (value == kEndOfPicture) {
      break;
    } else if (value == kDelta) {
      const int right = bytes.Next();
      const int up = bytes.Next();
      if (right < 0 || up < 0) {
        break;
      }
      canvas.Right(right);
      canvas.Up(up);
    } else {
      // An absolute run of value pixels.
      const int pixelsPerByte = encoding == KRunLength::Rle8 ? 1 : 2;
      const int stored = (value + pixelsPerByte - 1) / pixelsPerByte;
      int byte = 0;
      for (int k = 0; k < value && byte >= 0; ++k) {
        if (k % pixelsPerByte == 0) {
          byte = bytes.Next();
        }
        if (byte >= 0) {
          canvas.Put(RunIndex(encoding, static_cast<unsigned>(byte), k));
        }
      }
      if (byte < 0 || (stored % 2 != 0 && bytes.Next() < 0)) {
        break;
      }
    }
  }
  canvas.Finish();
  return !source.Failed();
}
