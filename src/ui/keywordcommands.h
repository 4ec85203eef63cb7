#pragma once
// The buttons of the page "Bildinhalt": assign a keyword to the current
// picture and take it away again, propose keywords from a similar picture,
// and create, rename and delete keywords. Every change goes to the archive
// first; the trees then follow what the archive holds, changed in place.
#include "app/records.h"
#include "inputquery.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <vector>

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace orv {

class TKeywordPage;
class TdataSWort;
class Tdataimages;

class TKeywordCommands : public QObject {
    Q_OBJECT
public:
    // currentPicture gives the id of the archive picture on display, or -1.
    TKeywordCommands(TKeywordPage* page, TdataSWort& swort, Tdataimages& images, std::function<int()> currentPicture,
                     QWidget* window);
    ~TKeywordCommands() override;

    TUserQuestions& Questions() { return ask_; }
    // "BSelect", "BDeselect", "BAuto", "BNew", "BRename", "BDelete".
    QPushButton* Button(const QString& name) const;
    // Enables the buttons that apply to the current nodes and picture.
    void UpdateButtons();

    void Assign();     // "Schlagwort auswählen"
    void Deselect();   // "Schlagwort deselectieren"
    void Propose();    // "Automatische Schlagwortbestimmung"
    void NewKeyword(); // "neues Schlagwort"
    void Rename();     // "Schlagwort umbenennen"
    void Delete();     // "Schlagwort löschen"

    // Shows the proposal window for the keywords of sourceId; true when the
    // user took them for targetId. Tests answer in its place.
    std::function<bool(int sourceId, int targetId)> ShowProposal;

signals:
    // The keyword hierarchy changed in the archive.
    void KeywordsChanged();

private:
    // Reads the picture's keywords again into the page, keeping the current node.
    void RefreshPictureKeywords(int bildId);

    TKeywordPage* page_;
    TdataSWort& swort_;
    Tdataimages& images_;
    std::function<int()> currentPicture_;
    TUserQuestions ask_;
    std::vector<QPointer<QWidget>> bars_;
};

// Replaces the children of branch by fresh's children (icons by image
// index), keeping which nodes (by code) are expanded and which is current.
// A current node that is gone leaves branch current. Sends no signals.
void RefreshTreeBranch(QTreeWidget* tree, QTreeWidgetItem* branch, const TreeNode& fresh);

} // namespace orv
