/*
 * Runs a full-screen slideshow over a list of image rows owned by the caller. The first show event
 * loads the start row and starts the timer; each timer step then moves one row on until the list
 * ends. Load takes a picture from the service's cache or requests it, and either way it reaches
 * OnLoaded, which has Build compose it into paint_ and paint it or blend it in. generation_ ties
 * an answer to the latest Load, so late ones are dropped. The options, the list and, for archive
 * rows, the database must be set before the window is shown.
 */
#include "fpictureview.h"

#include "app/errorcodes.h"
#include "app/failure.h"
#include "blender.h"
#include "db/dataimages.h"
#include "rasterview.h"
#include "viewer/showimage.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

namespace orv {

namespace {
FailureSite Site(std::uint16_t code) { return {code, kLayerWindow, nullptr}; }
constexpr TColour kBackground = 0xFADEDA; // red 218, green 222, blue 250
constexpr int kMargin = 10;
} // namespace

TfPictureView::TfPictureView(QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::FramelessWindowHint), service_(4, this) {
    ProtectVoid(Site(err::kPictureViewCreate), [&] {
        setObjectName(QStringLiteral("TfPictureView"));
        setToolTip(QStringLiteral("Zum beenden Esc-Taste drücken"));
        QPalette pal = palette();
        pal.setColor(QPalette::Window, QColor(218, 222, 250));
        setPalette(pal);
        setAutoFillBackground(true);
        if (const QScreen* s = QGuiApplication::primaryScreen()) setGeometry(s->geometry());

        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        showImage_ = new TRasterView(this);
        showImage_->setObjectName(QStringLiteral("ShowImage"));
        // The view is smaller than the window by the status strip, so its own resize events give
        // the size to build for.
        showImage_->installEventFilter(this);
        layout->addWidget(showImage_, 1);
        auto* status = new QWidget(this);
        status->setObjectName(QStringLiteral("PStatus"));
        status->setFixedHeight(30);
        QPalette sp = status->palette();
        sp.setColor(QPalette::Window, QColor(161, 170, 227));
        sp.setColor(QPalette::WindowText, Qt::black);
        status->setPalette(sp);
        status->setAutoFillBackground(true);
        auto* row = new QHBoxLayout(status);
        row->setContentsMargins(8, 0, 8, 0);
        counter_ = new QLabel(status);
        counter_->setObjectName(QStringLiteral("LCounter"));
        bezeichnung_ = new QLabel(status);
        bezeichnung_->setObjectName(QStringLiteral("LBezeichnung"));
        row->addWidget(counter_);
        row->addSpacing(20);
        row->addWidget(bezeichnung_, 1);
        layout->addWidget(status);

        blender_ = new TBlender([this](const Bitmap24& frame) { Paint(frame); }, err::kPictureViewBlendTick, this);
        connect(&show_, &QTimer::timeout, this, &TfPictureView::Tick);
        connect(&service_, &TPictureService::Loaded, this, &TfPictureView::OnLoaded);
    });
}

TfPictureView::~TfPictureView() = default;

void TfPictureView::SetSlideOptions(const TSlideOptions& o) {
    ProtectVoid(Site(err::kPictureViewSetSlideOptions), [&] {
        options_ = ClampSlideOptions(o.Algo, o.Dauer, o.Modus, o.Fenster);
        // Whole seconds to milliseconds: a Dauer of 5 gives 5000.
        show_.setInterval(options_.Dauer * 1000);
    });
}

void TfPictureView::SetPictureList(const std::vector<TImageListe>* list, int index) {
    list_ = list;
    index_ = index;
}

QString TfPictureView::Counter() const { return counter_->text(); }
QString TfPictureView::Bezeichnung() const { return bezeichnung_->text(); }

void TfPictureView::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    ProtectVoid(Site(err::kPictureViewActivate), [&] {
        // Show events can come more than once; started_ lets just one of them begin the show.
        // Without a list it stays false, so a later show event can still begin it.
        if (!list_ || started_) return;
        started_ = true;
        Load(false);
        // Runs with the interval from SetSlideOptions; a QTimer that was given none has an
        // interval of 0 and would step on at once.
        show_.start();
    });
}

void TfPictureView::SetDatabase(Tdataimages* images) {
    service_.SetArchive(images ? &images->Read() : nullptr);
}

void TfPictureView::Load(bool transition) {
    if (!list_ || index_ < 0 || index_ >= static_cast<int>(list_->size())) return;
    const TImageListe& row = (*list_)[static_cast<std::size_t>(index_)];
    // Makes an answer still on its way outdated, also when the picture in memory is reused below.
    ++generation_;
    if (loadedIndex_ == index_ && loaded_) {
        Build(transition);
        return;
    }
    std::vector<TPictureKey> ahead;
    // Just the next row is read ahead, as the show never goes back.
    if (index_ + 1 < static_cast<int>(list_->size()))
        ahead.push_back(TPictureKey::Of((*list_)[static_cast<std::size_t>(index_ + 1)]));
    const TPictureKey key = TPictureKey::Of(row);
    // Set before the cache lookup, since a cached picture runs OnLoaded at once, which reads it.
    pendingTransition_ = transition;
    if (TPictureRef cached = service_.Cached(key)) OnLoaded(generation_, cached);
    else service_.Request(key, generation_);
    service_.Prefetch(ahead);
}

void TfPictureView::OnLoaded(quint64 generation, const TPictureRef& picture) {
    if (generation != generation_) return;
    // The stored exception is thrown again inside ProtectVoid, so that it is handled like a
    // failure raised here. The failed picture still becomes loaded_, and Build shows its counter
    // and name.
    if (picture->Failure)
        ProtectVoid(Site(err::kPictureViewBuild), [&] { std::rethrow_exception(picture->Failure); });
    // An archive picture is turned as stored.
    turn_ = picture->Key.IsArchive() ? static_cast<int>(TurnOfFormat(picture->Format)) : 0;
    loaded_ = picture;
    loadedIndex_ = index_;
    Build(pendingTransition_);
}

void TfPictureView::Build(bool transition) {
    ProtectVoid(Site(err::kPictureViewBuild), [&] {
        BuildPaintPicture();
        const TImageListe& row = (*list_)[static_cast<std::size_t>(index_)];
        counter_->setText(QStringLiteral("%1/%2").arg(index_ + 1).arg(list_->size()));
        // A path names a file row and the title an archive row; with neither a path nor a positive
        // ID the label stays empty.
        bezeichnung_->setText(!row.Pfad.isEmpty() ? row.Pfad : row.ID > 0 ? row.Titel : QString());
        if (transition && options_.Algo != 0)
            blender_->Start(options_.Algo, paint_);
        else
            Paint(paint_);
        emit PictureShown(index_, loaded_ && loaded_->Ok());
    });
}

// A picture that could not be loaded shows as the empty background under its
// own counter and name; the slideshow goes on.
void TfPictureView::BuildPaintPicture() {
    const int w = showImage_->width(), h = showImage_->height();
    paint_.SetSize(w, h);
    FillRect(paint_, 0, 0, w, h, kBackground);
    // On a screen of 1920 by 1080 the status strip takes 30 rows, so the view is 1920 by 1050 and
    // the picture gets 1900 by 1030.
    const int iw = w - 2 * kMargin, ih = h - 2 * kMargin;
    if (iw < kMargin || ih < kMargin || !loaded_ || !loaded_->Ok()) return;
    const Bitmap24* picture = &loaded_->Picture;
    Bitmap24 view;
    if (turn_ != 0 || displayMode_ != 0) {
        BuildViewPicture(loaded_->Picture, turn_, displayMode_, view);
        picture = &view;
    }
    const TPlacedRect r = PlacePicture(picture->Width, picture->Height, iw, ih);
    // The service has usually shrunk the unchanged picture already.
    const Bitmap24* fitted = picture == &loaded_->Picture ? loaded_->FittedFor(iw, ih) : nullptr;
    // The shrunk copy was made from the picture as loaded, so a turned or recoloured one is scaled
    // from view instead.
    const Bitmap24& source = fitted ? *fitted : *picture;
    DrawScaled(paint_, kMargin + r.X, kMargin + r.Y, r.Width, r.Height, source, {0, 0, source.Width, source.Height});
}

void TfPictureView::Paint(const Bitmap24& raster) {
    ProtectVoid(Site(err::kPictureViewPaint), [&] {
        showImage_->SetRaster(&raster);
        emit Painted(raster);
    });
}

void TfPictureView::Tick() {
    ProtectVoid(Site(err::kPictureViewShowTick), [&] {
        // Has to come first: paint_ still holds the picture being left, and Load rebuilds it
        // straight away when the next one is cached.
        blender_->KeepOld(paint_);
        if (!list_ || index_ + 1 >= static_cast<int>(list_->size()) || index_ < 0) {
            show_.stop();
            close(); // the slideshow ends at the last picture
            return;
        }
        ++index_;
        displayMode_ = options_.Modus;
        Load(true);
    });
}

void TfPictureView::keyPressEvent(QKeyEvent* e) {
    bool handled = false;
    ProtectVoid(Site(err::kPictureViewKeys), [&] {
        if (e->key() == Qt::Key_Escape) {
            handled = true;
            show_.stop();
            close();
        }
    });
    // Esc is kept from QDialog, which would answer it with its own reject.
    if (!handled) QDialog::keyPressEvent(e);
}

bool TfPictureView::eventFilter(QObject* watched, QEvent* e) {
    if (watched == showImage_ && e->type() == QEvent::Resize)
        service_.SetFitArea(showImage_->width() - 2 * kMargin, showImage_->height() - 2 * kMargin);
    // Before the first picture there is nothing to rebuild. Afterwards the new size is composed
    // and painted at once, without a transition.
    if (watched == showImage_ && e->type() == QEvent::Resize && loadedIndex_ >= 0)
        ProtectVoid(Site(err::kPictureViewBuild), [&] {
            BuildPaintPicture();
            Paint(paint_);
        });
    return QDialog::eventFilter(watched, e);
}

} // namespace orv
