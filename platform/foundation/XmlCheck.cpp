#include "platform/foundation/XmlCheck.h"

#include <string>
#include <string_view>

namespace ox {
namespace {

using View = std::string_view;
constexpr size_t kNone = View::npos;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool isDigits(View v, size_t most) {
  if (v.empty() || v.size() > most) return false;
  for (const char c : v)
    if (c < '0' || c > '9') return false;
  return true;
}

// A whole number of at most two digits, without leading zeros, within [low, high].
bool isNumberIn(View v, int low, int high) {
  if (!isDigits(v, 2) || (v.size() > 1 && v[0] == '0')) return false;
  const int n = v.size() == 1 ? v[0] - '0' : (v[0] - '0') * 10 + (v[1] - '0');
  return n >= low && n <= high;
}

// Encodings in which every byte below 0x80 is its ASCII character wherever it stands, so that the markup is what
// these bytes show; the reader's decoder (Qt's, or ICU's for names Qt lacks) knows them by these names, compared
// regardless of case, '-' and '_'. Multi-byte ones whose later bytes may fall below 0x80 (Shift_JIS, Big5, GBK) and
// ones that shift state (UTF-7, ISO-2022) are not among them.
bool isAsciiCompatible(View name) {
  std::string n;
  for (const char c : name)
    if (c != '-' && c != '_') n += char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  for (const View whole : {"utf8", "usascii", "ascii", "koi8r", "koi8u", "eucjp", "euckr", "euccn", "gb2312",
                           "macintosh"})
    if (n == whole) return true;
  const View v(n);
  if (v.starts_with("iso8859")) return isNumberIn(v.substr(7), 1, 16);
  if (v.starts_with("latin")) return isNumberIn(v.substr(5), 1, 10);
  if (v.starts_with("windows125")) return isNumberIn(v.substr(10), 0, 8);
  if (v.starts_with("cp125")) return isNumberIn(v.substr(5), 0, 8);
  return false;
}

bool isEncoding(View name) {
  return name.size() == 8 && QByteArray(name.data(), 8).toLower() == "encoding";
}

class Checker {
 public:
  Checker(const QByteArray& bytes, int maxAttributes)
      : s_(bytes.constData(), size_t(bytes.size())), maxAttributes_(maxAttributes) {}

  QString run() {
    if (s_.find('\0') != kNone) return QStringLiteral("a byte 0, as UTF-16 or UTF-32 text holds");
    if (s_.starts_with("\xEF\xBB\xBF")) i_ = 3;
    // Only the declaration at the start names an encoding; elsewhere the reader refuses it.
    if (s_.substr(i_).starts_with("<?xml") && i_ + 5 < s_.size() && isSpace(s_[i_ + 5])) {
      i_ += 5;
      if (!tag(Tag::XmlDeclaration)) return why_;
    }
    while ((i_ = s_.find('<', i_)) != kNone) {
      const View rest = s_.substr(i_);
      bool more = true;
      if (rest.starts_with("<!--")) {
        more = skipPast("-->", 4);
      } else if (rest.starts_with("<![CDATA[")) {
        more = skipPast("]]>", 9);
      } else if (rest.starts_with("<!DOCTYPE")) {
        i_ += 9;
        if (!tag(Tag::DocumentType)) return why_;
      } else if (rest.starts_with("<!")) {
        // Outside comments and CDATA only declarations of a document type's internal subset start so.
        return QStringLiteral("a declaration outside a document type");
      } else if (rest.starts_with("<?")) {
        more = skipPast("?>", 2);  // an instruction ends at the first "?>", quoted or not
      } else {
        ++i_;
        if (!tag(Tag::Element)) return why_;
      }
      if (!more) break;  // the rest is one open comment, section or instruction, which the reader refuses
    }
    return {};
  }

 private:
  // Moves past the first `end` found `from` bytes on; false when there is none.
  bool skipPast(View end, size_t from) {
    const size_t at = s_.find(end, i_ + from);
    if (at == kNone) return false;
    i_ = at + end.size();
    return true;
  }

  enum class Tag { Element, XmlDeclaration, DocumentType };

  // From inside a tag through its '>', counting its attributes by their quoted values, which may hold '>' and the
  // other quote. A '<' ends the tag where it stands: the reader stops there. In a document type declaration the
  // quoted texts are identifiers, and only an internal subset ('[' outside them) holds declarations for the reader
  // to parse; the reader reads no external one.
  bool tag(Tag kind) {
    int attributes = 0;
    size_t nameStart = kNone;
    View name;
    while (i_ < s_.size()) {
      const char c = s_[i_];
      if (c == '>') {
        ++i_;
        return true;
      }
      if (c == '<') return true;
      if (c == '[' && kind == Tag::DocumentType) {
        why_ = QStringLiteral("a document type declaration with an internal subset");
        return false;
      }
      if (c == '"' || c == '\'') {
        if (kind != Tag::DocumentType && ++attributes > maxAttributes_) {
          why_ = QStringLiteral("a tag with more than %1 attributes").arg(maxAttributes_);
          return false;
        }
        const size_t close = s_.find(c, i_ + 1);
        if (close == kNone) {
          i_ = s_.size();
          return true;
        }
        const View value = s_.substr(i_ + 1, close - i_ - 1);
        if (kind == Tag::XmlDeclaration && isEncoding(name) && !isAsciiCompatible(value)) {
          why_ = QStringLiteral("the encoding \"%1\"").arg(QString::fromLatin1(value.substr(0, 40)));
          return false;
        }
        i_ = close + 1;
        continue;
      }
      if (isSpace(c) || c == '=' || c == '/' || c == '?') {
        if (nameStart != kNone) name = s_.substr(nameStart, i_ - nameStart);
        nameStart = kNone;
      } else if (nameStart == kNone) {
        nameStart = i_;
      }
      ++i_;
    }
    return true;
  }

  View s_;
  size_t i_ = 0;
  int maxAttributes_;
  QString why_;
};

}  // namespace

QString checkXml(const QByteArray& bytes, int maxAttributes) { return Checker(bytes, maxAttributes).run(); }

QByteArray withoutByteOrderMark(const QByteArray& bytes) {
  return bytes.startsWith("\xEF\xBB\xBF") ? bytes.sliced(3) : bytes;
}

}  // namespace ox
