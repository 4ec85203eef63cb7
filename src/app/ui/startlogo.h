#pragma once
#include <QImage>
#include <QWidget>

namespace orv {

// The start logo: a borderless 400 x 300 window centred on the desktop,
// filled by one picture stretched to the window.
class Tfstartlogo : public QWidget {
public:
    explicit Tfstartlogo(QWidget* parent = nullptr);
    // Shows the window and paints it at once.
    void ShowNow();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QImage picture_;
};

} // namespace orv
