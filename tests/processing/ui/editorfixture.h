#pragma once
// An editor window with small generated pictures on its tabs; its questions
// are answered by the fixture and remembered.
#include "processing/ui/frmeditpicture.h"

#include "imagefixtures.h"

#include <QAction>
#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace orvtest {

class EditorFixture : public ::testing::Test {
protected:
    EditorFixture() {
        editor.SetAsk([this](const QString& text, QMessageBox::StandardButtons) {
            questions << text;
            return answer;
        });
        editor.resize(1000, 700);
    }

    // A tab with a random picture of w x h.
    orv::TOrvWorkImage* Open(int w = 64, int h = 48, unsigned seed = 1, const QString& title = QStringLiteral("bild")) {
        editor.OpenInTab(RandomImage(w, h, seed), title);
        return editor.CurrentWorkImage();
    }
    // Triggers the menu item and waits for its command.
    void Trigger(const char* name) {
        QAction* a = editor.Action(QString::fromUtf8(name));
        ASSERT_NE(a, nullptr) << name;
        a->trigger();
        editor.FinishCommands();
    }
    const orv::RAktion& LastAction(orv::TOrvWorkImage* view) const {
        const orv::TOrvUndoList& list = view->Work()->Model().UndoList();
        return list.Snapshot(list.SnapshotCount() - 1).Actions.back();
    }

    orv::TfrmEditPicture editor;
    QStringList questions;
    QMessageBox::StandardButton answer = QMessageBox::Yes;
};

// A left-button mouse event at a control point.
inline void Mouse(QWidget* w, QEvent::Type type, QPoint at) {
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Accepts the next modal dialog once it is shown, after prepare has set it up.
template <class Dialog>
void AcceptNextDialog(std::function<void(Dialog*)> prepare = {}) {
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, prepare, tries = 0]() mutable {
        auto* d = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        if (!d && ++tries < 200) return;
        timer->deleteLater();
        timer->stop();
        if (!d) return;
        if (prepare) prepare(d);
        d->accept();
    });
    timer->start(10);
}

} // namespace orvtest
