/*
 * Shows one picture of a list inside a drawn film strip, with toolbar, keys and mouse to step,
 * zoom, turn, recolour and run a slideshow. A step sets index_ and calls LoadImage, which installs
 * a cached picture or waits for the service to answer through OnLoaded. From there the data takes
 * a fixed path: loaded_ is the decoded picture, BuildViewImage derives view_ from it by turn and
 * display mode, BuildPaintImage composes paint_, and ShowChange paints or blends it. generation_
 * and waiting_ decide whether an answer still counts. A zoom_ of -1 means fitted to the area;
 * other values are percentages, and over a reduced decode they wait in pendingZoom_ for the
 * full-size picture.
 */
#include "frmvollbild.h"

#include "app/endsignals.h"
#include "app/errorcodes.h"
#include "app/errorlog.h"
#include "app/failure.h"
#include "app/filenames.h"
#include "app/options.h"
#include "app/ui/buttonicons.h"
#include "app/ui/fabout.h"
#include "app/ui/showerror.h"
#include "app/ui/skin.h"
#include "blender.h"
#include "db/dataimages.h"
#include "fpictureview.h"
#include "fvollopt.h"
#include "rasterview.h"
#include "viewer/showimage.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QProcess>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>
#include <utility>

namespace orv {

namespace {

void Trace(const char* modul, const QString& info, const QString& parameter = {}) {
    WriteTrace(QString::fromLatin1(modul), info, parameter);
}

FailureSite Site(std::uint16_t code) { return {code, kLayerWindow, nullptr}; }

// A colour of the settings as the drawing routines take it (0x00BBGGRR).
TColour Rgb(const QColor& c) {
    // Red 218 (0xDA), green 222 (0xDE) and blue 250 (0xFA) give 0x00FADEDA.
    return TColour(c.red()) | TColour(c.green()) << 8 | TColour(c.blue()) << 16;
}

// The picture area inside the film strip.
constexpr int kAreaMarginW = 40, kAreaMarginH = 60; // around the area, besides kAreaLeft and kAreaTop
// Smallest picture area worth drawing a picture into.
constexpr int kMinArea = 10;

struct ButtonDef {
    // Object name of the button, by which Button() finds it, and the key to its command in
    // BuildControls.
    const char* name;
    const char* icon; // name in the button icon set
    const char* hint;
};

// The buttons appear on the toolbar from left to right in this order. BuildControls looks up the
// command by name, so a name changed here has to be changed there too, or the button does nothing
// when clicked.
constexpr ButtonDef kButtons[] = {
    {"BFirstImg", "first", "Erstes Bild anzeigen"},
    {"BPrevImg", "previous", "Vorheriges Bild anzeigen"},
    {"BNextImg", "next", "nächstes Bild anzeigen"},
    {"BLastImg", "last", "letztes Bild anzeigen"},
    {"BZoomIN", "zoomin", "Bild vergrößern"},
    {"BZoomOut", "zoomout", "Bild verkleinern"},
    {"BOrgSize", "originalsize", "Bild in Originalgröße anzeigen"},
    {"BOptSize", "fitsize", "Bildviewer starten"},
    {"BNormal", "colour", "Bild unbearbeitet anzeigen"},
    {"BGrau", "grey", "Bild in Graustufen anzeigen"},
    {"BOpt", "optimised", "Bild optimiert anzeigen"},
    {"B90L", "rotateleft", "Bild nach links drehen"},
    {"BNor", "upright", "Bild nicht drehen"},
    {"B90R", "rotateright", "Bild nach rechts drehen"},
    {"BSlideshow", "slideshow", "Slideshow starten"},
    {"BVollOpt", "settings", "Einstellungen für die Slideshow"},
};

} // namespace

// Two workers: while one picture is shown, the next two in the stepping
// direction decode side by side, so that quick steps find their picture
// decoded or well under way.
TfrmVollbild::TfrmVollbild(QWidget* parent) : QWidget(parent, Qt::Window), service_(4, this, false, 2) {
    setObjectName(QStringLiteral("TfrmVollbild"));
    setWindowTitle(QStringLiteral("ORV-System"));
    // Closing just hides the window: the object, its list and its loaded picture live on until the
    // owner deletes it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    StoreSharedSkin(DefaultSkin());
    ApplySkin(this, &DefaultSkin());
    ShowMessage = [](int code, const QString& parameter) { ShowError(code, parameter, SharedSkin()); };
    StartDetached = [](const QString& program, const QStringList& arguments) {
        QProcess p;
        p.setProgram(program);
        p.setArguments(arguments);
        // The modifier runs in the child before the new program is executed. A mask of blocked
        // signals survives that step, so one set in this process would otherwise carry over to the
        // started program.
        p.setChildProcessModifier(UnblockEndSignals);
        return p.startDetached();
    };
    blender_ = new TBlender([this](const Bitmap24& frame) { PaintImage(frame); }, err::kVollBlendTick, this);
    connect(&slideshow_, &QTimer::timeout, this, &TfrmVollbild::SlideshowTick);
    connect(&service_, &TPictureService::Loaded, this, &TfrmVollbild::OnLoaded);
    BuildControls();
    // Guarded apart from the block below, so that options that cannot be read do not keep the
    // window from getting its geometry.
    ProtectVoid(Site(err::kVollReadSlideoptionen), [&] { options_ = ReadSlideoptionen(); });
    ProtectVoid(Site(err::kVollCreate), [&] {
        if (const QScreen* s = QGuiApplication::primaryScreen()) setGeometry(s->availableGeometry());
        setWindowState(Qt::WindowMaximized);
    });
}

TfrmVollbild::~TfrmVollbild() {
    ProtectVoid(Site(err::kVollDestroy), [&] {
        slideshow_.stop();
        // An answer that still comes in during the teardown no longer matches and is dropped by
        // OnLoaded.
        ++generation_;
        loaded_.reset();
    });
}

void TfrmVollbild::BuildControls() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    top_ = new QWidget(this);
    top_->setObjectName(QStringLiteral("PTop"));
    top_->setFixedHeight(41);
    auto* bar = new QHBoxLayout(top_);
    bar->setContentsMargins(6, 8, 6, 9);
    bar->setSpacing(2);
    const std::pair<const char*, std::function<void()>> commands[] = {
        {"BFirstImg", [this] { FirstImage(); }},   {"BPrevImg", [this] { PrevImage(); }},
        {"BNextImg", [this] { NextImage(); }},     {"BLastImg", [this] { LastImage(); }},
        {"BZoomIN", [this] { ZoomIn(); }},         {"BZoomOut", [this] { ZoomOut(); }},
        {"BOrgSize", [this] { OriginalSize(); }},  {"BOptSize", [this] { FitSize(); }},
        {"BNormal", [this] { SetDisplayMode(0); }}, {"BGrau", [this] { SetDisplayMode(1); }},
        {"BOpt", [this] { SetDisplayMode(2); }},   {"B90L", [this] { SetTurn(2); }},
        {"BNor", [this] { SetTurn(0); }},          {"B90R", [this] { SetTurn(1); }},
        {"BSlideshow", [this] { ToggleSlideshow(); }}, {"BVollOpt", [this] { SlideOptionsDialog(); }},
    };
    for (const ButtonDef& def : kButtons) {
        auto* b = new QToolButton(top_);
        b->setObjectName(QString::fromLatin1(def.name));
        b->setIcon(ButtonIcon(def.icon));
        b->setToolTip(QString::fromUtf8(def.hint));
        b->setFixedSize(26, 24);
        b->setIconSize(QSize(20, 20));
        // A click must not take the keyboard focus, or the arrow, plus and minus keys would go to
        // the button instead of keyPressEvent.
        b->setFocusPolicy(Qt::NoFocus);
        // The two tables are matched by name and not by position, so their order may differ.
        for (const auto& [name, run] : commands)
            if (qstrcmp(name, def.name) == 0) connect(b, &QToolButton::clicked, this, run);
        bar->addWidget(b);
        // These four names end the groups for stepping, zoom, display mode and turn; each is
        // followed by a gap.
        if (qstrcmp(def.name, "BLastImg") == 0 || qstrcmp(def.name, "BOptSize") == 0 ||
            qstrcmp(def.name, "BOpt") == 0 || qstrcmp(def.name, "B90R") == 0)
            bar->addSpacing(10);
    }
    bar->addStretch(1);
    startOrv_ = new QToolButton(top_);
    startOrv_->setObjectName(QStringLiteral("BStartORV"));
    startOrv_->setIcon(ProgramIcon());
    startOrv_->setText(QStringLiteral("ORV"));
    startOrv_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    startOrv_->setFixedSize(60, 24);
    startOrv_->setFocusPolicy(Qt::NoFocus);
    // Stays hidden until OpenFile shows it; a list handed over by SetImages does not bring it up.
    startOrv_->hide();
    connect(startOrv_, &QToolButton::clicked, this, [this] { StartOrv(); });
    bar->addWidget(startOrv_);
    outer->addWidget(top_);

    showImage_ = new TRasterView(this);
    showImage_->setObjectName(QStringLiteral("ShowImage"));
    // Lets the window shrink below the size of the film strip's margins; DrawScreen copes with an
    // area that is too small or negative.
    showImage_->setMinimumSize(1, 1);
    showImage_->installEventFilter(this);
    showImage_->setMouseTracking(false);
    outer->addWidget(showImage_, 1);

    auto* status = new QWidget(this);
    status->setObjectName(QStringLiteral("StatusBar"));
    status->setFixedHeight(17);
    auto* row = new QHBoxLayout(status);
    row->setContentsMargins(2, 0, 2, 0);
    row->setSpacing(2);
    status1_ = new QLabel(status);
    status1_->setObjectName(QStringLiteral("Status1"));
    status1_->setFixedWidth(81);
    status2_ = new QLabel(status);
    status2_->setObjectName(QStringLiteral("Status2"));
    status2_->setMinimumWidth(1);
    status4_ = new QLabel(status);
    status4_->setObjectName(QStringLiteral("Status4"));
    status4_->setFixedWidth(241);
    row->addWidget(status1_);
    row->addWidget(status2_, 1);
    row->addWidget(status4_);
    outer->addWidget(status);

    setFocusPolicy(Qt::StrongFocus);
}

// Searches by object name and gives null for a name that no button has.
QToolButton* TfrmVollbild::Button(const QString& name) const { return findChild<QToolButton*>(name); }
QString TfrmVollbild::Status1Text() const { return status1_->text(); }
QString TfrmVollbild::Status2Text() const { return status2_->text(); }
QString TfrmVollbild::Status4Text() const { return status4_->text(); }

// ---- Lists and loading -------------------------------------------------------

void TfrmVollbild::SetImages(const std::vector<TImageListe>& list, int index) {
    ProtectVoid(Site(err::kVollSetImages), [&] {
        // The list is copied, so the caller may change or free its own afterwards.
        list_ = list;
        // Needed before ShowCurrent: if the old picture had the same index as the new one,
        // LoadImage would take it for the wanted picture and show it again.
        Unload();
        index_ = index;
        ShowCurrent(false);
    });
}

void TfrmVollbild::SetDatabase(Tdataimages* images) {
    // Kept besides the service's archive because ToggleSlideshow hands it on to the slideshow
    // window. It is not owned here.
    images_ = images;
    service_.SetArchive(images ? &images->Read() : nullptr);
}

void TfrmVollbild::OpenFile(const QString& file) {
    ProtectVoid(Site(err::kVollBuildImageList), [&] {
        startOrv_->show();
        QString folder;
        const int found = BuildImageList(file, list_, &folder);
        // Done before the result is examined, so that the old picture is let go in the failure
        // case as well.
        Unload();
        if (found == kFolderUnreadable) {
            // With -1 LoadImage returns at once and Step refuses to move, so no row is looked up
            // until a new list is set.
            index_ = -1;
            ShowMessage(err::kMsgFileListFailed, folder);
            return;
        }
        // When the folder was read but the file was not found in it, the first row is shown. If
        // the list is empty, the range check in LoadImage ends the matter.
        index_ = found >= 0 ? found : 0;
        ShowCurrent(false);
    });
}

void TfrmVollbild::Unload() {
    // An answer to a request for the old list would carry an index that means another row now, so
    // it is made outdated.
    ++generation_;
    waiting_ = false;
    loaded_.reset();
    loadedIndex_ = -1;
    viewOwn_.Clear();
    // view_ may have pointed into the picture released above, so it goes back to the window's own,
    // now empty bitmap.
    view_ = &viewOwn_;
    zoom_ = -1;
    pendingZoom_ = 0;
}

void TfrmVollbild::ShowCurrent(bool transition) {
    ProtectVoid(Site(err::kVollLoadImage), [&] { LoadImage(transition); });
}

void TfrmVollbild::LoadImage(bool transition) {
    if (index_ < 0 || index_ >= static_cast<int>(list_.size())) return;
    const TImageListe& row = list_[static_cast<std::size_t>(index_)];
    // A zoom still waiting belonged to the picture being left and must not be applied to this one.
    pendingZoom_ = 0;
    if (loaded_ && loadedIndex_ == index_) {
        // The wanted picture is already here, so a load still running for another row is given up.
        ++generation_;
        waiting_ = false;
        // Step has set turn_ to 0, and Install keeps the turn of a picture it already knows, so
        // the stored turn of a database row has to be put back here.
        if (row.Pfad.isEmpty()) turn_ = storedTurn_;
        Install(loaded_, transition);
        return;
    }
    if (row.Pfad.isEmpty())
        Trace("TfrmVollbild.LoadImage", QStringLiteral("Lade Datenbankbild"), QString::number(row.ID));
    else
        Trace("TfrmVollbild.LoadImage", QStringLiteral("Lade Datei"), row.Pfad);
    ++generation_;
    const TPictureKey key = TPictureKey::Of(row);
    if (TPictureRef cached = service_.Cached(key)) {
        waiting_ = false;
        Install(cached, transition);
    } else {
        // Set before the request, as OnLoaded ignores answers nobody waits for. Until the answer
        // comes, the old picture stays on screen.
        waiting_ = true;
        pendingTransition_ = transition;
        service_.Request(key, generation_);
    }
    PrefetchAround();
}

void TfrmVollbild::PrefetchAround() {
    // Two ahead in the direction of the last step (forward at first: the
    // slideshow and most stepping go that way), then the one behind.
    std::vector<TPictureKey> ahead;
    // At index 5 going forward this asks for 6, 7 and 4, going back for 4, 3 and 6. Rows outside
    // the list are left out: at index 9 of 10 rows going forward just 8 remains.
    for (int i : {index_ + direction_, index_ + 2 * direction_, index_ - direction_})
        if (i >= 0 && i < static_cast<int>(list_.size())) ahead.push_back(TPictureKey::Of(list_[static_cast<std::size_t>(i)]));
    // The picture shown stays in memory too: after the next step it is the one behind.
    service_.Prefetch(ahead, TPictureKey::Of(list_[static_cast<std::size_t>(index_)]));
}

void TfrmVollbild::OnLoaded(quint64 generation, const TPictureRef& picture) {
    if (generation != generation_ || !waiting_) return; // an answer to an older request
    waiting_ = false;
    ProtectVoid(Site(err::kVollLoadImage), [&] {
        // Taken and cleared in one step, so that a failed load leaves no zoom pending from which
        // StartZoom would count on.
        const int zoom = std::exchange(pendingZoom_, 0);
        // A plain load goes to Install, and so does a failed full-size load, which is reported
        // there while the reduced picture stays in use.
        if (zoom == 0 || !picture->Ok()) {
            Install(picture, pendingTransition_);
            return;
        }
        // The full-size picture a zoom waited for replaces the reduced one,
        // with the turn and display mode the user chose.
        loaded_ = picture;
        // loadedIndex_ is left alone: the picture is the same one in full size, and after a failed
        // step its row need not be index_.
        BuildViewImage();
        ApplyZoom(zoom);
    });
}

void TfrmVollbild::Install(const TPictureRef& picture, bool transition) {
    const bool archive = picture->Key.IsArchive();
    // Leaves before any member is changed, so a failed load keeps the picture shown before it.
    if (!picture->Ok()) {
        if (picture->Failure)
            ProtectVoid(Site(err::kVollLoadImage), [&] { std::rethrow_exception(picture->Failure); });
        // A picture stored as a reference is named by the file it refers to.
        LoadFailed(archive, picture->ReferencedFile);
        return;
    }
    const TImageListe& row = list_[static_cast<std::size_t>(index_)];
    // The stored turn is part of the stored display format; the display mode is the viewer's own.
    // The same picture decoded again (for a window grown beyond its reduced
    // size) keeps the turn the user chose.
    if (archive) {
        // This must be worked out before loaded_ and loadedIndex_ are overwritten below.
        const bool again = loaded_ && loadedIndex_ == index_ && loaded_->Key == picture->Key;
        storedTurn_ = static_cast<int>(TurnOfFormat(picture->Format));
        if (!again) turn_ = storedTurn_;
    }
    loaded_ = picture;
    loadedIndex_ = index_;
    // Kept apart from the list, so that a repaint after a failed step still names the picture that
    // is shown.
    name_ = row.Pfad.isEmpty() ? row.Titel : row.Pfad;
    // The order matters: the view is made from loaded_, paint_ from the view, and ShowChange needs
    // the finished paint_.
    BuildViewImage();
    BuildPaintImage();
    ShowChange(transition);
    emit PictureShown(index_, true);
}

void TfrmVollbild::LoadFailed(bool database, const QString& referencedFile) {
    // The current index has moved on, but the loaded picture and what is
    // shown with its status texts stay, so that display and zoom commands go
    // on working on it. A running slideshow pauses here, so that its timer
    // does not pile up one message after the other: the user goes on with a
    // key or the button.
    StopSlideshow();
    const TImageListe& row = list_[static_cast<std::size_t>(index_)];
    emit PictureShown(index_, false);
    // A database picture stored in the archive itself has no file name to report, so its ID is
    // given; one stored as a reference is reported by the file it points to.
    if (database && referencedFile.isEmpty())
        ShowMessage(err::kMsgDbLoadFailed, QString::number(row.ID));
    else
        ShowMessage(err::kMsgFileLoadFailed, database ? referencedFile : row.Pfad);
}

// ---- Building the pictures -------------------------------------------------

void TfrmVollbild::BuildViewImage() {
    ProtectVoid(Site(err::kVollBuildViewImage), [&] {
        const char* modul = "TfrmVollbild.BuildViewImage";
        if (loaded_) {
            if (turn_ == 1) Trace(modul, QStringLiteral("Rotate90DegreesCounterClockwise"));
            else if (turn_ == 2) Trace(modul, QStringLiteral("Rotate270DegreesCounterClockwise"));
            if (displayMode_ == 1) Trace(modul, QStringLiteral("Erstelle Graustufen Bild"));
            else if (displayMode_ == 2) Trace(modul, QStringLiteral("Erstelle optimiertes Bild"));
        }
        if (!loaded_) {
            viewOwn_.Clear();
            view_ = &viewOwn_;
        } else if (turn_ == 0 && displayMode_ == 0) {
            // No copy is made: view_ points into loaded_, so whoever replaces or releases loaded_
            // must set view_ anew. DrawScreen also compares this address to tell an unchanged
            // picture from a derived one.
            view_ = &loaded_->Picture;
            viewOwn_.Clear();
        } else {
            BuildViewPicture(loaded_->Picture, turn_, displayMode_, viewOwn_);
            view_ = &viewOwn_;
        }
        Trace(modul, QStringLiteral("Initialisiere Zoomfaktor/Zoomrect"));
        // A turn changes the view's width and height, and zoomWindow_ was worked out for the old
        // view, so each new view starts fitted.
        zoom_ = -1;
        CancelPendingZoom();
    });
}

void TfrmVollbild::BuildPaintImage() {
    ProtectVoid(Site(err::kVollBuildPaintImage), [&] {
        const int w = showImage_->width(), h = showImage_->height();
        paint_.SetSize(w, h);
        // The strip covers the whole paint picture, so it has to be drawn before the picture area
        // inside it.
        BuildHintergrund();
        DrawScreen();
        if (!list_.empty()) {
            status1_->setText(QStringLiteral("%1/%2").arg(index_ + 1).arg(list_.size()));
            status2_->setText(name_);
        }
        // The zoom as drawn: a fitted picture's share of its own size, or the zoom step.
        const bool picture = loaded_ && !view_->Empty();
        // Relies on the drawn_ that DrawScreen has just set, so it cannot move above that call. -1
        // stands for no picture and leaves the zoom text empty.
        const int percent = !picture ? -1 : zoom_ == -1 ? FittedZoom(drawn_.Width, ViewFullSize().width()) : zoom_;
        status4_->setText(percent < 0 ? QString()
                          : zoom_ == -1 ? QStringLiteral("Zoom %1 % (eingepasst)").arg(percent)
                                        : QStringLiteral("Zoom %1 %").arg(percent));
    });
}

void TfrmVollbild::BuildHintergrund() {
    ProtectVoid(Site(err::kVollBuildHintergrund), [&] {
        const char* modul = "TfrmVollbild.BuildHintergrund";
        Trace(modul, QStringLiteral("Zeichne Hintergrund"));
        Trace(modul, QStringLiteral("Zeichne Filmstreifen"));
        Trace(modul, QStringLiteral("Zeichen Löcher im Filmstreifen"));
        DrawFilmStrip(paint_, Rgb(Optionen().Farbe1), Rgb(Optionen().Farbe2));
    });
}

// The picture into the area of the paint picture inside the film strip.
void TfrmVollbild::DrawScreen() {
    // Cleared first, so that an early return does not leave the old rectangle for the zoom text
    // and StartZoom to read.
    drawn_ = {};
    // A paint picture of 800 by 600 leaves an area of 760 by 540.
    const int w = paint_.Width - kAreaMarginW, h = paint_.Height - kAreaMarginH;
    if (w < kMinArea || h < kMinArea) return;
    const char* modul = "TfrmVollbild.BuildScreenImage";
    Trace(modul, QStringLiteral("Hintergrund zeichnen"));
    // The area is wiped here and not just by the strip, because dragging calls DrawScreen alone
    // over the previous picture.
    FillRect(paint_, kAreaLeft, kAreaTop, kAreaLeft + w, kAreaTop + h, Rgb(Optionen().Farbe2));
    if (!loaded_ || view_->Empty()) return;
    const Bitmap24& view = *view_;
    if (zoom_ == -1) {
        // Placed by the full size, which a reduced decode only approximates.
        const QSize full = ViewFullSize();
        Trace(modul, QStringLiteral("Bildgröße anpassen"));
        Trace(modul, full.width() > w || full.height() > h ? QStringLiteral("Bild verkleinern")
                                                           : QStringLiteral("Zeichne in Originalgröße zentriert ausgeben"));
        drawn_ = PlacePicture(full.width(), full.height(), w, h);
        // The service has usually shrunk the unchanged picture already.
        const Bitmap24* fitted = view_ == &loaded_->Picture ? loaded_->FittedFor(w, h) : nullptr;
        // The shrunk copy was made from the untouched picture, so a turned or recoloured view is
        // scaled from its own pixels. The source rectangle spans whichever bitmap was chosen,
        // while the target comes from the full size.
        const Bitmap24& source = fitted ? *fitted : view;
        DrawScaled(paint_, kAreaLeft + drawn_.X, kAreaTop + drawn_.Y, drawn_.Width, drawn_.Height, source,
                   {0, 0, source.Width, source.Height});
        return;
    }
    Trace(modul, QStringLiteral("Zoomfaktor"), QString::number(zoom_));
    // The rectangle counts from the corner of the picture area, which is why kAreaLeft and
    // kAreaTop are added when drawing.
    drawn_ = zoomWindow_.Shown();
    DrawZoomedWindow(paint_, kAreaLeft + drawn_.X, kAreaTop + drawn_.Y, drawn_.Width, drawn_.Height, view, zoom_,
                     zoomWindow_.OffsetX(), zoomWindow_.OffsetY());
}

void TfrmVollbild::PaintImage(const Bitmap24& raster) {
    // Direct repaints and the frames of blender_ both end here. Painted is sent only when
    // ProtectVoid reports success.
    if (ProtectVoid(Site(err::kVollPaintImage), [&] { showImage_->SetRaster(&raster); })) emit Painted(raster);
}

void TfrmVollbild::ShowChange(bool transition) {
    if (transition && options_.Algo != 0)
        blender_->Start(options_.Algo, paint_);
    else {
        // A transition still running would otherwise draw its next frame over the picture painted
        // here.
        blender_->Stop();
        PaintImage(paint_);
    }
}

// ---- Commands ----------------------------------------------------------------

void TfrmVollbild::ResetForCommand() {
    zoom_ = -1;
    turn_ = 0;
    StopSlideshow();
    // paint_ still shows the picture being left; it is handed over before the load that follows
    // composes the new one into it.
    blender_->KeepOld(paint_);
}

void TfrmVollbild::Step(std::uint16_t code, int newIndex, bool fromButton) {
    ProtectVoid(Site(code), [&] {
        // First and last move also onto the picture already shown: it is
        // shown again unzoomed and unturned.
        const int rows = static_cast<int>(list_.size());
        const bool moves = newIndex >= 0 && newIndex < rows && index_ >= 0;
        // A key pressed at the end of the list changes nothing, not even a running slideshow. With
        // fromButton set, the slideshow stops even if there is no row to go to.
        if (fromButton || moves) ResetForCommand();
        if (!moves) return;
        // Steers PrefetchAround. Going to the row already shown keeps the old direction.
        if (newIndex != index_) direction_ = newIndex < index_ ? -1 : 1;
        index_ = newIndex;
        ShowCurrent(true);
    });
}

void TfrmVollbild::FirstImage(bool fromButton) { Step(err::kVollFirst, 0, fromButton); }
void TfrmVollbild::PrevImage(bool fromButton) { Step(err::kVollPrev, index_ - 1, fromButton); }
void TfrmVollbild::NextImage(bool fromButton) { Step(err::kVollNext, index_ + 1, fromButton); }
// An empty list gives -1, which Step does not accept as a target.
void TfrmVollbild::LastImage(bool fromButton) { Step(err::kVollLast, static_cast<int>(list_.size()) - 1, fromButton); }

QSize TfrmVollbild::ViewFullSize() const {
    // Without a known full size the view's own measures have to do.
    if (!loaded_ || loaded_->FullWidth <= 0) return {view_->Width, view_->Height};
    const QSize full(loaded_->FullWidth, loaded_->FullHeight);
    // Both other turns are quarter turns, so width and height swap: 4000 by 3000 becomes 3000 by
    // 4000, even if the decode in memory is smaller.
    return turn_ == 0 ? full : full.transposed();
}

int TfrmVollbild::StartZoom() const {
    // A zoom still waiting counts first, so that pressing plus repeatedly climbs step by step
    // while the full-size picture loads. Otherwise a fitted picture starts from the share at which
    // it is drawn.
    return pendingZoom_ != 0 ? pendingZoom_ : zoom_ == -1 ? FittedZoom(drawn_.Width, ViewFullSize().width()) : zoom_;
}

// The result is negative for a view narrower than the margin; a width of 30 gives -10.
int TfrmVollbild::AreaWidth() const { return showImage_->width() - kAreaMarginW; }
int TfrmVollbild::AreaHeight() const { return showImage_->height() - kAreaMarginH; }

void TfrmVollbild::Reload(const TPictureKey& key) {
    ++generation_;
    waiting_ = true;
    // The same picture comes back in another resolution, so there is nothing to blend from one to
    // the other.
    pendingTransition_ = false;
    service_.Request(key, generation_);
}

void TfrmVollbild::CancelPendingZoom() {
    // With no zoom pending, waiting_ may belong to a step or a resize, and that load must not be
    // thrown away.
    if (pendingZoom_ == 0) return;
    pendingZoom_ = 0;
    ++generation_;
    waiting_ = false;
}

void TfrmVollbild::ApplyZoom(int zoom) {
    CancelPendingZoom(); // a newer command replaces a zoom still waiting
    // The fitted view makes do with a reduced decode, so -1 goes straight on. A zoom's own load
    // was cancelled above, so if waiting_ is still set, the load has another cause.
    if (zoom != -1 && loaded_ && loaded_->Reduced()) {
        // Zoomed views need every pixel: the full-size picture is loaded on
        // the worker and the zoom applied when it arrives. While a step's
        // picture is on its way, that picture comes first.
        if (waiting_) return;
        // Nothing is redrawn yet: the picture stays as it is until OnLoaded takes this value and
        // calls ApplyZoom again.
        pendingZoom_ = zoom;
        Reload(loaded_->Key.AtFullSize());
        return;
    }
    zoom_ = zoom;
    ProtectVoid(Site(err::kVollBuildZoomImage), [&] {
        if (zoom_ == -1) return;
        // Begins a new window at its default position, whereas a resize carries the old offset
        // over.
        zoomWindow_ = TZoomWindow(view_->Width, view_->Height, zoom_, AreaWidth(), AreaHeight());
    });
    // Zooming repaints directly, without the transition that ShowChange might run.
    BuildPaintImage();
    PaintImage(paint_);
}

void TfrmVollbild::ZoomIn() {
    ProtectVoid(Site(err::kVollZoomIn), [&] {
        StopSlideshow();
        // Nothing to zoom without a picture; a fitted picture starts from the
        // share of the turned picture's width that is drawn.
        if (!loaded_ || view_->Empty()) return;
        const int start = StartZoom();
        // A fitted picture with no width drawn, as in a very small window, gives no value to step
        // from.
        if (start <= 0) return;
        ApplyZoom(ZoomInStep(start));
    });
}

void TfrmVollbild::ZoomOut() {
    ProtectVoid(Site(err::kVollZoomOut), [&] {
        StopSlideshow();
        if (!loaded_ || view_->Empty()) return;
        const int start = StartZoom();
        if (start <= 0) return;
        ApplyZoom(ZoomOutStep(start));
    });
}

void TfrmVollbild::OriginalSize() {
    ProtectVoid(Site(err::kVollOrgSize), [&] {
        StopSlideshow();
        blender_->KeepOld(paint_);
        if (!loaded_ || view_->Empty()) return;
        ApplyZoom(100);
    });
}

void TfrmVollbild::FitSize() {
    ProtectVoid(Site(err::kVollOptSize), [&] {
        StopSlideshow();
        blender_->KeepOld(paint_);
        // Also drops a zoom that is still waiting. Without a picture it merely repaints the empty
        // strip.
        ApplyZoom(-1);
    });
}

void TfrmVollbild::SetDisplayMode(int mode) {
    // The codes follow the toolbar: modes 0 to 2 take kVollDisplay + 0 to + 2, and the three turn
    // buttons come after them.
    ProtectVoid(Site(static_cast<std::uint16_t>(err::kVollDisplay + std::clamp(mode, 0, 2))), [&] {
        StopSlideshow();
        // Stored even without a picture, so that the next one loaded is built in this mode.
        displayMode_ = std::clamp(mode, 0, 2);
        blender_->KeepOld(paint_);
        if (!loaded_) return;
        // Sets the zoom back to fitted as well, so a change of display mode ends a zoomed view.
        BuildViewImage();
        BuildPaintImage();
        ShowChange(true);
    });
}

void TfrmVollbild::SetTurn(int turn) {
    // Indexed by the turn and not by the button's place: left is turn 2 with + 3, upright is turn
    // 0 with + 4, right is turn 1 with + 5.
    static constexpr std::uint16_t codes[] = {err::kVollDisplay + 4, err::kVollDisplay + 5, err::kVollDisplay + 3};
    ProtectVoid(Site(codes[std::clamp(turn, 0, 2)]), [&] {
        StopSlideshow();
        turn_ = std::clamp(turn, 0, 2);
        blender_->KeepOld(paint_);
        if (!loaded_) return;
        BuildViewImage();
        BuildPaintImage();
        ShowChange(true);
    });
}

void TfrmVollbild::StopSlideshow() { slideshow_.stop(); }

void TfrmVollbild::ToggleSlideshow() {
    ProtectVoid(Site(err::kVollSlideshowButton), [&] {
        if (options_.Fenster != 0) {
            StopSlideshow();
            if (list_.empty()) return;
            // exec returns only when the slideshow window has closed, so the pointer to list_
            // stays valid for as long as it is used. The position reached there is not carried
            // back to index_.
            TfPictureView view(this);
            view.SetSlideOptions(options_);
            view.SetPictureList(&list_, index_);
            view.SetDatabase(images_);
            view.exec();
            return;
        }
        if (zoom_ != -1 || turn_ != 0) {
            turn_ = 0;
            // Brings zoom_ back to -1 too, which is why just the turn is reset by hand.
            BuildViewImage();
            BuildPaintImage();
            PaintImage(paint_);
        }
        // The same button ends a running slideshow.
        if (slideshow_.isActive()) {
            slideshow_.stop();
            return;
        }
        // Set at each start, so changed options take effect then. The current picture stays for
        // one full interval before the first step.
        slideshow_.setInterval(options_.Dauer * 1000);
        slideshow_.start();
    });
}

void TfrmVollbild::SlideshowTick() {
    ProtectVoid(Site(err::kVollSlideshowTick), [&] {
        // Must happen before the next picture is loaded, because a cached one is composed into
        // paint_ within ShowCurrent.
        blender_->KeepOld(paint_);
        const int rows = static_cast<int>(list_.size());
        if (index_ + 1 >= rows || index_ < 0) {
            slideshow_.stop(); // the slideshow ends at the last picture
            return;
        }
        ++index_;
        // The slideshow's own mode replaces the one chosen on the toolbar and stays in force after
        // the show has ended.
        displayMode_ = options_.Modus;
        // A turn chosen for the last picture does not carry over; a database picture gets its
        // stored turn in Install.
        turn_ = 0;
        ShowCurrent(true);
    });
}

void TfrmVollbild::SlideOptionsDialog() {
    ProtectVoid(Site(err::kVollOptions), [&] {
        // A running show would go on with the old interval, as that is set only when the show
        // starts.
        StopSlideshow();
        Tfvollopt dialog(this);
        dialog.SetOptions(options_);
        if (dialog.exec() == QDialog::Accepted) options_ = dialog.GetOptions();
    });
}

void TfrmVollbild::StartOrv() {
    ProtectVoid(Site(err::kVollStartOrv), [&] {
        QStringList arguments;
        // With no valid row the program is started without arguments.
        if (index_ >= 0 && index_ < static_cast<int>(list_.size())) {
            const TImageListe& row = list_[static_cast<std::size_t>(index_)];
            if (!row.Pfad.isEmpty())
                arguments << QStringLiteral("-fimage") << row.Pfad;
            else
                arguments << QStringLiteral("-dimage") << QString::number(row.ID);
        }
        // Starts this same executable again. The arguments go as a list, so a path with spaces
        // needs no quoting.
        StartDetached(QCoreApplication::applicationFilePath(), arguments);
        close();
    });
}

// ---- Events --------------------------------------------------------------------

void TfrmVollbild::keyPressEvent(QKeyEvent* e) {
    const char* modul = "TfrmVollbild.FormKeyDown";
    // Stays true for every key with a case of its own; the default branch clears it, and the key
    // then goes on to QWidget.
    bool handled = true;
    ProtectVoid(Site(err::kVollKeys), [&] {
        switch (e->key()) {
        case Qt::Key_Escape:
            Trace(modul, QStringLiteral("Taste = \"Esc\""));
            close();
            break;
        case Qt::Key_PageUp:
        case Qt::Key_Up:
            Trace(modul, QStringLiteral("Taste = \"Pfeil hoch oder Bild hoch\""));
            PrevImage(false);
            break;
        case Qt::Key_PageDown:
        case Qt::Key_Down:
            Trace(modul, QStringLiteral("Taste = \"Pfeil runter oder Bild runter\""));
            NextImage(false);
            break;
        case Qt::Key_End:
            Trace(modul, QStringLiteral("Taste = \"Ende\""));
            LastImage(false);
            break;
        case Qt::Key_Home:
            Trace(modul, QStringLiteral("Taste = \"Pos1\""));
            FirstImage(false);
            break;
        case Qt::Key_Plus:
            Trace(modul, QStringLiteral("Taste = \"+\""));
            ZoomIn();
            break;
        case Qt::Key_Minus:
            Trace(modul, QStringLiteral("Taste = \"-\""));
            ZoomOut();
            break;
        default:
            handled = false;
        }
    });
    if (!handled) QWidget::keyPressEvent(e);
}

void TfrmVollbild::closeEvent(QCloseEvent* e) {
    ProtectVoid(Site(err::kVollClose), [&] {
        // The window object outlives the close, so the timer and a running transition would
        // otherwise go on working for a hidden window.
        StopSlideshow();
        blender_->Stop();
    });
    QWidget::closeEvent(e);
    // Sent last, when the slideshow and the transition have stopped and QWidget has dealt with the
    // event.
    emit Closed();
}

bool TfrmVollbild::eventFilter(QObject* watched, QEvent* e) {
    if (watched != showImage_) return QWidget::eventFilter(watched, e);
    switch (e->type()) {
    case QEvent::Resize:
        // The display area's own size decides the paint picture.
        ProtectVoid(Site(err::kVollResize), [&] {
            const int w = AreaWidth(), h = AreaHeight();
            service_.SetFitArea(w, h, true);
            // A zoomed view keeps its step and offset. A fitted one is decoded again if it has
            // outgrown its decode: reduced for 1000, an area of 1400 by 800 needs a new one, 900
            // by 700 does not. A load already running is not replaced.
            if (zoom_ != -1) {
                // Read before the new window replaces the old one, then put back through Pan, so
                // that the view stays near the same spot.
                const int x = zoomWindow_.OffsetX(), y = zoomWindow_.OffsetY();
                zoomWindow_ = TZoomWindow(view_->Width, view_->Height, zoom_, w, h);
                zoomWindow_.Pan(x, y);
            } else if (loaded_ && loaded_->ReducedFor > 0 && loaded_->ReducedFor < std::max(w, h) && !waiting_) {
                // A larger area than the reduced decode covers: decoded again for it.
                Reload(loaded_->Key);
            }
            // Painted right away from what is in memory; a new decode is shown when it arrives.
            BuildPaintImage();
            PaintImage(paint_);
        });
        break;
    case QEvent::MouseButtonPress: {
        auto* m = static_cast<QMouseEvent*>(e);
        ProtectVoid(Site(err::kVollMouseDown), [&] {
            dragging_ = true;
            lastPos_ = m->position().toPoint();
        });
        return true;
    }
    case QEvent::MouseMove: {
        auto* m = static_cast<QMouseEvent*>(e);
        // A move without a press seen here first is left to the default handling.
        if (!dragging_) break;
        ProtectVoid(Site(err::kVollMouseMove), [&] {
            const QPoint pos = m->position().toPoint();
            const QPoint delta = pos - lastPos_;
            // Updated in the fitted view too, so that zooming in the middle of a drag does not
            // make the picture jump by the whole way moved so far.
            lastPos_ = pos;
            if (zoom_ == -1 || !loaded_) return;
            // The offset moves with the mouse in zoomed pixels, so the picture
            // slides against it; only the picture area is drawn again.
            zoomWindow_.Pan(delta.x(), delta.y());
            DrawScreen();
            PaintImage(paint_);
        });
        return true;
    }
    case QEvent::MouseButtonRelease:
        ProtectVoid(Site(err::kVollMouseUp), [&] { dragging_ = false; });
        return true;
    default:
        break;
    }
    return QWidget::eventFilter(watched, e);
}

} // namespace orv
