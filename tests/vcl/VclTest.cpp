/*
 * Checks that a form's client width and height read back exactly as set.
 */
#include <gtest/gtest.h>

#include "platform/vcl/Vcl.h"
#include "platform/vcl/VclTesting.h"

TEST(ClientArea, IsExactAfterSetting) {
  TForm form(nullptr);
  form.SetClientWidth(123);
  form.SetClientHeight(45);
  EXPECT_EQ(form.ClientWidth(), 123);
  EXPECT_EQ(form.ClientHeight(), 45);
}
