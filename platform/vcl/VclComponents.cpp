// Ownership of components, and the bitmap in plain memory.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>

#include "platform/vcl/Vcl.h"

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

// One scan line of blue, green, red into 0xFFRRGGBB values. Where the host
// stores a 32-bit value lowest byte first, four bytes read at a pixel are
// that pixel and the next one's blue, which the top byte replaces; the last
// pixel of the row is read byte by byte, since its fourth byte may lie
// beyond the block.
void ScanLineToScreen(const unsigned char* line, uint32_t* screen, int width) {
  int x = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  for (; x + 1 < width; ++x) {
    uint32_t pixel;
    std::memcpy(&pixel, line + 3 * x, sizeof pixel);
    screen[x] = pixel | 0xFF000000u;
  }
#endif
  for (; x < width; ++x) {
    screen[x] = 0xFF000000u | uint32_t{line[3 * x + 2]} << 16 | uint32_t{line[3 * x + 1]} << 8 | line[3 * x];
  }
}

}  // namespace

// The pixels live in one block, rows top-down. The block is kept when the
// bitmap shrinks (also to 0 x 0), so that showing a picture again and again
// never returns to the allocator; rows are cleared to black only when first
// asked for after a change of size. The screen's copy of the pixels is made
// when it is first asked for after the scan lines were (by the first paint
// after the picture was put onto the bitmap), so that painting only copies;
// its block is kept in the same way.
struct TBitmap::Data {
  int Width = 0;
  int Height = 0;
  TPixelFormat Format = pfDevice;
  TBitmapHandleType HandleType = bmDIB;
  std::unique_ptr<unsigned char[]> Pixels;
  size_t Capacity = 0;
  int ClearedRows = 0;  // rows 0 .. ClearedRows - 1 hold defined pixels
  std::unique_ptr<uint32_t[]> Screen;
  size_t ScreenCapacity = 0;
  bool ScreenCurrent = false;  // Screen shows the scan lines as they are

  size_t Stride() const { return (static_cast<size_t>(Width) * 3 + 3) & ~static_cast<size_t>(3); }

  void Resized() {
    ClearedRows = 0;
    ScreenCurrent = false;
  }

  void MakeScreen() {
    const size_t count = static_cast<size_t>(Width) * static_cast<size_t>(Height);
    if (count == 0) {
      ScreenCurrent = true;
      return;
    }
    PrepareRows(Height - 1);
    if (ScreenCapacity < count) {
      Screen.reset();
      ScreenCapacity = 0;
      Screen.reset(new uint32_t[count]);
      ScreenCapacity = count;
    }
    const size_t stride = Stride();
    for (int y = 0; y < Height; ++y) {
      ScanLineToScreen(Pixels.get() + stride * static_cast<size_t>(y),
                       Screen.get() + static_cast<size_t>(Width) * static_cast<size_t>(y), Width);
    }
    ScreenCurrent = true;
  }

  // Makes rows 0 .. Row defined, allocating the block on first need.
  void PrepareRows(int Row) {
    const size_t stride = Stride();
    if (stride == 0) {
      // Rows of no bytes: nothing to allocate or clear.
      ClearedRows = std::max(ClearedRows, Row + 1);
      return;
    }
    const size_t needed = stride * static_cast<size_t>(Height);
    if (Capacity < needed) {
      Pixels.reset();
      Capacity = 0;
      Pixels.reset(new unsigned char[needed]);
      Capacity = needed;
    }
    for (; ClearedRows <= Row; ++ClearedRows) {
      std::memset(Pixels.get() + stride * static_cast<size_t>(ClearedRows), 0, stride);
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
  // The caller may write through the row.
  D->ScreenCurrent = false;
  // A bitmap 0 wide has rows of no bytes; they still need an address.
  static unsigned char noPixels[4];
  if (D->Capacity == 0) {
    return noPixels;
  }
  return D->Pixels.get() + D->Stride() * static_cast<size_t>(Row);
}

int TBitmap::ScanLineBytes() const { return static_cast<int>(D->Stride()); }

const uint32_t* TBitmap::ScreenPixels() {
  if (!D->ScreenCurrent) {
    D->MakeScreen();
  }
  return D->Width > 0 && D->Height > 0 ? D->Screen.get() : nullptr;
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
