/*
 * Supplies the program icon from the built-in resources and builds the about box around it. Both
 * icon functions register the resources themselves, so they can be called in any order and before
 * any window exists. The dialog is complete before the skin is tried, so it works without one.
 */
#include "fabout.h"

#include "app/failure.h"
#include "skin.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// Resources of a static library must be registered by hand.
static void InitIconResources() { Q_INIT_RESOURCE(orvapp); }

namespace orv {

QIcon ProgramIcon() {
    // Registering again on later calls does no harm. The helper stands outside namespace orv
    // because Q_INIT_RESOURCE cannot be used inside a namespace.
    InitIconResources();
    QIcon icon;
    for (const int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/orv/orv-system-%1.png").arg(size), QSize(size, size));
    return icon;
}

QByteArray ProgramIconPng() {
    InitIconResources();
    QFile png(QStringLiteral(":/orv/orv-system-256.png"));
    // The caller gets an empty array, not an exception, when the resource cannot be opened.
    return png.open(QIODevice::ReadOnly) ? png.readAll() : QByteArray();
}

Tfabout::Tfabout(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Tfabout"));
    setWindowTitle(QStringLiteral("Über ORV-System"));
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("IProgramm"));
    icon->setPixmap(ProgramIcon().pixmap(128, 128));
    auto* name = new QLabel(QStringLiteral("ORV-System"), this);
    name->setObjectName(QStringLiteral("LName"));
    QFont big = name->font();
    // The size is relative to the inherited font, so a 10 point font gives an 18 point name.
    big.setPointSizeF(big.pointSizeF() * 1.8);
    big.setBold(true);
    name->setFont(big);
    auto* version = new QLabel(QStringLiteral("Version " ORV_VERSION), this);
    version->setObjectName(QStringLiteral("LVersion"));
    auto* what = new QLabel(QStringLiteral("Fotoarchiv: Bilder archivieren, suchen,\nansehen und bearbeiten"), this);
    BOk = new QPushButton(QStringLiteral("OK"), this);
    BOk->setObjectName(QStringLiteral("BOk"));
    BOk->setDefault(true);
    connect(BOk, &QPushButton::clicked, this, &QDialog::accept);

    auto* texts = new QVBoxLayout;
    texts->addWidget(name);
    texts->addWidget(version);
    texts->addSpacing(8);
    texts->addWidget(what);
    texts->addStretch(1);
    auto* top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addSpacing(12);
    top->addLayout(texts, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BOk);
    // Constructing the layout on the dialog installs it; the nested layouts and their widgets then
    // belong to the dialog and need no delete.
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(top);
    outer->addLayout(buttons);
    // A failure of the skin only costs the look.
    Silently(false, [&] {
        ApplySkin(this, SharedSkin());
        return true;
    });
    setWindowIcon(ProgramIcon());
}

} // namespace orv
