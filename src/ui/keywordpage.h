#pragma once
// The page "Bildinhalt": the tree of available keywords beside the tree of
// the current picture's keywords, and a preview.
#include "app/records.h"

#include <QWidget>
#include <vector>

class QTreeWidget;

namespace orv {

class TOrvShowImage;

// Shows keyword nodes with the icons of their image indexes.
void FillKeywordTree(QTreeWidget* tree, const std::vector<TreeNode>& nodes);

class TKeywordPage : public QWidget {
    Q_OBJECT
public:
    explicit TKeywordPage(QWidget* parent = nullptr);

    QTreeWidget* KeywordTree() const { return schlag_; }       // TSchlag
    QTreeWidget* PictureKeywordTree() const { return bildSchlag_; } // TBSWort
    TOrvShowImage* Preview() const { return preview_; }
    void ShowKeywords(const std::vector<TreeNode>& nodes);
    // The picture's keywords; rebuilt only for another picture.
    void ShowPictureKeywords(int bildId, const std::vector<TreeNode>& nodes);
    int PictureKeywordsOf() const { return bildId_; }
    void Clear();

private:
    QTreeWidget* schlag_ = nullptr;
    QTreeWidget* bildSchlag_ = nullptr;
    TOrvShowImage* preview_ = nullptr;
    int bildId_ = -1;
};

} // namespace orv
