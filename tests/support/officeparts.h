/*
 * Wraps a test's markup in a root element that declares a fixed list of namespaces, so that the
 * test writes only the content it is about. One constant and function serve Office Open XML and
 * another pair OpenDocument; the slide builder goes through the first.
 */
#pragma once

// The XML parts of test packages: Office Open XML and OpenDocument roots
// with the namespaces their readers know.
#include <QByteArray>

namespace testenv {

// Each piece starts with a space, so the list can follow an element name directly.
inline const QByteArray OOXML_NAMESPACES =
    R"( xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main")"
    R"( xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main")"
    R"( xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main")"
    R"( xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006")"
    R"( xmlns:wps="http://schemas.microsoft.com/office/word/2010/wordprocessingShape")"
    R"( xmlns:v="urn:schemas-microsoft-com:vml")"
    R"( xmlns:sw="http://purl.oclc.org/ooxml/wordprocessingml/main")";

// The root is written into both the opening and the closing tag, so it must be a bare name such as
// w:document, without attributes. The content goes in unescaped, as markup.
inline QByteArray xmlPart(const QByteArray& root, const QByteArray& content)
{
    return R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
           "\n<" +
           root + OOXML_NAMESPACES + ">" + content + "</" + root + ">";
}

// A slide of one shape holding these paragraphs.
inline QByteArray slide(const QByteArray& paragraphs)
{
    return xmlPart("p:sld", "<p:cSld><p:spTree><p:sp><p:txBody>" + paragraphs +
                                "</p:txBody></p:sp></p:spTree></p:cSld>");
}

inline const QByteArray ODF_NAMESPACES =
    R"( xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0")"
    R"( xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0")"
    R"( xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0")"
    R"( xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0")"
    R"( xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0")"
    R"( xmlns:dc="http://purl.org/dc/elements/1.1/")";

inline QByteArray odfPart(const QByteArray& root, const QByteArray& content)
{
    return R"(<?xml version="1.0" encoding="UTF-8"?>)"
           "<" +
           root + ODF_NAMESPACES + " office:version=\"1.3\">" + content + "</" + root + ">";
}

} // namespace testenv
