#pragma once
// The input message of a statement: each bound value described as what it is
// (the server converts it to the column's type) and laid out in one buffer.
// Used only inside this folder.
#include <QByteArray>

#include <firebird/Interface.h>

#include <vector>

namespace orv::fb {

// A value bound to a parameter.
struct Param {
    enum Kind { Unset, Null, Int, Double, Text, Bytes } kind = Unset;
    long long i = 0;
    double d = 0.0;
    QByteArray bytes;
};

class InputMessage {
public:
    // Describes and fills the message for params; declared is the statement's
    // own input description, declaredTypes the SQL type of each parameter.
    // A value bound to a BLOB parameter is written as a new blob in tra (a
    // number as its text). Throws DbError, also for a text longer than a
    // VARCHAR can carry. Without parameters the message is empty.
    InputMessage(Firebird::ThrowStatusWrapper* st, Firebird::IMessageMetadata* declared,
                 const std::vector<unsigned>& declaredTypes, const std::vector<Param>& params,
                 Firebird::IAttachment* att, Firebird::ITransaction* tra);
    InputMessage(const InputMessage&) = delete;
    InputMessage& operator=(const InputMessage&) = delete;

    // For execute and openCursor: null when the statement has no parameters.
    Firebird::IMessageMetadata* Metadata() const { return meta_.m; }
    unsigned char* Buffer() { return meta_.m ? buffer_.data() : nullptr; }

private:
    // Released also when the constructor fails half-way.
    struct MetaRef {
        Firebird::IMessageMetadata* m = nullptr;
        ~MetaRef() {
            if (m) m->release();
        }
    } meta_;
    std::vector<unsigned char> buffer_;
};

} // namespace orv::fb
