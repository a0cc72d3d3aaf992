// Ownership of components, and the bitmap in plain memory.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>

#include "platform/vcl/Vcl.h"

#ifdef __linux__
#include <sys/mman.h>
#endif

TObject::~TObject() = default;

std::string TApplication::ExceptionText(const std::exception& Error) {
  if (dynamic_cast<const std::bad_alloc*>(&Error) != nullptr) {
    return "メモリが足りません。";
  }
  return std::string("エラーが発生しました。\n") + Error.what();
}

TComponent::TComponent(TComponent* Owner) : OwnerComponent(Owner) {
  if (OwnerComponent != nullptr) {
    OwnerComponent->OwnedComponents.push_back(this);
  }
}

TComponent::~TComponent() {
  DestroyComponents();
  if (OwnerComponent != nullptr) {
    auto& siblings = OwnerComponent->OwnedComponents;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
}

void TComponent::DestroyComponents() {
  // The last created goes first; each one leaves the list before it is gone, so
  // a component that destroys others on its way out finds the list intact.
  while (!OwnedComponents.empty()) {
    TComponent* component = OwnedComponents.back();
    OwnedComponents.pop_back();
    component->OwnerComponent = nullptr;
    delete component;
  }
}

namespace {

// A bitmap's pixels: tens of megabytes for a photograph, all touched at once
// when it is first shown. On Linux the block is mapped on its own, aligned to
// 2 MiB and marked for transparent huge pages, so that the system can back
// it with a few dozen huge pages instead of thousands of small ones (where
// its mode is "never" the mark changes nothing). Elsewhere it comes from the
// free store.
class KPixelBlock {
 public:
  KPixelBlock() = default;
  KPixelBlock(const KPixelBlock&) = delete;
  KPixelBlock& operator=(const KPixelBlock&) = delete;
  ~KPixelBlock() { Release(); }

  uint32_t* Pixels() const { return First; }
  size_t Count() const { return Size; }

  // Throws std::bad_alloc, leaving the block empty, when memory runs out.
  void Obtain(size_t count) {
    Release();
#ifdef __linux__
    if (count > (SIZE_MAX - HugePage) / sizeof(uint32_t)) {
      throw std::bad_alloc();
    }
    const size_t bytes = count * sizeof(uint32_t);
    const size_t mapped = bytes + HugePage;
    void* start = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (start == MAP_FAILED) {
      throw std::bad_alloc();
    }
    const auto address = reinterpret_cast<uintptr_t>(start);
    const uintptr_t aligned = (address + HugePage - 1) & ~static_cast<uintptr_t>(HugePage - 1);
    madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);
    Mapping = start;
    MappedBytes = mapped;
    First = reinterpret_cast<uint32_t*>(aligned);
#else
    First = new uint32_t[count];
#endif
    Size = count;
  }

 private:
  void Release() {
#ifdef __linux__
    if (Mapping != nullptr) {
      munmap(Mapping, MappedBytes);
    }
    Mapping = nullptr;
    MappedBytes = 0;
#else
    delete[] First;
#endif
    First = nullptr;
    Size = 0;
  }

#ifdef __linux__
  static constexpr size_t HugePage = size_t{2} << 20;
  void* Mapping = nullptr;
  size_t MappedBytes = 0;
#endif
  uint32_t* First = nullptr;
  size_t Size = 0;
};

}  // namespace

// The pixels live in one block of 4 bytes a pixel, kept when the bitmap
// shrinks (also to 0 x 0), so that showing a picture again and again never
// returns to the allocator. The block holds the pixels in one of two forms:
// as scan lines (3 bytes a pixel, rows padded to 4 bytes, top-down from the
// block's start), or in the form the screen takes (one 0xFFRRGGBB value a
// pixel). Asking for a scan line brings the first form, asking for the
// screen's pixels or a screen line the second; each turns into the other in
// place, so a picture is never held twice. Rows are made black only when
// first asked for after a change of size, and a screen line, which its
// writer sets whole, not even then.
struct TBitmap::Data {
  int Width = 0;
  int Height = 0;
  TPixelFormat Format = pfDevice;
  TBitmapHandleType HandleType = bmDIB;
  KPixelBlock Block;
  int DefinedRows = 0;  // rows 0 .. DefinedRows - 1 hold pixels, in the block's form
  bool ScreenForm = false;

  size_t Stride() const { return (static_cast<size_t>(Width) * 3 + 3) & ~static_cast<size_t>(3); }
  size_t Count() const { return static_cast<size_t>(Width) * static_cast<size_t>(Height); }
  unsigned char* Bytes() const { return reinterpret_cast<unsigned char*>(Block.Pixels()); }
  uint32_t* ScreenRow(int Row) const {
    return Block.Pixels() + static_cast<size_t>(Width) * static_cast<size_t>(Row);
  }

  // What the block held is not wanted any more.
  void Resized() {
    DefinedRows = 0;
    ScreenForm = false;
  }

  // Makes rows 0 .. Row defined scan lines, allocating the block on first
  // need. A stride of at most 4 bytes a pixel lets both forms share it.
  void PrepareRows(int Row) {
    const size_t stride = Stride();
    if (stride == 0) {
      // Rows of no bytes: nothing to allocate or clear.
      DefinedRows = std::max(DefinedRows, Row + 1);
      return;
    }
    ObtainBlock();
    if (ScreenForm) {
      ToScanLines();
    }
    for (; DefinedRows <= Row; ++DefinedRows) {
      std::memset(Bytes() + stride * static_cast<size_t>(DefinedRows), 0, stride);
    }
  }

  // Makes the block hold the screen's form, with rows 0 .. Rows - 1 defined
  // (black where they were not). Only for a bitmap with pixels.
  void PrepareScreenRows(int Rows) {
    ObtainBlock();
    if (!ScreenForm) {
      ToScreen();
    }
    for (; DefinedRows < Rows; ++DefinedRows) {
      uint32_t* row = ScreenRow(DefinedRows);
      std::fill(row, row + Width, 0xFF000000u);
    }
  }

  void ObtainBlock() {
    if (Block.Count() < Count()) {
      Block.Obtain(Count());
    }
  }

  // The defined scan lines into the screen's form. Pixel k lies at byte s(k)
  // as a scan line and at byte 4k on the screen, and s(k) <= 4k. Going
  // backwards, each pixel is read before its value is written, and the value
  // covers only bytes of pixels already read. Four bytes are read at a time
  // where the host stores values lowest byte first: the pixel and one byte
  // after it (always inside the block), which the top byte replaces.
  void ToScreen() {
    const size_t stride = Stride();
    unsigned char* bytes = Bytes();
    for (int y = DefinedRows - 1; y >= 0; --y) {
      const unsigned char* line = bytes + stride * static_cast<size_t>(y);
      unsigned char* screen = reinterpret_cast<unsigned char*>(ScreenRow(y));
      for (int x = Width - 1; x >= 0; --x) {
        const unsigned char* source = line + 3 * static_cast<size_t>(x);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        uint32_t pixel;
        std::memcpy(&pixel, source, sizeof pixel);
        pixel |= 0xFF000000u;
#else
        const uint32_t pixel =
            0xFF000000u | uint32_t{source[2]} << 16 | uint32_t{source[1]} << 8 | uint32_t{source[0]};
#endif
        std::memcpy(screen + 4 * static_cast<size_t>(x), &pixel, sizeof pixel);
      }
    }
    ScreenForm = true;
  }

  // The reverse, going forwards: each scan line byte lands on bytes of
  // pixels already read. The padding at the end of each row comes back 0.
  void ToScanLines() {
    ScreenForm = false;
    const size_t stride = Stride();
    unsigned char* bytes = Bytes();
    for (int y = 0; y < DefinedRows; ++y) {
      const uint32_t* screen = ScreenRow(y);
      unsigned char* line = bytes + stride * static_cast<size_t>(y);
      for (int x = 0; x < Width; ++x) {
        uint32_t pixel;
        std::memcpy(&pixel, screen + x, sizeof pixel);
        line[3 * x] = static_cast<unsigned char>(pixel);
        line[3 * x + 1] = static_cast<unsigned char>(pixel >> 8);
        line[3 * x + 2] = static_cast<unsigned char>(pixel >> 16);
      }
      std::memset(line + 3 * static_cast<size_t>(Width), 0, stride - 3 * static_cast<size_t>(Width));
    }
  }
};

TBitmap::TBitmap() : D(std::make_unique<Data>()) {}

TBitmap::~TBitmap() = default;

int TBitmap::Width() const { return D->Width; }

int TBitmap::Height() const { return D->Height; }

void TBitmap::SetWidth(int Width) {
  Width = std::max(Width, 0);
  // A scan line's length must stay an int.
  if (Width > (INT_MAX - 3) / 3) {
    throw std::bad_alloc();
  }
  if (Width == D->Width) {
    return;
  }
  D->Width = Width;
  D->Resized();
  if (OnChange) {
    OnChange();
  }
}

void TBitmap::SetHeight(int Height) {
  Height = std::max(Height, 0);
  if (Height == D->Height) {
    return;
  }
  D->Height = Height;
  D->Resized();
  if (OnChange) {
    OnChange();
  }
}

TPixelFormat TBitmap::PixelFormat() const { return D->Format; }

// Every bitmap is held at 24 bits a pixel; the format is kept for those who
// ask.
void TBitmap::SetPixelFormat(TPixelFormat Format) { D->Format = Format; }

TBitmapHandleType TBitmap::HandleType() const { return D->HandleType; }

void TBitmap::SetHandleType(TBitmapHandleType Type) {
  D->HandleType = Type;
  if (Type == bmDDB && OnChange) {
    OnChange();
  }
}

unsigned char* TBitmap::ScanLine(int Row) {
  if (Row < 0 || Row >= D->Height) {
    throw std::out_of_range("Scan line index out of range");
  }
  D->PrepareRows(Row);
  // A bitmap 0 wide has rows of no bytes; they still need an address.
  static unsigned char noPixels[4];
  if (D->Block.Count() == 0) {
    return noPixels;
  }
  return D->Bytes() + D->Stride() * static_cast<size_t>(Row);
}

int TBitmap::ScanLineBytes() const { return static_cast<int>(D->Stride()); }

uint32_t* TBitmap::ScreenLine(int Row) {
  if (Row < 0 || Row >= D->Height) {
    throw std::out_of_range("Scan line index out of range");
  }
  // A bitmap 0 wide has rows of no pixels; they still need an address.
  static uint32_t noPixels[1];
  if (D->Count() == 0) {
    return noPixels;
  }
  D->PrepareScreenRows(Row);
  // Its writer sets every pixel: it is not made black first.
  D->DefinedRows = std::max(D->DefinedRows, Row + 1);
  return D->ScreenRow(Row);
}

const uint32_t* TBitmap::ScreenPixels() {
  if (D->Count() == 0) {
    return nullptr;
  }
  D->PrepareScreenRows(D->Height);
  return D->Block.Pixels();
}

TPicture::TPicture() = default;

TPicture::~TPicture() = default;

TBitmap* TPicture::Bitmap() {
  if (!BitmapPicture) {
    BitmapPicture = std::make_unique<TBitmap>();
    BitmapPicture->OnChange = [this] {
      if (OnChange) {
        OnChange();
      }
    };
    if (OnChange) {
      OnChange();
    }
  }
  return BitmapPicture.get();
}

// The picture dialogs' settings; each back end shows its own dialog in
// Execute.
TOpenPictureDialog::TOpenPictureDialog(TComponent* Owner) : TComponent(Owner) {}

void TOpenPictureDialog::SetFilter(const std::string& Filter) { DialogFilter = Filter; }

std::string TOpenPictureDialog::Filter() const { return DialogFilter; }

std::string TOpenPictureDialog::FileName() const { return ChosenFileName; }

void TOpenPictureDialog::SetFileName(const std::string& FileName) { ChosenFileName = FileName; }

TSavePictureDialog::TSavePictureDialog(TComponent* Owner) : TComponent(Owner) {}

void TSavePictureDialog::SetFilter(const std::string& Filter) { DialogFilter = Filter; }

std::string TSavePictureDialog::Filter() const { return DialogFilter; }

void TSavePictureDialog::SetDefaultExt(const std::string& Extension) { DialogDefaultExt = Extension; }

std::string TSavePictureDialog::DefaultExt() const { return DialogDefaultExt; }

void TSavePictureDialog::SetFilterIndex(int Index) { DialogFilterIndex = Index; }

int TSavePictureDialog::FilterIndex() const { return DialogFilterIndex; }

std::string TSavePictureDialog::FileName() const { return ChosenFileName; }

void TSavePictureDialog::SetFileName(const std::string& FileName) { ChosenFileName = FileName; }
