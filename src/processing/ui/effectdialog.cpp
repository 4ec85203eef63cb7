/*
 * Builds the settings dialog of a picture effect from its specification and the parameter list of
 * its operation, and previews the effect on a reduced copy. SetPicture has to be called before
 * anything is previewed: it sets ranges and start values, makes the reduced copy and draws the
 * first preview. Afterwards an edit usually passes through Store into m_args and starts a short
 * timer, whose end runs RefreshNow on a fresh copy of the reduced picture. The picture given to
 * the dialog is only read, never changed.
 */
#include "processing/ui/effectdialog.h"

#include "app/failure.h"
#include "processing/ui/editpanels.h"
#include "processing/viewscale.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>
#include <numbers>

namespace orv {

namespace {

// Refreshes while a slider moves are gathered into one per interval.
constexpr int kRefreshDelayMs = 15;

// TColour has red in its lowest byte, so 0x0080FF is red 255, green 128, blue 0. FromQColor is the
// exact reverse.
QColor ToQColor(TColour c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
TColour FromQColor(const QColor& c) {
    return static_cast<TColour>(c.red()) | (static_cast<TColour>(c.green()) << 8) |
           (static_cast<TColour>(c.blue()) << 16);
}

} // namespace

TPreviewBox::TPreviewBox(QWidget* parent) : QWidget(parent) {
    setMinimumSize(200, 150);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void TPreviewBox::Show(const Bitmap24& picture) {
    m_image = picture.Empty() ? QImage() : ToQImage(picture);
    update();
}

void TPreviewBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    if (m_image.isNull()) return;
    // A frame or shadow makes the preview larger than the reduced copy; it is
    // shown shrunk to the box so its edges stay in view.
    QSize shown = m_image.size();
    // The preview is only ever shrunk, never enlarged: 400 x 300 in a box of 200 x 200 becomes 200
    // x 150, drawn 25 pixels from the top, while a smaller image keeps its size and is centred.
    if (shown.width() > width() || shown.height() > height()) shown.scale(size(), Qt::KeepAspectRatio);
    const QRect target((width() - shown.width()) / 2, (height() - shown.height()) / 2, shown.width(), shown.height());
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, m_image);
}

// The box cannot make a sharper copy itself; the signal lets the dialog reduce the source again
// for the new size.
void TPreviewBox::resizeEvent(QResizeEvent*) { emit Resized(); }

TColourBox::TColourBox(QWidget* parent) : QWidget(parent) {
    setCursor(Qt::PointingHandCursor);
    setMinimumSize(40, 20);
}

// Sends no signal, so the dialog can set the colour from code without the value coming back as a
// user's choice. Chosen is emitted only after a pick in the colour dialog.
void TColourBox::SetColour(TColour c) {
    m_colour = c;
    update();
}

void TColourBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), ToQColor(m_colour));
    p.setPen(Qt::black);
    // An outline drawn with a one pixel pen reaches one pixel past the given width and height,
    // hence the - 1.
    p.drawRect(0, 0, width() - 1, height() - 1);
}

void TColourBox::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const QColor c = QColorDialog::getColor(ToQColor(m_colour), this);
    if (!c.isValid()) return;
    SetColour(FromQColor(c));
    emit Chosen(m_colour);
}

// Lays out the dialog and one widget per field. The fields keep pointers to their declarations in
// the specification, so those must live as long as the dialog.
TEffectDialog::TEffectDialog(const TEffectDialogSpec& spec, const TOperation& op, QWidget* parent)
    : QDialog(parent), m_spec(spec), m_op(op), m_args(DefaultArgs(op)) {
    setWindowTitle(QString::fromUtf8(spec.Caption));
    m_refresh.setSingleShot(true);
    m_refresh.setInterval(kRefreshDelayMs);
    connect(&m_refresh, &QTimer::timeout, this, &TEffectDialog::RefreshNow);

    auto* top = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    top->addLayout(row, 1);
    auto* form = new QFormLayout;
    row->addLayout(form);
    m_box = new TPreviewBox;
    if (spec.GridPage) {
        // The grid page shows the same distortion on straight lines; a refresh
        // works on the page that is shown.
        m_pages = new QTabWidget;
        m_gridBox = new TPreviewBox;
        m_pages->addTab(m_box, QStringLiteral("Vorschau"));
        m_pages->addTab(m_gridBox, QStringLiteral("Rastervorschau"));
        row->addWidget(m_pages, 1);
        connect(m_pages, &QTabWidget::currentChanged, this, [this] { ScheduleRefresh(); });
    } else {
        auto* previewGroup = new QGroupBox(QStringLiteral("Vorschau"));
        auto* previewLayout = new QVBoxLayout(previewGroup);
        previewLayout->addWidget(m_box);
        row->addWidget(previewGroup, 1);
    }
    connect(m_box, &TPreviewBox::Resized, this, [this] {
        // The size is compared with the one the copy was made for, so a resize event that changes
        // nothing does not reduce the source again.
        if (m_source && isVisible() && m_box->size() != m_cleanFor) {
            RebuildCleanCopy();
            ScheduleRefresh();
        }
    });

    // The fields in declared order, each by its role in the registry.
    for (const TEffectField& decl : spec.Fields) {
        const int index = ArgIndex(op, decl.Key);
        // A field whose key the operation does not know gets no widget; SetFieldValue later
        // ignores that key too.
        if (index < 0) continue;
        const TParamDecl& p = op.Params[index];
        const QString label = QString::fromUtf8(decl.Label);
        // The two empty members are filled per kind of widget. Show puts a value into the widget
        // without setting off its signals and returns what the widget accepted; Range sets the
        // limits and stays empty for colours, flags and choices.
        Field f{&decl, index, {}, {}};
        switch (p.Role) {
        case TParamRole::Colour: {
            auto* box = new TColourBox;
            form->addRow(label, box);
            // This is the index the field will have after the push_back at the end of the loop.
            // The handlers capture the number and not a pointer, because m_fields may move its
            // elements while it grows. Nothing may therefore be added to m_fields between here and
            // there.
            const std::size_t n = m_fields.size();
            connect(box, &TColourBox::Chosen, this, [this, n](TColour c) { Store(m_fields[n], c); });
            f.Show = [box](double v) {
                box->SetColour(static_cast<TColour>(v));
                return v;
            };
            break;
        }
        case TParamRole::Flag: {
            auto* check = new QCheckBox(label);
            form->addRow(QString(), check);
            // Only stored: a transparent background is not previewed.
            connect(check, &QCheckBox::toggled, this, [this, index](bool on) { m_args.Values[index] = on ? 1 : 0; });
            f.Show = [check](double v) {
                const QSignalBlocker block(check);
                check->setChecked(v != 0);
                return check->isChecked() ? 1.0 : 0.0;
            };
            break;
        }
        case TParamRole::Choice: {
            auto* group = new QGroupBox;
            auto* layout = new QVBoxLayout(group);
            auto* buttons = new QButtonGroup(group);
            for (std::size_t c = 0; c < p.Choices.size(); ++c) {
                auto* radio = new QRadioButton(QString::fromUtf8(p.Choices[c]));
                layout->addWidget(radio);
                // The button's id is the argument's value itself: with a minimum of 1 and three
                // choices the ids are 1, 2 and 3, so a click can be stored without conversion.
                buttons->addButton(radio, static_cast<int>(p.Min) + static_cast<int>(c));
            }
            form->addRow(label, group);
            const std::size_t n = m_fields.size();
            connect(buttons, &QButtonGroup::idClicked, this, [this, n](int id) { Store(m_fields[n], id); });
            f.Show = [buttons](double v) {
                // A value without a button leaves the selection as it was, and the id of the
                // button that is still checked is returned.
                if (QAbstractButton* b = buttons->button(static_cast<int>(v))) {
                    const QSignalBlocker block(buttons);
                    b->setChecked(true);
                }
                return static_cast<double>(buttons->checkedId());
            };
            break;
        }
        default: {
            // A number with a slider beside it; the slider's moves are gathered
            // into few refreshes.
            auto* line = new QHBoxLayout;
            auto* slider = new QSlider(Qt::Horizontal);
            slider->setMinimumWidth(160);
            const std::size_t n = m_fields.size();
            if (p.Kind == TParamKind::Real) {
                auto* spin = new QDoubleSpinBox;
                spin->setDecimals(1);
                spin->setSingleStep(decl.Step);
                line->addWidget(spin);
                connect(spin, &QDoubleSpinBox::valueChanged, this, [this, n, slider](double v) {
                    // The slider knows whole numbers only. Unblocked, it would answer 2.4 with its
                    // own 2 and push the number field back to 2.0.
                    const QSignalBlocker block(slider);
                    slider->setValue(static_cast<int>(std::lround(v)));
                    Store(m_fields[n], v);
                });
                // The slider does not store anything itself; it sets the number field, whose
                // signal then stores the value, so both ways of input end in the same place.
                connect(slider, &QSlider::valueChanged, spin, [spin](int v) { spin->setValue(v); });
                f.Show = [spin, slider](double v) {
                    const QSignalBlocker b1(spin), b2(slider);
                    spin->setValue(v);
                    slider->setValue(static_cast<int>(std::lround(spin->value())));
                    // The field's own value is returned, rounded to one decimal and held within
                    // the range: 2.46 comes back as 2.5.
                    return spin->value();
                };
                f.Range = [spin, slider](double lo, double hi) {
                    const QSignalBlocker b1(spin), b2(slider);
                    spin->setRange(lo, hi);
                    // The slider's limits are cut to whole numbers, so a range of 0.5 to 10.5
                    // gives a slider from 0 to 10; the upper end can then be reached only in the
                    // number field.
                    slider->setRange(static_cast<int>(lo), static_cast<int>(hi));
                };
            } else {
                auto* spin = new QSpinBox;
                spin->setSingleStep(static_cast<int>(decl.Step));
                line->addWidget(spin);
                connect(spin, &QSpinBox::valueChanged, this, [this, n, slider](int v) {
                    const QSignalBlocker block(slider);
                    slider->setValue(v);
                    Store(m_fields[n], v);
                });
                connect(slider, &QSlider::valueChanged, spin, &QSpinBox::setValue);
                f.Show = [spin, slider](double v) {
                    const QSignalBlocker b1(spin), b2(slider);
                    // Whole-number fields cut the fraction off: 7.9 is shown and returned as 7.
                    spin->setValue(static_cast<int>(v));
                    slider->setValue(spin->value());
                    return static_cast<double>(spin->value());
                };
                f.Range = [spin, slider](double lo, double hi) {
                    const QSignalBlocker b1(spin), b2(slider);
                    spin->setRange(static_cast<int>(lo), static_cast<int>(hi));
                    slider->setRange(static_cast<int>(lo), static_cast<int>(hi));
                };
            }
            line->addWidget(slider, 1);
            form->addRow(label, line);
            break;
        }
        }
        m_fields.push_back(std::move(f));
    }
    if (spec.DegreesWithDirection) {
        m_clockwiseButton = new QRadioButton(QStringLiteral("im Uhrzeigersinn"));
        m_counterButton = new QRadioButton(QStringLiteral("gegen den Uhrzeigersinn"));
        // Checked before the connection is made, so building the dialog does not call
        // SetClockwise. One connection is enough: the two buttons exclude each other, so choosing
        // either toggles this one.
        m_clockwiseButton->setChecked(true);
        form->addRow(QString(), m_counterButton);
        form->addRow(QString(), m_clockwiseButton);
        connect(m_clockwiseButton, &QRadioButton::toggled, this, [this](bool on) { SetClockwise(on); });
    }

    auto* buttons = new QDialogButtonBox;
    buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole);
    const bool plainCancel = std::string_view(spec.Code) == "RAHM_EINFACH";
    buttons->addButton(plainCancel ? QStringLiteral("&Abbrechen") : QStringLiteral("A&bbrechen"),
                       QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    top->addWidget(buttons);
}

// Returns null for a key without a widget, whether it is unknown or was left out while the dialog
// was built.
const TEffectDialog::Field* TEffectDialog::FindField(std::string_view key) const {
    for (const Field& f : m_fields)
        if (key == f.Decl->Key) return &f;
    return nullptr;
}

void TEffectDialog::SetPicture(const TPixelImage& picture) {
    ProtectVoid({m_spec.PictureFailureCode, kLayerWindow}, [&] {
        // Only the address is kept. The picture must stay alive for as long as the dialog may be
        // resized, because the reduced copy is then made from it again.
        m_source = &picture;
        // The ranges and start values follow the picture's size; the angle of
        // the rotation stays 0 until the user turns it.
        for (Field& f : m_fields) {
            const TFieldRange r = EffectFieldRange(m_op, *f.Decl, picture.Width(), picture.Height());
            // The range must come before the start value; otherwise the widget would force the new
            // start into the limits of the previous picture.
            if (f.Range) f.Range(r.Min, r.Max);
            if (m_spec.DegreesWithDirection) {
                m_degrees = r.Start;
                m_args.Values[f.Index] = 0;
            } else {
                m_args.Values[f.Index] = r.Start;
            }
            // Show blocks the widget's signals, which is why the argument is written directly
            // above and no refresh is scheduled for each field.
            f.Show(r.Start);
        }
        RebuildCleanCopy();
        RefreshNow();
    });
}

// Needs a source, which both callers make sure of. It does not redraw, so a refresh has to follow.
void TEffectDialog::RebuildCleanCopy() {
    QSize box = m_box->size();
    // Before the first layout the box has no size yet: its hint stands in.
    if (!m_box->isVisible() || box.width() <= 0 || box.height() <= 0) box = m_box->sizeHint();
    // Records the real size even if the hint was used, so the first layout that gives the box
    // another size triggers a proper copy.
    m_cleanFor = m_box->size();
    const TPreviewFit fit = FitPreview(m_source->Width(), m_source->Height(), box.width(), box.height());
    m_scale = fit.Scale;
    m_clean = TPixelImage{};
    if (fit.Width <= 0) return;
    m_clean.Picture.SetSize(fit.Width, fit.Height);
    DrawScaled(m_clean.Picture, 0, 0, fit.Width, fit.Height, m_source->Picture,
               {0, 0, m_source->Width(), m_source->Height()});
    // The grid gets the same size as the reduced picture, so the same m_scale holds for both
    // pages.
    if (m_pages) m_grid.Picture = GridPicture(fit.Width, fit.Height);
}

void TEffectDialog::ShowGridPage(bool grid) {
    if (m_pages) m_pages->setCurrentIndex(grid ? 1 : 0);
}

void TEffectDialog::Store(const Field& f, double shown) {
    ProtectVoid({m_spec.FailureCode, kLayerWindow}, [&] {
        // For a rotation the field shows degrees while the argument is in radians and depends on
        // the direction, so SetClockwise does the conversion and schedules the refresh.
        if (m_spec.DegreesWithDirection) {
            m_degrees = shown;
            SetClockwise(m_clockwise);
            return;
        }
        m_args.Values[f.Index] = shown;
        ScheduleRefresh();
    });
}

void TEffectDialog::SetFieldValue(std::string_view key, double value) {
    // What the field's widget takes (its range, its steps) is what is stored.
    if (const Field* f = FindField(key)) Store(*f, f->Show(value));
}

void TEffectDialog::SetClockwise(bool clockwise) {
    m_clockwise = clockwise;
    if (m_clockwiseButton && m_clockwiseButton->isChecked() != clockwise) {
        // Without the blockers, ticking the button would call this function again through its
        // toggled signal.
        const QSignalBlocker b1(m_clockwiseButton), b2(m_counterButton);
        (clockwise ? m_clockwiseButton : m_counterButton)->setChecked(true);
    }
    if (m_fields.empty() || !m_spec.DegreesWithDirection) return;
    // Recorded in radians; turning clockwise is a turn of 360 - a the other way.
    const double degrees = clockwise ? 360 - m_degrees : m_degrees;
    m_args.Values[m_fields.front().Index] = degrees / 180 * std::numbers::pi;
    ScheduleRefresh();
}

void TEffectDialog::ScheduleRefresh() {
    // A running timer is not restarted, so a steady slider move still refreshes at every interval
    // instead of waiting until the slider rests.
    if (!m_refresh.isActive()) m_refresh.start();
}

void TEffectDialog::RefreshNow() {
    // A direct call also covers a refresh that was still pending, which would only repeat the same
    // work.
    m_refresh.stop();
    if (!m_source) return;
    ProtectVoid({m_spec.FailureCode, kLayerWindow}, [&] {
        const bool grid = m_pages && m_pages->currentIndex() == 1;
        TPixelImage& shown = grid ? m_gridPreview : m_preview;
        // Starts from the untouched copy each time; applying the operation to the last result
        // would pile the effect up with every refresh.
        shown = grid ? m_grid : m_clean;
        // m_args holds the values for the full-size picture. PreviewArgs is given the scale as
        // well, since the operation runs here on the reduced copy.
        if (!shown.Picture.Empty()) ApplyOperation(m_op, shown, PreviewArgs(m_spec, m_args, m_scale));
        ++m_refreshes;
        (grid ? m_gridBox : m_box)->Show(shown.Picture);
    });
}

// Returns null unless the code has both a dialog specification and an operation, so callers must
// check the result. The new dialog shows no preview until SetPicture is called.
std::unique_ptr<TEffectDialog> CreateEffectDialog(std::string_view code, QWidget* parent) {
    const TEffectDialogSpec* spec = FindEffectDialog(code);
    const TOperation* op = FindOperation(code);
    if (!spec || !op) return nullptr;
    return std::make_unique<TEffectDialog>(*spec, *op, parent);
}

} // namespace orv
