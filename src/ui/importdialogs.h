#pragma once
// The dialogs that bring pictures into the archive: the import dialog
// TfImport with its folder picker TfSelectPfad, the progress window TfStatus
// that runs the import, and Tfaddimage for the file shown in file mode.
#include "app/records.h"
#include "import/batchimport.h"

#include <QDialog>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTreeWidget;

namespace orv {

// The category tree with the field "gewählte Rubrik :" below it.
class TCategoryChooser : public QWidget {
    Q_OBJECT
public:
    // choiceCode: the error-log code of choosing a node, the dialog's own.
    TCategoryChooser(const std::vector<TreeNode>& categories, std::uint16_t choiceCode, QWidget* parent);
    QTreeWidget* Tree() const { return tree_; }
    QString Chosen() const;
    int ChosenId() const { return id_; }

private:
    QTreeWidget* tree_ = nullptr;
    QLineEdit* chosen_ = nullptr;
    int id_ = 0;
};

// A pair of radio buttons under a caption; the first one starts chosen.
class TChoicePair : public QWidget {
    Q_OBJECT
public:
    TChoicePair(const QString& caption, const QString& first, const QString& second, QWidget* parent);
    bool FirstChosen() const;
    QRadioButton* First() const { return first_; }
    QRadioButton* Second() const { return second_; }

private:
    QRadioButton* first_ = nullptr;
    QRadioButton* second_ = nullptr;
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
    QString chosen_; // the folder chosen in the tree, by its bytes' text
    QString result_;
};

class TfImport : public QDialog {
    Q_OBJECT
public:
    // authors: the photographers without "alle Autoren".
    TfImport(const std::vector<TreeNode>& categories, const QStringList& authors, QWidget* parent = nullptr);
    TImportSettings Settings() const;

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
    QCheckBox *metadaten_ = nullptr, *doppelte_ = nullptr;
    QString chosenPfad_; // the folder the picker gave, by its bytes' text
    QString lastWarning_;
};

// The progress window: runs the import as soon as it is shown and cannot be
// closed before the run has ended. When the program is asked to end (SIGTERM)
// the run stops before its next picture and the window closes by itself.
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
