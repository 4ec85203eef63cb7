#pragma once
// The editor's effect dialogs (frames, shadows, rotation by any angle, the
// three distortions): one dialog class built from the dialog's declaration
// (processing/effectsetup.h) and the operation registry. It shows the effect
// live on a reduced copy of the picture; the picture handed over is never
// changed. After OK the editor reads Operation() and Args() and applies them
// to the full picture through ApplyOperation - the routine the preview runs.
//
//   auto dlg = CreateEffectDialog("RAHM_EINFACH", this);
//   dlg->SetPicture(layerImage);
//   if (dlg->exec() == QDialog::Accepted) work.Apply(dlg->Operation(), dlg->Args());
#include "processing/effectsetup.h"
#include "processing/operations.h"
#include "processing/pixelimage.h"

#include <QDialog>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

class QRadioButton;
class QTabWidget;

namespace orv {

// Shows a picture centred in its panel; fills the space it is given.
class TPreviewBox : public QWidget {
    Q_OBJECT
public:
    explicit TPreviewBox(QWidget* parent = nullptr);
    void Show(const Bitmap24& picture);
    QSize sizeHint() const override { return {400, 300}; }
signals:
    void Resized();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QImage m_image;
};

// A colour shown as a filled box outlined in black; a click opens the colour
// dialog.
class TColourBox : public QWidget {
    Q_OBJECT
public:
    explicit TColourBox(QWidget* parent = nullptr);
    TColour Colour() const { return m_colour; }
    void SetColour(TColour c);
    QSize sizeHint() const override { return {60, 22}; }
signals:
    void Chosen(TColour c);

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    TColour m_colour = 0;
};

class TEffectDialog : public QDialog {
    Q_OBJECT
public:
    TEffectDialog(const TEffectDialogSpec& spec, const TOperation& op, QWidget* parent = nullptr);

    // Takes the layer's picture (it must stay alive while the dialog is
    // open, which a modal dialog ensures), sets the start values for its size
    // and shows the first preview.
    void SetPicture(const TPixelImage& picture);

    const TOperation& Operation() const { return m_op; }
    // The values for the full picture, by the registry's keys.
    const TOpArgs& Args() const { return m_args; }

    // A field's change as the user makes it (the value in the field's own
    // unit: degrees for the rotation); refreshes the preview soon after.
    void SetFieldValue(std::string_view key, double value);
    // The rotation's direction: the clockwise option or the other.
    void SetClockwise(bool clockwise);

    // The preview: the reduced copy, the scale, what is shown.
    const TPixelImage& CleanCopy() const { return m_clean; }
    const TPixelImage& Preview() const { return m_preview; }
    // The spiral dialog's grid page: the grid before and after the effect.
    const TPixelImage& Grid() const { return m_grid; }
    const TPixelImage& GridPreview() const { return m_gridPreview; }
    void ShowGridPage(bool grid);
    double PreviewScale() const { return m_scale; }
    // Runs a pending refresh now (the tests, and before a screenshot).
    void RefreshNow();
    int RefreshCount() const { return m_refreshes; }

private:
    struct Field {
        const TEffectField* Decl;
        int Index;                             // in the registry's parameters
        std::function<double(double)> Show;    // puts a value into the widgets silently, gives what they hold
        std::function<void(double, double)> Range; // number fields: their range
    };
    void BuildFields();
    void RebuildCleanCopy();
    void ScheduleRefresh();
    void Store(const Field& f, double shown);
    const Field* FindField(std::string_view key) const;

    const TEffectDialogSpec& m_spec;
    const TOperation& m_op;
    TOpArgs m_args;
    std::vector<Field> m_fields;
    double m_degrees = 0;
    bool m_clockwise = true;
    QRadioButton* m_clockwiseButton = nullptr;
    QRadioButton* m_counterButton = nullptr;

    const TPixelImage* m_source = nullptr;
    TPixelImage m_clean;
    TPixelImage m_preview;
    double m_scale = 1;
    QSize m_cleanFor;
    TPreviewBox* m_box = nullptr;
    QTabWidget* m_pages = nullptr; // with the grid page only
    TPreviewBox* m_gridBox = nullptr;
    TPixelImage m_grid;
    TPixelImage m_gridPreview;
    QTimer m_refresh;
    int m_refreshes = 0;
};

// The dialog of an operation code (RAHM_EINFACH, ..., TRANS_FISHEYE); null
// for a code without one.
std::unique_ptr<TEffectDialog> CreateEffectDialog(std::string_view code, QWidget* parent = nullptr);

} // namespace orv
