/*
 * Builds the slideshow options dialog in code and moves values between its controls and a
 * TSlideOptions record. SetOptions clamps a record, keeps it and shows it; Ok collects the
 * controls into a copy, writes that to the settings file and takes it over after the write.
 * GetOptions therefore returns the last values set or written, not what a user is still changing.
 */
#include "fvollopt.h"

#include "app/errorcodes.h"
#include "app/failure.h"
#include "app/ui/skin.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

namespace orv {

namespace {
QString SecondsText(int v) { return QString::asprintf("%d Sekunde(n)", v); }
} // namespace

Tfvollopt::Tfvollopt(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Tfvollopt"));
    setWindowTitle(QStringLiteral("Optionen für die Slideshow"));
    ApplySkin(this, SharedSkin() ? SharedSkin() : &DefaultSkin());
    auto* layout = new QVBoxLayout(this);

    layout->addWidget(new QLabel(QStringLiteral("Überblendungen-Algorithmus :"), this));
    list_ = new QListWidget(this);
    // The row number is the stored Algo value, 0 to 3, so the order must match the cases in
    // BuildTransitionFrame.
    list_->addItems({QStringLiteral("Kein Blendalgorithmus"), QStringLiteral("Weicher Übergang"),
                     QStringLiteral("Mosaik"), QStringLiteral("Streifen")});
    // Room for exactly the four rows: with 18 pixel rows and a frame of 1 this gives 72 + 2 + 4 =
    // 78. It has to follow addItems, as an empty list has no row to measure. A fifth entry needs
    // the factor changed.
    list_->setFixedHeight(list_->sizeHintForRow(0) * 4 + 2 * list_->frameWidth() + 4);
    layout->addWidget(list_);

    layout->addWidget(new QLabel(QStringLiteral("Anzeigedauer (Sek.):"), this));
    auto* row = new QHBoxLayout;
    dauer_ = new QSlider(Qt::Horizontal, this);
    dauer_->setRange(1, 30);
    sec_ = new QLabel(SecondsText(1), this);
    sec_->setObjectName(QStringLiteral("LSec"));
    // Reserves the width of a two-digit text, so the slider beside it keeps its length when the
    // value passes from 9 to 10.
    sec_->setMinimumWidth(sec_->fontMetrics().horizontalAdvance(SecondsText(30)));
    connect(dauer_, &QSlider::valueChanged, this, [this](int v) { sec_->setText(SecondsText(v)); });
    row->addWidget(dauer_, 1);
    row->addWidget(sec_);
    layout->addLayout(row);

    // Radio buttons exclude each other among those with the same parent. Giving each pair its own
    // box keeps the mode choice independent of the window choice. The buttons are handed back
    // through the reference parameters into the members.
    auto group = [&](const QString& title, QRadioButton*& first, const QString& a, QRadioButton*& second,
                     const QString& b) {
        auto* box = new QGroupBox(title, this);
        auto* l = new QHBoxLayout(box);
        first = new QRadioButton(a, box);
        second = new QRadioButton(b, box);
        l->addWidget(first);
        l->addWidget(second);
        layout->addWidget(box);
    };
    group(QStringLiteral("Anzeigemodus:"), original_, QStringLiteral("Originalbild"), grey_,
          QStringLiteral("Graustufen"));
    group(QStringLiteral("Anzeigefenster:"), normal_, QStringLiteral("normale Fenster"), fullScreen_,
          QStringLiteral("ganzer Bildschirm"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    auto* cancel = new QPushButton(QStringLiteral("Abbruch"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &Tfvollopt::Ok);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    // Needs all the controls to exist, so it comes after they are built.
    SetOptions(options_);
    if (parent) {
        adjustSize();
        const QRect owner = parent->window()->geometry();
        // Centres the dialog on the owner's window. adjustSize must come first, because rect()
        // would otherwise still have the size from before the layout was applied.
        move(owner.center() - rect().center());
    }
}

void Tfvollopt::SetOptions(const TSlideOptions& o) {
    ProtectVoid({err::kVolloptSetOptions, kLayerWindow, nullptr}, [&] {
        // Out-of-range values are corrected before they reach the controls: a duration of 0 is
        // shown as 1 and one of 45 as 30.
        options_ = ClampSlideOptions(o.Algo, o.Dauer, o.Modus, o.Fenster);
        list_->clearSelection();
        list_->setCurrentRow(options_.Algo);
        dauer_->setValue(options_.Dauer);
        // The slider signals only a changed value, so the label is also set directly for the case
        // that the duration stays the same.
        sec_->setText(SecondsText(dauer_->value()));
        (options_.Modus != 0 ? grey_ : original_)->setChecked(true);
        (options_.Fenster != 0 ? fullScreen_ : normal_)->setChecked(true);
    });
}

void Tfvollopt::Ok() {
    const bool written = ProtectVoid({err::kVolloptOk, kLayerWindow, nullptr}, [&] {
        TSlideOptions o = options_;
        const QList<QListWidgetItem*> selected = list_->selectedItems();
        // Without a selected row the transition from the last SetOptions or successful Ok is kept.
        if (!selected.isEmpty()) o.Algo = static_cast<std::uint8_t>(list_->row(selected.front()));
        o.Dauer = static_cast<std::uint8_t>(dauer_->value());
        o.Modus = original_->isChecked() ? 0 : 1;
        o.Fenster = normal_->isChecked() ? 0 : 1;
        WriteSlideoptionen(o);
        // Comes after the write: if that throws, options_ still holds the earlier values and the
        // dialog stays open.
        options_ = o;
    });
    if (written) accept();
}

} // namespace orv
