#pragma once
#include <QWidget>

namespace orv {

// The full-screen viewer. Started alone with a picture file, or from the main window.
class TfrmVollbild : public QWidget {
    Q_OBJECT
public:
    explicit TfrmVollbild(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* e) override;
};

} // namespace orv
