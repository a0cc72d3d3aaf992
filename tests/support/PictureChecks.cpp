/*
 * Compares a picture's size, Depth and plane pointers with those of an empty one, and joins the
 * differences into one message. Planes are only tested for null, so no sample is read.
 */
#include "tests/support/PictureChecks.h"

#include "image/KRgb.h"

namespace ktest {

std::string WhyNotEmpty(const KRgb& picture) {
  std::string why;
  const auto add = [&why](const std::string& part) { why += (why.empty() ? "" : ", ") + part; };
  if (picture.Width != 0) {
    add("Width " + std::to_string(picture.Width));
  }
  if (picture.Height != 0) {
    add("Height " + std::to_string(picture.Height));
  }
  if (picture.Depth != 0) {
    add("Depth " + std::to_string(picture.Depth));
  }
  if (picture.R != nullptr) {
    add("R set");
  }
  if (picture.G != nullptr) {
    add("G set");
  }
  if (picture.B != nullptr) {
    add("B set");
  }
  return why;
}

}  // namespace ktest
