/*
 * Runs SQL on a Firebird database through the client library's object interface, whose entry point
 * is looked up at run time. A database holds one attachment, transactions register with it, and a
 * prepared statement works inside a transaction: bind, execute, step to a row, then read columns
 * by name out of one row buffer. Opening and closing change a generation number, by which a
 * statement notices that its attachment is gone. Client failures surface as DbError, while
 * clean-up paths swallow them. A successful ending call such as commit or detach consumes the
 * interface; after a failed one the reference is released here.
 */
#include "fbdatabase.h"

#include "app/textcodec.h"
#include "fbclient.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>

#include <firebird/Interface.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>

using namespace Firebird;

namespace orv::fb {

namespace {

// Goes into the connection parameters and into every prepare, so both must agree. In dialect 1
// double quotes enclose string literals, not identifiers.
constexpr unsigned kDialect = 1;
constexpr unsigned kPageSize = 16384;
constexpr unsigned kCharsetNone = 0;
constexpr unsigned kCharsetOctets = 1;
constexpr unsigned kCharsetUtf8 = 4;
// The two-byte length prefix comes on top: 32765 + 2 = 32767 bytes.
constexpr unsigned kMaxVarying = 32765;  // largest VARCHAR in a message
constexpr unsigned kBlobChunk = 65535;   // largest blob segment

// ---------------------------------------------------------------- client

using MasterFn = IMaster* (*)();

// Resolves the library's entry point once. If the initializer throws, the static stays
// uninitialized, so the next call tries again instead of returning a null master.
IMaster* Master() {
    static IMaster* master = [] {
        if (!ProbeClientLibrary())
            throw DbError(QStringLiteral("Die Firebird-Client-Bibliothek %1 ist nicht verfügbar.")
                              .arg(ClientLibraryName()));
        auto fn = reinterpret_cast<MasterFn>(ClientSymbol("fb_get_master_interface"));
        if (!fn)
            throw DbError(QStringLiteral("Die Firebird-Client-Bibliothek %1 bietet keine "
                                         "Schnittstelle fb_get_master_interface.")
                              .arg(ClientLibraryName()));
        return fn();
    }();
    return master;
}

// Guards the pointer below against creation and shutdown at the same time. Master() does not take
// this lock, so it may be called while the lock is held.
std::mutex g_providerMutex;
IProvider* g_provider = nullptr;

IProvider* Provider() {
    // The lock ends on return while callers go on using the pointer, so ShutdownClient belongs
    // after the last Open or Create has finished.
    std::lock_guard lock(g_providerMutex);
    if (!g_provider) g_provider = Master()->getDispatcher();
    return g_provider;
}

// The server's message text of a status, its lines joined by blanks.
QString StatusText(IStatus* status) {
    char buffer[4096];
    // Leaves an empty string if nothing gets written.
    buffer[0] = 0;
    Master()->getUtilInterface()->formatStatus(buffer, sizeof buffer, status);
    QString text = QString::fromUtf8(buffer).trimmed();
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

long StatusCode(IStatus* status) {
    // The vector is a run of tagged entries; the code is the second element, and only if the first
    // one marks a Firebird error. Anything else yields 0, which therefore means "no code known".
    const intptr_t* v = status->getErrors();
    return (v && v[0] == isc_arg_gds) ? static_cast<long>(v[1]) : 0;
}

// Runs f with a throwing status wrapper; a Firebird failure becomes DbError
// with the server's text.
template <class F>
auto Call(F&& f) {
    ThrowStatusWrapper st(Master()->getStatus());
    // Disposes the status on the normal path as well as on a throw, including exceptions that are
    // not FbException. Calls may be nested: a DbError from an inner Call passes the catch below
    // unchanged.
    struct Disposer {
        ThrowStatusWrapper& s;
        ~Disposer() { s.dispose(); }
    } disposer{st};
    try {
        return f(&st);
    } catch (const FbException& e) {
        throw DbError(StatusText(e.getStatus()), StatusCode(e.getStatus()));
    }
}

// For clean-up paths that must not throw.
template <class F>
void Quietly(F&& f) noexcept {
    try {
        // This wrapper records errors instead of throwing them. A caller that must know the
        // outcome checks the status inside f and sets its own flag, which stays false if even
        // getting the status fails.
        CheckStatusWrapper st(Master()->getStatus());
        f(&st);
        st.dispose();
    } catch (...) {
    }
}

QByteArray Utf8(const QString& s) { return s.toUtf8(); }

} // namespace

// ------------------------------------------------------------------ error

DbError::DbError(const QString& message, long gdsCode)
    : std::runtime_error(message.toUtf8().toStdString()), gdsCode_(gdsCode) {}

bool IsServerConnection(const QString& connection) {
    const QString c = connection.trimmed();
    if (c.startsWith(QLatin1String("inet"), Qt::CaseInsensitive) && c.contains(QLatin1String("://")))
        return true;
    // "host:path" or "host/port:path": a colon before the first slash that
    // belongs to the path. A local path on Linux starts with '/' or has no colon.
    const qsizetype colon = c.indexOf(QLatin1Char(':'));
    // Position 0 means there is no host in front of the colon, -1 that there is no colon.
    // "srv:/data/a.fdb" gives the host "srv" and counts as a server.
    if (colon <= 0) return false;
    const QString host = c.left(colon);
    // Sorts out local paths with a colon further on: "/data/x:y.fdb" gives "/data/x" here and
    // stays local.
    return !host.startsWith(QLatin1Char('/')) && !host.startsWith(QLatin1Char('.'));
}

// --------------------------------------------------------------- database

struct Transaction::Impl {
    Database* db = nullptr;
    ITransaction* tra = nullptr;
    unsigned long long generation = 0; // of the attachment it was started on
    Access access = Access::Default;
};

// The attachment and what hangs on it. The transaction pointers are not owned: each Transaction
// enters itself on construction and takes itself out on destruction.
struct Database::Impl {
    IAttachment* att = nullptr;
    QString name;
    // Open, Close, Open counts 1, 2, 3, so a statement prepared under 1 does not match the new
    // attachment even if the same file was opened again.
    unsigned long long generation = 0; // changes with every open and close
    std::vector<Transaction::Impl*> transactions;
};

namespace {

// Builds the parameter block for attaching or creating. The page size and the database's default
// character set go in only for a new database.
QByteArray BuildDpb(ThrowStatusWrapper* st, const ConnectParams& p, bool create) {
    IXpbBuilder* dpb = Master()->getUtilInterface()->getXpbBuilder(st, IXpbBuilder::DPB, nullptr, 0);
    struct Releaser {
        IXpbBuilder* b;
        ~Releaser() { b->dispose(); }
    } releaser{dpb};
    dpb->insertString(st, isc_dpb_user_name, Utf8(p.User).constData());
    // An empty password is left out altogether rather than sent as an empty entry.
    if (!p.Password.isEmpty()) dpb->insertString(st, isc_dpb_password, Utf8(p.Password).constData());
    // Makes UTF-8 the character set of the connection, which the conversions in Bind and Text rely
    // on.
    dpb->insertString(st, isc_dpb_lc_ctype, "UTF8");
    dpb->insertInt(st, isc_dpb_sql_dialect, kDialect);
    // A local path always goes to the embedded engine, a server path always
    // over the network: never to a local server by accident.
    dpb->insertString(st, isc_dpb_config,
                      IsServerConnection(p.Database) ? "Providers=Remote" : "Providers=Engine12");
    if (create) {
        dpb->insertInt(st, isc_dpb_page_size, kPageSize);
        dpb->insertString(st, isc_dpb_set_db_charset, "UTF8");
    }
    // The bytes belong to the builder, so they are copied before the releaser disposes it.
    return QByteArray(reinterpret_cast<const char*>(dpb->getBuffer(st)),
                      static_cast<qsizetype>(dpb->getBufferLength(st)));
}

void RollbackImpl(Transaction::Impl& t) noexcept {
    if (!t.tra) return;
    ITransaction* tra = t.tra;
    // Cleared before the call, so the transaction counts as ended whatever the server answers, and
    // a second rollback does nothing.
    t.tra = nullptr;
    bool ended = false;
    Quietly([&](CheckStatusWrapper* st) {
        tra->rollback(st);
        ended = !(st->getState() & IStatus::STATE_ERRORS);
    });
    // A successful rollback has released the interface already; a release after it would be one
    // too many.
    if (!ended) tra->release();
}

} // namespace

Database::Database() : d_(std::make_unique<Impl>()) {}

// A Transaction may outlive its Database. Cutting the back pointers keeps its destructor from
// reaching into the destroyed list and lets Db() report the loss.
Database::~Database() {
    Close();
    for (Transaction::Impl* t : d_->transactions) t->db = nullptr;
}

void Database::Open(const ConnectParams& params) {
    // The old connection goes first, so a failed attach leaves the object closed, with no name,
    // rather than still on the former database.
    Close();
    const QByteArray name = Utf8(params.Database);
    d_->att = Call([&](ThrowStatusWrapper* st) {
        const QByteArray dpb = BuildDpb(st, params, false);
        return Provider()->attachDatabase(st, name.constData(), static_cast<unsigned>(dpb.size()),
                                          reinterpret_cast<const unsigned char*>(dpb.constData()));
    });
    d_->name = params.Database;
    // Raised only after success; a failed attempt leaves no attachment that a statement could
    // match.
    ++d_->generation;
}

// Works like Open, but makes the database file and stays attached to it.
void Database::Create(const ConnectParams& params) {
    Close();
    const QByteArray name = Utf8(params.Database);
    d_->att = Call([&](ThrowStatusWrapper* st) {
        const QByteArray dpb = BuildDpb(st, params, true);
        return Provider()->createDatabase(st, name.constData(), static_cast<unsigned>(dpb.size()),
                                          reinterpret_cast<const unsigned char*>(dpb.constData()));
    });
    d_->name = params.Database;
    ++d_->generation;
}

void Database::Close() noexcept {
    // Transactions end before the attachment they run on. The Transaction objects stay registered
    // and can be started again after a new Open.
    for (Transaction::Impl* t : d_->transactions) RollbackImpl(*t);
    if (d_->att) {
        IAttachment* att = d_->att;
        d_->att = nullptr;
        bool detached = false;
        Quietly([&](CheckStatusWrapper* st) {
            att->detach(st);
            detached = !(st->getState() & IStatus::STATE_ERRORS);
        });
        if (!detached) att->release();
        // Counted only if there was an attachment, so closing twice changes nothing further.
        ++d_->generation;
    }
    d_->name.clear();
}

void Database::Drop() {
    if (!d_->att) throw DbError(QStringLiteral("Keine Verbindung zur Datenbank."));
    // Uncommitted work is lost from here on, even if the drop below fails.
    for (Transaction::Impl* t : d_->transactions) RollbackImpl(*t);
    // On failure this throws before the fields are reset, so the attachment stays open and usable.
    // On success the call has consumed the interface, and it only has to be forgotten.
    Call([&](ThrowStatusWrapper* st) { d_->att->dropDatabase(st); });
    d_->att = nullptr;
    d_->name.clear();
    ++d_->generation;
}

bool Database::Connected() const { return d_->att != nullptr; }

QString Database::Name() const { return d_->name; }

// ------------------------------------------------------------ transaction

Transaction::Transaction(Database& db, Access access) : d_(std::make_unique<Impl>()) {
    d_->db = &db;
    d_->access = access;
    // Registers the address of the Impl, which stays fixed because it lives on the heap. The entry
    // lets Close and Drop roll back transactions they did not start.
    db.d_->transactions.push_back(d_.get());
}

Transaction::~Transaction() {
    // Work not committed by now is undone. The entry must then leave the list, or a later Close
    // would follow a dangling pointer.
    RollbackImpl(*d_);
    if (d_->db) {
        auto& list = d_->db->d_->transactions;
        list.erase(std::remove(list.begin(), list.end(), d_.get()), list.end());
    }
}

void Transaction::Start() {
    if (!d_->db || !d_->db->Connected()) throw DbError(QStringLiteral("Keine Verbindung zur Datenbank."));
    if (d_->tra) throw DbError(QStringLiteral("Die Transaktion ist bereits gestartet."));
    IAttachment* att = d_->db->d_->att;
    // isc_tpb_version3, isc_tpb_concurrency, isc_tpb_read, isc_tpb_wait
    static const unsigned char kReadOnlySnapshot[] = {3, 2, 8, 6};
    // Any other access mode passes no parameter block at all, which leaves the transaction to the
    // server's default settings.
    const bool readOnly = d_->access == Access::ReadOnlySnapshot;
    d_->tra = Call([&](ThrowStatusWrapper* st) {
        return att->startTransaction(st, readOnly ? sizeof kReadOnlySnapshot : 0,
                                     readOnly ? kReadOnlySnapshot : nullptr);
    });
    d_->generation = d_->db->d_->generation;
}

void Transaction::Commit() {
    if (!d_->tra) throw DbError(QStringLiteral("Die Transaktion ist nicht gestartet."));
    try {
        Call([&](ThrowStatusWrapper* st) { d_->tra->commit(st); });
        d_->tra = nullptr; // a successful commit releases the interface
    } catch (...) {
        // A failed commit leaves the transaction open on the server. Rolling back here means that
        // it is ended after Commit in either case; the caller still gets the commit's error, not
        // one from the rollback.
        RollbackImpl(*d_);
        throw;
    }
}

void Transaction::Rollback() noexcept { RollbackImpl(*d_); }

bool Transaction::Active() const { return d_->tra != nullptr; }

Database& Transaction::Db() const {
    if (!d_->db) throw DbError(QStringLiteral("Die Datenbank der Transaktion gibt es nicht mehr."));
    return *d_->db;
}

// Joins a running transaction or starts one. Its end commits either way, so a scope opened inside
// a running transaction ends that one too, along with any writes made in it.
ReadScope::ReadScope(Transaction& tr) : tr_(tr) {
    if (!tr_.Active()) tr_.Start();
}

ReadScope::~ReadScope() {
    if (!tr_.Active()) return;
    // A destructor must not let an exception out, so the commit's error is dropped here.
    try {
        tr_.Commit();
    } catch (...) {
        // Commit already rolled back; a reading operation has nothing to lose.
    }
}

// Starts a transaction if none is running. Without an explicit Commit the destructor rolls back,
// so an exception on the way undoes everything written in the transaction, including work from
// before the scope.
WriteScope::WriteScope(Transaction& tr) : tr_(tr) {
    if (!tr_.Active()) tr_.Start();
}

WriteScope::~WriteScope() {
    if (!done_) tr_.Rollback();
}

void WriteScope::Commit() {
    // Set before the attempt: if the commit throws, Transaction::Commit has already rolled back
    // and the destructor has nothing left to do.
    done_ = true;
    tr_.Commit();
}

// ------------------------------------------------------------------ query

namespace {

// A bound value, kept until the next bind to the same index, so a statement can be executed again
// with only some values changed. Unset differs from Null: Execute refuses the former and sends the
// latter as SQL NULL.
struct Param {
    enum Kind { Unset, Null, Int, Double, Text, Bytes } kind = Unset;
    long long i = 0;
    double d = 0.0;
    QByteArray bytes;
};

// Where a column lies in the row buffer and how to read it. The type is stored without its lowest
// bit, the nullable flag, so it compares directly with the SQL_ constants.
struct Column {
    QString alias;
    unsigned type = 0;
    int subType = 0;
    // Power of ten for the stored integer, negative for decimals: -2 makes 12345 read as 123.45.
    int scale = 0;
    unsigned charset = 0;
    unsigned length = 0;
    unsigned offset = 0;
    unsigned nullOffset = 0;
};

bool IsSelectLike(unsigned flags) { return flags & IStatement::FLAG_HAS_CURSOR; }

double Pow10(int e) { return std::pow(10.0, e); }

} // namespace

// A prepared statement with its buffers. It keeps a plain pointer to the Transaction and follows
// it in the destructor, so a Query must be destroyed before its Transaction.
struct Query::Impl {
    Transaction* tr = nullptr;
    unsigned long long generation = 0;
    QString sql;
    IStatement* stmt = nullptr;
    IMessageMetadata* inMeta = nullptr;
    IMessageMetadata* outMeta = nullptr;
    IResultSet* cursor = nullptr;
    unsigned flags = 0;
    std::vector<Param> params;
    std::vector<unsigned> paramTypes;
    std::vector<Column> columns;
    // Upper-case names to indexes in columns, both as "ALIAS" and as "TABLE.FIELD".
    QHash<QString, int> byName;
    // Holds one row. Each fetch overwrites it, and all column reads take their bytes from here.
    std::vector<unsigned char> outBuf;
    bool singletonPending = false; // a statement without cursor that returned one row
    bool onRow = false;
    long long affected = 0;

    ~Impl() {
        // The cursor belongs to the statement and must go before it.
        CloseCursor();
        if (inMeta) inMeta->release();
        if (outMeta) outMeta->release();
        if (!stmt) return;
        // Free the statement on the server while its attachment is still the
        // one it was prepared on; otherwise only drop the reference.
        bool freed = false;
        Database* db = tr->impl().db;
        if (db && db->Connected() && db->impl().generation == generation)
            Quietly([&](CheckStatusWrapper* st) {
                stmt->free(st);
                freed = !(st->getState() & IStatus::STATE_ERRORS);
            });
        if (!freed) stmt->release();
    }

    // The attachment and transaction the statement belongs to, checked anew on
    // every use: a closed or reopened connection makes the statement unusable.
    void CheckUsable() const {
        // Close and Drop roll back all registered transactions, so after either this check usually
        // fails first. The generation catches the case where the transaction was started again on
        // a new attachment.
        if (!tr->Active()) throw DbError(QStringLiteral("Die Transaktion ist nicht gestartet."));
        Database& db = tr->Db();
        if (!db.Connected() || db.impl().generation != generation)
            throw DbError(QStringLiteral("Keine Verbindung zur Datenbank."));
    }
    IAttachment* Att() const { return tr->Db().impl().att; }
    ITransaction* Tra() const { return tr->impl().tra; }

    Param& At(int index) {
        // Parameters are numbered from 1 and the vector from 0.
        if (index < 1 || index > static_cast<int>(params.size()))
            throw DbError(QStringLiteral("Die Anweisung hat keinen Parameter %1: %2").arg(index).arg(sql));
        return params[static_cast<size_t>(index - 1)];
    }

    const Column& Col(const QString& name) const {
        // Lookup ignores case. An unknown name is reported before a missing row, so a misspelt
        // column shows up as such even when nothing has been fetched.
        const auto it = byName.constFind(name.toUpper());
        if (it == byName.cend())
            throw DbError(QStringLiteral("Die Spalte %1 gibt es im Ergebnis nicht: %2").arg(name, sql));
        if (!onRow) throw DbError(QStringLiteral("Es ist keine Zeile gelesen: %1").arg(sql));
        return columns[static_cast<size_t>(*it)];
    }

    bool Null(const Column& c) const {
        // Copied with memcpy, like the values below, because the byte buffer promises no alignment
        // or type for a direct access.
        short n;
        std::memcpy(&n, outBuf.data() + c.nullOffset, sizeof n);
        return n != 0;
    }
    const unsigned char* Data(const Column& c) const { return outBuf.data() + c.offset; }

    void CloseCursor() noexcept {
        if (!cursor) return;
        IResultSet* cur = cursor;
        // Forgotten first, so a repeated call, as from Next and later the destructor, finds
        // nothing to close.
        cursor = nullptr;
        bool closed = false;
        Quietly([&](CheckStatusWrapper* st) {
            cur->close(st);
            closed = !(st->getState() & IStatus::STATE_ERRORS);
        });
        if (!closed) cur->release();
    }

    // Ends a blob after a failure: cancel (a new blob) or close (a read one);
    // a successful call releases the interface, a failed one leaves that to us.
    static void EndBlob(IBlob* blob, bool cancel) noexcept {
        bool ended = false;
        Quietly([&](CheckStatusWrapper* st) {
            if (cancel)
                blob->cancel(st);
            else
                blob->close(st);
            ended = !(st->getState() & IStatus::STATE_ERRORS);
        });
        if (!ended) blob->release();
    }

    // Stores the bytes as a new blob in the running transaction and returns its id, which Execute
    // then places in the message. Empty input skips the loop and still makes a valid, empty blob.
    ISC_QUAD WriteBlob(const QByteArray& bytes) {
        ISC_QUAD id{};
        IBlob* blob = Call([&](ThrowStatusWrapper* st) { return Att()->createBlob(st, Tra(), &id, 0, nullptr); });
        try {
            Call([&](ThrowStatusWrapper* st) {
                // Segments have a 16-bit length, so longer data goes in pieces: 150000 bytes
                // become 65535, 65535 and 18930.
                for (qsizetype pos = 0; pos < bytes.size(); pos += kBlobChunk) {
                    const auto n = static_cast<unsigned>(std::min<qsizetype>(kBlobChunk, bytes.size() - pos));
                    blob->putSegment(st, n, bytes.constData() + pos);
                }
                blob->close(st);
            });
        } catch (...) {
            // The close is the last step in the try block, so on any failure the blob is still
            // open and must be cancelled here.
            EndBlob(blob, true);
            throw;
        }
        return id;
    }

    // The row holds only the blob's id. Its content is fetched here at each read, so the
    // transaction must still be running, and reading the column twice loads it twice.
    QByteArray ReadBlob(const Column& c) const {
        ISC_QUAD id;
        std::memcpy(&id, Data(c), sizeof id);
        IBlob* blob = Call([&](ThrowStatusWrapper* st) {
            return Att()->openBlob(st, Tra(), &id, 0, nullptr);
        });
        QByteArray out;
        try {
            Call([&](ThrowStatusWrapper* st) {
                // Reserve the whole length first: pictures of many megabytes are common.
                const unsigned char items[] = {isc_info_blob_total_length};
                unsigned char info[32] = {};
                blob->getInfo(st, sizeof items, items, sizeof info, info);
                // The answer is the item code, a two-byte length and the value, low byte first.
                // Length 4 with the bytes 0, 0, 16, 0 gives 16 << 16 = 1048576. A missing or
                // unusable answer only costs the reservation, not the data.
                if (info[0] == isc_info_blob_total_length) {
                    const int len = info[1] | (info[2] << 8);
                    int total = 0;
                    for (int k = 0; k < len && k < 4; ++k) total |= info[3 + k] << (8 * k);
                    if (total > 0) out.reserve(total);
                }
                char buffer[kBlobChunk];
                for (;;) {
                    unsigned got = 0;
                    const int rc = blob->getSegment(st, sizeof buffer, buffer, &got);
                    // RESULT_SEGMENT means that a segment did not fit the buffer and its rest
                    // follows with the next call, so these bytes count as well. The end of the
                    // data leaves the loop.
                    if (rc == IStatus::RESULT_OK || rc == IStatus::RESULT_SEGMENT)
                        out.append(buffer, static_cast<qsizetype>(got));
                    else
                        break;
                }
                blob->close(st);
            });
        } catch (...) {
            EndBlob(blob, false);
            throw;
        }
        return out;
    }

    // Raw bytes of a text or blob column.
    QByteArray RawText(const Column& c) const {
        const unsigned char* p = Data(c);
        switch (c.type) {
        case SQL_TEXT: {
            QByteArray b(reinterpret_cast<const char*>(p), static_cast<qsizetype>(c.length));
            // CHAR columns are padded with blanks.
            if (c.charset != kCharsetOctets) {
                // In an OCTETS column a trailing byte 0x20 may be data, so only the other
                // character sets are trimmed. A value made of blanks alone becomes empty.
                qsizetype n = b.size();
                while (n > 0 && b[n - 1] == ' ') --n;
                b.truncate(n);
            }
            return b;
        }
        case SQL_VARYING: {
            unsigned short len;
            std::memcpy(&len, p, sizeof len);
            // A varying value starts with its two-byte length; the bytes after it are not
            // padding-free up to the declared size, so only len of them are taken.
            return QByteArray(reinterpret_cast<const char*>(p + 2), len);
        }
        case SQL_BLOB:
            return ReadBlob(c);
        default:
            return {};
        }
    }

    bool IsNumber(const Column& c) const {
        switch (c.type) {
        case SQL_SHORT: case SQL_LONG: case SQL_INT64: case SQL_FLOAT: case SQL_DOUBLE: case SQL_D_FLOAT:
        case SQL_BOOLEAN:
            return true;
        default:
            return false;
        }
    }

    // Exact integer value of an integer column (scale 0) in *out; false otherwise.
    bool IntegerValue(const Column& c, long long* out) const {
        // Scaled columns are turned away, so their callers go through DoubleValue and the decimals
        // are not lost unnoticed.
        if (c.scale != 0) return false;
        const unsigned char* p = Data(c);
        switch (c.type) {
        case SQL_SHORT: { short v; std::memcpy(&v, p, sizeof v); *out = v; return true; }
        case SQL_LONG: { int v; std::memcpy(&v, p, sizeof v); *out = v; return true; }
        case SQL_INT64: { long long v; std::memcpy(&v, p, sizeof v); *out = v; return true; }
        case SQL_BOOLEAN: *out = *p ? 1 : 0; return true;
        default: return false;
        }
    }

    double DoubleValue(const Column& c) const {
        const unsigned char* p = Data(c);
        long long i;
        switch (c.type) {
        case SQL_FLOAT: { float v; std::memcpy(&v, p, sizeof v); return v; }
        case SQL_DOUBLE: case SQL_D_FLOAT: { double v; std::memcpy(&v, p, sizeof v); return v; }
        case SQL_SHORT: { short v; std::memcpy(&v, p, sizeof v); i = v; break; }
        case SQL_LONG: { int v; std::memcpy(&v, p, sizeof v); i = v; break; }
        case SQL_INT64: { long long v; std::memcpy(&v, p, sizeof v); i = v; break; }
        case SQL_BOOLEAN: return *p ? 1.0 : 0.0;
        default: {
            bool ok = false;
            // Other columns are read through their text. The parser wants a decimal point whatever
            // the system language: "1.5" is accepted, "1,5" throws.
            const double v = QString::fromUtf8(RawText(c)).trimmed().toDouble(&ok);
            if (!ok) throw DbError(QStringLiteral("Die Spalte %1 enthält keine Zahl.").arg(c.alias));
            return v;
        }
        }
        // 12345 with scale -2 becomes 12345 * 0.01 = 123.45. A double holds integers exactly up to
        // 2^53, so larger 64-bit values may be rounded; Int64 and Text try IntegerValue first for
        // that reason.
        return c.scale == 0 ? static_cast<double>(i) : static_cast<double>(i) * Pow10(c.scale);
    }
};

Query::Query(Transaction& tr, const QString& sql) : d_(std::make_unique<Impl>()) {
    // Set before anything is prepared, since the destructor of Impl needs it. If a later step
    // throws, that destructor frees whatever had been obtained by then.
    d_->tr = &tr;
    d_->sql = sql;
    if (!tr.Db().Connected()) throw DbError(QStringLiteral("Keine Verbindung zur Datenbank."));
    d_->generation = tr.Db().impl().generation;
    // Preparing needs a running transaction, so a Query cannot be made ahead of Start or of a
    // scope.
    d_->CheckUsable();
    const QByteArray text = Utf8(sql);
    Call([&](ThrowStatusWrapper* st) {
        d_->stmt = d_->Att()->prepare(st, d_->Tra(), 0, text.constData(), kDialect,
                                      IStatement::PREPARE_PREFETCH_METADATA);
        d_->flags = d_->stmt->getFlags(st);
        d_->inMeta = d_->stmt->getInputMetadata(st);
        d_->outMeta = d_->stmt->getOutputMetadata(st);
        const unsigned n = d_->inMeta->getCount(st);
        d_->params.resize(n);
        d_->paramTypes.resize(n);
        for (unsigned i = 0; i < n; ++i) d_->paramTypes[i] = d_->inMeta->getType(st, i) & ~1u;
        const unsigned m = d_->outMeta->getCount(st);
        // Sized by the server's own layout, which the offsets stored below refer to.
        d_->outBuf.assign(d_->outMeta->getMessageLength(st), 0);
        for (unsigned i = 0; i < m; ++i) {
            Column c;
            c.alias = QString::fromUtf8(d_->outMeta->getAlias(st, i));
            c.type = d_->outMeta->getType(st, i) & ~1u;
            c.subType = d_->outMeta->getSubType(st, i);
            c.scale = d_->outMeta->getScale(st, i);
            c.charset = d_->outMeta->getCharSet(st, i);
            c.length = d_->outMeta->getLength(st, i);
            c.offset = d_->outMeta->getOffset(st, i);
            c.nullOffset = d_->outMeta->getNullOffset(st, i);
            const int index = static_cast<int>(d_->columns.size());
            const QString alias = c.alias.toUpper();
            // With equal aliases the first column wins. In a join selecting A.ID and B.ID, "ID"
            // means the first, while "A.ID" and "B.ID" reach each one.
            if (!d_->byName.contains(alias)) d_->byName.insert(alias, index);
            // This is the name of the underlying table. Computed columns have none and can be
            // found by alias only.
            const QString relation = QString::fromUtf8(d_->outMeta->getRelation(st, i)).toUpper();
            const QString field = QString::fromUtf8(d_->outMeta->getField(st, i)).toUpper();
            if (!relation.isEmpty() && !field.isEmpty()) {
                const QString qualified = relation + QLatin1Char('.') + field;
                if (!d_->byName.contains(qualified)) d_->byName.insert(qualified, index);
            }
            d_->columns.push_back(std::move(c));
        }
    });
}

Query::~Query() = default;

Query& Query::Bind(int index, int value) { return Bind(index, static_cast<long long>(value)); }

Query& Query::Bind(int index, long long value) {
    Param& p = d_->At(index);
    // Resets the whole entry, so bytes of an earlier text do not linger beside the new value.
    p = Param{};
    p.kind = Param::Int;
    p.i = value;
    return *this;
}

Query& Query::Bind(int index, double value) {
    Param& p = d_->At(index);
    p = Param{};
    p.kind = Param::Double;
    p.d = value;
    return *this;
}

Query& Query::Bind(int index, const QString& text) {
    Param& p = d_->At(index);
    p = Param{};
    p.kind = Param::Text;
    p.bytes = text.toUtf8();
    return *this;
}

Query& Query::BindBytes(int index, const QByteArray& bytes) {
    Param& p = d_->At(index);
    p = Param{};
    // Differs from a text in its character set: these bytes are described as OCTETS, so the server
    // does not treat them as UTF-8.
    p.kind = Param::Bytes;
    p.bytes = bytes;
    return *this;
}

Query& Query::BindNull(int index) {
    Param& p = d_->At(index);
    p = Param{};
    p.kind = Param::Null;
    return *this;
}

int Query::ParamCount() const { return static_cast<int>(d_->params.size()); }

void Query::Execute() {
    d_->CheckUsable();
    // A repeated Execute ends the previous result first; rows not yet fetched are dropped.
    d_->CloseCursor();
    d_->onRow = false;
    d_->singletonPending = false;
    d_->affected = 0;

    // Checked before anything is sent, so a forgotten value does not leave a half-prepared message
    // or stray blobs.
    for (size_t i = 0; i < d_->params.size(); ++i)
        if (d_->params[i].kind == Param::Unset)
            throw DbError(QStringLiteral("Parameter %1 ist nicht gebunden: %2").arg(i + 1).arg(d_->sql));

    Call([&](ThrowStatusWrapper* st) {
        IMessageMetadata* meta = nullptr;
        std::vector<unsigned char> in;
        // Holds a reference to the pointer, not its value, because meta is assigned only further
        // down.
        struct MetaReleaser {
            IMessageMetadata*& m;
            ~MetaReleaser() { if (m) m->release(); }
        } releaser{meta};

        if (!d_->params.empty()) {
            // Describe each parameter as the value bound to it; the server
            // converts to the column's type.
            IMetadataBuilder* b = d_->inMeta->getBuilder(st);
            struct BuilderReleaser {
                IMetadataBuilder* b;
                ~BuilderReleaser() { b->release(); }
            } br{b};
            for (unsigned i = 0; i < d_->params.size(); ++i) {
                Param& p = d_->params[i];
                const bool blob = d_->paramTypes[i] == SQL_BLOB;
                if (blob && (p.kind == Param::Int || p.kind == Param::Double)) {
                    // A blob parameter takes an id, so a number is stored as its text. 17
                    // significant digits let a double be read back exactly. The changed entry
                    // stays that way for later runs.
                    p.bytes = (p.kind == Param::Int ? QString::number(p.i) : QString::number(p.d, 'g', 17)).toUtf8();
                    p.kind = Param::Text;
                }
                switch (p.kind) {
                case Param::Int:
                    // The lowest bit marks the type as nullable.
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
                    if (blob) break; // the blob id goes in, the column's own description stays
                    // The limit concerns UTF-8 bytes, not characters: 20000 times "ä" are 40000
                    // bytes and are refused. Blob parameters have left the switch before this
                    // check.
                    if (static_cast<unsigned>(p.bytes.size()) > kMaxVarying)
                        throw DbError(QStringLiteral("Parameter %1 ist mit %2 Bytes zu lang für diese Spalte.")
                                          .arg(i + 1).arg(p.bytes.size()));
                    b->setType(st, i, SQL_VARYING | 1);
                    // An empty text is still declared with room for one byte; its actual length of
                    // 0 goes into the prefix.
                    b->setLength(st, i, std::max<unsigned>(1, static_cast<unsigned>(p.bytes.size())));
                    b->setCharSet(st, i, p.kind == Param::Text ? kCharsetUtf8 : kCharsetOctets);
                    b->setScale(st, i, 0);
                    break;
                default:
                    // A null keeps the description the server gave for the parameter.
                    break;
                }
            }
            meta = b->getMetadata(st);
            in.assign(meta->getMessageLength(st), 0);
            // A second pass is needed because the offsets are known only once all types and
            // lengths are set and the layout is final.
            for (unsigned i = 0; i < d_->params.size(); ++i) {
                const Param& p = d_->params[i];
                unsigned char* data = in.data() + meta->getOffset(st, i);
                // -1 marks a null, 0 a value. A null has no data to copy, so the zeroed bytes
                // stay.
                const short nullFlag = p.kind == Param::Null ? -1 : 0;
                std::memcpy(in.data() + meta->getNullOffset(st, i), &nullFlag, sizeof nullFlag);
                if (p.kind == Param::Null) continue;
                const unsigned type = meta->getType(st, i) & ~1u;
                if (type == SQL_BLOB) {
                    const ISC_QUAD id = d_->WriteBlob(p.bytes);
                    std::memcpy(data, &id, sizeof id);
                } else if (p.kind == Param::Int) {
                    std::memcpy(data, &p.i, sizeof p.i);
                } else if (p.kind == Param::Double) {
                    std::memcpy(data, &p.d, sizeof p.d);
                } else {
                    // The limit checked above keeps the length within 16 bits.
                    const auto len = static_cast<unsigned short>(p.bytes.size());
                    std::memcpy(data, &len, sizeof len);
                    std::memcpy(data + 2, p.bytes.constData(), len);
                }
            }
        }

        const bool hasOutput = !d_->columns.empty();
        // A SELECT opens a cursor and leaves the buffer to Next. A statement without one, such as
        // INSERT with RETURNING, writes its output into the buffer at once; Next then hands that
        // row out a single time.
        if (IsSelectLike(d_->flags)) {
            d_->cursor = d_->stmt->openCursor(st, d_->Tra(), meta, meta ? in.data() : nullptr, d_->outMeta, 0);
        } else {
            d_->stmt->execute(st, d_->Tra(), meta, meta ? in.data() : nullptr, hasOutput ? d_->outMeta : nullptr,
                              hasOutput ? d_->outBuf.data() : nullptr);
            d_->singletonPending = hasOutput;
            d_->affected = static_cast<long long>(d_->stmt->getAffectedRecords(st));
        }
    });
}

bool Query::Next() {
    if (d_->singletonPending) {
        d_->singletonPending = false;
        d_->onRow = true;
        return true;
    }
    // Reached before Execute, after the last row, and after the one row of a statement without
    // cursor. The server is not asked again.
    if (!d_->cursor) {
        d_->onRow = false;
        return false;
    }
    d_->CheckUsable();
    const bool row = Call([&](ThrowStatusWrapper* st) {
        return d_->cursor->fetchNext(st, d_->outBuf.data()) == IStatus::RESULT_OK;
    });
    d_->onRow = row;
    // Closing at the end frees the cursor without waiting for the next Execute or the destructor.
    if (!row) d_->CloseCursor();
    return row;
}

long long Query::RowsAffected() const { return d_->affected; }

int Query::ColumnCount() const { return static_cast<int>(d_->columns.size()); }

QString Query::ColumnName(int index) const {
    if (index < 0 || index >= ColumnCount()) return {};
    return d_->columns[static_cast<size_t>(index)].alias;
}

// Needs no row, unlike the value getters, so optional columns can be tested right after preparing.
bool Query::HasColumn(const QString& name) const { return d_->byName.contains(name.toUpper()); }

bool Query::IsNull(const QString& column) const { return d_->Null(d_->Col(column)); }

long long Query::Int64(const QString& column) const {
    const Column& c = d_->Col(column);
    // Null reads as 0 here and in Double, and as an empty result in Text and Bytes; IsNull tells
    // the difference.
    if (d_->Null(c)) return 0;
    long long v = 0;
    if (d_->IntegerValue(c, &v)) return v;
    if (d_->IsNumber(c)) {
        // Decimals are cut towards zero: 123.99 gives 123 and -1.5 gives -1.
        const double x = std::trunc(d_->DoubleValue(c));
        // The bound lies just below 2^63, about 9.223e18, so the cast below stays defined;
        // infinity and NaN are refused as well.
        if (!std::isfinite(x) || std::fabs(x) > 9.2e18)
            throw DbError(QStringLiteral("Der Wert der Spalte %1 ist keine ganze Zahl.").arg(c.alias));
        return static_cast<long long>(x);
    }
    bool ok = false;
    v = QString::fromUtf8(d_->RawText(c)).trimmed().toLongLong(&ok);
    if (!ok) throw DbError(QStringLiteral("Die Spalte %1 enthält keine ganze Zahl.").arg(c.alias));
    return v;
}

int Query::Int(const QString& column) const {
    const long long v = Int64(column);
    // Throws rather than cutting off high bits: 3000000000 does not fit, 2147483647 does.
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        throw DbError(QStringLiteral("Der Wert %1 der Spalte %2 passt nicht in 32 Bit.").arg(v).arg(column));
    return static_cast<int>(v);
}

double Query::Double(const QString& column) const {
    const Column& c = d_->Col(column);
    if (d_->Null(c)) return 0.0;
    return d_->DoubleValue(c);
}

QString Query::Text(const QString& column) const {
    const Column& c = d_->Col(column);
    if (d_->Null(c)) return {};
    if (d_->IsNumber(c)) {
        long long v;
        if (d_->IntegerValue(c, &v)) return QString::number(v);
        // 15 digits hide binary rounding, so 0.1 does not read as 0.10000000000000001. Very large
        // values switch to exponent form: 1234567890123456.78 becomes "1.23456789012346e+15".
        return QString::number(d_->DoubleValue(c), 'g', 15);
    }
    // A TIMESTAMP, for instance, ends here; such a column has to be cast to text in the SQL.
    if (c.type != SQL_TEXT && c.type != SQL_VARYING && c.type != SQL_BLOB)
        throw DbError(QStringLiteral("Die Spalte %1 hat einen Typ, der nicht als Text gelesen wird.").arg(c.alias));
    const QByteArray raw = d_->RawText(c);
    // Texts arrive in UTF-8 (the connection's character set); columns without
    // a character set and blobs of old archives may hold Windows-1252.
    if (c.charset == kCharsetUtf8 && c.type != SQL_BLOB) return QString::fromUtf8(raw);
    return DecodeText(raw);
}

QByteArray Query::Bytes(const QString& column) const {
    const Column& c = d_->Col(column);
    if (d_->Null(c)) return {};
    if (c.type != SQL_TEXT && c.type != SQL_VARYING && c.type != SQL_BLOB)
        throw DbError(QStringLiteral("Die Spalte %1 enthält keine Bytes.").arg(c.alias));
    return d_->RawText(c);
}

// -------------------------------------------------------------- helpers

long long GenId(Transaction& tr, const QString& generator) {
    // The name is inserted into the SQL text, since a parameter cannot stand for an identifier.
    // Hence the narrow pattern: a letter, then up to 62 letters, digits, "_" or "$".
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]{0,62}$"));
    if (!identifier.match(generator).hasMatch())
        throw DbError(QStringLiteral("Ungültiger Generatorname: %1").arg(generator));
    // A step of 0 returns the current value without advancing the generator. RDB$DATABASE serves
    // as a table with a single row.
    Query q(tr, QStringLiteral("SELECT GEN_ID(%1, 0) FROM RDB$DATABASE").arg(generator));
    q.Execute();
    if (!q.Next()) throw DbError(QStringLiteral("Der Generator %1 lieferte keinen Wert.").arg(generator));
    return q.Int64(QStringLiteral("GEN_ID"));
}

// Runs one statement and discards any result. Committing is left to the caller.
void ExecuteSql(Transaction& tr, const QString& sql) {
    Query q(tr, sql);
    q.Execute();
}

void ShutdownClient() noexcept {
    std::lock_guard lock(g_providerMutex);
    if (!g_provider) return;
    // Shut down before the reference is released and while the lock is held, so Provider() cannot
    // hand out the pointer in between. A later Provider() call would fetch a new one.
    Quietly([&](CheckStatusWrapper* st) { g_provider->shutdown(st, 0, fb_shutrsn_app_stopped); });
    g_provider->release();
    g_provider = nullptr;
}

} // namespace orv::fb
