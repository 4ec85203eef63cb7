#pragma once
// The page "Vorschau": the row of preview buttons, the title label and the
// preview control. The buttons run the window's commands (actions), so a
// command not built yet shows disabled.
#include <QMap>
#include <QWidget>

class QAction;
class QLabel;
class QToolButton;

namespace orv {

class TOrvShowImage;

class TPreviewPanel : public QWidget {
    Q_OBJECT
public:
    explicit TPreviewPanel(QWidget* parent = nullptr);

    TOrvShowImage* Preview() const { return preview_; }
    // The preview button of a command ("BGrau", "BAddDB", ...).
    QToolButton* Button(const QString& name) const { return buttons_.value(name); }
    // Connects the buttons to the window's actions of the same names.
    void UseActions(const QMap<QString, QAction*>& actions);

    // The title, shortened with "..." when it does not fit.
    void SetTitle(const QString& title);
    QString Title() const { return title_; }
    QString ShownTitle() const;
    void Clear();

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void ElideTitle();
    TOrvShowImage* preview_ = nullptr;
    QLabel* ltitel_ = nullptr;
    QString title_;
    QMap<QString, QToolButton*> buttons_;
};

// Names and hints of the preview buttons, in their order.
struct TPreviewButton {
    const char* Name;
    const char* Hint;
    const char* Icon; // name in the button icon set
};
const std::vector<TPreviewButton>& PreviewButtons();

} // namespace orv
