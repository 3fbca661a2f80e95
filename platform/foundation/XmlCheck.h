#pragma once
#include <QByteArray>
#include <QString>

namespace ox {

// Checks XML from outside before QXmlStreamReader reads it. Qt's reader spends time quadratic in the attributes of one
// element, and parses a whole document type declaration (each of its declarations costing more as they grow) before
// a caller can refuse it: a megabyte of either holds a reader for many seconds. This pass costs time linear in the
// input however it is built, and refuses what none of our answers hold:
// - a document type declaration with an internal subset, or a declaration outside one (any "<!" outside comments and
//   CDATA sections but a document type's start). One that only names an external one passes: the reader never
//   fetches it, and reports the entities it would declare as references it leaves unresolved;
// - a tag with more than `maxAttributes` attributes (the XML declaration counts as a tag);
// - a byte 0, or an encoding declared whose bytes below 0x80 may stand for other than ASCII (UTF-16, UTF-7, EBCDIC,
//   Shift_JIS...): there the reader would find markup these bytes do not show. Names are compared regardless of case,
//   '-' and '_' ("UTF8", "latin1", "ISO_8859-1", "cp1252" and "koi8-r" pass).
// It validates nothing else; the reader still does. Answers an empty text when the bytes may be read, else the reason.
QString checkXml(const QByteArray& bytes, int maxAttributes);

// The bytes for QXmlStreamReader: without a UTF-8 byte order mark. After one, Qt's reader switching to the encoding
// its declaration names decodes the bytes again, mark included, and goes on a few characters early, so it reads no
// element at all; without the mark the declared encoding is read, as other readers read it after one.
QByteArray withoutByteOrderMark(const QByteArray& bytes);

}  // namespace ox
