#pragma once
// The "Histogramm" panel's control: counts a source picture when asked
// (Count) and draws one channel (processing/histogram.h); "kein Bild" while
// it has no source.
#include "processing/histogram.h"

#include <QWidget>

namespace orv {

class THistogramView : public QWidget {
    Q_OBJECT
public:
    explicit THistogramView(QWidget* parent = nullptr);
    // The picture counted by Count; null for none. It must outlive the view
    // or be replaced first.
    void SetSource(const Bitmap24* source) { m_source = source; }
    void Count();
    void SetChannel(THistogramChannel c);
    THistogramChannel Channel() const { return m_channel; }
    const THistogramCounts& Counts() const { return m_counts; }
    QSize sizeHint() const override { return {300, 160}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    const Bitmap24* m_source = nullptr;
    THistogramCounts m_counts;
    THistogramChannel m_channel = THistogramChannel::Grey;
};

} // namespace orv
