#pragma once
// Blobs of any size, written and read in segments within a transaction.
// Used only inside this folder.
#include <QByteArray>

#include <firebird/Interface.h>

namespace orv::fb {

// Writes bytes as a new blob and returns its id. Throws DbError; a blob begun
// is cancelled.
ISC_QUAD WriteBlob(Firebird::IAttachment* att, Firebird::ITransaction* tra, const QByteArray& bytes);

// Reads the whole blob with the given id. Throws DbError.
QByteArray ReadBlob(Firebird::IAttachment* att, Firebird::ITransaction* tra, ISC_QUAD id);

} // namespace orv::fb
