// The XML-RPC answer reader: what the subtitle service writes, and what anyone on the way may send instead; and the
// calls as the service reads them.
#include "playback/OXXmlRpcClient.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

#include "tests/support/StandIn.h"

namespace {

// Wraps one value in a complete methodResponse with a single param, so each case writes only the
// inner value markup.
QByteArray answer(const QByteArray& value) {
  return "<?xml version='1.0'?>\n<methodResponse>\n<params>\n<param>\n<value>" + value +
         "</value>\n</param>\n</params>\n</methodResponse>\n";
}

// Puts the int inside `depth` nested arrays, one array/data/value opening per level; for example,
// depth 2 gives two openings before the int and two closings after it. It is used at kMaxDepth,
// which must read, and at kMaxDepth + 1 and 100000, which must be refused.
QByteArray nested(int depth) {
  return answer(QByteArray("<array><data><value>").repeated(depth) + "<int>1</int>" +
                QByteArray("</value></data></array>").repeated(depth));
}

// Uses a fault envelope instead of params, so the given members alone decide the code and text of
// the error.
QByteArray fault(const QByteArray& members) {
  return "<?xml version='1.0'?>\n<methodResponse>\n<fault>\n<value><struct>\n" + members +
         "</struct></value>\n</fault>\n</methodResponse>\n";
}

}  // namespace

// Each type tag the reader knows appears once, and the checks pin the Qt type each becomes, so
// changing one mapping breaks one specific line.
TEST(XmlRpcAnswers, WhatThePythonServiceWritesDecodesToItsTypes) {
  // As the service's xml-rpc server writes a search answer, with every type it may send.
  const QByteArray search = answer(
      "<struct>\n<member>\n<name>status</name>\n<value><string>200 OK</string></value>\n</member>\n<member>\n"
      "<name>data</name>\n<value><array><data>\n<value><struct>\n<member>\n<name>LanguageName</name>\n<value><string>"
      "English</string></value>\n</member>\n<member>\n<name>ZipDownloadLink</name>\n<value><string>http://x/a.zip?a=1"
      "&amp;b=&lt;2&gt;</string></value>\n</member>\n</struct></value>\n</data></array></value>\n</member>\n<member>\n"
      "<name>seconds</name>\n<value><double>0.012</double></value>\n</member>\n<member>\n<name>when</name>\n<value>"
      "<dateTime.iso8601>20240229T23:59:58</dateTime.iso8601></value>\n</member>\n<member>\n<name>raw</name>\n<value>"
      "<base64>\nAP9vaw==\n</base64></value>\n</member>\n<member><name>n</name><value><int>-7</int></value></member>"
      "<member><name>i4</name><value><i4> +2147483647 </i4></value></member><member><name>i8</name><value><i8>"
      "-9223372036854775808</i8></value></member><member><name>ex</name><value><ex:i8>5000000000</ex:i8></value>"
      "</member><member><name>yes</name><value><boolean>1</boolean></value></member><member><name>none</name><value>"
      "<nil/></value></member><member><name>exnone</name><value><ex:nil/></value></member><member><name>bare</name>"
      "<value> plain text </value></member><member><name>empty</name><value><array><data/></array></value></member>"
      "</struct>");
  QVariant value;
  QString error;
  // On success parseResponse returns true and fills value; otherwise it writes the reason to
  // error, which is streamed here so a failure shows it.
  ASSERT_TRUE(OXXmlRpcClient::parseResponse(search, &value, &error)) << error.toStdString();
  const QVariantMap map = value.toMap();
  // Entities in the text come back as plain characters, and a struct inside an array becomes a
  // QVariantMap inside a QVariantList.
  EXPECT_EQ(map.value("data"), QVariantList({QVariantMap{{"LanguageName", "English"},
                                                         {"ZipDownloadLink", "http://x/a.zip?a=1&b=<2>"}}}));
  EXPECT_EQ(map.value("status"), "200 OK");
  EXPECT_EQ(map.value("seconds"), 0.012);
  // The date carries no zone and is expected in UTC; 29 February checks that a leap day is
  // accepted.
  EXPECT_EQ(map.value("when"), QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58), QTimeZone::utc()));
  // The base64 has newlines around it and decodes to bytes that include a zero, so the expected
  // QByteArray is built with an explicit length of 4.
  EXPECT_EQ(map.value("raw"), QByteArray("\x00\xffok", 4));
  // int stays a 32-bit Int while i8 becomes LongLong, so these type checks catch a reader that
  // widens every number.
  EXPECT_EQ(map.value("n").metaType().id(), QMetaType::Int);
  EXPECT_EQ(map.value("n"), -7);
  // A leading plus sign and surrounding spaces are accepted inside i4, and the largest 32-bit
  // value fits.
  EXPECT_EQ(map.value("i4"), INT_MAX);
  EXPECT_EQ(map.value("i8").metaType().id(), QMetaType::LongLong);
  EXPECT_EQ(map.value("i8"), std::numeric_limits<qint64>::min());
  EXPECT_EQ(map.value("ex"), qint64(5000000000));
  EXPECT_EQ(map.value("yes"), true);
  // nil keeps its key in the map with a null value rather than dropping the member.
  EXPECT_TRUE(map.contains("none") && map.value("none").isNull() && map.value("exnone").isNull());
  // A value with no type tag is a string, and its spaces are kept as written.
  EXPECT_EQ(map.value("bare"), " plain text ");
  EXPECT_EQ(map.value("empty"), QVariantList());
  // 14 is the number of members in the struct above; a lost or merged member changes it.
  EXPECT_EQ(map.size(), 14);

  // Nesting as deep as allowed, and a bare top value.
  ASSERT_TRUE(OXXmlRpcClient::parseResponse(nested(OXXmlRpcClient::kMaxDepth), &value));
  ASSERT_TRUE(OXXmlRpcClient::parseResponse(answer("token"), &value));
  EXPECT_EQ(value, "token");
}

TEST(XmlRpcAnswers, FaultsGiveTheirCodeAndText) {
  // value starts as "untouched" so the last check can show that a fault leaves the caller's value
  // as it was.
  QVariant value = "untouched";
  QString error;
  EXPECT_FALSE(OXXmlRpcClient::parseResponse(
      fault("<member>\n<name>faultCode</name>\n<value><int>1</int></value>\n</member>\n<member>\n<name>faultString"
            "</name>\n<value><string>&lt;class 'Exception'&gt;:no</string></value>\n</member>\n"),
      &value, &error));
  // The error takes the form "fault <code>: <text>", with entities in the text decoded.
  EXPECT_EQ(error, "fault 1: <class 'Exception'>:no");
  // The members may come in either order, the code may be an i4, and the text may be an untyped
  // value.
  EXPECT_FALSE(OXXmlRpcClient::parseResponse(
      fault("<member><name>faultString</name><value>gone</value></member><member><name>faultCode</name><value><i4>"
            "-32601</i4></value></member>"),
      &value, &error));
  EXPECT_EQ(error, "fault -32601: gone");
  EXPECT_EQ(value, "untouched");
}

TEST(XmlRpcAnswers, MalformedOversizedOrDeepAnswersAreFailuresWithNoValue) {
  // The bodies cover out-of-range, hex, empty and doubled integers, booleans other than 0 or 1,
  // malformed or non-finite doubles, impossible dates, bad base64, unknown tags, mixed content,
  // missing or extra params, trailing content, non-XML input, an entity declaration, too much
  // depth and too many bytes.
  const QByteArray bodies[] = {
      // The 64-bit numbers that ended the old reader, at the top and inside a struct.
      answer("<i8>~123</i8>"), answer("<i8>12a</i8>"), answer("<i8>+</i8>"),
      answer("<ex:i8>99999999999999999999999</ex:i8>"),
      answer("<struct><member><name>token</name><value><i8>~123</i8></value></member></struct>"),
      answer("<struct><member><name>a</name><value><ex:i8>99999999999999999999999</ex:i8></value></member></struct>"),
      answer("<int>2147483648</int>"), answer("<i4>0x10</i4>"), answer("<int></int>"), answer("<int>1 2</int>"),
      answer("<boolean>true</boolean>"), answer("<boolean>2</boolean>"), answer("<double>1.5.2</double>"),
      answer("<double>nan</double>"), answer("<double>1e999</double>"), answer("<double></double>"),
      answer("<dateTime.iso8601>20241332T00:00:00</dateTime.iso8601>"),
      answer("<dateTime.iso8601>20240101T25:00:00</dateTime.iso8601>"),
      answer("<dateTime.iso8601>yesterday</dateTime.iso8601>"), answer("<base64>AP9v!!==</base64>"),
      answer("<base64>é</base64>"), answer("<base64>YWJjZ</base64>"), answer("<nil>x</nil>"),
      answer("<float>1</float>"),
      answer("<string>a<b/></string>"), answer("x<string>a</string>"), answer("<string>a</string><string>b</string>"),
      answer("<struct><member><value><int>1</int></value></member></struct>"),
      answer("<struct><member><name>a</name></member></struct>"), answer("<struct><value>1</value></struct>"),
      answer("<array><value><int>1</int></value></array>"), answer("<array><data>x</data></array>"),
      "<methodResponse><params></params></methodResponse>",
      "<methodResponse><params><param><value>a</value></param><param><value>b</value></param></params>"
      "</methodResponse>",
      "<methodResponse><params><param><value>a</value>", answer("a") + "<methodResponse/>", answer("a") + "junk",
      "<methodResponse/>", "<methodCall><params><param><value>a</value></param></params></methodCall>",
      fault("<member><name>faultString</name><value>no code</value></member>"),
      "<html><body>Log in to the network</body></html>", "", "\x89\xfe\x00{<garbage \xff\xfe]]>&&",
      "<!DOCTYPE m [<!ENTITY a \"aaaa\">]><methodResponse><params><param><value>&a;</value></param></params>"
      "</methodResponse>",
      nested(OXXmlRpcClient::kMaxDepth + 1), nested(100000),
      answer("<string>" + QByteArray(OXXmlRpcClient::kMaxAnswerBytes, 'a') + "</string>")};
  for (const QByteArray& body : bodies) {
    QVariant value = "untouched";
    QString error;
    // The first 300 bytes of any body that is wrongly accepted are printed.
    EXPECT_FALSE(OXXmlRpcClient::parseResponse(body, &value, &error)) << body.left(300).toStdString();
    // Either prefix counts as a refusal; the test does not tie each body to one of the two.
    EXPECT_TRUE(error.startsWith("malformed XML-RPC answer: ") || error.startsWith("an answer of "))
        << error.toStdString();
    EXPECT_EQ(value, "untouched");
  }
}

// Shapes that hold Qt's reader for seconds (bench/bench_xml_check.cpp times them) are refused before it reads them;
// what real answers carry still reads.
TEST(XmlRpcAnswers, ManyAttributesOrADocumentTypeAreRefusedBeforeTheyAreRead) {
  // Both bodies carry the valid answer "ok", so only the added shape can cause the refusal: 100000
  // attributes on one tag, or an internal subset of about 1.3 MB of ATTLIST declarations.
  QByteArray wide = answer("ok"), typed = answer("ok"), attributes, declarations;
  for (int i = 0; i < 100000; ++i) attributes += " a" + QByteArray::number(i) + "=''";
  // 15 is the length of "<methodResponse", so the attributes land right after the tag name and
  // before its '>'.
  wide.insert(wide.indexOf("<methodResponse") + 15, attributes);
  while (declarations.size() < 1300000)
    declarations += "<!ATTLIST methodResponse a" + QByteArray::number(declarations.size()) + " CDATA #IMPLIED>\n";
  typed.insert(typed.indexOf("<methodResponse"), "<!DOCTYPE methodResponse [" + declarations + "]>");
  QString error;
  // A null value pointer is passed because only the outcome and the message are checked here.
  EXPECT_FALSE(OXXmlRpcClient::parseResponse(wide, nullptr, &error));
  EXPECT_EQ(error, "malformed XML-RPC answer: a tag with more than 4 attributes");
  EXPECT_FALSE(OXXmlRpcClient::parseResponse(typed, nullptr, &error));
  EXPECT_EQ(error, "malformed XML-RPC answer: a document type declaration with an internal subset");
  // A single namespace declaration stays under the attribute limit, so an answer using ex: types
  // still reads.
  EXPECT_TRUE(OXXmlRpcClient::parseResponse(
      answer("<ex:i8>1</ex:i8>").replace("<methodResponse", "<methodResponse xmlns:ex=\"http://ws.apache.org/x\""),
      nullptr, &error))
      << error.toStdString();
}

// The subtitle service's answers as Python's XML-RPC server writes them in each encoding whose bytes below 0x80 are
// ASCII, declared by the names servers use, with or without a UTF-8 byte order mark before them.
TEST(XmlRpcAnswers, AnswersInAnyAsciiCompatibleEncodingAreRead) {
  oxtest::StandIn& standIn = oxtest::StandIn::shared();
  ASSERT_TRUE(standIn.isRunning());
  const OXXmlRpcClient client(QUrl(standIn.baseUrl("opensubtitles") + "/xml-rpc"));
  // The same words go out under every declared name and must come back as the only key of data, so
  // decoding with the wrong table shows up as a different key.
  const QString words = QStringLiteral("F\u00eate \u20ac \u0401\u0436");  // letters of latin1, cp1252, koi8-r
  for (const bool bom : {false, true}) {
    for (const char* name :
         {"UTF8", "utf8", "ISO8859-1", "ISO_8859-1", "latin1", "Latin-1", "ASCII", "cp1252", "koi8-r"}) {
      standIn.clear();
      ASSERT_TRUE(standIn.command({{"cmd", "encoding"}, {"name", name}, {"bom", bom}}).value("ok").toBool()) << name;
      QVariant login, found;
      QString error;
      // LogIn's answer carries the token that the next call passes on.
      ASSERT_TRUE(client.call("LogIn", {"", "", "spa", "Movrel 2.4"}, &login, &error)) << name << error.toStdString();
      ASSERT_TRUE(client.call("CheckMovieHash", {login.toMap().value("token"), QStringList{words}}, &found, &error))
          << name << error.toStdString();
      EXPECT_EQ(found.toMap().value("data").toMap().keys(), QStringList{words}) << name;
    }
  }
  // Clearing at the end keeps the last encoding setting from reaching later tests.
  standIn.clear();
}

// A file name's odd bytes or a cut magnet link leave a lone surrogate or a control character in a text: the call goes
// out well formed, with U+FFFD in its place. A CR reaches the server as CR, alone or before LF.
TEST(XmlRpcCalls, CharactersXmlCannotCarryGoAsReplacementsAndCarriageReturnsAsThemselves) {
  oxtest::StandIn& standIn = oxtest::StandIn::shared();
  ASSERT_TRUE(standIn.isRunning());
  standIn.clear();
  const OXXmlRpcClient client(QUrl(standIn.baseUrl("opensubtitles") + "/xml-rpc"));
  // cut holds two unpaired surrogates, the controls 0x01 and 0x1f, DEL, a tab, and U+FFFE and
  // U+FFFF.
  const QString cut = QStringLiteral("Film") + QChar(0xD83D) + QStringLiteral(".mkv") + QChar(0xDC00) +
                      QStringLiteral("\x01\x1f\x7f\t") + QChar(0xFFFE) + QChar(0xFFFF);
  const QString lines = QStringLiteral("a\rb\r\nc\n");
  QVariant answer;
  QString error;
  // The same text is also used as a struct member name and nested inside an array, so the
  // replacement must apply to names and at every depth.
  const QVariantList hashes{QVariantMap{{cut, cut}}, lines, QVariantMap{{lines, 1}}};
  ASSERT_TRUE(client.call("CheckMovieHash", {cut, hashes}, &answer, &error)) << error.toStdString();
  // Each lone surrogate, 0x01, 0x1f, U+FFFE and U+FFFF becomes U+FFFD, while DEL and tab, which
  // XML allows, pass through unchanged.
  const QString replaced = QStringLiteral("Film\uFFFD.mkv\uFFFD\uFFFD\uFFFD\x7f\t\uFFFD\uFFFD");
  const QVariantList sent = standIn.requests("opensubtitles");
  ASSERT_EQ(sent.size(), 1);
  // lines must arrive with its CR both alone and before LF. An XML parser turns a raw CR into LF,
  // so the CR has to travel in a form that survives parsing.
  EXPECT_EQ(sent[0].toMap().value("rpc").toMap().value("params"),
            QVariantList({replaced, QVariantList{QVariantMap{{replaced, replaced}}, lines, QVariantMap{{lines, 1}}}}));
}
