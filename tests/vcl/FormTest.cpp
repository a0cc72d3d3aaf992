// Forms: client area, outer bounds, title, closing, modal showing, menus and
// their shortcuts, and handlers that throw.
#include <algorithm>
#include <stdexcept>
#include <utility>

#include "tests/vcl/VclTestSupport.h"

using namespace VclTest;

namespace {

struct KClientSize {
  int Width;
  int Height;
};

// Odd sizes and sizes far smaller than the menu bar is wide.
constexpr KClientSize ClientSizes[] = {{1, 1}, {3, 2}, {105, 105}, {640, 31}, {37, 480}};

}  // namespace

// Without a menu every size is exact; with one, a width below what the menu
// bar needs on one line gives that width instead.
TEST(FormClientArea, IsExactlyWhatWasSetWithAndWithoutMenuShownOrNot) {
  KMenuForm withMenu;
  TForm plain(nullptr);
  for (TForm* form : {static_cast<TForm*>(&withMenu), &plain}) {
    for (bool shown : {false, true}) {
      if (shown) {
        form->Show();
      }
      const int floor = form == &plain ? 0 : VclTesting::MenuBarLineWidth(form);
      for (const KClientSize size : ClientSizes) {
        SCOPED_TRACE(testing::Message()
                     << size.Width << " x " << size.Height << (shown ? " shown" : " hidden")
                     << (form == &plain ? " no menu" : " menu"));
        form->SetClientWidth(size.Width);
        form->SetClientHeight(size.Height);
        EXPECT_EQ(form->ClientWidth(), std::max(size.Width, floor));
        EXPECT_EQ(form->ClientHeight(), size.Height);
        EXPECT_TRUE(VclTesting::MenuBarOnOneLine(form));
      }
    }
  }
}

// A picture narrower than the menu bar: the client area is as wide as the bar
// needs on one line, the picture stands at its top-left and the rest shows
// the form's colour. One pixel more is exact again.
TEST(FormClientArea, NeverNarrowerThanTheMenuBarOnOneLine) {
  KMenuForm form;
  form.SetFont("ＭＳ Ｐゴシック", 12);
  auto* image = new TImage(&form);
  image->SetParent(&form);
  image->SetAutoSize(true);
  form.Show();
  const int floor = VclTesting::MenuBarLineWidth(&form);
  ASSERT_GT(floor, 40);
  const unsigned face = VclTesting::FormColour(&form);
  const auto colour = [face](int x, int y) {
    return (0x204060u + static_cast<unsigned>(x) * 0x010000u + static_cast<unsigned>(y)) ^
           (face == 0x204060u ? 0x800000u : 0);
  };
  for (const KClientSize size : {KClientSize{1, 1}, KClientSize{3, 200}, KClientSize{floor + 1, 20}}) {
    SCOPED_TRACE(testing::Message() << size.Width << " x " << size.Height);
    TBitmap* bitmap = image->Picture()->Bitmap();
    bitmap->SetWidth(size.Width);
    bitmap->SetHeight(size.Height);
    bitmap->SetPixelFormat(pf24bit);
    for (int y = 0; y < size.Height; ++y) {
      for (int x = 0; x < size.Width; ++x) {
        SetPixel(bitmap, x, y, colour(x, y));
      }
    }
    bitmap->SetHandleType(bmDDB);
    form.SetClientWidth(size.Width);
    form.SetClientHeight(size.Height);

    const int width = std::max(size.Width, floor);
    EXPECT_EQ(form.ClientWidth(), width);
    EXPECT_EQ(form.ClientHeight(), size.Height);
    EXPECT_TRUE(VclTesting::MenuBarOnOneLine(&form));
    for (const int y : {0, size.Height - 1}) {
      for (const int x : {0, size.Width - 1}) {
        EXPECT_EQ(VclTesting::PixelShown(&form, x, y), colour(x, y)) << x << ", " << y;
      }
      if (size.Width < width) {
        for (const int x : {size.Width, width - 1}) {
          EXPECT_EQ(VclTesting::PixelShown(&form, x, y), face) << x << ", " << y;
        }
      }
    }
  }
}

// The program fits the client area from OnShow, before the window appears.
TEST(FormClientArea, SizeSetWhileHiddenHoldsOnceShown) {
  KMenuForm form;
  form.SetFont("ＭＳ Ｐゴシック", 12);
  form.SetClientWidth(197);
  form.SetClientHeight(61);
  form.Show();
  EXPECT_EQ(form.ClientWidth(), 197);
  EXPECT_EQ(form.ClientHeight(), 61);
}

TEST(FormClientArea, FollowsTheUserAndComesBackExactly) {
  KMenuForm form;
  form.Show();
  form.SetClientWidth(120);
  form.SetClientHeight(90);
  VclTesting::ResizeByUser(&form, 333, 222);
  EXPECT_EQ(form.ClientWidth(), 333);
  EXPECT_EQ(form.ClientHeight(), 222);
  // The same 120 x 90 as before the user's resize: the form must compare with its present size,
  // not with the value last set, or this call would change nothing.
  form.SetClientWidth(120);
  form.SetClientHeight(90);
  EXPECT_EQ(form.ClientWidth(), 120);
  EXPECT_EQ(form.ClientHeight(), 90);
}

TEST(FormClientArea, DialogKeepsItsSizeAgainstTheUser) {
  TForm box(nullptr);
  box.SetBorderStyle(bsDialog);
  box.SetClientWidth(298);
  box.SetClientHeight(213);
  box.Show();
  VclTesting::ResizeByUser(&box, 500, 400);
  EXPECT_EQ(box.ClientWidth(), 298);
  EXPECT_EQ(box.ClientHeight(), 213);
}

// The Win32 back end does not scroll its client area or keep its windows
// within the work area yet.
#ifndef _WIN32
// A picture larger than the screen: the window stays within the work area and
// its client area is the scrolled view inside the bars; a button lying over
// the picture never makes the view scroll.
TEST(FormClientArea, NeverGrowsBeyondTheWorkAreaAndScrollsThePicture) {
  KMenuForm form;
  auto* image = new TImage(&form);
  image->SetParent(&form);
  auto* button = new TButton(&form);
  button->SetParent(&form);
  button->SetBounds(5, 19, 75, 25);
  form.Show();
  const VclTesting::KArea area = VclTesting::WorkArea(&form);
  ASSERT_GT(area.Width, 100);

  for (const KClientSize size : {KClientSize{area.Width + 50, 40}, KClientSize{140, area.Height + 50},
                                 KClientSize{area.Width * 2, area.Height * 2}, KClientSize{160, 50}}) {
    SCOPED_TRACE(testing::Message() << size.Width << " x " << size.Height);
    image->SetBounds(0, 0, size.Width, size.Height);
    form.SetClientWidth(size.Width);
    form.SetClientHeight(size.Height);
    const VclTesting::KArea outer = VclTesting::OuterBounds(&form);
    EXPECT_GE(outer.Left, area.Left);
    EXPECT_GE(outer.Top, area.Top);
    EXPECT_LE(outer.Left + outer.Width, area.Left + area.Width);
    EXPECT_LE(outer.Top + outer.Height, area.Top + area.Height);
    // A side that fits is shown whole, beside the other side's bar.
    EXPECT_EQ(form.ClientWidth() == size.Width, size.Width < area.Width);
    EXPECT_EQ(form.ClientHeight() == size.Height, size.Height < area.Height - 60);
  }
}

TEST(FormBounds, TitleBarComesBackOntoTheScreenAfterAResize) {
  KMenuForm form;
  form.Show();
  const VclTesting::KArea area = VclTesting::WorkArea(&form);
  // The first place lies far to the upper left. The second is the area's own size plus 10, for
  // example 1930, 1090 for an area of 1920 x 1080.
  for (const auto& place : {std::pair{-500, -3000}, std::pair{area.Width + 10, area.Height + 10}}) {
    form.SetBounds(place.first, place.second, 300, 200);
    const VclTesting::KArea outer = VclTesting::OuterBounds(&form);
    EXPECT_GE(outer.Left, area.Left);
    EXPECT_GE(outer.Top, area.Top);
    EXPECT_LE(outer.Top + outer.Height, area.Top + area.Height);
  }
}
#endif

TEST(FormBounds, OuterSizeAsDesignedWithTheMenuBarInside) {
  KMenuForm form;
  form.SetBounds(101, 90, 266, 268);
  EXPECT_EQ(form.Left(), 101);
  EXPECT_EQ(form.Top(), 90);
  EXPECT_EQ(form.Width(), 266);
  EXPECT_EQ(form.Height(), 268);
#ifdef _WIN32
  // Windows draws the border inside the outer size.
  EXPECT_LT(form.ClientWidth(), 266);
  EXPECT_GT(form.ClientWidth(), 266 - 20);
#else
  EXPECT_EQ(form.ClientWidth(), 266);
#endif
  // The menu bar takes its room from the client area.
  EXPECT_LT(form.ClientHeight(), 268);
  // The range leaves the exact height of the menu bar open, since it differs between systems: 209
  // to 267 passes.
  EXPECT_GT(form.ClientHeight(), 268 - 60);
}

TEST(FormTitle, IsTheCaptionExactly) {
  TForm form(nullptr);
  // Qt takes "[*]" in a window title as the place of its modified mark, and a doubled one as an
  // escaped single one. Captions with both forms must still come out unchanged.
  for (const char* caption : {"Quorrelフィルタ", "Quorrelフィルタ  cat.bmp", "Quorrelフィルタ  a[*]b.bmp",
                              "Quorrelフィルタ  [*][*].ppm"}) {
    form.SetCaption(caption);
    EXPECT_EQ(form.Caption(), caption);
    EXPECT_EQ(VclTesting::WindowTitle(&form), caption);
  }
}

TEST(FormClose, OnCloseDecidesWhetherTheFormGoes) {
  TForm form(nullptr);
  int asked = 0;
  TCloseAction answer = caNone;
  // Action arrives preset to caHide, and what the handler leaves in it decides. The variable
  // answer is captured by reference, so changing it between the two calls of Close turns a refusal
  // into consent.
  form.OnClose = [&](TObject* Sender, TCloseAction& Action) {
    EXPECT_EQ(Sender, &form);
    EXPECT_EQ(Action, caHide);
    ++asked;
    Action = answer;
  };
  form.Show();
  form.Close();
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(form.Visible());
  answer = caHide;
  form.Close();
  EXPECT_EQ(asked, 2);
  EXPECT_FALSE(form.Visible());
}

TEST(FormShow, OnShowRunsBeforeTheFormAppears) {
  TForm form(nullptr);
  int shows = 0;
  form.OnShow = [&](TObject*) {
    // Checked inside the handler, since the order can't be seen any more once Show has returned.
    EXPECT_FALSE(form.Visible());
    ++shows;
  };
  form.Show();
  // Showing a form that is already visible must not run OnShow again.
  form.Show();
  EXPECT_EQ(shows, 1);
  EXPECT_TRUE(form.Visible());
}

namespace {

// A box like the about box: one OK button, the default, with modal result OK.
class KOkBox : public TForm {
 public:
  // The box owns the button and deletes it, so there is no destructor here. SetDefault lets Return
  // press it, and the modal result makes that press end ShowModal with mrOk. No button is there
  // for Escape. The left edge centres it: (298 - 75) / 2 = 111.
  KOkBox() : TForm(nullptr) {
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    SetClientWidth(298);
    SetClientHeight(213);
    OK = new TButton(this);
    OK->SetParent(this);
    OK->SetBounds(111, 180, 75, 25);
    OK->SetCaption("OK");
    OK->SetDefault(true);
    OK->SetModalResult(mrOk);
  }
  TButton* OK;
};

}  // namespace

TEST(ModalForm, EnterPressesTheDefaultButtonAndEscapeDoesNothing) {
  KOkBox box;
  bool upAfterEscape = false;
  // Queued before ShowModal, which does not return until the box is answered; the keys are pressed
  // from within its loop.
  VclTesting::RunLater([&] {
    VclTesting::PressKey(&box, "Escape");
    upAfterEscape = box.Visible();
    VclTesting::PressKey(&box, "Return");
  });
  EXPECT_EQ(box.ShowModal(), mrOk);
  EXPECT_TRUE(upAfterEscape);
  EXPECT_FALSE(box.Visible());
}

TEST(ModalForm, CloseButtonAnswersCancelUnlessOnCloseRefuses) {
  KOkBox box;
  int refusals = 1;
  // The first Close finds refusals at 1, lowers it to 0 and is turned down with caNone. The second
  // leaves Action alone, so the box goes and ShowModal gives mrCancel.
  box.OnClose = [&](TObject*, TCloseAction& Action) {
    if (refusals > 0) {
      --refusals;
      Action = caNone;
    }
  };
  bool upAfterRefusal = false;
  VclTesting::RunLater([&] {
    box.Close();
    // Queued rather than called directly, so that the modal loop runs on after the refusal before
    // the box is looked at.
    VclTesting::RunLater([&] {
      upAfterRefusal = box.Visible();
      box.Close();
    });
  });
  EXPECT_EQ(box.ShowModal(), mrCancel);
  EXPECT_TRUE(upAfterRefusal);
}

TEST(ModalForm, IsCentredOnTheScreenEachTime) {
  KOkBox box;
  const VclTesting::KArea screen = VclTesting::WorkArea();
  for (int time = 0; time < 2; ++time) {
    int left = -1, top = -1;
    VclTesting::RunLater([&] {
      // The position is read while the box is up, then the click ends ShowModal.
      left = box.Left();
      top = box.Top();
      box.OK->Click();
    });
    // Moves the box away before each showing, so the second round can't pass on the position left
    // by the first.
    box.SetBounds(0, 0, box.Width(), box.Height());
    EXPECT_EQ(box.ShowModal(), mrOk);
    // On a screen 1920 wide starting at 0, a box 300 wide belongs at (1920 - 300) / 2 = 810.
    EXPECT_EQ(left, screen.Left + (screen.Width - box.Width()) / 2);
    EXPECT_EQ(top, screen.Top + (screen.Height - box.Height()) / 2);
  }
}

TEST(ModalForm, OtherFormsTakeNoKeysWhileItIsUp) {
  KMenuForm main;
  main.Show();
  KOkBox box;
  VclTesting::RunLater([&] {
    VclTesting::PressKey(&main, "Ctrl+O");
    box.OK->Click();
  });
  box.ShowModal();
  EXPECT_EQ(main.Opened, 0);
  // The same key counts once the box is gone, which shows that the zero above came from the modal
  // box and not from a key without effect.
  VclTesting::PressKey(&main, "Ctrl+O");
  EXPECT_EQ(main.Opened, 1);
}

TEST(MenuShortcuts, DisabledTopLevelMenuSilencesItsItemsUntilEnabled) {
  KMenuForm form;
  // A focused button must not keep the window's shortcuts from working.
  auto* button = new TButton(&form);
  button->SetParent(&form);
  button->SetBounds(5, 19, 75, 25);
  form.Show();

  VclTesting::PressKey(&form, "Ctrl+O");
  EXPECT_EQ(form.Opened, 1);

  // Disabling the menu must silence both ways to its item, the shortcut and a direct Click, but
  // the item's own Enabled flag stays true. That is why enabling the menu alone is enough to bring
  // the item back.
  form.File->SetEnabled(false);
  VclTesting::PressKey(&form, "Ctrl+O");
  form.Open->Click();
  EXPECT_EQ(form.Opened, 1);
  EXPECT_TRUE(form.Open->Enabled());
  // The other menu is not touched.
  VclTesting::PressKey(&form, "F3");
  EXPECT_EQ(form.Helped, 1);

  form.File->SetEnabled(true);
  VclTesting::PressKey(&form, "Ctrl+O");
  EXPECT_EQ(form.Opened, 2);

  // A disabled item stays silent under an enabled menu.
  form.Open->SetEnabled(false);
  VclTesting::PressKey(&form, "Ctrl+O");
  EXPECT_EQ(form.Opened, 2);
}

TEST(MenuShortcuts, HiddenFormTakesNoKeys) {
  KMenuForm form;
  VclTesting::PressKey(&form, "Ctrl+O");
  EXPECT_EQ(form.Opened, 0);
}

TEST_F(ScriptedTest, GuardShowsWhatAHandlerThrowsAndTheProgramGoesOn) {
  KMenuForm form;
  int calls = 0;
  // Throws on the first call only, so a second call proves that keys are still delivered after the
  // exception.
  form.Open->OnClick = [&](TObject*) {
    if (++calls == 1) {
      throw std::runtime_error("壊れました。");
    }
  };
  form.Show();
  VclTesting::PressKey(&form, "Ctrl+O");
  VclTesting::PressKey(&form, "Ctrl+O");
  EXPECT_EQ(calls, 2);
  ASSERT_EQ(VclTesting::ShownMessages().size(), 1u);
  const VclTesting::ShownMessage& shown = VclTesting::ShownMessages()[0];
  EXPECT_EQ(shown.Type, mtError);
  // A lead line in the program's language, the exception's own text below it.
  EXPECT_EQ(shown.Text, "エラーが発生しました。\n壊れました。");
  EXPECT_EQ(shown.Buttons, std::vector<std::string>{"OK"});

  // An int carries no text of its own, so just the beginning is checked: rfind with position 0
  // finds the lead line nowhere but at the start.
  TApplication::Guard([] { throw 42; });
  ASSERT_EQ(VclTesting::ShownMessages().size(), 2u);
  EXPECT_EQ(VclTesting::ShownMessages()[1].Text.rfind("エラーが発生しました。\n", 0), 0u);

  // Running out of memory says so, not "std::bad_alloc".
  TApplication::Guard([] { throw std::bad_alloc(); });
  ASSERT_EQ(VclTesting::ShownMessages().size(), 3u);
  // The whole text is compared, so this message comes without the lead line of the other two.
  EXPECT_EQ(VclTesting::ShownMessages()[2].Text, "メモリが足りません。");
}

TEST(Components, GoWithTheirOwnerTheLastCreatedFirst) {
  std::vector<int> gone;
  // Each component notes its number when it is destroyed. The list is held by reference and stands
  // outside the inner block, so it outlives the form and its components.
  struct KNoted : TComponent {
    KNoted(TComponent* Owner, std::vector<int>& Gone, int Number)
        : TComponent(Owner), List(Gone), Id(Number) {}
    ~KNoted() override { List.push_back(Id); }
    std::vector<int>& List;
    int Id;
  };
  {
    TForm form(nullptr);
    new KNoted(&form, gone, 1);
    auto* second = new KNoted(&form, gone, 2);
    new KNoted(&form, gone, 3);
    // Deleting a component early must also take it off its owner's list, or the form would delete
    // it again. This notes 2; the end of the block then destroys the form, which notes 3 and 1.
    delete second;
  }
  EXPECT_EQ(gone, (std::vector<int>{2, 3, 1}));
}
