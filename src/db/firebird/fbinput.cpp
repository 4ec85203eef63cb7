/*
 * Turns the values bound to a statement into one buffer plus the matching description that execute
 * and openCursor take. The InputMessage constructor goes over the parameters twice: first each
 * value is described in a builder derived from the statement's own metadata, then the finished
 * metadata supplies the offsets at which null flags and data are copied. Blob contents are written
 * to the database during the second pass, so only their ids travel in the buffer.
 */
#include "fbinput.h"

#include "fbblob.h"
#include "fbcall.h"

#include <QString>

#include <algorithm>
#include <cstring>

using namespace Firebird;

namespace orv::fb {

namespace {

constexpr unsigned kMaxVarying = 32765; // largest VARCHAR in a message

// A number bound to a BLOB parameter is stored as its text.
Param AsBlobValue(const Param& p) {
    if (p.kind != Param::Int && p.kind != Param::Double) return p;
    Param text;
    text.kind = Param::Text;
    // 17 significant digits are enough to read a double back unchanged; 0.1 is stored as
    // 0.10000000000000001.
    text.bytes = (p.kind == Param::Int ? QString::number(p.i) : QString::number(p.d, 'g', 17)).toUtf8();
    return text;
}

// Describes parameter i of the builder as the value bound to it. A value for
// a BLOB parameter keeps the column's own description: the blob id goes in.
void Describe(ThrowStatusWrapper* st, IMetadataBuilder* b, unsigned i, const Param& p, bool blob) {
    switch (p.kind) {
    case Param::Int:
        // The low bit of a Firebird type code means "may be NULL"; it is masked off with ~1u
        // wherever types are compared.
        b->setType(st, i, SQL_INT64 | 1);
        b->setLength(st, i, sizeof(long long));
        b->setScale(st, i, 0);
        break;
    case Param::Double:
        b->setType(st, i, SQL_DOUBLE | 1);
        b->setLength(st, i, sizeof(double));
        b->setScale(st, i, 0);
        break;
    case Param::Text:
    case Param::Bytes:
        if (blob) break;
        if (static_cast<unsigned>(p.bytes.size()) > kMaxVarying)
            throw DbError(QStringLiteral("Parameter %1 ist mit %2 Bytes zu lang für diese Spalte.")
                              .arg(i + 1).arg(p.bytes.size()));
        b->setType(st, i, SQL_VARYING | 1);
        // An empty text is described with length 1; its length prefix in the buffer still says 0.
        b->setLength(st, i, std::max<unsigned>(1, static_cast<unsigned>(p.bytes.size())));
        b->setCharSet(st, i, p.kind == Param::Text ? kCharsetUtf8 : kCharsetOctets);
        b->setScale(st, i, 0);
        break;
    // A NULL keeps the type the statement declared, since its null flag alone carries the value.
    default:
        break;
    }
}

} // namespace

InputMessage::InputMessage(ThrowStatusWrapper* st, IMessageMetadata* declared,
                           const std::vector<unsigned>& declaredTypes, const std::vector<Param>& params,
                           IAttachment* att, ITransaction* tra) {
    // meta_ stays null here, which makes Metadata() and Buffer() return null.
    if (params.empty()) return;
    std::vector<Param> values;
    values.reserve(params.size());
    for (size_t i = 0; i < params.size(); ++i)
        values.push_back(declaredTypes[i] == SQL_BLOB ? AsBlobValue(params[i]) : params[i]);

    IMetadataBuilder* b = declared->getBuilder(st);
    struct BuilderReleaser {
        IMetadataBuilder* b;
        ~BuilderReleaser() { b->release(); }
    } br{b};
    for (unsigned i = 0; i < values.size(); ++i) Describe(st, b, i, values[i], declaredTypes[i] == SQL_BLOB);
    meta_.m = b->getMetadata(st);
    IMessageMetadata* meta = meta_.m;

    // Size and offsets must come from the built metadata, not from declared: the types and lengths
    // set above move the fields.
    buffer_.assign(meta->getMessageLength(st), 0);
    for (unsigned i = 0; i < values.size(); ++i) {
        const Param& p = values[i];
        unsigned char* data = buffer_.data() + meta->getOffset(st, i);
        const short nullFlag = p.kind == Param::Null ? -1 : 0;
        std::memcpy(buffer_.data() + meta->getNullOffset(st, i), &nullFlag, sizeof nullFlag);
        if (p.kind == Param::Null) continue;
        if ((meta->getType(st, i) & ~1u) == SQL_BLOB) {
            const ISC_QUAD id = WriteBlob(att, tra, p.bytes);
            std::memcpy(data, &id, sizeof id);
        } else if (p.kind == Param::Int) {
            std::memcpy(data, &p.i, sizeof p.i);
        } else if (p.kind == Param::Double) {
            std::memcpy(data, &p.d, sizeof p.d);
        } else {
            // A VARYING is a two-byte length followed by the bytes, without terminator: "abc"
            // takes 5 bytes. The limit checked in Describe keeps the length within an unsigned
            // short.
            const auto len = static_cast<unsigned short>(p.bytes.size());
            std::memcpy(data, &len, sizeof len);
            std::memcpy(data + 2, p.bytes.constData(), len);
        }
    }
}

} // namespace orv::fb
