/*
 * Keeps one form record behind all fields of the new picture dialog and lets rule functions work
 * out the values that depend on each other. A change in a number, unit or ratio field goes through
 * Edit, which runs that field's rule on the form and then has ShowForm write the whole form back
 * to the fields. The form, not the fields, holds the exact values, and accept checks the form
 * before the dialog may close.
 */
#include "processing/ui/newimagedialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <cmath>
#include <limits>

namespace orv {

namespace {
// The box has no parent yet; the dialog takes ownership when the layout holding it is added to the
// form.
QDoubleSpinBox* NumberField(int decimals) {
    auto* s = new QDoubleSpinBox;
    s->setDecimals(decimals);
    // Wide on purpose: the form's check, not the field, tells what is too large.
    s->setRange(0, 1e7);
    return s;
}
} // namespace

TNewImageDialog::TNewImageDialog(QWidget* parent) : QDialog(parent), m_form(NewImageStart()) {
    setWindowTitle(QStringLiteral("Neues Bild erstellen"));
    auto* form = new QFormLayout(this);
    m_title = new QLineEdit;
    form->addRow(QStringLiteral("Titel :"), m_title);
    m_pixelW = NumberField(0);
    m_pixelH = NumberField(0);
    auto withUnit = [](QWidget* w, const QString& unit) {
        auto* l = new QHBoxLayout;
        l->addWidget(w);
        l->addWidget(new QLabel(unit));
        return l;
    };
    form->addRow(QStringLiteral("Breite :"), withUnit(m_pixelW, QStringLiteral("Pixel")));
    form->addRow(QStringLiteral("Höhe :"), withUnit(m_pixelH, QStringLiteral("Pixel")));
    m_keepRatio = new QCheckBox;
    m_ratioW = NumberField(0);
    m_ratioH = NumberField(0);
    auto* ratio = new QHBoxLayout;
    ratio->addWidget(m_keepRatio);
    ratio->addWidget(m_ratioW);
    auto* zu = new QLabel(QStringLiteral("zu"));
    ratio->addWidget(zu);
    ratio->addWidget(m_ratioH);
    form->addRow(QStringLiteral("Seitenverhältnis :"), ratio);
    m_width = NumberField(2);
    m_height = NumberField(2);
    m_lengthUnit = new QComboBox;
    // The item order must match TLengthUnit, because the index is cast to that type and back; the
    // resolution units below depend on TResolutionUnit in the same way.
    m_lengthUnit->addItems({QStringLiteral("mm"), QStringLiteral("cm"), QStringLiteral("inch")});
    auto* size = new QHBoxLayout;
    size->addWidget(m_width);
    size->addWidget(m_lengthUnit);
    form->addRow(QStringLiteral("Breite :"), size);
    form->addRow(QStringLiteral("Höhe :"), m_height);
    m_dpi = NumberField(2);
    m_resUnit = new QComboBox;
    m_resUnit->addItems({QStringLiteral("Pixel/inch"), QStringLiteral("Pixel/cm")});
    auto* res = new QHBoxLayout;
    res->addWidget(m_dpi);
    res->addWidget(m_resUnit);
    form->addRow(QStringLiteral("Auflösung :"), res);
    auto* buttons = new QDialogButtonBox;
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &TNewImageDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
    // Runs before the connections below exist, so the starting values trigger no rule.
    ShowForm();

    // No other field depends on the title, so it skips Edit and the refill that would follow each
    // keystroke.
    connect(m_title, &QLineEdit::textChanged, this, [this](const QString& t) { m_form.Title = t.toStdString(); });
    // The rule is captured by value because the connection outlives this constructor.
    auto number = [this](QDoubleSpinBox* box, void (*rule)(TNewImageForm&, double)) {
        connect(box, &QDoubleSpinBox::valueChanged, this, [this, rule](double v) { Edit([&] { rule(m_form, v); }); });
    };
    number(m_pixelW, SetPixelWidth);
    number(m_pixelH, SetPixelHeight);
    number(m_ratioW, SetRatioWidth);
    number(m_ratioH, SetRatioHeight);
    number(m_width, SetPhysicalWidth);
    number(m_height, SetPhysicalHeight);
    number(m_dpi, SetResolution);
    connect(m_keepRatio, &QCheckBox::toggled, this, [this](bool on) { Edit([&] { SetKeepRatio(m_form, on); }); });
    connect(m_lengthUnit, &QComboBox::currentIndexChanged, this,
            [this](int i) { Edit([&] { SetLengthUnit(m_form, static_cast<TLengthUnit>(i)); }); });
    connect(m_resUnit, &QComboBox::currentIndexChanged, this,
            [this](int i) { Edit([&] { SetResolutionUnit(m_form, static_cast<TResolutionUnit>(i)); }); });
}

template <class F>
void TNewImageDialog::Edit(F&& change) {
    // The fields the rule fills in must not run their own rules.
    if (m_filling) return;
    change();
    ShowForm();
}

void TNewImageDialog::ShowForm() {
    m_filling = true;
    // Infinite and NaN results show as 0. A field may show less than the form holds: a width of
    // 33.8667 appears as 33.87, and since m_filling stops the rule, the form keeps 33.8667 for
    // later calculations.
    auto put = [](QDoubleSpinBox* box, double v) { box->setValue(std::isfinite(v) ? v : 0); };
    m_title->setText(QString::fromStdString(m_form.Title));
    put(m_pixelW, m_form.PixelWidth);
    put(m_pixelH, m_form.PixelHeight);
    m_keepRatio->setChecked(m_form.KeepRatio);
    put(m_ratioW, m_form.RatioWidth);
    put(m_ratioH, m_form.RatioHeight);
    m_ratioW->setEnabled(m_form.KeepRatio);
    m_ratioH->setEnabled(m_form.KeepRatio);
    put(m_width, m_form.Width);
    put(m_height, m_form.Height);
    m_lengthUnit->setCurrentIndex(static_cast<int>(m_form.Length));
    put(m_dpi, m_form.Resolution);
    m_resUnit->setCurrentIndex(static_cast<int>(m_form.ResolutionUnit));
    // Cleared only after the last field is set, since each setter above can emit its change signal
    // at once.
    m_filling = false;
}

// A failed check leaves the dialog open and its reason in m_message. The warning box appears only
// while the dialog is visible, so a call on a hidden dialog does not block.
void TNewImageDialog::accept() {
    if (const auto why = CheckNewImage(m_form)) {
        m_message = QString::fromStdString(*why);
        if (isVisible()) QMessageBox::warning(this, windowTitle(), m_message);
        return;
    }
    m_message.clear();
    QDialog::accept();
}

} // namespace orv
