#pragma once
// The work image control: one picture of the editor, zoomed and scrolled,
// with rulers, grid and the pointer and line tools. It paints the visible part
// of the shown composite through the zoom renderer into a raster of its own
// view size (never a zoomed copy of the whole picture) and forwards what the
// mouse does to the work image.
#include "processing/ui/workimage.h"
#include "processing/viewscale.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

class QScrollBar;

namespace orv {

inline constexpr QRgb kEditorBackground = 0xFFDADEFA; // the colour 0xFADEDA as Qt writes it (0xAARRGGBB)

class TOrvWorkImage : public QWidget {
    Q_OBJECT
public:
    enum TTool { ToolNone = 0, ToolPointer = 1, ToolLine = 2 };

    explicit TOrvWorkImage(TWorkImage* work, QWidget* parent = nullptr);
    TWorkImage* Work() const { return work_; }

    int Zoom() const { return zoom_; }
    // Sets the zoom and keeps the picture point under anchor (a point of the
    // control; by default the centre of the view) where it is.
    void SetZoom(int percent, QPoint anchor = QPoint(-1, -1));
    // One step of kEditorZoomSteps up or down; false when there is none.
    bool ZoomIn(QPoint anchor = QPoint(-1, -1));
    bool ZoomOut(QPoint anchor = QPoint(-1, -1));
    bool CanZoomIn() const { return NextZoomStep(zoom_) != zoom_; }
    bool CanZoomOut() const { return PreviousZoomStep(zoom_) != zoom_; }
    // The largest step at which the whole picture fits the view.
    void ZoomToFit();

    bool Rulers() const { return rulers_; }
    void SetRulers(bool on);
    bool Grid() const { return grid_; }
    void SetGrid(bool on);
    int Tool() const { return tool_; }
    void SetTool(int tool);
    std::uint32_t LineColour() const { return lineColour_; }
    void SetLineColour(std::uint32_t colour) { lineColour_ = colour; }
    int LineWidth() const { return lineWidth_; }
    void SetLineWidth(int width);

    // The top-left visible picture pixel; kept within the picture.
    QPoint Scroll() const { return scroll_; }
    void SetScroll(int x, int y);
    // The scroll bars follow the scroll position and set it.
    void AttachScrollBars(QScrollBar* horizontal, QScrollBar* vertical);

    // The picture's pixels shown in the view.
    QRect VisiblePicture() const;
    // Where the picture is drawn in the control (the zoomed part shown).
    QRect ViewRect() const;
    // The picture pixel under a control point, or (-1, -1) outside the
    // picture; exactly the pixel the renderer draws there.
    QPoint MapToPicture(QPoint p) const;
    // The control point where picture pixel (x, y) begins.
    QPoint MapFromPicture(int x, int y) const;

signals:
    // Zoom or scroll position changed (navigator, zoom buttons).
    void ViewChanged();
    // The picture point under the mouse.
    void PointerMoved(QPoint picturePoint);
    // A line was drawn and recorded.
    void LineRecorded(const orv::TWorkOutcome& outcome);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void wheelEvent(QWheelEvent*) override;

private:
    int Origin() const { return rulers_ ? 32 : 7; }
    QSize Area() const;
    // The view of the picture in the image area (offsets from its corner).
    TZoomView View() const;
    QPoint ClampScroll(QPoint s) const;
    void Render();
    void DrawRulers(class QPainter& p) const;
    void DrawGrid(QPainter& p) const;
    QRect LayerRect(int layer) const;
    void UpdateScrollBars();
    void PictureChanged();

    TWorkImage* work_;
    int zoom_ = 100;
    QPoint scroll_{0, 0};
    bool rulers_ = false, grid_ = false;
    int tool_ = ToolPointer;
    std::uint32_t lineColour_ = 0;
    int lineWidth_ = 3;
    QPointer<QScrollBar> hbar_, vbar_;
    bool syncing_ = false;

    // The rendered view and what it was rendered for: stale as a whole, or
    // in the part `pending_` (view pixels) where the picture changed.
    QImage view_;
    bool stale_ = true;
    QRect pending_;

    // A running line (picture points) or object drag (control points).
    bool lining_ = false, dragging_ = false;
    QPoint lineStart_, lineEnd_;
    QPoint dragStart_, dragNow_;
    int dragLayer_ = -1;
};

} // namespace orv
