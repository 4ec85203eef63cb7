#pragma once
#include <QMainWindow>

namespace orv {

// The image editor window. Started alone with "-edit [file]" or from the main window.
class TfrmEditPicture : public QMainWindow {
    Q_OBJECT
public:
    explicit TfrmEditPicture(QWidget* parent = nullptr);
};

} // namespace orv
