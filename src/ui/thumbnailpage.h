#pragma once
// The page "Thumbnails": one page of thumbnail cells of the picture list,
// with a scroll bar and the four paging buttons. The pictures of a page are
// decoded on worker threads; each page fill carries a generation number so
// that pictures of a page already left are dropped.
#include "app/records.h"
#include "db/storedthumbs.h"
#include "processing/raster.h"
#include "thumbgeometry.h"
#include "viewer/showimage.h"

#include <QThreadPool>
#include <QWidget>
#include <functional>
#include <span>
#include <vector>

class QLabel;
class QPushButton;
class QScrollBar;

namespace orv {

class TOrvShowImage;

// The picture of a file's thumbnail cell from the file's bytes (the decoder
// chosen by the path's extension). A camera JPEG gives the thumbnail embedded
// in its EXIF record when that can stand for the picture; otherwise it is
// decoded at a reduced size; a camera RAW file gives its embedded JPEG
// preview when that is large enough. With kind Preview (large cells) the picture is
// made as large as an archive picture's preview. Throws EPictureError when
// the bytes do not decode.
Bitmap24 FileCellPicture(const QString& path, std::span<const std::uint8_t> bytes,
                         TCellPicture kind = TCellPicture::Thumbnail);

class TThumbnailPage : public QWidget {
    Q_OBJECT
public:
    // The paging buttons, in the order of their error-log codes.
    enum class TPaging { Next, Previous, First, Last };
    // Reads the stored thumbnails (or previews) of archive pictures (one query per page).
    using TStoredThumbReader = std::function<std::vector<TStoredPicture>(const std::vector<int>&, TCellPicture)>;

    explicit TThumbnailPage(QWidget* parent = nullptr);
    ~TThumbnailPage() override;

    void SetThumbReader(TStoredThumbReader reader) { reader_ = std::move(reader); }
    // 50, 100 or 150; takes effect with the next ShowPage.
    void SetSizePercent(int percent) { percent_ = percent; }
    int SizePercent() const { return percent_; }
    // What the cells draw: the thumbnails, or at 150 % the previews, so that
    // the pictures grow with their cells.
    TCellPicture CellPicture() const { return percent_ >= 150 ? TCellPicture::Preview : TCellPicture::Thumbnail; }
    // The height the page needs to show rows whole rows of cells when it is
    // pageWidth wide (it may not be laid out yet while another page is shown).
    int HeightForRows(int rows, int pageWidth) const;

    // Shows the page of list that holds current, with that cell highlighted.
    void ShowPage(const std::vector<TImageListe>& list, int current);
    // Highlights the cell of index on the page shown and scrolls it into view.
    void SetCurrent(int index);
    // Empties the page.
    void Clear();

    const TThumbGeometry& Geometry() const { return geometry_; }
    int First() const { return first_; }
    int Current() const { return current_; }
    int Count() const { return count_; }
    // Cells of the page shown, and how many of them have their picture.
    int CellsShown() const { return shown_; }
    int CellsFilled() const { return filled_; }
    // "Seite 3 von 12" under the cells; empty for an empty list.
    QString PageText() const;
    TOrvShowImage* Cell(int n) const;
    // Generation of the current page fill.
    unsigned Generation() const { return generation_; }

signals:
    // A cell was clicked or an arrow key moved to index (which may lie on another page).
    void CellChosen(int index);
    // A paging button or key asks for the page that starts at index.
    void PageWanted(int index, orv::TThumbnailPage::TPaging button);
    // Pictures of the page delivered so far, of total.
    void Progress(int done, int total);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void LayoutCells();
    void UpdateButtons();
    void Deliver(unsigned generation, int cell, TPreparedPicture picture);
    int AreaWidth() const;

    QWidget* area_ = nullptr;
    QScrollBar* scroll_ = nullptr;
    QPushButton *first_b_ = nullptr, *prev_b_ = nullptr, *next_b_ = nullptr, *last_b_ = nullptr;
    QLabel* pageLabel_ = nullptr;
    std::vector<TOrvShowImage*> cells_;
    TThumbGeometry geometry_;
    TStoredThumbReader reader_;
    QThreadPool pool_;
    int percent_ = 100;
    int first_ = 0, current_ = -1, count_ = 0, shown_ = 0, filled_ = 0;
    unsigned generation_ = 0;
    std::vector<TImageListe> rows_; // the rows of the page shown, for a refill after a resize
    std::vector<TImageListe> const* list_ = nullptr;
};

} // namespace orv
