/*
 * Tests the XML-to-variant reader and the regex helpers. The reader turns a document into nested
 * QVariantMaps, lists and strings, and retrieveForPath walks dotted paths through the result,
 * where numeric parts and "last" index lists. The tests cover the tree's shape rules, text
 * handling, refusal of malformed input, and limits on depth, attribute count and internal document
 * type subsets, with time bounds on large inputs. The StringRegex tests cover replacement with
 * group references, group extraction, matching, and the empty result for a bad pattern.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QVariantList>

#include "scanner/StringRegex.h"
#include "scanner/XMLReader.h"

namespace {
// The whole document as a map keyed by the root element's name.
QVariantMap read(const char* xml) { return XMLReader::dictionaryForXMLData(QByteArray(xml)).toMap(); }
}  // namespace

TEST(XMLReader, BuildsTheTree) {
  const QVariantMap doc = read(
      "<?xml version=\"1.0\"?>\n<Data>\n  <Series lang=\"en\">Lantern Street</Series>\n"
      "  <Episode><id>1</id></Episode>\n  <Episode><id>2</id><Name>Two</Name></Episode>\n"
      "  <Plain>text only</Plain>\n</Data>\n");
  ASSERT_EQ(doc.keys(), QStringList({"Data"}));
  const QVariantMap series = retrieveForPath(doc, "Data.Series").toMap();
  // Attributes are stored under "@" plus their name and text under "text" once an element has
  // attributes.
  EXPECT_EQ(series.value("@lang"), "en");
  EXPECT_EQ(series.value("text"), "Lantern Street");
  // An element with only text becomes a plain string.
  EXPECT_EQ(retrieveForPath(doc, "Data.Plain"), "text only");
  // Repeated siblings of one name become a list in document order.
  EXPECT_EQ(retrieveForPath(doc, "Data.Episode").toList().size(), 2);
  EXPECT_EQ(retrieveForPath(doc, "Data.Episode.0.id"), "1");
  EXPECT_EQ(retrieveForPath(doc, "Data.Episode.last.Name"), "Two");
  // Indexes past the end or below zero give an invalid variant, not a clamp.
  EXPECT_FALSE(retrieveForPath(doc, "Data.Episode.2").isValid());
  EXPECT_FALSE(retrieveForPath(doc, "Data.Episode.-1").isValid());
  EXPECT_EQ(retrieveForPath(doc, "Data.Episode.x.id"), "1");  // not numeric reads as 0
  // No whitespace-only "text" on elements with children.
  EXPECT_FALSE(retrieveForPath(doc, "Data.text").isValid());
}

TEST(XMLReader, SingleChildIsADictionaryAndPathsStopAtText) {
  const QVariantMap doc = read("<Data><Episode><id>7</id></Episode></Data>");
  // A single child stays a dictionary, so numeric indexing into it fails.
  EXPECT_EQ(retrieveForPath(doc, "Data.Episode").typeId(), QMetaType::QVariantMap);
  EXPECT_FALSE(retrieveForPath(doc, "Data.Episode.0").isValid());
  EXPECT_FALSE(retrieveForPath(doc, "Data.Episode.id.deeper").isValid());
  EXPECT_FALSE(retrieveForPath(doc, "Missing.Episode").isValid());
  // A path into a plain string finds nothing.
  EXPECT_FALSE(retrieveForPath(QVariant(QStringLiteral("text")), "Data").isValid());
}

TEST(XMLReader, EmptyElementsRemoveOnlyThemselves) {
  const QVariantMap doc = read(
      "<Data><Episode><id>1</id></Episode><Episode><id>2</id></Episode><Episode/>"
      "<Item>a</Item><Item></Item><Single/><filename></filename></Data>");
  // The empty third Episode is dropped from the list, leaving two.
  const QVariantList episodes = retrieveForPath(doc, "Data.Episode").toList();
  ASSERT_EQ(episodes.size(), 2);
  EXPECT_EQ(retrieveForPath(doc, "Data.Episode.1.id"), "2");
  EXPECT_EQ(retrieveForPath(doc, "Data.Item"), "a");  // the empty sibling leaves the first as it was
  EXPECT_FALSE(retrieveForPath(doc, "Data.Single").isValid());
  // Empty elements, self-closing or not, leave no key at all.
  EXPECT_FALSE(retrieveForPath(doc, "Data.filename").isValid());
  // A document whose root is empty still reads, as an empty dictionary.
  const QVariant empty = XMLReader::dictionaryForXMLData("<Data/>");
  ASSERT_TRUE(empty.isValid());
  EXPECT_TRUE(empty.toMap().isEmpty());
}

TEST(XMLReader, TextStaysWithItsElementAndIsTrimmedOnce) {
  EXPECT_EQ(retrieveForPath(read("<a><n>Tom &amp; Jerry</n></a>"), "a.n"), "Tom & Jerry");
  EXPECT_EQ(retrieveForPath(read("<a><n> A &amp; B </n></a>"), "a.n"), "A & B");
  EXPECT_EQ(retrieveForPath(read("<a><n>\n  x &lt;&gt; y\n</n></a>"), "a.n"), "x <> y");
  const QVariantMap mixed = read("<a>x<b>y</b></a>");
  EXPECT_EQ(retrieveForPath(mixed, "a.b"), "y");
  EXPECT_EQ(retrieveForPath(mixed, "a.text"), "x");
  // Text around a child is joined: "x" and "z" give "xz".
  EXPECT_EQ(retrieveForPath(read("<a>x<b>y</b>z</a>"), "a.text"), "xz");
  EXPECT_EQ(retrieveForPath(read("<a><n><![CDATA[1 < 2]]></n></a>"), "a.n"), "1 < 2");
  // Chunked delivery (long text, many entities) makes no difference.
  QByteArray longText = "<a><n>";
  QString expected;
  // About 24,000 characters with 3000 entities; the expected string is trimmed because the reader
  // trims the trailing space once.
  for (int i = 0; i < 3000; ++i) {
    longText += "w &amp; ";
    expected += QStringLiteral("w & ");
  }
  longText += "</n></a>";
  EXPECT_EQ(retrieveForPath(read(longText.constData()), "a.n"), expected.trimmed());
}

TEST(XMLReader, RejectsWhatIsNotAWellFormedDocument) {
  EXPECT_FALSE(XMLReader::dictionaryForXMLData(QByteArray()).isValid());
  EXPECT_FALSE(XMLReader::dictionaryForXMLData("<a><b></a>").isValid());
  EXPECT_FALSE(XMLReader::dictionaryForXMLData("not xml at all").isValid());
  // Two root elements are not one document.
  EXPECT_FALSE(XMLReader::dictionaryForXMLData("<a>1</a><b>2</b>").isValid());
  EXPECT_FALSE(XMLReader::dictionaryForXMLData("\x89\xfe\x00{<garbage").isValid());
  XMLReader reader;
  // An unclosed element gives no result and leaves an error message.
  EXPECT_FALSE(reader.objectWithData("<a>").isValid());
  EXPECT_FALSE(reader.errorString().isEmpty());
  // External entities are never fetched: the reference stays unresolved.
  const QVariant external = XMLReader::dictionaryForXMLData(
      "<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><a><n>&x;</n></a>");
  // The entity is declared but never fetched, so the file's contents cannot appear.
  EXPECT_FALSE(retrieveForPath(external, "a.n").toString().contains("root"));
  // The text form joins trimmed lines.
  EXPECT_EQ(retrieveForPath(XMLReader::dictionaryForXMLString("<a>\n  <b>\n  one\n  </b>\n</a>\n"), "a.b"), "one");
}

// Answers within TheTVDB's size bounds but shaped to hurt: a million nested elements (which would overflow the stack
// as the tree is torn down) are no document; 300,000 episodes (a copy of the list each would take hours) read at once.
TEST(XMLReader, HostileShapesWithinTheSizeBoundsReadSafely) {
  // One million levels, far past the reader's limit: refused with an error naming the depth.
  const int depth = 1000000;
  XMLReader reader;
  EXPECT_FALSE(reader.objectWithData(QByteArray("<a>").repeated(depth) + "x" + QByteArray("</a>").repeated(depth))
                   .isValid());
  EXPECT_TRUE(reader.errorString().contains("deep"));
  // Exactly kDepthLimit levels are still accepted, so the limit is inclusive.
  const QByteArray nested = QByteArray("<a>").repeated(XMLReader::kDepthLimit) + "x" +
                            QByteArray("</a>").repeated(XMLReader::kDepthLimit);
  EXPECT_TRUE(XMLReader::dictionaryForXMLData(nested).isValid());

  QElapsedTimer timer;
  timer.start();
  const QVariant wide = XMLReader::dictionaryForXMLData("<Data>" + QByteArray("<Episode>1</Episode>").repeated(300000) +
                                                        "</Data>");
  EXPECT_EQ(retrieveForPath(wide, "Data.Episode").toList().size(), 300000);
  // The list of 300,000 elements must be built in place, well within 120 s.
  EXPECT_LT(timer.elapsed(), 120000);
}

// Shapes that hold Qt's reader for seconds (bench/bench_xml_check.cpp times them) are no document, unread; a few
// attributes still read.
TEST(XMLReader, ManyAttributesOrADocumentTypeAreNoDocument) {
  QByteArray wide = "<Data", declarations;
  // One start tag with 100,000 attributes.
  for (int i = 0; i < 100000; ++i) wide += " a" + QByteArray::number(i) + "=\"\"";
  // Attribute declarations appended until the internal subset passes 1,300,000 bytes.
  while (declarations.size() < 1300000)
    declarations += "<!ATTLIST Data a" + QByteArray::number(declarations.size()) + " CDATA #IMPLIED>\n";
  XMLReader reader;
  EXPECT_FALSE(reader.objectWithData(wide + "><Series><id>1</id></Series></Data>").isValid());
  EXPECT_EQ(reader.errorString(), "a tag with more than 8 attributes");
  EXPECT_FALSE(reader.objectWithData("<!DOCTYPE Data [" + declarations + "]><Data><id>1</id></Data>").isValid());
  EXPECT_EQ(reader.errorString(), "a document type declaration with an internal subset");
  // Exactly eight attributes are accepted.
  const QVariantMap few = read("<Data a='1' b='2' c='3' d='4' e='5' f='6' g='7' h='8'><id>1</id></Data>");
  EXPECT_EQ(retrieveForPath(few, "Data.@h"), "8");
}

TEST(StringRegex, ReplaceExtractMatch) {
  // $1 and $2 refer to capture groups, so they swap season and episode.
  EXPECT_EQ(StringRegex::stringByReplacingRegexPattern("Show.S01E03.mkv", "S(\\d+)E(\\d+)", "$2x$1"),
            "Show.03x01.mkv");
  // An escaped dollar is a literal "$", not a group reference.
  EXPECT_EQ(StringRegex::stringByReplacingRegexPattern("a-b-c", "-", "\\$"), "a$b$c");
  // The fourth argument makes the match case-insensitive.
  EXPECT_EQ(StringRegex::stringByReplacingRegexPattern("ABC abc", "b", "_", true), "A_C a_c");
  EXPECT_EQ(StringRegex::stringByReplacingRegexPattern("", "x", "y"), "");
  // The fifth argument lets "." match a newline; without it the text is unchanged.
  EXPECT_EQ(StringRegex::stringByReplacingRegexPattern("a\nb", "a.b", "J", false, true), "J");
  EXPECT_EQ(StringRegex::stringByReplacingRegexPattern("a\nb", "a.b", "J"), "a\nb");

  EXPECT_EQ(*StringRegex::stringsByExtractingGroupsUsingRegexPattern("S01E02 S03E04", "S(\\d+)E(\\d+)"),
            QStringList({"01", "02", "03", "04"}));
  // Each match yields every group, empty when it did not take part: two matches of two groups give
  // four strings.
  EXPECT_EQ(*StringRegex::stringsByExtractingGroupsUsingRegexPattern("ab", "(a)|(b)"),
            QStringList({"a", "", "", "b"}));
  // No match gives an empty list, not the missing value kept for a bad pattern.
  EXPECT_TRUE(StringRegex::stringsByExtractingGroupsUsingRegexPattern("xyz", "(q)")->isEmpty());

  EXPECT_TRUE(StringRegex::matchesPatternRegexPattern("Movie (1999)", "\\(\\d{4}\\)"));
  EXPECT_TRUE(StringRegex::matchesPatternRegexPattern("MOVIE", "movie", true));
  EXPECT_FALSE(StringRegex::matchesPatternRegexPattern("MOVIE", "movie"));
}

TEST(StringRegex, BadPatternGivesNone) {
  // A pattern that does not compile matches nothing, and the other two give no value at all.
  EXPECT_FALSE(StringRegex::matchesPatternRegexPattern("text", "(unbalanced"));
  EXPECT_FALSE(StringRegex::stringByReplacingRegexPattern("text", "(unbalanced", "x").has_value());
  EXPECT_FALSE(StringRegex::stringsByExtractingGroupsUsingRegexPattern("text", "[").has_value());
}
