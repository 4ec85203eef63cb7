/*
 * Shows one check box per file type and carries the ticks between the settings and the desktop's
 * file associations. ReadSettings fills the boxes, a click enables BUebernehmen, and
 * BUebernehmenClick hands the ticks on. Boxes, the vector read and the vector applied are matched
 * by position alone, so their order must stay that of FileTypeBoxes(). The handlers run their work
 * inside ProtectVoid under an error code of their own.
 */
#include "foptionen.h"

#include "app/errorcodes.h"
#include "app/errorlog.h"
#include "app/failure.h"
#include "app/fileassoc.h"
#include "app/settings.h"
#include "fabout.h"
#include "skin.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace orv {

namespace {
constexpr FailureSite Site(std::uint16_t code) { return {code, kLayerWindow}; }

QString ErrorLogHint() {
    return QStringLiteral("Einzelheiten stehen in der Datei \"%1\".").arg(SettingsFile(QStringLiteral("orverror.log")));
}
} // namespace

Tfoptionen::Tfoptionen(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Tfoptionen"));
    setWindowTitle(QStringLiteral("Optionen"));
    // Must be set before ReadSettings runs further down, since that may already report a failure
    // from within the constructor.
    ShowFailure = [this](const QString& text) { QMessageBox::warning(this, windowTitle(), text); };

    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    PDateitypen = new QWidget(PageControl);
    PDateitypen->setObjectName(QStringLiteral("PDateitypen"));
    auto* page = new QVBoxLayout(PDateitypen);
    auto* text = new QLabel(QStringLiteral("Welche Dateitypen sollen standardgemäß mit dem ORV-System\n"
                                           "geöffnet werden?"),
                            PDateitypen);
    page->addWidget(text);
    page->addSpacing(6);
    auto* grid = new QGridLayout;
    const std::vector<FileTypeBox>& types = FileTypeBoxes();
    // Rounds up so that two columns are enough, filled from top to bottom: 7 types give 4 rows,
    // and index 5 lands in row 1, column 1. With no types rows is 0, but then the loop that
    // divides by it does not run.
    const int rows = static_cast<int>(types.size() + 1) / 2;
    for (size_t i = 0; i < types.size(); ++i) {
        auto* box = new QCheckBox(QString::fromLatin1(types[i].Caption), PDateitypen);
        box->setObjectName(QString::fromLatin1(types[i].Box));
        grid->addWidget(box, static_cast<int>(i) % rows, static_cast<int>(i) / rows);
        Boxes.push_back(box);
    }
    page->addLayout(grid);
    page->addStretch(1);
    PageControl->addTab(PDateitypen, QStringLiteral("Dateitypen"));

    BUebernehmen = new QPushButton(QStringLiteral("Übernehmen"), this);
    BUebernehmen->setObjectName(QStringLiteral("BUebernehmen"));
    BOk = new QPushButton(QStringLiteral("Ok"), this);
    BOk->setObjectName(QStringLiteral("BOk"));
    BOk->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BUebernehmen);
    buttons->addWidget(BOk);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(PageControl, 1);
    outer->addLayout(buttons);

    // The boxes are filled and the button is disabled before the signals are connected, so opening
    // the dialog does not count as a change.
    ProtectVoid(Site(err::kOptionenCreate), [&] {
        ApplySkin(this, SharedSkin());
        ReadSettings();
        BUebernehmen->setEnabled(false);
        for (QCheckBox* box : Boxes) connect(box, &QCheckBox::toggled, this, [this] { CBoxClick(); });
        connect(BUebernehmen, &QPushButton::clicked, this, [this] { BUebernehmenClick(); });
        connect(BOk, &QPushButton::clicked, this, [this] { BOkClick(); });
        connect(PageControl, &QTabWidget::currentChanged, this, [this] { PDateitypenShow(); });
    });
}

void Tfoptionen::ReadSettings() {
    // The empty vector is the fallback result of a failed read; the size check below turns it into
    // a message.
    const std::vector<bool> ticked = Protect(Site(err::kOptionenReadSettings), std::vector<bool>(), [] {
        return ReadFileTypeChoices();
    });
    // A vector of another length cannot be matched to the boxes, so they all keep their present
    // state.
    if (ticked.size() != Boxes.size()) {
        ShowFailure(QStringLiteral("Die Einstellungen der Dateitypen konnten nicht gelesen werden.\n") +
                    ErrorLogHint());
        return;
    }
    for (size_t i = 0; i < Boxes.size(); ++i) {
        // While blocked, setChecked emits no toggled signal; otherwise CBoxClick would enable
        // BUebernehmen although the user changed nothing.
        const QSignalBlocker quiet(Boxes[i]);
        Boxes[i]->setChecked(ticked[i]);
    }
}

void Tfoptionen::CBoxClick() {
    ProtectVoid(Site(err::kOptionenBoxChange), [&] { BUebernehmen->setEnabled(true); });
}

// Coming back to the page reads the stored choices again, so ticks that were not applied are
// dropped and the button is disabled to match.
void Tfoptionen::PDateitypenShow() {
    ProtectVoid(Site(err::kOptionenPageChange), [&] {
        if (PageControl->currentWidget() != PDateitypen) return;
        ReadSettings();
        BUebernehmen->setEnabled(false);
    });
}

// There are two kinds of failure: ApplyFileTypes returns the types it could not change, or an
// exception ends the protected block and ok is false. In the second case failed is still empty,
// since the assignment did not happen, and the user sees the other sentence.
void Tfoptionen::BUebernehmenClick() {
    QStringList failed;
    const bool ok = ProtectVoid(Site(err::kOptionenApply), [&] {
        // Disabled first, as after success nothing is left to apply; both failure paths enable it
        // again below.
        BUebernehmen->setEnabled(false);
        std::vector<bool> ticked;
        for (const QCheckBox* box : Boxes) ticked.push_back(box->isChecked());
        failed = ApplyFileTypes(DesktopPlaces::FromEnvironment(), DesktopProgram{ProgramFilePath(), ProgramIconPng()},
                                ticked);
    });
    if (ok && failed.isEmpty()) return;
    // Something is left to do: the user may try again.
    BUebernehmen->setEnabled(true);
    QString text;
    if (!failed.isEmpty())
        text = QStringLiteral("Die Verknüpfung der Dateitypen %1 konnte nicht geändert werden.\n")
                   .arg(failed.join(QStringLiteral(", ")));
    if (!ok) text += QStringLiteral("Die Auswahl der Dateitypen konnte nicht gespeichert werden.\n");
    ShowFailure(text + ErrorLogHint());
}

void Tfoptionen::BOkClick() {
    ProtectVoid(Site(err::kOptionenOk), [&] { accept(); });
}

} // namespace orv
