// Drops from a file manager: the form's handler, and the shell's WM_DROPFILES
// route through Dispatch with DragQueryFileA and DragFinish.
#include <functional>

#include "platform/win/ShellApi.h"
#include "tests/vcl/VclTestSupport.h"

using namespace VclTest;

namespace {

// The paths each drop brought to the form's handler.
struct KDropRecorder {
  // The handler captures this, so the recorder must stay where it is for as long as drops can
  // reach the form.
  explicit KDropRecorder(TForm& Form) {
    Form.SetFileDropHandler([this](const std::vector<std::string>& Paths) { Drops.push_back(Paths); });
  }
  // One entry for each call of the handler, so the size counts drops, not files, and an empty list
  // means the handler never ran.
  std::vector<std::vector<std::string>> Drops;
};

}  // namespace

TEST(FileDrop, LocalFilesReachTheHandlerInTheirOrderAsTheirBytes) {
  TForm form(nullptr);
  KDropRecorder recorder(form);
  // Spaces, UTF-8, and where names are bytes a Shift-JIS name whose second
  // byte is a backslash, which is no UTF-8 at all.
  std::vector<std::string> paths{"/tmp/b.bmp", "/tmp/a b/表 #1%.ppm"};
#ifndef _WIN32
  paths.push_back("/tmp/\x95\x5c.bmp");
#endif
  VclTesting::DropFiles(&form, paths);
  // Several files dropped together make one call with the whole list, not a call for each file.
  ASSERT_EQ(recorder.Drops.size(), 1u);
  EXPECT_EQ(recorder.Drops[0], paths);
}

// Qt's drops carry URLs; the shell's carry only paths.
#ifndef _WIN32
TEST(FileDrop, OnlyLocalFilesCount) {
  TForm form(nullptr);
  KDropRecorder recorder(form);
  VclTesting::DropUrls(&form, {"https://example.org/x.bmp", "file:///tmp/a.bmp", "file://otherhost/c.bmp",
                               "file://localhost/tmp/d%20e.bmp", "sftp://host/tmp/f.bmp"});
  ASSERT_EQ(recorder.Drops.size(), 1u);
  // Two of the five URLs remain. The https and sftp ones are no file URLs, and otherhost names
  // another machine, while an empty host and localhost both mean this one. The %20 arrives decoded
  // as a space.
  EXPECT_EQ(recorder.Drops[0], (std::vector<std::string>{"/tmp/a.bmp", "/tmp/d e.bmp"}));
}
#endif

TEST(FileDrop, IsRefusedWithoutLocalFilesOrWithoutHandler) {
  TForm form(nullptr);
  KDropRecorder recorder(form);
  VclTesting::DropUrls(&form, {"https://example.org/x.bmp"});
  EXPECT_TRUE(recorder.Drops.empty());
  // The recorder lives on without being the handler, so a call that still reached it would show in
  // Drops.
  form.SetFileDropHandler(nullptr);
  VclTesting::DropFiles(&form, {"/tmp/a.bmp"});
  EXPECT_TRUE(recorder.Drops.empty());
}

namespace {

// A form that handles WM_DROPFILES as the program's window does: the test
// decides what it does with the drop handle; it hands everything on.
class KDropForm : public TForm {
 public:
  KDropForm() : TForm(nullptr) { DragAcceptFiles(Handle(), true); }

  // OnDrop reads the handle first, DragFinish then releases it, and the message goes on to the
  // base class last. The handle is of no use after DragFinish, so OnDrop must copy out what it
  // wants to keep.
  void Dispatch(void* Message) override {
    auto* message = static_cast<TMessage*>(Message);
    if (message->Msg == WM_DROPFILES) {
      ++DropMessages;
      const auto drop = reinterpret_cast<HDROP>(message->WParam);
      if (OnDrop) {
        OnDrop(drop);
      }
      DragFinish(drop);
    }
    TForm::Dispatch(Message);
  }

  int DropMessages = 0;
  std::function<void(HDROP)> OnDrop;
};

std::vector<std::string> AllFiles(HDROP Drop) {
  std::vector<std::string> paths;
  // The index 0xFFFFFFFF asks for the number of files instead of a name.
  const UINT count = DragQueryFileA(Drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    // Without a buffer the call returns the length of the name, not counting the terminating zero.
    std::string path(DragQueryFileA(Drop, i, nullptr, 0), '?');
    // The extra byte is for the terminating zero, which falls on the string's own. "/tmp/one.bmp"
    // gives a string of 12, a buffer size of 13 and 12 bytes copied.
    const UINT copied = DragQueryFileA(Drop, i, path.data(), static_cast<UINT>(path.size() + 1));
    EXPECT_EQ(copied, path.size());
    paths.push_back(path);
  }
  return paths;
}

}  // namespace

TEST(ShellDrop, WmDropFilesBringsEveryFileThroughDispatch) {
  KDropForm form;
  std::vector<std::string> received;
  form.OnDrop = [&](HDROP Drop) { received = AllFiles(Drop); };
  const std::vector<std::string> paths{"/tmp/one.bmp", "/tmp/二.ppm", "/tmp/three.pgm"};
  VclTesting::DropFiles(&form, paths);
  EXPECT_EQ(form.DropMessages, 1);
  EXPECT_EQ(received, paths);
}

// With a buffer the result is the number of bytes copied without the zero. The first name has 11
// bytes, so a size of 5 gives "/tmp" and 4, and 12 is the smallest size that holds it whole. Index
// 2 lies behind the two files and gives 0.
TEST(ShellDrop, DragQueryFileCutsToTheBufferAndAlwaysTerminates) {
  KDropForm form;
  struct {
    UINT Index;
    UINT Size;
    UINT Result;
    const char* Buffer;  // null: untouched
  } const cases[] = {
      {0, 0, 11, nullptr},        {0, 1, 0, ""},
      {0, 5, 4, "/tmp"},          {0, 11, 10, "/tmp/abcde"},
      {0, 12, 11, "/tmp/abcdef"}, {0, 255, 11, "/tmp/abcdef"},
      {1, 255, 2, "/x"},          {2, 255, 0, nullptr},
  };
  form.OnDrop = [&](HDROP Drop) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << "index " << c.Index << " size " << c.Size);
      char buffer[300];
      // The filling makes an untouched buffer recognisable: a case with a null Buffer expects the
      // first '#' to be still there.
      std::fill(std::begin(buffer), std::end(buffer), '#');
      EXPECT_EQ(DragQueryFileA(Drop, c.Index, c.Size == 0 ? nullptr : buffer, c.Size), c.Result);
      if (c.Buffer != nullptr) {
        EXPECT_STREQ(buffer, c.Buffer);
      } else {
        EXPECT_EQ(buffer[0], '#');
      }
    }
    EXPECT_EQ(DragQueryFileA(Drop, 0, nullptr, 255), 11u);
  };
  VclTesting::DropFiles(&form, {"/tmp/abcdef", "/x"});
  // The checks above run inside OnDrop, so this count proves that they ran at all.
  EXPECT_EQ(form.DropMessages, 1);
  EXPECT_EQ(DragQueryFileA(nullptr, 0xFFFFFFFF, nullptr, 0), 0u);
}

TEST(ShellDrop, RefusingDropsStopsTheMessages) {
  KDropForm form;
  DragAcceptFiles(form.Handle(), false);
  VclTesting::DropFiles(&form, {"/tmp/a.bmp"});
  EXPECT_EQ(form.DropMessages, 0);
}

TEST(FormDispatch, LeavesOtherMessagesAloneWithResultZero) {
  TForm form(nullptr);
  // Result starts at 99, so the zero expected below must have been written by Dispatch.
  TMessage message{0x1234, 1, 2, 99};
  form.Dispatch(&message);
  EXPECT_EQ(message.Msg, 0x1234u);
  EXPECT_EQ(message.WParam, 1u);
  EXPECT_EQ(message.LParam, 2);
  EXPECT_EQ(message.Result, 0);
}
