/*
 * Tests the text helpers: reading a number from the start of a string, searching and splitting
 * with empty needles or separators, cutting to a length without splitting a character, and
 * flattening line breaks and control characters to spaces.
 */
#include "platform/foundation/Text.h"

#include <gtest/gtest.h>

#include <climits>

TEST(Text, LeadingNumbersReadOnlyTheirPrefix) {
  EXPECT_EQ(ox::leadingInt("2010"), 2010);
  EXPECT_EQ(ox::leadingInt("  -42abc"), -42);
  EXPECT_EQ(ox::leadingInt("+7"), 7);
  EXPECT_EQ(ox::leadingInt("abc"), 0);
  EXPECT_EQ(ox::leadingInt(""), 0);
  // Values out of range clamp to the type's limit instead of wrapping, for int and long long
  // alike.
  EXPECT_EQ(ox::leadingInt("99999999999999999999"), INT_MAX);
  EXPECT_EQ(ox::leadingInteger("-99999999999999999999999"), LLONG_MIN);
  EXPECT_DOUBLE_EQ(ox::leadingDouble("7.5/10"), 7.5);
  EXPECT_DOUBLE_EQ(ox::leadingDouble(" -0.25e2x"), -25.0);
  // An exponent without digits is not consumed, so "1e" reads as 1; "inf" and a lone point read as
  // no number.
  EXPECT_DOUBLE_EQ(ox::leadingDouble("1e"), 1.0);
  EXPECT_DOUBLE_EQ(ox::leadingDouble("inf"), 0.0);
  EXPECT_DOUBLE_EQ(ox::leadingDouble("."), 0.0);
  EXPECT_DOUBLE_EQ(ox::leadingDouble(".5"), 0.5);
}

TEST(Text, EmptyNeedlesAndSeparatorsBehaveLikeTheOriginalStrings) {
  EXPECT_FALSE(ox::containsText("abc", ""));
  EXPECT_TRUE(ox::containsText("abc", "B", Qt::CaseInsensitive));
  EXPECT_EQ(ox::splitText("a,b", ""), QStringList{"a,b"});
  // A trailing separator yields an empty last item.
  EXPECT_EQ(ox::splitText("a,b,", ","), (QStringList{"a", "b", ""}));
}

TEST(Text, ACutKeepsWholeCharacters) {
  const QString smile = QString::fromUtf8("😀");  // two units
  // A cut at 3 would fall between the emoji's two UTF-16 units, so it backs off to 2.
  EXPECT_EQ(ox::leftWhole("ab" + smile + "c", 3), "ab");
  EXPECT_EQ(ox::leftWhole("ab" + smile + "c", 4), "ab" + smile);
  EXPECT_EQ(ox::leftWhole(QString::fromUtf8("Cafe\u0301s"), 4), "Caf");  // the accent goes with its letter
  EXPECT_EQ(ox::leftWhole("abc", 2), "ab");
  EXPECT_EQ(ox::leftWhole("abc", 5), "abc");
}

TEST(Text, BreaksAndControlCharactersReadAsSpacesOnOneLine) {
  EXPECT_EQ(ox::oneLineText("Commentary\r\n2"), "Commentary 2");  // one break, one space
  EXPECT_EQ(ox::oneLineText("a\nb\tc\rd"), "a b c d");
  // A lone \n and the \r\n after it are two breaks, so two spaces; the trailing \r becomes a
  // space.
  EXPECT_EQ(ox::oneLineText("a\n\r\nb\r"), "a  b ");
  EXPECT_EQ(ox::oneLineText(QString::fromUtf8("a\u2028b\u2029c\u0007")), "a b c ");
  const QString printable = QString::fromUtf8("Am\u00e9lie \u2014 \U0001F600");
  EXPECT_EQ(ox::oneLineText(printable), printable);
}
