#pragma once
// The page "Bildinformationen": the description of an archive picture
// (editable, database mode only), the technical data of the current picture
// as read-only texts, and a preview.
#include "app/records.h"
#include "infoformat.h"
#include "processing/raster.h"

#include <QMap>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace orv {

class TOrvShowImage;

// The description fields as the user left them.
struct TDescription {
    QString Titel;
    QString Autor;
    QString Kommentar;
    int Qualitaet = 0;
    bool Unbearbeitet = true;
    bool Favorit = false;
};

class TInfoPanel : public QWidget {
    Q_OBJECT
public:
    explicit TInfoPanel(QWidget* parent = nullptr);

    void SetFileMode(bool fileMode);
    // The photographers offered (without "alle Autoren"), sorted.
    void SetAuthors(const QStringList& authors);

    // Fills the page: technical texts of info, the description (archive
    // pictures), the preview. The description counts as unchanged afterwards.
    void ShowInfos(const tinfos& info, bool archivePicture, int pictureWidth, int pictureHeight);
    TOrvShowImage* Preview() const { return preview_; }
    // Empties every field and the preview.
    void Clear();

    TDescription Description() const;
    // True when a description field was edited since the page was filled.
    bool DescriptionChanged() const { return changed_; }
    void MarkUnchanged() { changed_ = false; }

    // The read-only text of a technical field by its label ("Blitz :").
    QString FieldText(const QString& label) const;
    QPushButton* UpdateButton() const { return update_; }

    // Widgets of the description, for tests and the window.
    QLineEdit* TitelEdit() const { return titel_; }
    QComboBox* FotografBox() const { return fotograf_; }
    QPlainTextEdit* KommentarEdit() const { return kommentar_; }
    QComboBox* QualitaetBox() const { return qualitaet_; }
    QRadioButton* UnbearbeitetButton() const { return unbearbeitet_; }
    QRadioButton* BearbeitetButton() const { return bearbeitet_; }
    QCheckBox* FavoritBox() const { return favorit_; }

signals:
    void UpdateClicked();

private:
    void SetTexts(const TInfoTexte& t);
    QGroupBox* beschreibung_ = nullptr;
    QLineEdit* titel_ = nullptr;
    QComboBox* fotograf_ = nullptr;
    QPlainTextEdit* kommentar_ = nullptr;
    QComboBox* qualitaet_ = nullptr;
    QRadioButton *unbearbeitet_ = nullptr, *bearbeitet_ = nullptr;
    QCheckBox* favorit_ = nullptr;
    QPushButton* update_ = nullptr;
    QPushButton* aktInfo_ = nullptr;
    QMap<QString, QLineEdit*> fields_;
    TOrvShowImage* preview_ = nullptr;
    bool changed_ = false;
    bool filling_ = false;
};

} // namespace orv
