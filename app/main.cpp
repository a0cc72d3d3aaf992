// Quorrelフィルタ: start-up. Everything afterwards happens in the main window's
// handlers.
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>

#include "app/KStartPicture.h"
#include "app/Unit1.h"
#include "app/Unit2.h"
#include "platform/vcl/Vcl.h"
#include "platform/win/Console.h"

namespace {

// The formats in the order of the table of formats (image/formats/), which
// names them in English for quorrel-cli's reasons.
constexpr char Usage[] =
    "使い方: quorrel [画像ファイル]\n"
    "  画像ファイル (BMP、PNG、JPEG、PPM、PGM) を開いて Quorrelフィルタ のウィンドウを表示します。\n"
    "  -h, --help  この説明を表示して終了します。\n";

}  // namespace

int main(int argc, char** argv) {
  // Only these two words as the first argument; anything else is a path.
  if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    // As quorrel-cli writes: plain "\n" and UTF-8, also on Windows.
    PrepareStandardStreams();
    std::fputs(Usage, stdout);
    return 0;
  }
  KStartPicture::Begin(argc, argv);
  try {
    Application->Initialize(argc, argv);
    Application->SetTitle("Quorrelフィルタ");
    Application->CreateForm(Form1);
    Application->CreateForm(AboutBox);
    Application->Run();
  } catch (const std::exception& error) {
    Application->ShowException(error);
  } catch (...) {
    Application->ShowException(std::runtime_error("種類の分からない例外です。"));
  }
  // Run has returned, so no handler is still on the stack: the forms can go.
  Application->DestroyForms();
  Form1 = nullptr;
  AboutBox = nullptr;
  return 0;
}
