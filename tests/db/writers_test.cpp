// Several writers at once on one server archive, each a real orvctl process:
// imports, restores, and keyword and category changes. Afterwards every
// picture has its own rows and no row belongs to two pictures or to none,
// every picture's record and original are those of its own file, every
// id a command reported names the row that command made, nothing that is
// looked up before it is made (date nodes, names, words, keywords) exists
// twice, and the two restores of one set store each of its pictures once.
#include "db/datahaupt.h"
#include "dbtestsupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <functional>
#include <thread>
#include <vector>

using orv::fb::Query;
using orv::fb::ReadScope;
using orv::fb::Transaction;
using orvtest::CtlRun;

namespace {

// orvctl on the archive named by home's database.ini, without a lock folder
// chosen by the caller's environment.
CtlRun Orvctl(const QStringList& args, const QString& home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("FIREBIRD_LOCK"));
    return orvtest::RunOrvctl(args, home, env);
}

// The number a command reported: the id of "ID=7", or the first number the
// pattern captures.
int Reported(const CtlRun& r, const QString& pattern = QStringLiteral("^ID=(\\d+)$")) {
    const QRegularExpressionMatch m =
        QRegularExpression(pattern, QRegularExpression::MultilineOption).match(r.out);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

// One writer's commands, run one after the other; each failure is noted.
class Writer {
public:
    explicit Writer(QString home) : home_(std::move(home)) {}
    CtlRun Run(const QStringList& args) {
        const CtlRun r = Orvctl(args, home_);
        if (r.rc != 0)
            Fail(QStringLiteral("orvctl %1: exit %2: %3 %4").arg(args.join(' ')).arg(r.rc).arg(r.out, r.err));
        return r;
    }
    void Fail(const QString& what) { failures_ << what; }
    const QStringList& Failures() const { return failures_; }

private:
    QString home_;
    QStringList failures_;
};

// The file contents by file name (the title --title-from-file gives).
void AddFiles(const QString& folder, QHash<QString, QByteArray>& files) {
    for (const QFileInfo& f : QDir(folder).entryInfoList(QDir::Files)) {
        QFile in(f.absoluteFilePath());
        if (in.open(QIODevice::ReadOnly)) files.insert(f.fileName(), in.readAll());
    }
}

TEST(ServerWriters, ImportsRestoresAndChangesAtOnceGiveEveryPictureItsOwnRows) {
    if (orvtest::TestServer().isEmpty()) GTEST_SKIP() << "ORV_TEST_SERVER is not set";
    constexpr int kImporters = 4, kPictures = 16, kRestores = 2, kSetPictures = 10, kChanges = 6;
    QHash<QString, QByteArray> files;

    // A backup set of another archive: its own pictures under a category,
    // one of them with a keyword.
    orvtest::TempArchive source(orvtest::DbKind::Embedded);
    const QString sourceHome = source.Home().Path();
    Writer setup(sourceHome);
    orvtest::WritePictures(sourceHome + "satz", kSetPictures, "satz");
    AddFiles(sourceHome + "satz", files);
    const QString satz = QString::number(Reported(setup.Run({"category", "add", "Satz"})));
    setup.Run({"import", sourceHome + "satz", "--category", satz, "--title-from-file"});
    setup.Run({"keyword", "assign", QString::number(Reported(setup.Run({"keyword", "add", "Gesichert"}))), "1"});
    const QString set = sourceHome + "sicherung";
    setup.Run({"backup", set});
    ASSERT_TRUE(setup.Failures().isEmpty()) << setup.Failures().join('\n').toStdString();

    // The server archive: a category for each importer, one for the new
    // categories, and one picture for the keyword writer.
    orvtest::TempArchive archive(orvtest::DbKind::Server);
    const QString home = archive.Home().Path();
    Writer prepare(home);
    QStringList importCategory;
    // The importers' pictures share a capture date (their files' date) and a
    // photographer, and each folder holds the same camera picture: dates,
    // names, maker and camera the archive does not know yet.
    for (int i = 0; i < kImporters; ++i) {
        const CtlRun category = prepare.Run({"category", "add", QStringLiteral("Import %1").arg(i)});
        importCategory << QString::number(Reported(category));
        const QString folder = home + QStringLiteral("w%1").arg(i);
        orvtest::WritePictures(folder, kPictures - 1, QStringLiteral("w%1_").arg(i));
        QFile::copy(QStringLiteral(ORV_TEST_DATA "/camera-jpeg/Canon_40D.jpg"),
                    folder + QStringLiteral("/w%1_-kamera.jpg").arg(i));
        AddFiles(folder, files);
        for (const QFileInfo& f : QDir(folder).entryInfoList(QDir::Files)) {
            QFile file(f.absoluteFilePath());
            if (file.open(QIODevice::ReadWrite))
                file.setFileTime(QDateTime(QDate(2020, 3, 4), QTime(12, 0)), QFileDevice::FileModificationTime);
        }
    }
    const int neu = Reported(prepare.Run({"category", "add", "Neu"}));
    orvtest::WritePictures(home + "vorab", 1, "vorab");
    AddFiles(home + "vorab", files);
    prepare.Run({"import", home + "vorab", "--category", "0", "--title-from-file"});
    ASSERT_TRUE(prepare.Failures().isEmpty()) << prepare.Failures().join('\n').toStdString();
    orv::fb::Database db;
    db.Open(orv::ArchiveConnectParams(archive.Connection()));
    int vorab = 0;
    {
        Transaction tr(db);
        ReadScope rs(tr);
        Query q(tr, "SELECT ID FROM BILDER");
        q.Execute();
        ASSERT_TRUE(q.Next());
        vorab = q.Int("ID");
    }

    // All writers at once, each a thread running its orvctl commands.
    std::vector<Writer> writers(kImporters + kRestores + 2, Writer(home));
    std::vector<std::function<void(Writer&)>> work;
    for (int i = 0; i < kImporters; ++i)
        work.push_back([&, i](Writer& w) {
            const CtlRun r = w.Run({"import", home + QStringLiteral("w%1").arg(i), "--category", importCategory[i],
                                    "--title-from-file", "--author", "Gemeinsam", "--file-date",
                                    // Each folder holds the same camera picture on purpose: its camera
                                    // name is made by every importer at once.
                                    "--allow-duplicates"});
            if (!r.out.contains(QStringLiteral("%1/%1 Bilder hinzugefügt").arg(kPictures))) w.Fail(r.out + r.err);
        });
    std::vector<int> restored(kRestores, 0);
    for (int i = 0; i < kRestores; ++i)
        work.push_back([&, i](Writer& w) {
            const CtlRun r = w.Run({"restore", set});
            restored[i] = Reported(r, QStringLiteral("^(\\d+)/%1 Bilder wiederhergestellt").arg(kSetPictures));
        });
    std::vector<std::pair<int, QString>> keywords, categories; // id, the name it ends with
    // The change writers both store a program under one name: one of them is
    // refused.
    const QString vis = QStringLiteral(ORV_TEST_DATA "/../fuzz/seeds/visprogram/urlaub.vis");
    std::vector<int> programs(2, -1);
    work.push_back([&](Writer& w) {
        programs[0] = Orvctl({"vispro", "import", vis, "Gemeinsam"}, home).rc;
        // The keyword of the set, while the restores make it.
        w.Run({"keyword", "add", "Gesichert"});
        for (int i = 0; i < kChanges; ++i) {
            const QString id = QString::number(Reported(w.Run({"keyword", "add", QStringLiteral("Wort%1").arg(i)})));
            w.Run({"keyword", "assign", id, QString::number(vorab)});
            w.Run({"keyword", "rename", id, QStringLiteral("Wort%1 neu").arg(i)});
            keywords.emplace_back(id.toInt(), QStringLiteral("Wort%1 neu").arg(i));
        }
    });
    work.push_back([&](Writer& w) {
        programs[1] = Orvctl({"vispro", "import", vis, "Gemeinsam"}, home).rc;
        for (int i = 0; i < kChanges; ++i) {
            const CtlRun added =
                w.Run({"category", "add", QStringLiteral("Rubrik%1").arg(i), "--parent", QString::number(neu)});
            const QString id = QString::number(Reported(added));
            w.Run({"category", "rename", id, QStringLiteral("Rubrik%1 neu").arg(i)});
            categories.emplace_back(id.toInt(), QStringLiteral("Rubrik%1 neu").arg(i));
        }
    });
    std::vector<std::thread> threads;
    for (size_t i = 0; i < work.size(); ++i) threads.emplace_back(work[i], std::ref(writers[i]));
    for (std::thread& t : threads) t.join();
    for (const Writer& w : writers) EXPECT_TRUE(w.Failures().isEmpty()) << w.Failures().join('\n').toStdString();

    const QStringList faults = orvtest::ArchiveLinkFaults(db);
    EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
    EXPECT_EQ(std::min(programs[0], programs[1]), 0) << "one program stored";
    EXPECT_EQ(programs[0] + programs[1], 1) << "the other refused";
    const QStringList twice = orvtest::ArchiveDuplicates(db);
    EXPECT_TRUE(twice.isEmpty()) << twice.join('\n').toStdString();

    Transaction tr(db);
    ReadScope rs(tr);
    // Every picture's record and original are those of its own file; the
    // imported ones lie in their importer's category.
    Query pictures(tr, "SELECT B.RUBRIKID, R.TITEL, I.BILD FROM BILDER B JOIN BILDINFO R ON R.ID = B.BILDINFOID "
                       "JOIN IMAGES I ON I.ID = B.OIMAGEID");
    pictures.Execute();
    int count = 0, mismatched = 0, misplaced = 0;
    while (pictures.Next()) {
        ++count;
        const QString titel = pictures.Text("TITEL");
        if (!files.contains(titel) || !pictures.Bytes("BILD").endsWith(files.value(titel))) ++mismatched;
        const int importer = titel.startsWith('w') ? titel.mid(1, 1).toInt() : -1;
        if (importer >= 0 && pictures.Int("RUBRIKID") != importCategory[importer].toInt()) ++misplaced;
    }
    EXPECT_EQ(mismatched, 0) << "pictures whose record or original is another picture's";
    EXPECT_EQ(misplaced, 0) << "imported pictures outside their category";
    EXPECT_EQ(restored[0] + restored[1], kSetPictures) << "every picture of the set restored once";
    EXPECT_EQ(count, 1 + kImporters * kPictures + restored[0] + restored[1]);

    // Each reported id names the row its command made and changed.
    for (const auto& [id, name] : keywords) {
        Query q(tr, "SELECT W.NAME, (SELECT COUNT(*) FROM BILDSCHLUESSEL L WHERE L.SCHLUESSELID = S.ID AND "
                    "L.BILDID = ?) AS LINKS FROM SCHLUESSEL S JOIN WOERTER W ON W.ID = S.WORTID WHERE S.ID = ?");
        q.Bind(1, vorab).Bind(2, id).Execute();
        ASSERT_TRUE(q.Next()) << "keyword " << id;
        EXPECT_EQ(q.Text("NAME"), name) << "keyword " << id;
        EXPECT_EQ(q.Int("LINKS"), 1) << "keyword " << id;
    }
    for (const auto& [id, name] : categories) {
        Query q(tr, "SELECT NAME, PARENDID FROM TREE WHERE ID = ?");
        q.Bind(1, id).Execute();
        ASSERT_TRUE(q.Next()) << "category " << id;
        EXPECT_EQ(q.Text("NAME"), name) << "category " << id;
        EXPECT_EQ(q.Int("PARENDID"), neu) << "category " << id;
    }
}

} // namespace
