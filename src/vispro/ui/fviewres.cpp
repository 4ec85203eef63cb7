/*
 * Draws a picture scaled to a widget through a cached image, and puts two such views into a tabbed
 * dialog. Setting a picture or resizing only drops the cached image; the next paint builds it
 * again.
 */
#include "vispro/ui/fviewres.h"

#include "viewer/showimage.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace orv {

TVisPictureView::TVisPictureView(QWidget* parent) : QWidget(parent) {
    setMinimumSize(160, 120);
    // The buffer covers the whole widget, so Qt need not erase the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TVisPictureView::SetPicture(const Bitmap24& picture) {
    picture_ = picture;
    // Must be dropped here, because paintEvent compares sizes only and would go on showing the old
    // picture.
    buffer_ = QImage();
    update();
}

void TVisPictureView::resizeEvent(QResizeEvent* e) {
    buffer_ = QImage();
    QWidget::resizeEvent(e);
}

void TVisPictureView::paintEvent(QPaintEvent*) {
    // A dropped buffer has size 0 x 0 and therefore never matches the widget.
    if (buffer_.size() != size()) buffer_ = BuildShowBuffer(picture_, width(), height(), TShowSettings{});
    QPainter(this).drawImage(0, 0, buffer_);
}

Tfviewres::Tfviewres(const Bitmap24& result, const Bitmap24& source, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Ergebnisbild"));
    setObjectName(QStringLiteral("Tfviewres"));
    auto* layout = new QVBoxLayout(this);
    tabs_ = new QTabWidget(this);
    result_ = new TVisPictureView(tabs_);
    result_->SetPicture(result);
    source_ = new TVisPictureView(tabs_);
    source_->SetPicture(source);
    tabs_->addTab(result_, QStringLiteral("Ergebnisbild"));
    tabs_->addTab(source_, QStringLiteral("Ausgangsbild"));
    layout->addWidget(tabs_, 1);
    auto* row = new QHBoxLayout;
    row->addStretch();
    ok_ = new QPushButton(QStringLiteral("OK"), this);
    row->addWidget(ok_);
    layout->addLayout(row);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    resize(900, 700);
}

} // namespace orv
