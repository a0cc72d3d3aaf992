// Quorrelフィルタ: start-up. Everything afterwards happens in the main window's
// handlers.
#include <exception>
#include <stdexcept>

#include "app/Unit1.h"
#include "app/Unit2.h"
#include "platform/vcl/Vcl.h"

int main(int argc, char** argv) {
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
