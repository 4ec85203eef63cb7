#pragma once
// The search panel above the archive tree ("einfache Suche"): the search
// text, the photographer, "Start" and a close button; and the history of the
// last searches under "Letzte Suchergebnisse".
#include "app/records.h"

#include <QWidget>
#include <vector>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace orv {

class TSearchPanel : public QWidget {
    Q_OBJECT
public:
    // Builds the controls inside place (the tree panel's search room).
    explicit TSearchPanel(QWidget* place);

    QLineEdit* Text() const { return text_; }   // ESTitel
    QComboBox* Author() const { return autor_; } // CAutor
    QPushButton* StartButton() const { return start_; }
    bool IsOpen() const;
    // Opens the panel with the photographers ("alle Autoren" first, chosen).
    void Open(const QStringList& authors);
    void Close();

signals:
    void StartWanted(const QString& text, const QString& author);
    void CloseWanted();

private:
    QWidget* place_;
    QLineEdit* text_ = nullptr;
    QComboBox* autor_ = nullptr;
    QPushButton* start_ = nullptr;
};

// The searches remembered under "Letzte Suchergebnisse", oldest first; each
// entry holds code -1000, the search text and the photographer.
class TSearchHistory {
public:
    static constexpr int kKept = 8;
    // Appends the search; when kKept or more are remembered, the oldest go
    // first so that kKept remain. Returns how many were dropped.
    int Remember(const QString& text, const QString& author);
    const std::vector<RMyRec>& Entries() const { return entries_; }
    // The node caption: the text, or its first 14 characters and "..." when
    // it is longer than 15.
    static QString Caption(const QString& text);
    // Puts the remembered searches under the "Letzte Suchergebnisse" node of
    // an archive tree as the engine built it.
    void ApplyTo(std::vector<TreeNode>& tree) const;
    // The same in a tree widget showing the archive tree, changing only
    // that node: drops the first dropped children and appends the newest.
    void ShowIn(QTreeWidget* tree, int dropped) const;

private:
    std::vector<RMyRec> entries_;
};

} // namespace orv
