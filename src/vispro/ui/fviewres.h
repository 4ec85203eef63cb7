#pragma once
// Tfviewres, "Ergebnisbild": the result of a program run beside the picture
// it started from, one per tab; "OK" closes. Also the small picture control
// the editor's dialogs share.
#include "processing/raster.h"

#include <QDialog>
#include <QImage>
#include <QWidget>

class QTabWidget;
class QPushButton;

namespace orv {

// Shows one picture fitted into the control on the surface colour. The
// picture is copied; its back buffer is built on resize only.
class TVisPictureView : public QWidget {
    Q_OBJECT
public:
    explicit TVisPictureView(QWidget* parent = nullptr);
    void SetPicture(const Bitmap24& picture);
    const Bitmap24& Picture() const { return picture_; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    Bitmap24 picture_;
    QImage buffer_;
};

class Tfviewres : public QDialog {
    Q_OBJECT
public:
    // result: the picture that reached "Ende"; source: the test image the
    // run started from.
    Tfviewres(const Bitmap24& result, const Bitmap24& source, QWidget* parent = nullptr);

    QTabWidget* Tabs() const { return tabs_; }
    TVisPictureView* ResultView() const { return result_; }
    TVisPictureView* SourceView() const { return source_; }
    QPushButton* OkButton() const { return ok_; }

private:
    QTabWidget* tabs_ = nullptr;
    TVisPictureView* result_ = nullptr;
    TVisPictureView* source_ = nullptr;
    QPushButton* ok_ = nullptr;
};

} // namespace orv
