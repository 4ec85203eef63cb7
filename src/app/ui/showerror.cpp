/*
 * Turns a numeric message code into a modal dialog. The code's range selects the icon, ErrorText
 * supplies caption and text, and the positions are computed by hand from the measured sizes of
 * icon, label and button, without a Qt layout. BuildErrorDialog hands the unshown dialog to its
 * caller, who owns it; ShowError builds one, runs it and destroys it on return.
 */
#include "showerror.h"

#include "app/messages.h"
#include "skin.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

namespace orv {

// The tests run upwards and each relies on the ones before it: 0x4000 fails the error test and
// stops at the warning test. Negative codes get no icon, like 0.
MessageIcon IconForCode(int Code) {
    if (Code <= 0) return MessageIcon::None;
    if (Code <= 0x3FFF) return MessageIcon::Error;
    if (Code <= 0x7FFF) return MessageIcon::Warning;
    if (Code <= 0xBFFF) return MessageIcon::Information;
    return MessageIcon::Question;
}

namespace {
QStyle::StandardPixmap StandardIcon(MessageIcon icon) {
    switch (icon) {
    case MessageIcon::Error: return QStyle::SP_MessageBoxCritical;
    case MessageIcon::Warning: return QStyle::SP_MessageBoxWarning;
    case MessageIcon::Information: return QStyle::SP_MessageBoxInformation;
    default: return QStyle::SP_MessageBoxQuestion;
    }
}
} // namespace

std::unique_ptr<QDialog> BuildErrorDialog(int Code, const QString& Parameter, const TSkin* Skin) {
    QString caption, text;
    ErrorText(Code, Parameter, caption, text);
    // The table breaks lines with LF CR; a label shows one break per pair.
    text.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));

    auto dlg = std::make_unique<QDialog>();
    dlg->setObjectName(QStringLiteral("ErrorDialog"));
    dlg->setWindowTitle(caption);
    dlg->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // Done before anything is measured, since a style sheet can change the sizes. Without a Skin
    // the shared one is used; if that is null too, ApplySkin leaves the dialog as it is.
    ApplySkin(dlg.get(), Skin ? Skin : SharedSkin());

    const MessageIcon kind = IconForCode(Code);
    int iconW = 0, iconH = 0;
    QLabel* picture = nullptr;
    int textX = 0;
    int refTop = 0;
    if (kind != MessageIcon::None) {
        const int extent = dlg->style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, dlg.get());
        iconW = iconH = extent;
        // For a 32 pixel icon: picLeft and picTop are 18 and textX is 18 + 32 + 16 = 66.
        int picLeft = iconW / 2 + 2;
        int picTop = iconH / 2 + 2;
        textX = picLeft + iconW + iconW / 2;
        refTop = picTop;
        // Small icons get extra room: at 16 pixels picLeft goes from 10 to 18 and textX from 34 to
        // 50.
        if (iconW <= 16) {
            textX += 16;
            picLeft += 8;
        }
        if (iconH <= 16) {
            picTop += 8;
            refTop += 12;
        }
        // The style's icon as it comes, transparent around the symbol. (A
        // pixmap first filled with an opaque colour has no alpha channel:
        // clearing it to transparent afterwards left a black square.)
        const QPixmap pm =
            dlg->style()->standardIcon(StandardIcon(kind), nullptr, dlg.get()).pixmap(QSize(iconW, iconH));
        picture = new QLabel(dlg.get());
        picture->setObjectName(QStringLiteral("Icon"));
        picture->setPixmap(pm);
        picture->setGeometry(picLeft, picTop, iconW, iconH);
    } else {
        textX = 2;
        refTop = 2;
    }

    auto* label = new QLabel(text, dlg.get());
    label->setObjectName(QStringLiteral("Text"));
    label->adjustSize();
    const int labelH = label->height();
    int labelTop = refTop;
    // A text lower than the icon is centred on it: label 16, icon 32, refTop 18 gives 18 + 16 - 8
    // = 26. A taller text starts at refTop and grows downwards.
    if (labelH < iconH) labelTop = refTop + iconH / 2 - labelH / 2;
    label->move(textX, labelTop);

    auto* ok = new QPushButton(QStringLiteral("&OK"), dlg.get());
    ok->setObjectName(QStringLiteral("OK"));
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, dlg.get(), &QDialog::accept);
    ok->adjustSize();
    const int buttonH = ok->height();
    // With the label ending at 42 and a button 24 high, y is 54, the button starts at 64 and the
    // client height is 99, which leaves 11 pixels below the button.
    const int y = std::max(refTop, labelTop + labelH) + buttonH / 2;
    const int clientW = label->width() + textX + 16;
    const int clientH = y + buttonH + 21;
    ok->move((clientW - ok->width()) / 2, y + 10);
    dlg->setFixedSize(clientW, clientH);

    // Without a primary screen the dialog is not moved and its place is left to the window system.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        dlg->move(area.center() - QPoint(clientW / 2, clientH / 2));
    }
    return dlg;
}

void ShowError(int Code, const QString& Parameter, const TSkin* Skin) {
    std::unique_ptr<QDialog> dlg = BuildErrorDialog(Code, Parameter, Skin);
    dlg->exec();
}

} // namespace orv
