/*
 * Turns XML bytes into a tree of QVariantMap, QVariantList and QString with one explicit stack of
 * open elements, not recursion. objectWithData runs ox::checkXml first, strips a byte-order mark,
 * then reads events: a start pushes an OpenElement, character data gathers on the top one, and an
 * end pops it and folds it into its parent through addChild. The static helpers each build a fresh
 * reader, so nothing carries over between their calls. retrieveForPath then walks a finished tree
 * one dotted component at a time.
 */
#include "scanner/XMLReader.h"

#include <QFile>
#include <QStringList>
#include <QVariantList>
#include <QXmlStreamReader>
#include <vector>

#include "platform/foundation/Text.h"
#include "platform/foundation/XmlCheck.h"

namespace {

// An element still open: its name, the attributes and children gathered so far, and its raw text,
// which is trimmed only once the element ends.
struct OpenElement {
  QString name;
  QVariantMap entries;
  QString text;
};

// Adds a finished child to its parent: a first child of a name is stored, the next ones make a list.
void addChild(QVariantMap& parent, const QString& name, const QVariant& value) {
  // Three children named "a" with values x, y, z: x is inserted, y turns the entry into the list
  // {x, y}, and z is appended to that list.
  auto it = parent.find(name);
  if (it == parent.end()) {
    parent.insert(name, value);
  } else if (it->typeId() == QMetaType::QVariantList) {
    // In place: copying the list out and back for every further child would cost a long list its length squared.
    static_cast<QVariantList*>(it->data())->append(value);
  } else {
    *it = QVariantList{*it, value};
  }
}

bool isTrimmable(QChar c) { return c.isSpace(); }

// Walks inward from both ends past every QChar::isSpace character. All-blank or empty input gives
// an empty string.
QString trimmedText(const QString& s) {
  qsizetype begin = 0, end = s.size();
  while (begin < end && isTrimmable(s.at(begin))) ++begin;
  while (end > begin && isTrimmable(s.at(end - 1))) --end;
  return s.mid(begin, end - begin);
}

}  // namespace

QVariant XMLReader::objectWithData(const QByteArray& data) {
  // An empty message means the check accepted the bytes.
  errorPointer_ = ox::checkXml(data, kAttributeLimit);
  if (!errorPointer_.isEmpty()) return {};
  QXmlStreamReader xml(ox::withoutByteOrderMark(data));
  xml.setNamespaceProcessing(false);
  // The bottom entry stands for the document and receives the root, so the stack's size is always
  // one more than the number of open elements.
  std::vector<OpenElement> stack(1);  // the document at the bottom
  while (!xml.atEnd()) {
    switch (xml.readNext()) {
      case QXmlStreamReader::StartElement: {
        // The tree is torn down a level a call: a document nested without end would overflow the stack.
        if (stack.size() > size_t(kDepthLimit)) {
          errorPointer_ = QStringLiteral("elements nested more than %1 deep").arg(kDepthLimit);
          return {};
        }
        OpenElement element;
        element.name = xml.qualifiedName().toString();
        for (const QXmlStreamAttribute& a : xml.attributes())
          element.entries.insert(QLatin1Char('@') + a.qualifiedName().toString(), a.value().toString());
        stack.push_back(std::move(element));
        break;
      }
      case QXmlStreamReader::Characters:
        // Text outside the root is dropped. Text before and after an element's children is joined
        // into one string.
        if (stack.size() > 1) stack.back().text += xml.text();
        break;
      case QXmlStreamReader::EndElement: {
        OpenElement element = std::move(stack.back());
        stack.pop_back();
        const QString text = trimmedText(element.text);
        // <a x="1"> hi </a> gives {"@x": "1", "text": "hi"}; <a> hi </a> gives "hi"; <a/> adds
        // nothing to the parent.
        if (!element.entries.isEmpty()) {
          if (!text.isEmpty()) element.entries.insert(QStringLiteral("text"), text);
          addChild(stack.back().entries, element.name, element.entries);
        } else if (!text.isEmpty()) {
          addChild(stack.back().entries, element.name, text);
        }
        break;
      }
      default:
        break;
    }
  }
  if (xml.hasError()) {
    errorPointer_ = xml.errorString();
    return {};
  }
  // Elements still open when the reader stops without an error give no result.
  if (stack.size() != 1) return {};
  return stack.front().entries;
}

QVariant XMLReader::dictionaryForXMLData(const QByteArray& data) {
  XMLReader reader;
  return reader.objectWithData(data);
}

QVariant XMLReader::dictionaryForXMLString(const QString& text) {
  // "<a>\n  b\n</a>" becomes "<a>b</a>": text that spans lines loses its line breaks and the
  // blanks at each line's ends.
  QStringList lines = text.split(QLatin1Char('\n'));
  for (QString& line : lines) line = trimmedText(line);
  return dictionaryForXMLData(lines.join(QString()).toUtf8());
}

QVariant XMLReader::dictionaryForPath(const QString& name) {
  // A resource that is missing or cannot be opened gives an invalid QVariant.
  QFile file(QStringLiteral(":/") + name + QStringLiteral(".xml"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return dictionaryForXMLData(file.readAll());
}

QVariant retrieveForPath(const QVariantMap& dictionary, const QString& path) {
  const QStringList components = path.split(QLatin1Char('.'));
  // "Data.Episode.0.id": Data comes from the dictionary, Episode from that map, 0 indexes the list
  // and id comes from its map. A single Episode child stays a map, so there "0" is looked up as a
  // key and gives none. The loop stops as soon as a step gives none.
  QVariant current = dictionary.value(components.first());
  for (qsizetype i = 1; i < components.size() && current.isValid(); ++i) {
    const QString& component = components.at(i);
    if (current.typeId() == QMetaType::QVariantList) {
      const QVariantList list = current.toList();
      if (component == QLatin1String("last")) {
        current = list.isEmpty() ? QVariant() : list.last();
      } else {
        const int index = ox::leadingInt(component);
        // A negative index, or one at or past the list's size, gives none.
        current = index >= 0 && index < list.size() ? list.at(index) : QVariant();
      }
    } else if (current.typeId() == QMetaType::QVariantMap) {
      current = current.toMap().value(component);
    } else {
      current = QVariant();  // a text takes no look-up
    }
  }
  return current;
}

QVariant retrieveForPath(const QVariant& dictionary, const QString& path) {
  // Anything other than a map, including the invalid result of a failed parse, gives none.
  if (dictionary.typeId() != QMetaType::QVariantMap) return {};
  return retrieveForPath(dictionary.toMap(), path);
}
