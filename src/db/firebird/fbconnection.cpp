// Attachments and transactions.
#include "fbcall.h"
#include "fbconnection.h"

#include "app/failure.h"

#include <algorithm>
#include <iterator>

using namespace Firebird;

namespace orv::fb {

namespace {

// In bytes. It takes effect only when a database is created; an existing one keeps the page size
// it was made with.
constexpr unsigned kPageSize = 16384;

// Builds the parameter block for attaching or creating. The builder is disposed on every way out,
// also when an insert throws.
QByteArray BuildDpb(ThrowStatusWrapper* st, const ConnectParams& p, bool create) {
    IXpbBuilder* dpb = Master()->getUtilInterface()->getXpbBuilder(st, IXpbBuilder::DPB, nullptr, 0);
    struct Releaser {
        IXpbBuilder* b;
        ~Releaser() { b->dispose(); }
    } releaser{dpb};
    dpb->insertString(st, isc_dpb_user_name, p.User.toUtf8().constData());
    if (!p.Password.isEmpty()) dpb->insertString(st, isc_dpb_password, p.Password.toUtf8().constData());
    dpb->insertString(st, isc_dpb_lc_ctype, "UTF8");
    dpb->insertInt(st, isc_dpb_sql_dialect, kDialect);
    // A local path always goes to the embedded engine, a server path always
    // over the network: never to a local server by accident.
    const bool server = IsServerConnection(p.Database);
    // The string has one setting per line: a local path with CachePages 2000 gives
    // "Providers=Engine12" and "DefaultDbCachePages=2000". For a server the cache size is left
    // out.
    QByteArray config = server ? "Providers=Remote" : "Providers=Engine12";
    if (!server && p.CachePages > 0) config += "\nDefaultDbCachePages=" + QByteArray::number(p.CachePages);
    dpb->insertString(st, isc_dpb_config, config.constData());
    if (create) {
        dpb->insertInt(st, isc_dpb_page_size, kPageSize);
        dpb->insertString(st, isc_dpb_set_db_charset, "UTF8");
    }
    // Copies the bytes, because the buffer belongs to the builder, which is disposed as the
    // function returns.
    return QByteArray(reinterpret_cast<const char*>(dpb->getBuffer(st)),
                      static_cast<qsizetype>(dpb->getBufferLength(st)));
}

// Rolls back if a transaction is running and does nothing otherwise, so Close, Commit and the
// destructors can call it without checking. The pointer is cleared first, so the transaction
// counts as ended even when the rollback fails.
void RollbackImpl(Transaction::Impl& t) noexcept {
    if (!t.tra) return;
    ITransaction* tra = t.tra;
    t.tra = nullptr;
    EndOrRelease(tra, [&](CheckStatusWrapper* st) { tra->rollback(st); });
}

} // namespace

// ------------------------------------------------------------------ error

DbError::DbError(const QString& message, long gdsCode)
    : std::runtime_error(message.toUtf8().toStdString()), gdsCode_(gdsCode) {}

// Tells whether the failure came from a competing writer or a duplicate key. Only the first
// Firebird code of the status is compared; a status without one carries 0, which is not in the
// list.
bool DbError::Conflict() const {
    // isc_deadlock, isc_lock_conflict, isc_no_dup, isc_update_conflict,
    // isc_unique_key_violation
    constexpr long kCodes[] = {335544336L, 335544345L, 335544349L, 335544451L, 335544665L};
    return std::find(std::begin(kCodes), std::end(kCodes), gdsCode_) != std::end(kCodes);
}

bool IsServerConnection(const QString& connection) {
    const QString c = connection.trimmed();
    if (c.startsWith(QLatin1String("inet"), Qt::CaseInsensitive) && c.contains(QLatin1String("://")))
        return true;
    // "host:path" or "host/port:path": a colon before the first slash that
    // belongs to the path. A local path on Linux starts with '/' or has no colon.
    const qsizetype colon = c.indexOf(QLatin1Char(':'));
    // No colon (-1) or a leading one (0) means there is no host. "server:/data/a.fdb" gives the
    // host "server" and is a server connection; "/data/a:b.fdb" gives "/data/a", which starts with
    // a slash, and is local.
    if (colon <= 0) return false;
    const QString host = c.left(colon);
    return !host.startsWith(QLatin1Char('/')) && !host.startsWith(QLatin1Char('.'));
}

// --------------------------------------------------------------- database

Database::Database() : d_(std::make_unique<Impl>()) {}

// Transactions may outlive the database. Clearing their pointer makes Start and Db throw and keeps
// their destructor from reaching into the freed list.
Database::~Database() {
    Close();
    for (Transaction::Impl* t : d_->transactions) t->db = nullptr;
}

void Database::Open(const ConnectParams& params) { Attach(params, false); }

void Database::Create(const ConnectParams& params) { Attach(params, true); }

// Closes the current connection first, which rolls back its transactions. If attaching then
// throws, the object stays disconnected with an empty name, since name and generation are set only
// after success.
void Database::Attach(const ConnectParams& params, bool create) {
    Close();
    const QByteArray name = params.Database.toUtf8();
    d_->att = Call([&](ThrowStatusWrapper* st) {
        const QByteArray dpb = BuildDpb(st, params, create);
        const auto length = static_cast<unsigned>(dpb.size());
        const auto* bytes = reinterpret_cast<const unsigned char*>(dpb.constData());
        return create ? Provider()->createDatabase(st, name.constData(), length, bytes)
                      : Provider()->attachDatabase(st, name.constData(), length, bytes);
    });
    d_->name = params.Database;
    ++d_->generation;
}

// Transactions end before the detach, since Firebird refuses to detach while any are open. The
// generation moves only if there was a connection: reopening a connected database raises it by
// two, once here and once in Attach.
void Database::Close() noexcept {
    for (Transaction::Impl* t : d_->transactions) RollbackImpl(*t);
    if (d_->att) {
        IAttachment* att = d_->att;
        d_->att = nullptr;
        EndOrRelease(att, [&](CheckStatusWrapper* st) { att->detach(st); });
        ++d_->generation;
    }
    d_->name.clear();
}

void Database::Drop() {
    if (!d_->att) throw DbError(QStringLiteral("Keine Verbindung zur Datenbank."));
    // These rollbacks stand even if dropping fails; in that case the exception leaves the
    // attachment and the name as they were.
    for (Transaction::Impl* t : d_->transactions) RollbackImpl(*t);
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
    // Registers the heap-allocated Impl, whose address stays the same, so that Close and Drop can
    // end this transaction.
    db.d_->transactions.push_back(d_.get());
}

Transaction::~Transaction() {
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
    static const std::vector<unsigned char> kReadOnlySnapshot = {3, 2, 8, 6};
    // isc_tpb_version3, isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_read, isc_tpb_wait
    static const std::vector<unsigned char> kReadOnlyCommitted = {3, 15, 17, 8, 6};
    // isc_tpb_version3, isc_tpb_concurrency, isc_tpb_write, isc_tpb_nowait
    static const std::vector<unsigned char> kNoWait = {3, 2, 9, 7};
    // An empty block selects Firebird's defaults: a snapshot that may write and waits for locks.
    // NoWait differs in that a lock conflict fails at once.
    static const std::vector<unsigned char> kDefault;
    const std::vector<unsigned char>& tpb = d_->access == Access::ReadOnlySnapshot    ? kReadOnlySnapshot
                                            : d_->access == Access::ReadOnlyCommitted ? kReadOnlyCommitted
                                            : d_->access == Access::NoWait            ? kNoWait
                                                                                      : kDefault;
    d_->tra = Call([&](ThrowStatusWrapper* st) {
        return att->startTransaction(st, static_cast<unsigned>(tpb.size()), tpb.empty() ? nullptr : tpb.data());
    });
    // Records which connection the transaction belongs to; after a close or reopen the database's
    // number differs from this one.
    d_->generation = d_->db->d_->generation;
}

void Transaction::Commit() {
    if (!d_->tra) throw DbError(QStringLiteral("Die Transaktion ist nicht gestartet."));
    // A failed commit leaves the transaction open on the server, so it is rolled back here.
    // Callers find it inactive whether Commit returns or throws from the call.
    OnFailure rollback([&] { RollbackImpl(*d_); });
    Call([&](ThrowStatusWrapper* st) { d_->tra->commit(st); });
    d_->tra = nullptr; // a successful commit releases the interface
}

void Transaction::Rollback() noexcept { RollbackImpl(*d_); }

bool Transaction::Active() const { return d_->tra != nullptr; }

Database& Transaction::Db() const {
    if (!d_->db) throw DbError(QStringLiteral("Die Datenbank der Transaktion gibt es nicht mehr."));
    return *d_->db;
}

// ----------------------------------------------------------------- scopes

ReadScope::ReadScope(Transaction& tr) : tr_(tr) {
    // A running transaction is joined, yet the destructor ends it too: pending work from before
    // the scope is committed with it.
    if (!tr_.Active()) tr_.Start();
}

ReadScope::~ReadScope() {
    // The code inside the scope may have ended the transaction itself, and Commit would throw
    // without one.
    if (!tr_.Active()) return;
    // A failed commit has already rolled back; a reading operation has
    // nothing to lose.
    Silently(false, [&] {
        tr_.Commit();
        return true;
    });
}

WriteScope::WriteScope(Transaction& tr) : tr_(tr) {
    if (!tr_.Active()) tr_.Start();
}

WriteScope::~WriteScope() {
    // Reached without Commit on an early return or an exception. It undoes everything in the
    // transaction, including changes made before the scope joined it.
    if (!done_) tr_.Rollback();
}

void WriteScope::Commit() {
    // Set before the call because Transaction::Commit rolls back by itself when it fails, which
    // leaves the destructor nothing to do.
    done_ = true;
    tr_.Commit();
}

} // namespace orv::fb
