/*
 * Builds a row of tool buttons from a fixed table, with an elided title and a picture control
 * below it. The buttons start disabled and do nothing until UseActions pairs them by object name
 * with the window's actions, which then govern their state. The full title is kept apart from the
 * label's text, so each resize shortens it afresh.
 */
#include "previewpanel.h"

#include "app/failure.h"
#include "frmmaincodes.h"
#include "viewer/ui/orvshowimage.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace orv {

// The table is built on the first call and lives until the program ends, so the reference stays
// valid. Name serves as object name and as key for the action lookup; an entry whose name matches
// no action keeps a disabled button.
const std::vector<TPreviewButton>& PreviewButtons() {
    static const std::vector<TPreviewButton> buttons{
        {"BOriginal", "Bild in Originalfarben anzeigen", "colour"},
        {"BGrau", "Bild in Graustufen anzeigen", "grey"},
        {"BOptimiert", "Optimiertes Bild anzeigen", "optimised"},
        {"BRechts", "Bild nach rechts drehen", "rotateright"},
        {"BLinks", "Bild nach links drehen", "rotateleft"},
        {"BUngedreht", "Bild ungedreht anzeigen", "upright"},
        {"BAddDB", "Bild in die Datenbank aufnehmen", "dbadd"},
        {"BDeleteDB", "Bild aus der Datenbank entfernen", "dbremove"},
        {"BSimilar", "Ähnliche Bilder suchen", "similar"},
        {"BFavorit", "Bild zu Favoriten hinzufügen", "favorite"},
        {"BExportliste", "Bild in Exportliste hinzufügen", "exportlist"},
        {"BVispro", "Vispro dem Bild zuweisen", "vispro"},
    };
    return buttons;
}

TPreviewPanel::TPreviewPanel(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* row = new QHBoxLayout;
    for (const TPreviewButton& b : PreviewButtons()) {
        auto* tb = new QToolButton(this);
        tb->setObjectName(QString::fromLatin1(b.Name));
        tb->setToolTip(QString::fromUtf8(b.Hint));
        tb->setEnabled(false);
        tb->setIconSize(QSize(20, 20));
        row->addWidget(tb);
        buttons_.insert(tb->objectName(), tb);
    }
    row->addStretch(1);
    layout->addLayout(row);
    ltitel_ = new QLabel(this);
    ltitel_->setObjectName(QStringLiteral("LTitel"));
    ltitel_->setMinimumWidth(10);
    // With the Ignored policy the text's width doesn't count in the layout; otherwise a long title
    // would push the panel wider instead of being shortened.
    ltitel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(ltitel_);
    preview_ = new TOrvShowImage(this);
    preview_->setObjectName(QStringLiteral("imagepreview"));
    layout->addWidget(preview_, 1);
}

// setDefaultAction hands the button the action's text, icon, hint and enabled state, but not its
// visibility, which is why that is followed separately.
void TPreviewPanel::UseActions(const QMap<QString, QAction*>& actions) {
    for (auto it = buttons_.begin(); it != buttons_.end(); ++it)
        if (QAction* a = actions.value(it.key())) {
            QToolButton* b = it.value();
            b->setDefaultAction(a);
            // A button of the other mode is hidden with its command.
            const auto follow = [a, b] { b->setVisible(a->isVisible()); };
            // Run once by hand, because the changed signal reports only later changes and an
            // action already hidden would leave its button showing.
            follow();
            connect(a, &QAction::changed, b, follow);
        }
}

void TPreviewPanel::SetTitle(const QString& title) {
    ProtectVoid({frmmaincodes::kTitleLabel, kLayerWindow}, [&] {
        // Stored before eliding, since ElideTitle reads title_ and not the label.
        title_ = title;
        ElideTitle();
    });
}

QString TPreviewPanel::ShownTitle() const { return ltitel_->text(); }

void TPreviewPanel::ElideTitle() {
    // Qt's eliding also copes with a label too narrow for "..." alone.
    ltitel_->setText(ltitel_->fontMetrics().elidedText(title_, Qt::ElideRight, std::max(0, ltitel_->width())));
}

void TPreviewPanel::Clear() {
    SetTitle({});
    preview_->SetShownPicture(nullptr);
}

// Shortening starts from title_ again, so a title cut in a narrow panel regains its text when the
// panel widens.
void TPreviewPanel::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    ProtectVoid({frmmaincodes::kPreviewLayout, kLayerWindow}, [&] { ElideTitle(); });
}

} // namespace orv
