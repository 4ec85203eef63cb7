#pragma once
// Thin RAII layer over the Firebird OO API. This folder is the only code that
// speaks to the client library; everything else uses Database, Transaction and
// Query.
//
//   orv::fb::Transaction tr(db);          // long-lived, bound to a Database
//   {
//       orv::fb::ReadScope rs(tr);        // starts tr, commits it when leaving
//       orv::fb::Query q(tr, "SELECT ID, NAME FROM TREE WHERE PARENDID = ?");
//       q.Bind(1, parent);
//       q.Execute();
//       while (q.Next()) use(q.Int("ID"), q.Text("NAME"));
//   }
//   {
//       orv::fb::WriteScope ws(tr);       // starts tr, rolls back unless committed
//       orv::fb::Query ins(tr, "INSERT INTO TREE (NAME, PARENDID) VALUES (?, ?) RETURNING ID");
//       ins.Bind(1, name).Bind(2, 0);
//       const int id = ins.ExecuteReturningId();
//       ws.Commit();
//   }
//
// Every statement is prepared in SQL dialect 1. Every failure throws DbError
// with the server's own message text.
//
// Behind this header: fbcall (the client library's entry points and how its
// failures become DbError), fbconnection (Database, Transaction, the scopes),
// fbquery (Query), fbinput (the input message a statement runs with) and
// fbblob (blobs in segments).
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

namespace orv::fb {

// A failure of the database layer. what() is the server's message (its lines
// joined by blanks) or, for the layer's own checks, a German text.
class DbError : public std::runtime_error {
public:
    explicit DbError(const QString& message, long gdsCode = 0);
    // The first Firebird error code (isc_...), 0 for the layer's own errors.
    long GdsCode() const { return gdsCode_; }
    // True when another transaction was in the way: it holds or changed the
    // row (lock conflict, deadlock, update conflict) or made the same key.
    // The statement was undone; the work can be tried again in a new
    // transaction.
    bool Conflict() const;

private:
    long gdsCode_;
};

// True when the connection string names a server ("host:path",
// "host/port:path", "inet://..."); false for a local file opened by the
// embedded engine.
bool IsServerConnection(const QString& connection);

struct ConnectParams {
    QString Database;            // connection string
    QString User = QStringLiteral("ORV");
    QString Password;            // not needed by the embedded engine
    // Pages of the embedded engine's page cache, taken when this attachment
    // is the first of the process on the file; 0: the engine's setting.
    // Not passed to a server.
    int CachePages = 0;
};

class Transaction;

// One attachment. Closing it rolls back the transactions still active on it.
class Database {
public:
    Database();
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Attaches (connection character set UTF8, dialect 1). Throws DbError.
    void Open(const ConnectParams& params);
    // Creates a new, empty database (page size 16384, dialect 1, default
    // character set UTF8) and stays attached to it. Throws DbError.
    void Create(const ConnectParams& params);
    // Rolls back active transactions and detaches. Never throws.
    void Close() noexcept;
    // Drops the attached database (deletes the file). Throws DbError.
    void Drop();

    bool Connected() const;
    QString Name() const; // connection string of the open attachment

    struct Impl;

private:
    friend class Transaction;
    friend class Query;
    void Attach(const ConnectParams& params, bool create);
    Impl& impl() { return *d_; }
    std::unique_ptr<Impl> d_;
};

// A transaction on a Database; the object lives as long as its owner (a data
// module) and is started and ended per operation. Server default parameters
// (a snapshot that may write); ReadOnlySnapshot sees the archive as it was
// when the transaction started and refuses every write; ReadOnlyCommitted
// sees every row committed before each statement (also rows committed after
// the transaction started) and refuses every write; NoWait is a snapshot that
// may write and fails at once where it would wait for another transaction
// (for schema changes while others work on the archive).
enum class Access { Default, ReadOnlySnapshot, ReadOnlyCommitted, NoWait };

class Transaction {
public:
    explicit Transaction(Database& db, Access access = Access::Default);
    ~Transaction(); // rolls back when still active
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void Start();              // throws when not connected or already active
    void Commit();             // throws; the transaction is ended either way
    void Rollback() noexcept;  // no-op when not active
    bool Active() const;
    Database& Db() const;

    struct Impl;

private:
    friend class Database;
    friend class Query;
    Impl& impl() { return *d_; }
    std::unique_ptr<Impl> d_;
};

// Starts the transaction (unless active) and commits it when the scope ends,
// also after a failure: the rule for reading operations.
class ReadScope {
public:
    explicit ReadScope(Transaction& tr);
    ~ReadScope();
    ReadScope(const ReadScope&) = delete;
    ReadScope& operator=(const ReadScope&) = delete;

private:
    Transaction& tr_;
};

// Starts the transaction (unless active); Commit() ends it, leaving the scope
// without Commit() rolls it back: the rule for writing operations.
class WriteScope {
public:
    explicit WriteScope(Transaction& tr);
    ~WriteScope();
    void Commit();
    WriteScope(const WriteScope&) = delete;
    WriteScope& operator=(const WriteScope&) = delete;

private:
    Transaction& tr_;
    bool done_ = false;
};

// A prepared statement with positional parameters ('?', numbered from 1). It
// is prepared on a started transaction and runs in whatever transaction its
// Transaction object holds when Execute is called.
// Parameters must all be bound before Execute; a bound value stays until it is
// bound again, so a statement can be executed many times. Texts travel as
// UTF-8; a text or byte value bound to a BLOB parameter becomes a blob of any
// size. Columns are read by their name in the result (case-insensitive; the
// alias, e.g. "GEN_ID", "COUNT", or "TABLE.COLUMN"). A NULL column reads as 0,
// 0.0, an empty text or empty bytes.
class Query {
public:
    Query(Transaction& tr, const QString& sql); // prepares; throws DbError
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    Query& Bind(int index, int value);
    Query& Bind(int index, long long value);
    Query& Bind(int index, long value) { return Bind(index, static_cast<long long>(value)); }
    Query& Bind(int index, double value);
    Query& Bind(int index, const QString& text);
    Query& Bind(int index, const char* text) { return Bind(index, QString::fromUtf8(text)); }
    Query& BindBytes(int index, const QByteArray& bytes); // binary: blob or OCTETS
    Query& BindNull(int index);
    int ParamCount() const;

    // Runs the statement; a SELECT opens its cursor (a previous one is closed).
    void Execute();
    // Runs an INSERT that ends in RETURNING ID and gives the ID of the row it
    // made. The one way to learn a new row's ID: a generator read after the
    // insert may already hold the value another connection's row took. A
    // statement without an ID column in its result is refused before it runs.
    int ExecuteReturningId();
    // Fetches the next row; false when there is none.
    bool Next();
    // Rows changed by the last INSERT, UPDATE or DELETE.
    long long RowsAffected() const;

    int ColumnCount() const;
    QString ColumnName(int index) const; // 0-based, the alias
    bool HasColumn(const QString& name) const;

    bool IsNull(const QString& column) const;
    int Int(const QString& column) const; // throws when the value does not fit 32 bits
    long long Int64(const QString& column) const;
    double Double(const QString& column) const;
    QString Text(const QString& column) const;     // text columns, text blobs, numbers
    QByteArray Bytes(const QString& column) const; // blobs and texts as stored
    // As Bytes, into the memory into already holds where it is large enough:
    // for many large values read one after another, each into the last one's.
    void BytesInto(const QString& column, QByteArray& into) const;

    struct Impl;

private:
    std::unique_ptr<Impl> d_;
};

// Runs one statement without parameters or result (DDL, fixed updates).
void ExecuteSql(Transaction& tr, const QString& sql);

// Ends the client library's work at process end: closes every attachment of
// the process and stops the embedded engine's threads. Safe to call when the
// library was never used.
void ShutdownClient() noexcept;

} // namespace orv::fb
