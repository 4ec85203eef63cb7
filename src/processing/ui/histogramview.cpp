/*
 * Repaints draw from the counts of the last Count call, so changing the channel or the size reads
 * no source pixels. After a switch to another picture the old counts stay until Count runs again.
 */
#include "processing/ui/histogramview.h"

#include "processing/ui/editpanels.h"

#include <QImage>
#include <QPainter>

namespace orv {

THistogramView::THistogramView(QWidget* parent) : QWidget(parent) { setMinimumSize(1, 1); }

void THistogramView::Count() {
    m_counts = m_source ? CountHistogram(*m_source) : THistogramCounts{};
    update();
}

void THistogramView::SetChannel(THistogramChannel c) {
    m_channel = c;
    update();
}

void THistogramView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (!m_source) {
        p.fillRect(rect(), QColor(0xDA, 0xDE, 0xFA));
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("kein Bild"));
        return;
    }
    // Made anew at each paint, so the drawing follows the widget's size.
    Bitmap24 target;
    target.SetSize(width(), height());
    DrawHistogram(target, m_counts, m_channel);
    p.drawImage(0, 0, ToQImage(target));
}

} // namespace orv
