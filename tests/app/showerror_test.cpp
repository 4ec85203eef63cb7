/*
 * Checks the error dialog from the code down to the pixels: which icon a code selects, where the
 * parts sit and how the icon blends in. BuildErrorDialog returns the dialog without running it,
 * and the tests find its parts by the object names Text, Icon and OK. Positions are recomputed
 * from the real widget sizes, because these vary with style and font.
 */
#include "app/ui/showerror.h"

#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace orv;

TEST(ShowError, IconByCodeRange) {
    // The table holds both ends of each range, where an off-by-one would show. Code 0 stands apart
    // from the Error range that starts at 1; 4370 is 0x1112 and so lies below 0x4000.
    struct Case {
        int code;
        MessageIcon icon;
    } cases[] = {
        {0, MessageIcon::None},          {1, MessageIcon::Error},        {0x3FFF, MessageIcon::Error},
        {0x4000, MessageIcon::Warning},  {0x7FFF, MessageIcon::Warning}, {0x8000, MessageIcon::Information},
        {0xBFFF, MessageIcon::Information}, {0xC000, MessageIcon::Question}, {0xFFFF, MessageIcon::Question},
        {4370, MessageIcon::Error},
    };
    for (const Case& c : cases) EXPECT_EQ(IconForCode(c.code), c.icon) << c.code;
}

TEST(ShowError, DialogCaptionTextAndProportions) {
    auto dlg = BuildErrorDialog(4370, "/bilder/a.jpg", nullptr);
    EXPECT_EQ(dlg->windowTitle(), "Fehler 4370");
    auto* text = dlg->findChild<QLabel*>("Text");
    auto* icon = dlg->findChild<QLabel*>("Icon");
    auto* ok = dlg->findChild<QPushButton*>("OK");
    ASSERT_TRUE(text && icon && ok);
    EXPECT_EQ(text->text(), "Die Bilddatei \"/bilder/a.jpg\" konnte nicht\ngeladen werden.");
    EXPECT_EQ(ok->text(), "&OK");
    EXPECT_EQ(dlg->findChildren<QPushButton*>().size(), 1);

    const int iw = icon->width(), ih = icon->height();
    int picLeft = iw / 2 + 2, picTop = ih / 2 + 2;
    int textX = picLeft + iw + iw / 2;
    // With a 32 pixel icon picLeft is 18 and textX is 18 + 32 + 16 = 66. With 16 pixels they start
    // as 10 and 34 and become 18 and 50; textX is derived before picLeft moves, so the icon's
    // shift is not counted twice.
    if (iw <= 16) { textX += 16; picLeft += 8; }
    if (ih <= 16) picTop += 8;
    EXPECT_EQ(icon->x(), picLeft);
    EXPECT_EQ(icon->y(), picTop);
    EXPECT_EQ(text->x(), textX);
    EXPECT_EQ(dlg->width(), text->width() + textX + 16);
    EXPECT_EQ(ok->x(), (dlg->width() - ok->width()) / 2) << "button centred";
    EXPECT_EQ(dlg->height(), ok->y() - 10 + ok->height() + 21);
}

TEST(ShowError, CodeZeroHasNoIconAndInformationCaption) {
    auto none = BuildErrorDialog(0, {}, nullptr);
    EXPECT_EQ(none->findChild<QLabel*>("Icon"), nullptr);
    EXPECT_EQ(none->windowTitle(), "Fehler 0");
    auto info = BuildErrorDialog(32768, {}, nullptr);
    EXPECT_NE(info->findChild<QLabel*>("Icon"), nullptr);
    EXPECT_EQ(info->windowTitle(), "Fehler 32768");
    EXPECT_EQ(info->findChild<QLabel*>("Text")->text(), "Es ist ein unbekannter Fehler aufgetreten.");
}

// The icon keeps its transparent surround: the dialog's own background shows
// around the symbol in the grabbed dialog, for every kind of icon.
TEST(ShowError, IconSitsOnTheDialogBackground) {
    for (const int code : {4370, 0x4000, 0x8000, 0xC000}) {
        auto dlg = BuildErrorDialog(code, {}, nullptr);
        auto* icon = dlg->findChild<QLabel*>("Icon");
        ASSERT_NE(icon, nullptr) << code;
        const QImage shot = dlg->grab().toImage();
        const QColor background = dlg->palette().color(QPalette::Window);
        const QRect r = icon->geometry();
        const double ratio = shot.devicePixelRatio();
        for (const QPoint corner : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()}) {
            // Widget geometry is in logical pixels, the grabbed image in device pixels: at ratio 2
            // the corner (18, 18) is read at (36, 36).
            const QColor seen = shot.pixelColor(corner * ratio);
            EXPECT_EQ(seen.rgb(), background.rgb())
                << "code " << code << " at " << corner.x() << "," << corner.y() << ": " << qPrintable(seen.name());
        }
    }
}
