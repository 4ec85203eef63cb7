// Prepared statements: binding, running and reading their rows.
#include "fbblob.h"
#include "fbcall.h"
#include "fbconnection.h"
#include "fbinput.h"

#include "app/textcodec.h"

#include <QHash>

#include <cmath>
#include <cstring>
#include <limits>

using namespace Firebird;

namespace orv::fb {

namespace {

// One result column as the statement's output metadata describes it. The offsets are byte
// positions in Query::Impl::outBuf, so a value can be read without asking the client library
// again. type is kept without its nullable bit, which lets the switches below compare it directly
// with the SQL_ constants.
struct Column {
    QString alias;
    unsigned type = 0;
    int subType = 0;
    // Power of ten that the stored integer is multiplied by: -2 means that a stored 12345 stands
    // for 123.45.
    int scale = 0;
    unsigned charset = 0;
    unsigned length = 0;
    unsigned offset = 0;
    unsigned nullOffset = 0;
};

// Decides between opening a cursor and a single execute. It relies on the flag of the prepared
// statement, not on the SQL text, so an INSERT with RETURNING takes whichever path the engine
// reports for it.
bool IsSelectLike(unsigned flags) { return flags & IStatement::FLAG_HAS_CURSOR; }

double Pow10(int e) { return std::pow(10.0, e); }

} // namespace

// Everything a prepared statement keeps between calls. Bind fills params, Execute turns them into
// a message and opens cursor or fills outBuf, Next moves to a row, and the readers pick values out
// of outBuf through Col. It holds a plain pointer to the Transaction, which must therefore outlive
// the Query.
struct Query::Impl {
    Transaction* tr = nullptr;
    // Copied from the attachment at prepare time; a difference later means the connection was
    // closed or reopened in between.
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
    // Upper-case alias and TABLE.COLUMN, each mapped to an index into columns. An existing key is
    // not replaced, so the first column of a name wins.
    QHash<QString, int> byName;
    // Room for exactly one row; every fetch overwrites the row before it.
    std::vector<unsigned char> outBuf;
    bool singletonPending = false; // a statement without cursor that returned one row
    // True only while outBuf holds a row that Next has handed out; Col refuses to read otherwise.
    bool onRow = false;
    long long affected = 0;

    ~Impl() {
        // The cursor comes from the statement, so it is closed before the statement is freed.
        CloseCursor();
        if (inMeta) inMeta->release();
        if (outMeta) outMeta->release();
        if (!stmt) return;
        // Free the statement on the server while its attachment is still the
        // one it was prepared on; otherwise only drop the reference.
        Database* db = tr->impl().db;
        if (db && db->Connected() && db->impl().generation == generation)
            EndOrRelease(stmt, [&](CheckStatusWrapper* st) { stmt->free(st); });
        else
            stmt->release();
    }

    // The attachment and transaction the statement belongs to, checked anew on
    // every use: a closed or reopened connection makes the statement unusable.
    void CheckUsable() const {
        // Only the state is checked, not which transaction runs: after a commit and a new Start on
        // the same attachment the statement can be executed again.
        if (!tr->Active()) throw DbError(QStringLiteral("Die Transaktion ist nicht gestartet."));
        Database& db = tr->Db();
        if (!db.Connected() || db.impl().generation != generation)
            throw DbError(QStringLiteral("Keine Verbindung zur Datenbank."));
    }
    // Att and Tra look the handles up on each call instead of storing them, since both can change
    // during the life of the statement. Call CheckUsable first.
    IAttachment* Att() const { return tr->Db().impl().att; }
    ITransaction* Tra() const { return tr->impl().tra; }

    Param& At(int index) {
        // Callers count from 1, the vector from 0: with two parameters, indexes 1 and 2 reach
        // params[0] and params[1], while 0 and 3 throw.
        if (index < 1 || index > static_cast<int>(params.size()))
            throw DbError(QStringLiteral("Die Anweisung hat keinen Parameter %1: %2").arg(index).arg(sql));
        return params[static_cast<size_t>(index - 1)];
    }

    const Column& Col(const QString& name) const {
        // Callers name columns in upper case: the look-up without a copy
        // first (a few hundred thousand per list of every picture).
        auto it = byName.constFind(name);
        // The keys are upper case, so a name such as "Name" misses the first look-up and is found
        // here as "NAME".
        if (it == byName.cend()) it = byName.constFind(name.toUpper());
        if (it == byName.cend())
            throw DbError(QStringLiteral("Die Spalte %1 gibt es im Ergebnis nicht: %2").arg(name, sql));
        // outBuf still holds old bytes after the last row or before the first one; without this
        // check they would be read as a result.
        if (!onRow) throw DbError(QStringLiteral("Es ist keine Zeile gelesen: %1").arg(sql));
        return columns[static_cast<size_t>(*it)];
    }

    bool Null(const Column& c) const {
        short n;
        // The null indicator is a 16-bit value inside the row buffer. It is copied out because a
        // byte buffer must not be read through a pointer to another type; the value readers below
        // do the same.
        std::memcpy(&n, outBuf.data() + c.nullOffset, sizeof n);
        return n != 0;
    }
    const unsigned char* Data(const Column& c) const { return outBuf.data() + c.offset; }

    void CloseCursor() noexcept {
        if (!cursor) return;
        IResultSet* cur = cursor;
        // Cleared before closing, so that a further call finds no cursor and does nothing.
        cursor = nullptr;
        EndOrRelease(cur, [&](CheckStatusWrapper* st) { cur->close(st); });
    }

    // Raw bytes of a text or blob column.
    QByteArray RawText(const Column& c) const {
        const unsigned char* p = Data(c);
        switch (c.type) {
        case SQL_TEXT: {
            QByteArray b(reinterpret_cast<const char*>(p), static_cast<qsizetype>(c.length));
            // CHAR columns are padded with blanks.
            if (c.charset != kCharsetOctets) {
                // "AB" in a CHAR(5) arrives as "AB" and three blanks and is cut back to "AB".
                // Blanks stored on purpose at the end are lost too. OCTETS columns skip this,
                // since there a byte 0x20 is data.
                qsizetype n = b.size();
                while (n > 0 && b[n - 1] == ' ') --n;
                b.truncate(n);
            }
            return b;
        }
        case SQL_VARYING: {
            // A VARCHAR begins with its length in two bytes, followed by that many bytes of text;
            // the rest of the field is not part of the value.
            unsigned short len;
            std::memcpy(&len, p, sizeof len);
            return QByteArray(reinterpret_cast<const char*>(p + 2), len);
        }
        case SQL_BLOB: {
            QByteArray out;
            RawBytesInto(c, out);
            return out;
        }
        // Types without a text form here, such as dates, give empty bytes. The number readers then
        // fail to parse them and throw; Text and BytesInto reject them before coming here.
        default:
            return {};
        }
    }

    // As RawText, a blob read into out's memory.
    void RawBytesInto(const Column& c, QByteArray& out) const {
        if (c.type != SQL_BLOB) {
            out = RawText(c);
            return;
        }
        // The row holds only the blob's id. The content is fetched now through the current
        // attachment and transaction, so it must be read while that transaction is active.
        ISC_QUAD id;
        std::memcpy(&id, Data(c), sizeof id);
        ReadBlob(Att(), Tra(), id, out);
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
        // A scaled column is left to DoubleValue. Integers without a scale avoid the detour
        // through double, which would lose digits above 2^53.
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
            // Texts are parsed as numbers, with surrounding blanks allowed; an empty or other
            // non-numeric text throws instead of reading as 0.
            const double v = QString::fromUtf8(RawText(c)).trimmed().toDouble(&ok);
            if (!ok) throw DbError(QStringLiteral("Die Spalte %1 enthält keine Zahl.").arg(c.alias));
            return v;
        }
        }
        // The scale is applied only to the integer types, which reach this line through break:
        // 12345 with scale -2 becomes 12345 * 0.01, about 123.45.
        return c.scale == 0 ? static_cast<double>(i) : static_cast<double>(i) * Pow10(c.scale);
    }
};

// Prepares the statement and reads the layout of its parameters and columns once, so that Execute
// and Next need no further metadata calls. If a step throws, the already built Impl is destroyed
// and releases whatever was obtained up to then.
Query::Query(Transaction& tr, const QString& sql) : d_(std::make_unique<Impl>()) {
    d_->tr = &tr;
    d_->sql = sql;
    // Checked before the generation is read. CheckUsable then compares that generation with
    // itself, so what it adds here is the demand for an active transaction.
    if (!tr.Db().Connected()) throw DbError(QStringLiteral("Keine Verbindung zur Datenbank."));
    d_->generation = tr.Db().impl().generation;
    d_->CheckUsable();
    const QByteArray text = sql.toUtf8();
    Call([&](ThrowStatusWrapper* st) {
        d_->stmt = d_->Att()->prepare(st, d_->Tra(), 0, text.constData(), kDialect,
                                      IStatement::PREPARE_PREFETCH_METADATA);
        d_->flags = d_->stmt->getFlags(st);
        d_->inMeta = d_->stmt->getInputMetadata(st);
        d_->outMeta = d_->stmt->getOutputMetadata(st);
        const unsigned n = d_->inMeta->getCount(st);
        d_->params.resize(n);
        d_->paramTypes.resize(n);
        // The lowest bit of a Firebird type only says that the value may be NULL: 449 is a
        // nullable VARCHAR, and masking gives 448, SQL_VARYING.
        for (unsigned i = 0; i < n; ++i) d_->paramTypes[i] = d_->inMeta->getType(st, i) & ~1u;
        const unsigned m = d_->outMeta->getCount(st);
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
            // For SELECT A.ID, B.ID the plain name "ID" stays with the first column; the second is
            // reached by its qualified name.
            if (!d_->byName.contains(alias)) d_->byName.insert(alias, index);
            const QString relation = QString::fromUtf8(d_->outMeta->getRelation(st, i)).toUpper();
            const QString field = QString::fromUtf8(d_->outMeta->getField(st, i)).toUpper();
            // Computed columns such as COUNT(*) come from no table field and are known by their
            // alias alone.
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
    // Resetting the whole Param drops the value of an earlier binding, so a large byte array does
    // not stay behind a parameter that now carries a number. The other Bind methods do the same.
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

// Ends the previous run first, even when the new one then fails: its cursor is closed and its row
// can no longer be read. The bound values stay.
void Query::Execute() {
    d_->CheckUsable();
    d_->CloseCursor();
    d_->onRow = false;
    d_->singletonPending = false;
    d_->affected = 0;

    // Found before anything is sent, so a forgotten Bind changes no data; one that is meant to be
    // NULL needs BindNull.
    for (size_t i = 0; i < d_->params.size(); ++i)
        if (d_->params[i].kind == Param::Unset)
            throw DbError(QStringLiteral("Parameter %1 ist nicht gebunden: %2").arg(i + 1).arg(d_->sql));

    Call([&](ThrowStatusWrapper* st) {
        // Built anew for every run, because values bound to BLOB parameters are written as new
        // blobs in the current transaction. It must live until the statement has run, as the call
        // receives its buffer.
        InputMessage in(st, d_->inMeta, d_->paramTypes, d_->params, d_->Att(), d_->Tra());
        const bool hasOutput = !d_->columns.empty();
        if (IsSelectLike(d_->flags)) {
            d_->cursor = d_->stmt->openCursor(st, d_->Tra(), in.Metadata(), in.Buffer(), d_->outMeta, 0);
        } else {
            d_->stmt->execute(st, d_->Tra(), in.Metadata(), in.Buffer(), hasOutput ? d_->outMeta : nullptr,
                              hasOutput ? d_->outBuf.data() : nullptr);
            // The output was written to outBuf by execute itself. Next hands it out without a
            // fetch, so callers read it in the same way as a row of a cursor.
            d_->singletonPending = hasOutput;
            d_->affected = static_cast<long long>(d_->stmt->getAffectedRecords(st));
        }
    });
}

int Query::ExecuteReturningId() {
    // Tested before Execute, so a statement of the wrong form is refused before it can insert a
    // row whose ID the caller would never learn.
    if (IsSelectLike(d_->flags) || !d_->byName.contains(QStringLiteral("ID")))
        throw DbError(QStringLiteral("Die Anweisung gibt keine ID zurück: %1").arg(d_->sql));
    Execute();
    if (!Next()) throw DbError(QStringLiteral("Die Anweisung hat keine Zeile angelegt: %1").arg(d_->sql));
    return Int(QStringLiteral("ID"));
}

bool Query::Next() {
    // The pending output is given out once; the next call finds no cursor and returns false.
    if (d_->singletonPending) {
        d_->singletonPending = false;
        d_->onRow = true;
        return true;
    }
    if (!d_->cursor) {
        d_->onRow = false;
        return false;
    }
    // A cursor does not outlive its transaction or attachment, so both are checked again before
    // each fetch.
    d_->CheckUsable();
    const bool row = Call([&](ThrowStatusWrapper* st) {
        return d_->cursor->fetchNext(st, d_->outBuf.data()) == IStatus::RESULT_OK;
    });
    d_->onRow = row;
    // Closed as soon as the rows run out; later calls then return false without asking the server.
    if (!row) d_->CloseCursor();
    return row;
}

long long Query::RowsAffected() const { return d_->affected; }

int Query::ColumnCount() const { return static_cast<int>(d_->columns.size()); }

QString Query::ColumnName(int index) const {
    if (index < 0 || index >= ColumnCount()) return {};
    return d_->columns[static_cast<size_t>(index)].alias;
}

// Looks at the result's description only, so it works before the first row, unlike IsNull and the
// value readers, which need a current row.
bool Query::HasColumn(const QString& name) const { return d_->byName.contains(name.toUpper()); }

bool Query::IsNull(const QString& column) const { return d_->Null(d_->Col(column)); }

long long Query::Int64(const QString& column) const {
    const Column& c = d_->Col(column);
    if (d_->Null(c)) return 0;
    long long v = 0;
    if (d_->IntegerValue(c, &v)) return v;
    if (d_->IsNumber(c)) {
        // Decimals are cut toward zero: 2.75 gives 2 and -2.75 gives -2.
        const double x = std::trunc(d_->DoubleValue(c));
        // The limit lies just below 2^63, about 9.22e18, because converting a double outside the
        // range of long long is undefined.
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
    // Goes through Int64, so NULL gives 0 here as well; 2147483647 still fits, 2147483648 throws
    // instead of wrapping to a negative number.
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
        // Fifteen significant digits hide the rounding noise of binary fractions: a stored 0.1
        // reads as "0.1".
        return QString::number(d_->DoubleValue(c), 'g', 15);
    }
    if (c.type != SQL_TEXT && c.type != SQL_VARYING && c.type != SQL_BLOB)
        throw DbError(QStringLiteral("Die Spalte %1 hat einen Typ, der nicht als Text gelesen wird.").arg(c.alias));
    const QByteArray raw = d_->RawText(c);
    // Texts arrive in UTF-8 (the connection's character set); columns without
    // a character set and blobs of old archives may hold Windows-1252.
    if (c.charset == kCharsetUtf8 && c.type != SQL_BLOB) return QString::fromUtf8(raw);
    return DecodeText(raw);
}

QByteArray Query::Bytes(const QString& column) const {
    QByteArray out;
    BytesInto(column, out);
    return out;
}

void Query::BytesInto(const QString& column, QByteArray& into) const {
    const Column& c = d_->Col(column);
    if (d_->Null(c)) {
        // Shrinks to empty without giving up the memory, which the next value read into the same
        // array can use again.
        into.resize(0);
        return;
    }
    if (c.type != SQL_TEXT && c.type != SQL_VARYING && c.type != SQL_BLOB)
        throw DbError(QStringLiteral("Die Spalte %1 enthält keine Bytes.").arg(c.alias));
    d_->RawBytesInto(c, into);
}

// ---------------------------------------------------------------- helpers

void ExecuteSql(Transaction& tr, const QString& sql) {
    // Needs an active transaction and leaves it open; the caller commits. The statement is freed
    // on return.
    Query q(tr, sql);
    q.Execute();
}

} // namespace orv::fb
