// The check before Qt's XML reader: it reads tags as the reader does, refuses only what no answer holds, and makes one
// pass however the bytes are built.
#include "platform/foundation/XmlCheck.h"

#include <gtest/gtest.h>

#include <QStringDecoder>

using ox::checkXml;

TEST(XmlCheck, TagsAreReadAsTheReaderReadsThem) {
  // '>' and the other quote inside values; markup inside comments, CDATA and instructions; the declaration's
  // pseudo-attributes, counted as one tag's.
  EXPECT_EQ(checkXml("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone='yes'?><!-- <!DOCTYPE a> "
                     "<b x='' y='' z='' w=''/> --><?pi <!DOCTYPE a x='' y='' z='' w=''?><a x='>\"' y=\"'>\" z='<'>"
                     "<![CDATA[<!DOCTYPE a><b x='' y='' z='' w=''>]]></a>",
                     3),
            "");
  EXPECT_EQ(checkXml("<a><b/><c x='>\"' y=\"'>\"></c ><d x='1' y='2' z='3' w='4'/></a>", 3),
            "a tag with more than 3 attributes");
  // Only an internal subset holds declarations for the reader to parse; quoted identifiers may hold '[' and '>'.
  for (const char* typed : {"<?xml version='1.0'?><!DOCTYPE a [<!ATTLIST a b CDATA #IMPLIED>]><a/>",
                            "<a x='' <!DOCTYPE a [<!ENTITY b 'c'>]>",
                            "<!DOCTYPE a SYSTEM 'x[>' [<!ENTITY b 'c'>]><a/>"})
    EXPECT_EQ(checkXml(typed, 3), "a document type declaration with an internal subset") << typed;
  EXPECT_EQ(checkXml("<a><!ENTITY b 'c'></a>", 3), "a declaration outside a document type");
  for (const char* external : {"<!DOCTYPE a><a/>", "<!DOCTYPE a SYSTEM \"a[b>.dtd\"><a/>",
                               "<!DOCTYPE rss PUBLIC \"-//Netscape Communications//DTD RSS 0.91//EN\"\n"
                               " 'http://my.netscape.com/publish/formats/rss-0.91.dtd'><rss/>"})
    EXPECT_EQ(checkXml(external, 3), "") << external;
  // Encodings in which bytes below 0x80 may stand for other than ASCII hide markup from a pass over bytes.
  EXPECT_EQ(checkXml("<?xml version='1.0' encoding='UTF-7'?>+ADw-!DOCTYPE a+AD4-", 3), "the encoding \"UTF-7\"");
  const auto declaring = [](const QByteArray& encoding) {
    return checkXml("<?xml version = '1.0'\nencoding= \"" + encoding + "\" ?><a/>", 3);
  };
  for (const char* encoding : {"utf-16", "UTF16", "IBM037", "UTF&#45;7", "Shift_JIS", "Big5", "ISO-2022-JP", "latin0",
                               "ISO-8859-01", "windows-1259"})
    EXPECT_NE(declaring(encoding), "") << encoding;
  EXPECT_FALSE(checkXml(QByteArray("<\0a\0/\0>\0", 8), 3).isEmpty());
}

// What passes is what the reader's decoder reads as ASCII below 0x80, alone or after any other byte, so that no
// markup hides in a character of several bytes.
TEST(XmlCheck, EncodingsPassedAreReadByTheReaderAsAsciiBelow0x80) {
  for (const char* name : {"UTF-8", "UTF8", "utf8", "US-ASCII", "ASCII", "ISO-8859-1", "ISO8859-1", "ISO_8859-1",
                           "latin1", "Latin-1", "iso-8859-15", "latin2", "windows-1252", "cp1252", "cp1251", "koi8-r",
                           "KOI8-U", "EUC-JP", "euc-kr", "GB2312", "macintosh"}) {
    EXPECT_EQ(checkXml("<?xml version='1.0' encoding='" + QByteArray(name) + "'?><a/>", 3), "") << name;
    QStringDecoder decoder(name);
    ASSERT_TRUE(decoder.isValid()) << name;
    int misread = 0;
    for (int lead = -1; lead < 0x100; lead = lead < 0 ? 0x80 : lead + 1) {
      for (char16_t ascii = 1; ascii < 0x80; ++ascii) {
        decoder.resetState();
        const QString read = decoder.decode((lead < 0 ? QByteArray() : QByteArray(1, char(lead))) + char(ascii));
        misread += !read.endsWith(QChar(ascii));
      }
    }
    EXPECT_EQ(misread, 0) << name;
  }
}

// 8 MB each, left open where a scan looking for the end again from each start would take hours.
TEST(XmlCheck, UnclosedShapesTakeOnePass) {
  for (const QByteArray piece : {"<", "<a x=''", "</a ", "<?", "<!--", "<![CDATA[", "<a x='<!--",
                                   "<!DOCTYPE a '"})
    EXPECT_EQ(checkXml("<a>" + piece.repeated((8 << 20) / piece.size()), 3), "") << piece.constData();
}
