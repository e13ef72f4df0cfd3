#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QVarLengthArray>
#include <initializer_list>

// Reads what a MIME entity's or part's headers say about its bytes, in one pass over them whatever their
// size: where the headers end, the few headers that matter kept as they stand, and a parameter of one.
namespace mimeheaders {

// Where the headers end: the first empty line, whichever line end it has.
struct Block {
    // Where the empty line begins (0 when the bytes begin with it: no headers); the bytes' size when
    // there is none, and every byte is a header.
    qsizetype emptyLine = 0;
    bool ended = false; // an empty line was found
};
Block blockOf(QByteArrayView bytes);

// The first header of each name asked for (compared without regard to case), as it stands in the block:
// its name, its value and its folded lines, ending in its last line's line end. A name the block lacks
// gives an empty view. headers: the bytes before the empty line.
using Found = QVarLengthArray<QByteArrayView, 4>;
Found firstOf(QByteArrayView headers, std::initializer_list<QByteArrayView> names);

// A header's value: what follows the colon.
QByteArrayView valueOf(QByteArrayView header);

// A parameter of a structured header value ("form-data; filename=\"strName\""), as a sender writes it
// plainly: a token or a quoted string, unquoted. Its value may refer to the header's bytes rather than copy
// them: it is good while they are.
struct Parameter {
    enum Kind {
        Absent,
        Plain,
        Encoded, // given in a form only a MIME library reads: continued, charset-tagged or an encoded word
    } kind = Absent;
    QByteArray value;
};
Parameter parameter(QByteArrayView value, QByteArrayView name);

} // namespace mimeheaders
