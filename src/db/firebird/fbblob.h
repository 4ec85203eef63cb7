#pragma once
// Blobs of any size, written and read in segments within a transaction.
// Used only inside this folder.
#include <QByteArray>

#include <firebird/Interface.h>

namespace orv::fb {

// Writes bytes as a new blob and returns its id. Throws DbError; a blob begun
// is cancelled.
ISC_QUAD WriteBlob(Firebird::IAttachment* att, Firebird::ITransaction* tra, const QByteArray& bytes);

// Reads the whole blob with the given id into out, in the memory out already
// holds where it is large enough (out's old bytes are dropped). Throws DbError.
void ReadBlob(Firebird::IAttachment* att, Firebird::ITransaction* tra, ISC_QUAD id, QByteArray& out);

} // namespace orv::fb
