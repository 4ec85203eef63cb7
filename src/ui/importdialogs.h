#pragma once
// The dialogs that bring pictures into the archive: the import dialog
// TfImport with its folder picker TfSelectPfad, the progress window TfStatus
// that runs the import, and Tfaddimage for the file shown in file mode.
#include "app/records.h"
#include "app/ui/folderfield.h"
#include "import/batchimport.h"
#include "categorymenu.h"

#include <QDialog>
#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTreeWidget;

namespace orv {

// The category tree with the field "gewählte Rubrik :" below it. It opens
// with no category chosen (giving it the focus chooses none either), so that
// a dialog's check asks for one instead of taking the first silently.
class TCategoryChooser : public QWidget {
    Q_OBJECT
public:
    // choiceCode: the error-log code of choosing a node, the dialog's own.
    TCategoryChooser(const std::vector<TreeNode>& categories, std::uint16_t choiceCode, QWidget* parent);
    QTreeWidget* Tree() const { return tree_; }
    QString Chosen() const;
    int ChosenId() const { return id_; }
    // Chooses the category with this TREE.ID; none when the tree lacks it.
    void Choose(int id);
    // A category just created: shown under the category parentId (0: at the
    // top) at its alphabetical place, and chosen.
    void AddChosen(const QString& name, int id, int parentId);

private:
    QTreeWidget* tree_ = nullptr;
    QLineEdit* chosen_ = nullptr;
    int id_ = 0;
};

// A pair of radio buttons under a caption (with a third one when third is
// given); the first one starts chosen.
class TChoicePair : public QWidget {
    Q_OBJECT
public:
    TChoicePair(const QString& caption, const QString& first, const QString& second, QWidget* parent,
                const QString& third = {});
    bool FirstChosen() const;
    // 0, 1 or 2: the button chosen.
    int Chosen() const;
    void Choose(int index);
    QRadioButton* First() const { return first_; }
    QRadioButton* Second() const { return second_; }
    QRadioButton* Third() const { return third_; } // null without a third choice

private:
    QRadioButton* first_ = nullptr;
    QRadioButton* second_ = nullptr;
    QRadioButton* third_ = nullptr;
};

class TfSelectPfad : public QDialog {
    Q_OBJECT
public:
    explicit TfSelectPfad(QWidget* parent = nullptr);
    // The chosen folder ending with "/", empty when cancelled.
    QString Result() const { return result_; }
    QLineEdit* PathEdit() const { return edit_; }
    QTreeWidget* Folders() const { return folders_; }
    QPushButton* OkButton() const { return ok_; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    void Build();
    QComboBox* drives_ = nullptr;
    QTreeWidget* folders_ = nullptr;
    QLineEdit* edit_ = nullptr;
    QPushButton* ok_ = nullptr;
    TFolderField field_{nullptr};
    QString result_;
};

// The program's folder chooser, TfSelectPfad, over parent: the folder chosen
// (ending with "/"), empty when cancelled. Backup, restore and export get it
// as their TChooseFolderFn.
QString ChooseFolder(QWidget* parent);

// A category the import dialog created, for the main window's tree.
struct TCreatedCategory {
    QString Name;
    int Id = 0;
    int ParentCode = 0; // a TREE.ID, or kCodeRubrikenRoot
};

class TfImport : public QDialog {
    Q_OBJECT
public:
    // authors: the photographers without "alle Autoren". chosen: the TREE.ID
    // of the category to open with (the one chosen in the main window), 0 for
    // none. create (may be empty: no "Neue Rubrik") makes a new category,
    // asking its name through ask.
    TfImport(const std::vector<TreeNode>& categories, const QStringList& authors, QWidget* parent = nullptr,
             int chosen = 0, TCreateCategoryFn create = {}, TUserQuestions ask = {});
    TImportSettings Settings() const;
    // "Neue Rubrik": a category under the chosen one (at the top when none
    // is chosen), chosen then.
    void NewCategoryClick();
    QPushButton* NewCategoryButton() const { return newCategory_; }
    const std::vector<TCreatedCategory>& CreatedCategories() const { return created_; }

    // Controls, for the window's tests.
    QLineEdit* PathEdit() const { return pfad_; }
    QLineEdit* FilterEdit() const { return filter_; }
    QComboBox* TypeBox() const { return typen_; }
    QComboBox* AuthorBox() const { return autor_; }
    TCategoryChooser* Categories() const { return rubrik_; }
    TChoicePair* DateChoice() const { return datum_; }
    TChoicePair* TitleChoice() const { return titel_; }
    TChoicePair* StoreChoice() const { return speichern_; }
    QCheckBox* MetadataBox() const { return metadaten_; }
    QCheckBox* DuplicatesBox() const { return doppelte_; }
    // "Ok": the first failing check as a warning (the dialog stays), else accept.
    void OkClick();
    // The warning the last "Ok" showed, empty when none.
    QString LastWarning() const { return lastWarning_; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    void Build(const std::vector<TreeNode>& categories, const QStringList& authors);
    TCategoryChooser* rubrik_ = nullptr;
    QLineEdit* pfad_ = nullptr;
    QLineEdit* filter_ = nullptr;
    QComboBox* typen_ = nullptr;
    QComboBox* autor_ = nullptr;
    TChoicePair *datum_ = nullptr, *titel_ = nullptr, *speichern_ = nullptr;
    QPushButton* newCategory_ = nullptr;
    TFolderField pathField_{nullptr};
    QCheckBox *metadaten_ = nullptr, *doppelte_ = nullptr;
    QString lastWarning_;
    TCreateCategoryFn create_;
    TUserQuestions ask_;
    std::vector<TCreatedCategory> created_;
};

// The progress window: runs the import as soon as it is shown and cannot be
// closed before the run has ended. "Abbrechen" stops the run before its next
// picture, keeping the pictures added; so does an end of the program
// (SIGTERM), after which the window closes by itself. At the end the window
// lists the files that were not added, each with its reason.
class TfStatus : public QDialog {
    Q_OBJECT
public:
    TfStatus(Tdataimages& images, const TImportSettings& settings, QWidget* parent = nullptr,
             const TImportModules& modules = {});
    // Runs the import (once); the window's own showing starts it.
    void Run();
    const TImportResult& Result() const { return result_; }
    bool Running() const { return running_; }
    QLabel* Label() const { return label_; }
    QProgressBar* Gauge() const { return gauge_; }
    QPushButton* CloseButton() const { return close_; }
    QPushButton* CancelButton() const { return cancel_; }
    QListWidget* FailureList() const { return failures_; }

    void reject() override;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void Build();
    Tdataimages& images_;
    TImportModules modules_;
    TImportSettings settings_;
    TImportResult result_;
    QLabel* label_ = nullptr;
    QProgressBar* gauge_ = nullptr;
    QPushButton* close_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QListWidget* failures_ = nullptr;
    bool running_ = false;
    bool ran_ = false;
};

class Tfaddimage : public QDialog {
    Q_OBJECT
public:
    Tfaddimage(Tdataimages& images, const QString& file, const std::vector<TreeNode>& categories,
               const QStringList& authors, QWidget* parent = nullptr);
    QComboBox* AuthorBox() const { return autor_; }
    TCategoryChooser* Categories() const { return rubrik_; }
    TChoicePair* StoreChoice() const { return speichern_; }
    TChoicePair* TitleChoice() const { return titel_; }
    TChoicePair* DateChoice() const { return datum_; }
    // "Ok": checks, adds the file, tells the outcome, closes. True when added.
    bool OkClick();
    bool Added() const { return added_; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    void Build(const std::vector<TreeNode>& categories, const QStringList& authors);
    Tdataimages& images_;
    QString file_;
    TCategoryChooser* rubrik_ = nullptr;
    QComboBox* autor_ = nullptr;
    TChoicePair *speichern_ = nullptr, *titel_ = nullptr, *datum_ = nullptr;
    bool added_ = false;
};

} // namespace orv
