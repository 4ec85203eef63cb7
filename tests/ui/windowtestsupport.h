#pragma once
// Helpers of the main-window tests: answering modal windows, waiting for the
// window's background work, finding tree nodes, and a window over a small
// archive of generated pictures.
#include "db/datamodules.h"
#include "db/datatree.h"
#include "dbtestsupport.h"
#include "import/batchimport.h"
#include "imaging/picturecodecs.h"
#include "ui/frmmain.h"
#include "ui/treepanel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace orvtest {

// Answers the modal windows that appear while it lives: message boxes are
// remembered and answered with answer; other dialogs go to the handler. The
// handler runs outside the driver's timer slot, so that a window it opens in
// turn (a message box) is answered too.
class ModalDriver {
public:
    explicit ModalDriver(std::function<void(QWidget*)> handler = {}) : handler_(std::move(handler)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget* w = QApplication::activeModalWidget();
            if (!w) return;
            if (auto* box = qobject_cast<QMessageBox*>(w)) {
                if (w == lastBox_.data()) return; // answered, not closed yet
                lastBox_ = w;
                messages << box->text();
                if (QAbstractButton* b = box->button(answer)) b->click();
                else box->accept();
                return;
            }
            if (!handler_ || busy_) return;
            busy_ = true;
            QTimer::singleShot(0, &timer_, [this, window = QPointer<QWidget>(w)] {
                if (window) handler_(window);
                busy_ = false;
            });
        });
        timer_.start(20);
    }
    QStringList messages;
    QMessageBox::StandardButton answer = QMessageBox::Yes;

private:
    QTimer timer_;
    // Guarded: the next box may be made at the address of a closed one.
    QPointer<QWidget> lastBox_;
    bool busy_ = false;
    std::function<void(QWidget*)> handler_;
};

// Runs the event loop until done() holds; false after ms without it.
inline bool WaitUntil(const std::function<bool()>& done, int ms = 15000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QTest::qWait(10);
    }
    return true;
}

// The first node with exactly this text, anywhere in the tree; null if none.
inline QTreeWidgetItem* FindItem(QTreeWidget* tree, const QString& text) {
    const auto items = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return items.isEmpty() ? nullptr : items.first();
}

// "Name(Child,Child(Grandchild))" of the nodes below item.
inline QString Outline(const QTreeWidgetItem* item) {
    QStringList parts;
    for (int i = 0; i < item->childCount(); ++i) {
        const QTreeWidgetItem* c = item->child(i);
        parts << (c->childCount() == 0 ? c->text(0) : c->text(0) + '(' + Outline(c) + ')');
    }
    return parts.join(',');
}
inline QString Outline(const std::vector<orv::TreeNode>& nodes) {
    QStringList parts;
    for (const orv::TreeNode& n : nodes)
        parts << (n.Children.empty() ? n.Text : n.Text + '(' + Outline(n.Children) + ')');
    return parts.join(',');
}
inline QString Outline(const QTreeWidget* tree) { return Outline(tree->invisibleRootItem()); }

// count JPEG pictures of 160 x 120 in folder, named prefix00.jpg ...; shade
// gives each run its own colour (equal shades: equal pictures).
inline void WriteShadedPictures(const QString& folder, const QString& prefix, int count, int shade) {
    for (int i = 0; i < count; ++i) {
        orv::Bitmap24 pic;
        pic.SetSize(160, 120);
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 160; ++x) {
                std::uint8_t* p = pic.Row(y) + 3 * x;
                p[0] = static_cast<std::uint8_t>(shade), p[1] = static_cast<std::uint8_t>(x + i), p[2] = static_cast<std::uint8_t>(y);
            }
        orv::WritePictureFile(QStringLiteral("%1/%2%3.jpg").arg(folder, prefix).arg(i, 2, 10, QLatin1Char('0')),
                              orv::EncodeJpeg(pic, 90));
    }
}

// The main window in database mode over an archive with the categories
// Tiere (Hund00, Hund01, Katze00 by Anna) and Reisen (Rom00 by Ben).
class SmallArchiveWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        archive_ = std::make_unique<TempArchive>(DbKind::Embedded);
        folder_ = archive_->Home().Path() + QStringLiteral("pictures");
        QDir().mkpath(folder_);
        orv::CreateDataModules();
        Import(QStringLiteral("Tiere"), QStringLiteral("Hund"), 2, QStringLiteral("Anna"));
        Import(QStringLiteral("Tiere"), QStringLiteral("Katze"), 1, QStringLiteral("Anna"));
        Import(QStringLiteral("Reisen"), QStringLiteral("Rom"), 1, QStringLiteral("Ben"));
        window_ = std::make_unique<orv::TfrmMain>();
        window_->show();
        window_->EnterDatabaseMode();
    }
    void TearDown() override {
        window_.reset();
        orv::ReleaseDataModules();
    }
    // Imports count new pictures prefix00.jpg ... into the category (made when missing).
    void Import(const QString& category, const QString& prefix, int count, const QString& autor) {
        std::vector<orv::TreeNode> cats;
        orv::Modules().Tree->BuildRubrikenTree(cats);
        int id = 0;
        for (const orv::TreeNode& n : cats)
            if (n.Text == category) id = n.Data.Code;
        if (id == 0) id = orv::Modules().Tree->InsertRubrikToDB(category, -1);
        // Each import reads a folder of its own: importing a prefix again adds equal pictures.
        const QString folder = QStringLiteral("%1/%2").arg(folder_).arg(++imports_);
        QDir().mkpath(folder);
        WriteShadedPictures(folder, prefix, count, static_cast<int>(prefix.size()) * 30);
        orv::TImportSettings s;
        s.Pfad = folder + '/';
        s.Filter = prefix + '*';
        s.RubrikID = id;
        s.Autor = autor;
        s.Standardtitel = false;
        ASSERT_EQ(orv::RunImport(*orv::Modules().Images, s).Hinzugefuegt(), count);
    }
    QStringList Titles() const {
        QStringList t;
        for (const orv::TImageListe& r : window_->PictureList()) t << r.Titel;
        return t;
    }
    QTreeWidget* Tree() const { return window_->TreePanel()->Tree(); }
    QTreeWidgetItem* Item(const QString& text) const { return FindItem(Tree(), text); }
    // Lists the category and shows its picture with that title; its id.
    int ShowPicture(const QString& category, const QString& titel) {
        Tree()->setCurrentItem(Item(category));
        const auto& list = window_->PictureList();
        for (int i = 0; i < static_cast<int>(list.size()); ++i)
            if (list[static_cast<std::size_t>(i)].Titel == titel) {
                const int id = list[static_cast<std::size_t>(i)].ID;
                window_->ChooseRow(i);
                EXPECT_TRUE(WaitUntil([&] { return window_->CurrentArchivePicture() == id; }));
                return id;
            }
        ADD_FAILURE() << "no picture " << titel.toStdString();
        return -1;
    }

    std::unique_ptr<TempArchive> archive_;
    QString folder_;
    int imports_ = 0;
    std::unique_ptr<orv::TfrmMain> window_;
};

} // namespace orvtest
