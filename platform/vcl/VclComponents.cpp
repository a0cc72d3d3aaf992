// Ownership of components, and the bitmap in plain memory.
#include <algorithm>
#include <climits>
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

// The pixels live in one block, rows top-down. The block is kept when the
// bitmap shrinks (also to 0 x 0), so that showing a picture again and again
// never returns to the allocator; rows are cleared to black only when first
// asked for after a change of size.
struct TBitmap::Data {
  int Width = 0;
  int Height = 0;
  TPixelFormat Format = pfDevice;
  TBitmapHandleType HandleType = bmDIB;
  std::unique_ptr<unsigned char[]> Pixels;
  size_t Capacity = 0;
  int ClearedRows = 0;  // rows 0 .. ClearedRows - 1 hold defined pixels

  size_t Stride() const { return (static_cast<size_t>(Width) * 3 + 3) & ~static_cast<size_t>(3); }

  void Resized() { ClearedRows = 0; }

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
  // A bitmap 0 wide has rows of no bytes; they still need an address.
  static unsigned char noPixels[4];
  if (D->Capacity == 0) {
    return noPixels;
  }
  return D->Pixels.get() + D->Stride() * static_cast<size_t>(Row);
}

int TBitmap::ScanLineBytes() const { return static_cast<int>(D->Stride()); }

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
