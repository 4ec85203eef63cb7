#pragma once
// The about box and the program's icon.
#include <QByteArray>
#include <QDialog>
#include <QIcon>

class QPushButton;

namespace orv {

// The about box: program icon, name, version and "OK".
class Tfabout : public QDialog {
    Q_OBJECT
public:
    explicit Tfabout(QWidget* parent = nullptr);
    QPushButton* BOk = nullptr;
};

// The program's icon from the resources, in several sizes.
QIcon ProgramIcon();
// The icon as a 256 x 256 PNG file.
QByteArray ProgramIconPng();

} // namespace orv
