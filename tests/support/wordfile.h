#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace testenv {

// One piece of a Word 97-2003 document's piece table.
struct WordPiece {
    // As stored: Windows-1252 bytes of an 8-bit piece, UTF-16LE of another.
    QByteArray bytes;
    bool compressed = true;
    // Character positions it covers; by default as many as its bytes hold.
    std::optional<qint64> length = {};
    // Where its text lies in "WordDocument"; by default where it is written.
    std::optional<quint32> offset = {};
};

WordPiece ansiPiece(const QByteArray& bytes);
WordPiece unicodePiece(const QString& text);

// A FIB of Word 97's sizes, a CLX and the pieces' texts after the FIB.
struct WordFile {
    quint16 nFib = 193;
    // fEncrypted 0x0100; fWhichTblStm 0x0200 puts the CLX in "1Table".
    quint16 flags = 0;
    // ccpText, ccpFtn, ccpHdd, reserved, ccpAtn, ccpEdn, ccpTxbx,
    // ccpHdrTxbx; ccpText covers every piece when all are left at 0.
    std::array<qint32, 8> counts{};
    // Prc entries (or anything else) before the Pcdt.
    QByteArray beforePcdt;
    std::vector<WordPiece> pieces;
    // The Pcdt's lcb when not the size of the pieces' table.
    std::optional<quint32> lcb;

    QByteArray wordDocument() const;
    QByteArray table() const;
    // The compound file with "WordDocument" and the table stream the flags name.
    QByteArray file() const;
};

// A Prc of `cbGrpprl` bytes of property modifiers.
QByteArray prc(qint16 cbGrpprl);

} // namespace testenv
