/*
 * Lets the user describe the pictures wanted and hands the description to the archive search.
 * Showing the dialog runs Preset, which refills the choice lists and spreads the size, date and
 * quality ranges over what the archive holds. OK runs OkClick, which refuses a request without
 * title and keywords, otherwise fills result_ and closes the dialog as accepted. The caller reads
 * the result after that. The archive objects are held by reference and must outlive the dialog.
 */
#include "extsearch.h"

#include "app/failure.h"
#include "app/ui/showerror.h"
#include "app/ui/skin.h"
#include "db/imagelists.h"
#include "db/datasuche.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cmath>

namespace orv {

namespace {
constexpr std::uint16_t kFormShow = 7030;
constexpr std::uint16_t kOk = 7031;
constexpr std::uint16_t kCancel = 7032;
constexpr int kMessageZuAllgemein = 160;

// The position in this list is the rating passed to the search, 0 for "undefiniert" up to 5 for
// "mangelhaft", so inserting or reordering entries changes what a search means.
const QStringList kQualitaet{QStringLiteral("undefiniert"), QStringLiteral("sehr gut"), QStringLiteral("gut"),
                             QStringLiteral("befriedigend"), QStringLiteral("ausreichend"), QStringLiteral("mangelhaft")};

// Works in megapixels with two decimals, so one step of the last digit is 10000 pixels. Preset and
// OkClick convert from and to pixels.
QDoubleSpinBox* SizeBox(QWidget* parent, const char* name, const QString& hint) {
    auto* box = new QDoubleSpinBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setToolTip(hint);
    box->setDecimals(2);
    box->setRange(0, 1e6);
    box->setSingleStep(0.5);
    box->setSuffix(QStringLiteral(" Megapixel"));
    return box;
}
QComboBox* ListBox(QWidget* parent, const char* name, const QString& hint) {
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setToolTip(hint);
    return box;
}
QDateEdit* DateBox(QWidget* parent, const char* name, const QString& hint) {
    auto* box = new QDateEdit(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setToolTip(hint);
    box->setCalendarPopup(true);
    box->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    return box;
}
// Puts two fields side by side so that they fill one cell of the grid. The layout makes both of
// them children of the new widget.
QWidget* Range(QWidget* parent, QWidget* from, QWidget* to) {
    auto* w = new QWidget(parent);
    auto* l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(from, 1);
    l->addWidget(new QLabel(QStringLiteral("bis"), w));
    l->addWidget(to, 1);
    return w;
}
} // namespace

Tfrmesearch::Tfrmesearch(TdataImageLists& lists, Tdatasuche& suche, QWidget* parent)
    : QDialog(parent), lists_(lists), suche_(suche) {
    setObjectName(QStringLiteral("Tfrmesearch"));
    setWindowTitle(QStringLiteral("Erweiterte Suche"));
    ApplySkin(this, SharedSkin());
    // The default shows the real message. It is a public member, so a caller can replace it once
    // the dialog is built.
    ShowMessage = [](int code) { ShowError(code); };

    edtTitel_ = new QLineEdit(this);
    edtTitel_->setObjectName(QStringLiteral("edtTitel"));
    edtTitel_->setToolTip(QStringLiteral("Titel der gesuchten Bilder"));
    cbxAutor_ = ListBox(this, "cbxAutor", QStringLiteral("Fotograph der gesuchten Bilder"));
    edtSchlagworte_ = new QLineEdit(this);
    edtSchlagworte_->setObjectName(QStringLiteral("edtSchlagworte"));
    edtSchlagworte_->setToolTip(QStringLiteral("Schlagworte der gesuchten Bilder"));
    cbxQualiMin_ = ListBox(this, "cbxQualiMin", QStringLiteral("minimale Qualität der gesuchten Bilder"));
    cbxQualiMax_ = ListBox(this, "cbxQualiMax", QStringLiteral("maximale Qualität der gesuchten Bilder"));
    cbxQualiMin_->addItems(kQualitaet);
    cbxQualiMax_->addItems(kQualitaet);
    setMinSize_ = SizeBox(this, "setMinSize", QStringLiteral("minimale Größe der gesuchten Bilder"));
    setMaxSize_ = SizeBox(this, "setMaxSize", QStringLiteral("maximale Größe der gesuchten Bilder"));
    detTimeStart_ = DateBox(this, "detTimeStart", QStringLiteral("minimales Aufnahmedatum der gesuchten Bilder"));
    detTimeEnd_ = DateBox(this, "detTimeEnd", QStringLiteral("maximales Aufnahmedatum der gesuchten Bilder"));
    cbxHersteller_ = ListBox(this, "cbxHersteller", QStringLiteral("Hersteller der Kamera die verwendet wurde "));
    cbxKamera_ = ListBox(this, "cbxKamera", QStringLiteral("Kamera die verwendet wurde"));

    auto* g = new QGridLayout(this);
    int row = 0;
    // Label and field share a row, and the counter moves on with the field. After the eight calls
    // row is 8, where the buttons go across both columns.
    auto add = [&](const QString& label, QWidget* field) {
        g->addWidget(new QLabel(label, this), row, 0);
        g->addWidget(field, row++, 1);
    };
    add(QStringLiteral("Titel :"), edtTitel_);
    add(QStringLiteral("Fotograph :"), cbxAutor_);
    add(QStringLiteral("Schlagworte :"), edtSchlagworte_);
    add(QStringLiteral("Bildqualität :"), Range(this, cbxQualiMin_, cbxQualiMax_));
    add(QStringLiteral("Bildgröße :"), Range(this, setMinSize_, setMaxSize_));
    add(QStringLiteral("Aufnahmezeit :"), Range(this, detTimeStart_, detTimeEnd_));
    add(QStringLiteral("Hersteller :"), cbxHersteller_);
    add(QStringLiteral("Kamera :"), cbxKamera_);
    g->setColumnMinimumWidth(1, 380);

    auto* buttons = new QDialogButtonBox(this);
    // The button has no accepting role because OkClick decides itself whether the dialog closes; a
    // refused request leaves it open.
    ok_ = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::ActionRole);
    ok_->setObjectName(QStringLiteral("cmdOk"));
    ok_->setToolTip(QStringLiteral("Sucheanfrage durchführen"));
    ok_->setDefault(true);
    QPushButton* cancel = buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cmdCancel"));
    cancel->setToolTip(QStringLiteral("Suchanfrage abbrechen"));
    g->addWidget(buttons, row, 0, 1, 2);
    connect(ok_, &QPushButton::clicked, this, &Tfrmesearch::OkClick);
    connect(cancel, &QPushButton::clicked, this, [this] { ProtectVoid({kCancel, kLayerWindow}, [&] { reject(); }); });
}

void Tfrmesearch::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Filled when the dialog appears, not on every activation, so that a
    // message box over it does not reset what the user chose.
    ProtectVoid({kFormShow, kLayerWindow, "Tfrmesearch.FormShow"}, [&] { Preset(); });
}

// Puts every field back to its starting value, so nothing typed at an earlier showing survives.
// result_ is left alone.
void Tfrmesearch::Preset() {
    QStringList autoren, kameras, hersteller;
    lists_.BuildAutorList(autoren);
    lists_.BuildKameraList(kameras);
    lists_.BuildHerstellerList(hersteller);
    cbxAutor_->clear();
    cbxAutor_->addItems(autoren);
    cbxAutor_->setCurrentIndex(0);
    cbxKamera_->clear();
    cbxKamera_->addItems(kameras);
    // No maker and no camera is chosen at first. Their currentText is then empty, and that is what
    // OkClick passes on.
    cbxKamera_->setCurrentIndex(-1);
    cbxHersteller_->clear();
    cbxHersteller_->addItems(hersteller);
    cbxHersteller_->setCurrentIndex(-1);
    cbxQualiMin_->setCurrentIndex(0);
    cbxQualiMax_->setCurrentIndex(kQualitaet.size() - 1);
    // The shown bounds are rounded outwards, so that the preset range holds
    // the smallest and the largest picture.
    sizeMin_ = sizeMax_ = 0;
    lists_.GetMinMaxImageSize(sizeMin_, sizeMax_);
    // Dividing by 10000 gives hundredths of a megapixel. With 1234567 and 12345678 pixels the
    // bounds become 1.23 and 12.35; ordinary rounding could give 1.23 and 12.35 here, but would
    // cut off 12341000 at 12.34.
    setMinSize_->setValue(std::floor(sizeMin_ / 1e4) / 100);
    setMaxSize_->setValue(std::ceil(sizeMax_ / 1e4) / 100);
    QDateTime first, last;
    // Both dates must be valid as well as the call successful; otherwise both fields show today.
    if (lists_.GetMinMaxDateOfImages(first, last) == 0 && first.isValid() && last.isValid()) {
        detTimeStart_->setDate(first.date());
        detTimeEnd_->setDate(last.date());
    } else {
        detTimeStart_->setDate(QDate::currentDate());
        detTimeEnd_->setDate(QDate::currentDate());
    }
    edtTitel_->clear();
    edtSchlagworte_->clear();
}

void Tfrmesearch::OkClick() {
    ProtectVoid({kOk, kLayerWindow, "Tfrmesearch.cmdOkClick"}, [&] {
        // Blanks alone count as empty. The check comes before result_ is cleared, so a refused
        // request keeps the earlier result.
        if (edtTitel_->text().trimmed().isEmpty() && edtSchlagworte_->text().trimmed().isEmpty()) {
            ShowMessage(kMessageZuAllgemein);
            return;
        }
        result_.clear();
        const QDateTime von(detTimeStart_->date(), QTime(0, 0));
        // The end is midnight after the last day, which takes in that whole day: 31.12.2020
        // becomes 01.01.2021 00:00.
        const QDateTime bis(detTimeEnd_->date().addDays(1), QTime(0, 0));
        // The upper bound precedes the lower one in each pair: size, date and quality. The types
        // within a pair are equal, so the compiler would not notice a swap.
        suche_.ErweitereSuche(result_, edtTitel_->text(), edtSchlagworte_->text(), setMaxSize_->value() * 1e6,
                              setMinSize_->value() * 1e6, bis, von, cbxQualiMax_->currentIndex(),
                              cbxQualiMin_->currentIndex(), cbxHersteller_->currentText(), cbxKamera_->currentText(),
                              cbxAutor_->currentText());
        // Reached when the search has returned; an exception from it skips this line and the
        // dialog stays open.
        accept();
    });
}

} // namespace orv
