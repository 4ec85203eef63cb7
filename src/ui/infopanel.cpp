/*
 * Builds the page with the editable picture description, the read-only technical fields and the
 * preview, and moves data in and out of it. ShowInfos fills the widgets from a tinfos record, the
 * technical part passing through FormatImageInfos and SetTexts, and Description reads the user's
 * entries back. Edits set changed_ through one shared lambda, and filling_ mutes that lambda while
 * the code itself writes to the widgets. ShowInfos and Clear end with changed_ false, whereas
 * SetAuthors leaves it as it was.
 */
#include "infopanel.h"

#include "viewer/ui/orvshowimage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace orv {

namespace {
// The order must match the values array in SetTexts: the static_assert there compares only the
// counts, so a label moved here alone would show another field's text. Each label is also the key
// of its field in fields_ and has to be unique.
const char* const kLabels[] = {"Bildbreite :",       "Bildhöhe :",     "Horizontale Auflösung :",
                               "Vertikale Auflösung :", "Bittiefe :",  "Kamera-Hersteller :",
                               "Kamera-Modell :",    "ISO :",          "Blende :",
                               "Abstand zum Objekt :", "Blitz :",      "Brennweite :",
                               "Lichtquelle :",      "Belichtungszeit :", "Belichgtungsmodus :",
                               "Belichtungsprogramm :", "Weißpunkt :", "Blitzenergie :"};
} // namespace

TInfoPanel::TInfoPanel(QWidget* parent) : QWidget(parent) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    outer->addWidget(scroll);
    auto* page = new QWidget(scroll);
    scroll->setWidget(page);
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(4, 4, 4, 4);

    beschreibung_ = new QGroupBox(QStringLiteral("Bildbeschreibung"), page);
    auto* bf = new QFormLayout(beschreibung_);
    titel_ = new QLineEdit(beschreibung_);
    titel_->setObjectName(QStringLiteral("EBildtitel"));
    bf->addRow(QStringLiteral("Bildtitel :"), titel_);
    fotograf_ = new QComboBox(beschreibung_);
    fotograf_->setObjectName(QStringLiteral("CFotograf"));
    fotograf_->setEditable(true);
    // Keeps Return from adding a typed name to the list, whose entries come from SetAuthors.
    fotograf_->setInsertPolicy(QComboBox::NoInsert);
    bf->addRow(QStringLiteral("Fotograf :"), fotograf_);
    kommentar_ = new QPlainTextEdit(beschreibung_);
    kommentar_->setObjectName(QStringLiteral("MKommentar"));
    kommentar_->setFixedHeight(60);
    bf->addRow(QStringLiteral("Kommentar :"), kommentar_);
    qualitaet_ = new QComboBox(beschreibung_);
    qualitaet_->setObjectName(QStringLiteral("CQualitaet"));
    // The position is the stored value: ShowInfos sets Qualitaet as the index and Description
    // returns the index, so reordering these entries would change the meaning of existing ratings.
    qualitaet_->addItems({QStringLiteral("undefiniert"), QStringLiteral("sehr gut"), QStringLiteral("gut"),
                          QStringLiteral("befriedigend"), QStringLiteral("ausreichend"), QStringLiteral("mangelhaft")});
    bf->addRow(QStringLiteral("Qualität :"), qualitaet_);
    auto* stateRow = new QHBoxLayout;
    unbearbeitet_ = new QRadioButton(QStringLiteral("unbearbeitet"), beschreibung_);
    bearbeitet_ = new QRadioButton(QStringLiteral("bearbeitet"), beschreibung_);
    // Done before the signals are connected, so the initial choice does not count as an edit.
    unbearbeitet_->setChecked(true);
    favorit_ = new QCheckBox(QStringLiteral("Favoritenbild"), beschreibung_);
    update_ = new QPushButton(QStringLiteral("Update"), beschreibung_);
    update_->setObjectName(QStringLiteral("BUpdate"));
    stateRow->addWidget(unbearbeitet_);
    stateRow->addWidget(bearbeitet_);
    stateRow->addWidget(favorit_);
    stateRow->addStretch(1);
    stateRow->addWidget(update_);
    bf->addRow(stateRow);
    grid->addWidget(beschreibung_, 0, 0, 1, 2);

    auto* infos = new QGroupBox(QStringLiteral("Bildinformationen"), page);
    auto* inf = new QFormLayout(infos);
    for (const char* label : kLabels) {
        auto* e = new QLineEdit(infos);
        e->setReadOnly(true);
        // QMap sorts by key, so the order on screen comes from addRow, not from this map.
        fields_.insert(QString::fromUtf8(label), e);
        inf->addRow(QString::fromUtf8(label), e);
    }
    grid->addWidget(infos, 1, 0);

    auto* right = new QVBoxLayout;
    aktInfo_ = new QPushButton(QStringLiteral("Akt ImgInfo"), page);
    right->addWidget(aktInfo_, 0, Qt::AlignLeft);
    auto* vorschau = new QGroupBox(QStringLiteral("Vorschaubild"), page);
    auto* vl = new QVBoxLayout(vorschau);
    preview_ = new TOrvShowImage(vorschau);
    preview_->setObjectName(QStringLiteral("IBildInfosVorschau"));
    preview_->setMinimumSize(240, 200);
    vl->addWidget(preview_);
    right->addWidget(vorschau, 1);
    grid->addLayout(right, 1, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    // Row 2 holds nothing; its stretch takes the spare height and keeps the groups at the top.
    grid->setRowStretch(2, 1);

    const auto edited = [this] {
        if (!filling_) changed_ = true;
    };
    // textEdited fires for typing only. The other signals connected here also fire when code
    // changes the widget, which is why the lambda has to check filling_.
    connect(titel_, &QLineEdit::textEdited, this, edited);
    connect(fotograf_, &QComboBox::editTextChanged, this, edited);
    connect(kommentar_, &QPlainTextEdit::textChanged, this, edited);
    connect(qualitaet_, &QComboBox::currentIndexChanged, this, edited);
    // The two radio buttons share a parent and exclude each other, so choosing either one toggles
    // this one and a single connection is enough.
    connect(unbearbeitet_, &QRadioButton::toggled, this, edited);
    connect(favorit_, &QCheckBox::toggled, this, edited);
    connect(update_, &QPushButton::clicked, this, &TInfoPanel::UpdateClicked);
}

// Hiding the group does not clear it; Description still returns what its widgets hold.
void TInfoPanel::SetFileMode(bool fileMode) {
    beschreibung_->setVisible(!fileMode);
    aktInfo_->setVisible(!fileMode);
}

void TInfoPanel::SetAuthors(const QStringList& authors) {
    filling_ = true;
    // clear() also empties the edit line, so the text is saved first and put back afterwards, even
    // when the name is not among the new authors.
    const QString text = fotograf_->currentText();
    QStringList sorted = authors;
    sorted.sort(Qt::CaseInsensitive);
    fotograf_->clear();
    fotograf_->addItems(sorted);
    fotograf_->setEditText(text);
    filling_ = false;
}

void TInfoPanel::SetTexts(const TInfoTexte& t) {
    const QString* values[] = {&t.Breite,   &t.Hoehe,  &t.HDpi,    &t.VDpi,       &t.Bittiefe,
                               &t.Hersteller, &t.Kamera, &t.Iso,    &t.Blende,     &t.Abstand,
                               &t.Blitz,    &t.Brennweite, &t.Lichtquelle, &t.Belichtungszeit, &t.Messmodus,
                               &t.Belichtungsprogramm, &t.Weisspunkt, &t.Blitzenergie};
    static_assert(std::size(values) == std::size(kLabels));
    int i = 0;
    // value() gives a null pointer for an unknown key, and the result is used unchecked. This
    // holds because the constructor filled fields_ from the same kLabels.
    for (const char* label : kLabels) fields_.value(QString::fromUtf8(label))->setText(*values[i++]);
}

void TInfoPanel::ShowInfos(const tinfos& info, bool archivePicture, int pictureWidth, int pictureHeight) {
    filling_ = true;
    // For other pictures the description widgets keep their earlier content; only the technical
    // texts are replaced.
    if (archivePicture) {
        titel_->setText(info.Titel);
        fotograf_->setEditText(info.Autor);
        kommentar_->setPlainText(info.Kommentar);
        // A value outside 0 to 5 falls back to "undefiniert": 3 selects "befriedigend", 7 selects
        // index 0.
        qualitaet_->setCurrentIndex(info.Qualitaet >= 0 && info.Qualitaet <= 5 ? info.Qualitaet : 0);
        (info.Status != 0 ? bearbeitet_ : unbearbeitet_)->setChecked(true);
        favorit_->setChecked(info.Favorit);
    }
    SetTexts(FormatImageInfos(info, pictureWidth, pictureHeight));
    filling_ = false;
    changed_ = false;
}

void TInfoPanel::Clear() {
    filling_ = true;
    for (QLineEdit* e : fields_) e->clear();
    titel_->clear();
    fotograf_->setEditText({});
    kommentar_->clear();
    qualitaet_->setCurrentIndex(0);
    unbearbeitet_->setChecked(true);
    favorit_->setChecked(false);
    preview_->SetShownPicture(nullptr);
    filling_ = false;
    changed_ = false;
}

// Reads the widgets as they stand, whether or not changed_ is set. Nothing is trimmed or checked
// here.
TDescription TInfoPanel::Description() const {
    TDescription d;
    d.Titel = titel_->text();
    d.Autor = fotograf_->currentText();
    d.Kommentar = kommentar_->toPlainText();
    d.Qualitaet = qualitaet_->currentIndex();
    // The reverse of the mapping in ShowInfos: a Status of 0 checks this button, and other values
    // check bearbeitet_.
    d.Unbearbeitet = unbearbeitet_->isChecked();
    d.Favorit = favorit_->isChecked();
    return d;
}

QString TInfoPanel::FieldText(const QString& label) const {
    const QLineEdit* e = fields_.value(label);
    // The label must match an entry of kLabels exactly, including the " :" at its end; otherwise
    // the result is an empty string.
    return e ? e->text() : QString();
}

} // namespace orv
