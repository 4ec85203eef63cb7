#include "thumbnailpage.h"

#include "app/failure.h"
#include "app/filenames.h"
#include "app/options.h"
#include "frmmaincodes.h"
#include "imaging/imagerecord.h"
#include "imaging/metadata/exifthumbnail.h"
#include "imaging/metadata/imageinfos.h"
#include "imaging/orvdibimage.h"
#include "viewer/ui/orvshowimage.h"

#include <QFile>
#include <QHash>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <optional>

namespace orv {

using namespace frmmaincodes;

namespace {
constexpr int kThumbSide = 141;   // longer side of a thumbnail
constexpr int kPreviewSide = 565; // longer side of a preview

// The thumbnail (or preview) of a picture decoded from a file, made as for
// the archive (a small picture stays as it is).
Bitmap24 ShrinkToCell(Bitmap24 picture, TCellPicture kind) {
    TImageRecord record;
    record.Original.Picture = std::move(picture);
    if (kind == TCellPicture::Preview) {
        record.Record.VorschauState = kStateNotMade;
        BuildVorschau(record.Record);
        return record.Record.VorschauState == kStateMade ? std::move(record.Vorschau.Picture)
                                                         : std::move(record.Original.Picture);
    }
    record.Record.ThumbState = kStateNotMade;
    BuildThumbnail(record.Record);
    return record.Record.ThumbState == kStateMade ? std::move(record.Thumb.Picture)
                                                  : std::move(record.Original.Picture);
}

// Decodes one cell's picture: stored bytes, or the file a row or a stored
// reference names. An empty picture when it cannot be decoded.
Bitmap24 DecodeCell(const QString& file, const QString& prefix, const QByteArray& bytes, TCellPicture kind) {
    return Silently(Bitmap24{}, [&] {
        if (!file.isEmpty()) {
            QByteArray data;
            if (!ReadFileByName(file, data)) return Bitmap24{};
            return FileCellPicture(file, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(data.constData()),
                                                                       static_cast<std::size_t>(data.size())),
                                   kind);
        }
        Bitmap24 out;
        DecodePicture(PictureFormatFromPrefix(prefix.toLower()),
                      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                                    static_cast<std::size_t>(bytes.size())),
                      out);
        return out;
    });
}
// The thumbnail a camera embedded in the JPEG, when it can stand for the
// picture in a cell: at least a thumbnail's size, smaller than the picture
// itself and of its proportions (some cameras pad a wide picture's thumbnail
// with black bars to 4:3). Neither it nor the reduced decode is turned by the
// EXIF orientation here, so both show the picture alike; the page turns the
// cell's picture afterwards.
std::optional<Bitmap24> EmbeddedThumbnail(std::span<const std::uint8_t> jpeg) {
    const std::span<const std::uint8_t> bytes = ExifThumbnail(jpeg);
    if (bytes.empty()) return std::nullopt;
    const TPictureHeader picture = ReadJpegHeader(jpeg);
    Bitmap24 thumb;
    if (!Silently(false, [&] {
            DecodeJpeg(bytes, thumb);
            return true;
        }))
        return std::nullopt;
    const auto longer = [](int w, int h) { return std::max(w, h); };
    if (longer(thumb.Width, thumb.Height) < kThumbSide ||
        longer(thumb.Width, thumb.Height) >= longer(picture.Width, picture.Height))
        return std::nullopt;
    // Proportions alike within 2 % (the thumbnail's sides are rounded).
    const double a = double(thumb.Width) * picture.Height, b = double(thumb.Height) * picture.Width;
    if (std::abs(a - b) > 0.02 * std::max(a, b)) return std::nullopt;
    return thumb;
}

} // namespace

Bitmap24 FileCellPicture(const QString& path, std::span<const std::uint8_t> bytes, TCellPicture kind) {
    Bitmap24 picture;
    if (PictureFormatFromPath(path) == PictureFormat::Jpeg) {
        if (kind == TCellPicture::Thumbnail)
            if (std::optional<Bitmap24> embedded = EmbeddedThumbnail(bytes)) return ShrinkToCell(std::move(*embedded), kind);
        // Otherwise decoded at a reduced size that still holds twice the
        // thumbnail (at least the preview): the cell looks the same, at a
        // fraction of the work.
        DecodeJpegReduced(bytes, kind == TCellPicture::Preview ? kPreviewSide : 2 * kThumbSide, picture);
    } else if (const int side = kind == TCellPicture::Preview ? kPreviewSide : 2 * kThumbSide;
               PictureFormatFromPath(path) == PictureFormat::Raw && DecodeRawPreview(bytes, side, picture)) {
        // A camera's embedded preview large enough for the cell: no development of the raw data.
    } else {
        TOrvDIBImage decoded;
        decoded.DecodeFileBytes(path, bytes);
        picture = std::move(decoded.Picture);
    }
    return ShrinkToCell(std::move(picture), kind);
}

TThumbnailPage::TThumbnailPage(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* top = new QHBoxLayout;
    area_ = new QWidget(this);
    area_->setObjectName(QStringLiteral("PThumbnails"));
    top->addWidget(area_, 1);
    scroll_ = new QScrollBar(Qt::Vertical, this);
    top->addWidget(scroll_);
    layout->addLayout(top, 1);
    auto* buttons = new QHBoxLayout;
    const auto button = [&](const char* name, const char* caption, const char* hint) {
        auto* b = new QPushButton(QString::fromUtf8(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(QString::fromUtf8(hint));
        b->setFocusPolicy(Qt::NoFocus);
        buttons->addWidget(b);
        return b;
    };
    first_b_ = button("BFirstThumb", "|<", "Erste Thumbnailseite");
    prev_b_ = button("BPrevThumb", "<", "Vorherrige Thumbnailseite");
    next_b_ = button("BNextThumb", ">", "Nächste Thumbnailseite");
    last_b_ = button("BLastThumb", ">|", "Letzte Thumbnailseite");
    pageLabel_ = new QLabel(this);
    pageLabel_->setObjectName(QStringLiteral("LSeite"));
    buttons->addSpacing(12);
    buttons->addWidget(pageLabel_);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    connect(first_b_, &QPushButton::clicked, this, [this] { emit PageWanted(0, TPaging::First); });
    connect(prev_b_, &QPushButton::clicked, this,
            [this] { emit PageWanted(std::max(0, first_ - geometry_.PageSize()), TPaging::Previous); });
    connect(next_b_, &QPushButton::clicked, this,
            [this] { emit PageWanted(first_ + geometry_.PageSize(), TPaging::Next); });
    connect(last_b_, &QPushButton::clicked, this,
            [this] { emit PageWanted(LastPageFirst(count_, geometry_.PageSize()), TPaging::Last); });
    connect(scroll_, &QScrollBar::valueChanged, this, [this] { LayoutCells(); });
    pool_.setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
    UpdateButtons();
}

TThumbnailPage::~TThumbnailPage() {
    // Waiting jobs are removed and running ones finished before the members go, since a job uses
    // this page as the target of its delivery.
    ++generation_;
    pool_.clear();
    pool_.waitForDone();
}

int TThumbnailPage::AreaWidth() const { return std::max(1, area_->width()); }

int TThumbnailPage::HeightForRows(int rows, int pageWidth) const {
    // The area is the page's width less the scroll bar; below it the buttons.
    const int spacing = std::max(0, layout()->spacing());
    const int areaWidth = std::max(1, pageWidth - scroll_->sizeHint().width() - spacing);
    return rows * ComputeThumbGeometry(areaWidth, percent_).CellHeight + spacing + first_b_->sizeHint().height();
}

QString TThumbnailPage::PageText() const { return pageLabel_->text(); }

TOrvShowImage* TThumbnailPage::Cell(int n) const {
    return n >= 0 && n < static_cast<int>(cells_.size()) ? cells_[static_cast<std::size_t>(n)] : nullptr;
}

void TThumbnailPage::Clear() {
    // Makes the results of jobs already running stale, as pool_.clear() removes just those not yet
    // started.
    ++generation_;
    pool_.clear();
    // With count_ at zero a later resize does not refill from list_, which is left as it was.
    count_ = shown_ = filled_ = 0;
    first_ = 0;
    current_ = -1;
    rows_.clear();
    for (TOrvShowImage* c : cells_) c->hide();
    UpdateButtons();
}

void TThumbnailPage::ShowPage(const std::vector<TImageListe>& list, int current) {
    ProtectVoid({kThumbnailPage, kLayerWindow}, [&] {
        const unsigned generation = ++generation_;
        pool_.clear(); // pictures of the page left are not decoded any more
        geometry_ = ComputeThumbGeometry(AreaWidth(), percent_);
        Optionen().ThumbSpalten = geometry_.Columns;
        Optionen().ThumbBreite = geometry_.CellWidth;
        count_ = static_cast<int>(list.size());
        current_ = current;
        const int P = geometry_.PageSize();
        first_ = PageFirst(current, P);
        Optionen().ErstesThumb = first_;
        shown_ = std::max(0, std::min(P, count_ - first_));
        filled_ = 0;
        list_ = &list;
        rows_.assign(list.begin() + first_, list.begin() + first_ + shown_);
        while (static_cast<int>(cells_.size()) < shown_) {
            auto* cell = new TOrvShowImage(area_);
            const int n = static_cast<int>(cells_.size());
            cell->setObjectName(QStringLiteral("PThumbnail%1").arg(n));
            connect(cell, &TOrvShowImage::Clicked, this, [this, n] {
                ProtectVoid({kThumbClick, kLayerWindow}, [&] {
                    if (n < shown_) emit CellChosen(first_ + n);
                });
            });
            cells_.push_back(cell);
        }
        for (TOrvShowImage* c : cells_) c->hide();
        scroll_->setValue(0);
        LayoutCells();
        for (int n = 0; n < static_cast<int>(cells_.size()); ++n) {
            TOrvShowImage* c = cells_[static_cast<std::size_t>(n)];
            if (n < shown_) c->SetBackground(first_ + n == current_ ? Optionen().Farbe2 : Optionen().Farbe1);
            c->SetShownBitmap({});
            if (n < shown_) c->show();
        }
        UpdateButtons();
        emit Progress(0, shown_);

        // Archive rows: their stored thumbnails in one read; the decoding
        // goes to the workers like the files of file rows.
        std::vector<int> ids;
        for (const TImageListe& row : rows_)
            if (row.Pfad.isEmpty() && row.ID > 0) ids.push_back(row.ID);
        const TCellPicture kind = CellPicture();
        std::vector<TStoredPicture> stored;
        if (!ids.empty() && reader_) stored = reader_(ids, kind);
        QHash<int, TStoredPicture*> byId;
        for (TStoredPicture& t : stored) byId.insert(t.BildID, &t);
        for (int n = 0; n < shown_; ++n) {
            const TImageListe& row = rows_[static_cast<std::size_t>(n)];
            QString file = row.Pfad, prefix;
            QByteArray bytes;
            // An archive picture is shown in its stored orientation; a file
            // upright by its EXIF orientation (read on the worker).
            std::optional<TTurn> turn;
            if (file.isEmpty()) {
                TStoredPicture* t = byId.value(row.ID);
                if (!t) {
                    Deliver(generation, n, TPreparedPicture{});
                    continue;
                }
                file = t->LinkPath;
                prefix = t->Prefix;
                bytes = t->Bytes;
                turn = TurnOfFormat(t->Format);
            }
            // The worker also draws the cell, so that the delivery only swaps
            // buffers. The page waits for its workers when it is destroyed,
            // and a delivery still queued then is dropped with it.
            const TOrvShowImage* cell = cells_[static_cast<std::size_t>(n)];
            pool_.start([this, generation, n, file, prefix, bytes, kind, turn, size = cell->size(), settings = cell->Settings()] {
                Bitmap24 decoded = DecodeCell(file, prefix, bytes, kind);
                ApplyTurn(decoded, turn ? *turn : ExifTurnOfFile(file));
                TPreparedPicture picture = PreparePicture(std::move(decoded), size, settings);
                QMetaObject::invokeMethod(
                    this, [this, generation, n, p = std::move(picture)]() mutable { Deliver(generation, n, std::move(p)); },
                    Qt::QueuedConnection);
            });
        }
        if (shown_ == 0) emit Progress(0, 0);
    });
}

void TThumbnailPage::Deliver(unsigned generation, int cell, TPreparedPicture picture) {
    // After a page change from generation 3 to 4, a late result marked 3 ends here and is not
    // counted.
    if (generation != generation_ || cell >= shown_) return;
    cells_[static_cast<std::size_t>(cell)]->ShowPrepared(std::move(picture));
    ++filled_;
    emit Progress(filled_, shown_);
}

void TThumbnailPage::LayoutCells() {
    const TThumbGeometry& g = geometry_;
    // Rounded up: 13 cells in 4 columns make (13 + 3) / 4 = 4 rows.
    const int rows = shown_ == 0 ? 0 : (shown_ + g.Columns - 1) / g.Columns;
    const int total = rows * g.CellHeight;
    scroll_->setRange(0, std::max(0, total - area_->height()));
    scroll_->setPageStep(std::max(1, area_->height()));
    scroll_->setSingleStep(std::max(1, g.CellHeight / 4));
    const int offset = scroll_->value();
    for (int n = 0; n < static_cast<int>(cells_.size()); ++n)
        cells_[static_cast<std::size_t>(n)]->setGeometry((n % g.Columns) * g.CellWidth,
                                                          (n / g.Columns) * g.CellHeight - offset, g.CellWidth,
                                                          g.CellHeight);
}

void TThumbnailPage::UpdateButtons() {
    const int P = geometry_.PageSize();
    const bool later = first_ + P < count_;
    next_b_->setEnabled(later);
    last_b_->setEnabled(later);
    first_b_->setEnabled(first_ > 0);
    prev_b_->setEnabled(first_ > 0);
    pageLabel_->setText(count_ == 0 || P == 0 ? QString()
                                              : QStringLiteral("Seite %1 von %2")
                                                    .arg(first_ / P + 1)
                                                    .arg(LastPageFirst(count_, P) / P + 1));
}

void TThumbnailPage::SetCurrent(int index) {
    current_ = index;
    for (int n = 0; n < shown_; ++n) {
        TOrvShowImage* c = cells_[static_cast<std::size_t>(n)];
        const QColor want = first_ + n == index ? Optionen().Farbe2 : Optionen().Farbe1;
        // Cells that already have the right colour are left alone, so a move within the page
        // normally redraws just the old and the new current cell.
        if (c->Settings().BackgroundColor != want) {
            c->SetBackground(want);
            c->Rebuild();
        }
    }
    const int n = index - first_;
    if (n < 0 || n >= shown_) return;
    // The bottom of the current cell at the bottom of the visible area.
    const QRect cell = cells_[static_cast<std::size_t>(n)]->geometry();
    // cell.top() is relative to the visible area, so the scroll value is added to get the place in
    // the whole page. Top 700, height 187, scroll 100 and area height 600 give 387, which puts the
    // cell's bottom edge at 600.
    const int pos = cell.top() + cell.height() + scroll_->value() - area_->height();
    if (cell.top() < 0 || cell.bottom() > area_->height()) scroll_->setValue(std::max(0, pos));
}

void TThumbnailPage::keyPressEvent(QKeyEvent* e) {
    ProtectVoid({kThumbKeys, kLayerWindow}, [&] {
        const int key = e->key();
        if (key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down) {
            // Accepted even if the key leads nowhere, so an arrow at the edge is not passed on to
            // a parent widget.
            e->accept();
            const int target = ThumbKeyTarget(key, current_, first_, count_, geometry_);
            if (target >= 0) emit CellChosen(target);
            return;
        }
        const std::pair<int, QPushButton*> paging[] = {
            {Qt::Key_PageDown, next_b_}, {Qt::Key_End, last_b_}, {Qt::Key_PageUp, prev_b_}, {Qt::Key_Home, first_b_}};
        for (const auto& [k, b] : paging)
            if (key == k) {
                e->accept();
                if (b->isEnabled()) b->click();
                return;
            }
        QWidget::keyPressEvent(e);
    });
}

void TThumbnailPage::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // After the layout has sized the area: a new column count refills the page.
    QTimer::singleShot(0, this, [this] {
        ProtectVoid({kThumbnailLayout, kLayerWindow}, [&] {
            const TThumbGeometry g = ComputeThumbGeometry(AreaWidth(), percent_);
            if (g.Columns != geometry_.Columns && count_ > 0 && list_) ShowPage(*list_, current_);
            else {
                geometry_ = g;
                LayoutCells();
            }
        });
    });
}

} // namespace orv
