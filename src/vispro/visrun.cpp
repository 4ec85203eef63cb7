// Running a visual program: the kinds' operations, the passes over the
// graph, ApplyVisualProgram and its result cache.
#include "visrun.h"
#include "visprogram.h"

#include "app/failure.h"
#include "imaging/picturecodecs.h"
#include "processing/operations.h"

#include <QHashFunctions>

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace orv {

namespace {

// Runs a visual program by passing numbered picture slots through its graph, and keeps finished
// results for reuse. Run executes components as their inputs fill; Execute handles one component
// and reads and writes pictures through Fetch, StoreBack and AddSlot, which share the slot list
// and its pixel total. A connection carries a slot number, not a picture, so one-picture
// operations change the slot in place. SetSourceImage must come before Run, because Run starts
// from the stored source. TVisproResultCache puts a mutex-guarded list in front of
// ApplyVisualProgram.
constexpr double kWhite = 0xFFFFFF;

// The kinds that are one registry operation on the picture at input 0.
struct TKindOperation {
    int Typ;
    const char* Code;
    // Leading arguments in the operation's own order; arguments past the end of the list keep the
    // operation's defaults.
    std::initializer_list<double> Args;
};
// A kind with neither a row here nor its own case in Execute does not run and ends in state 2.
const TKindOperation kKindOperations[] = {
    {kVisOrangeFilter, "GRAUSTUFEN", {78, 22, 0}},
    {kVisObenVergroessern, "LEINWAND_ERWEITERN", {30, 0, 0, 0, kWhite}},
    {kVisUntenVergroessern, "LEINWAND_ERWEITERN", {0, 30, 0, 0, kWhite}},
    {kVisLinksVergroessern, "LEINWAND_ERWEITERN", {0, 0, 30, 0, kWhite}},
    {kVisRechtsVergroessern, "LEINWAND_ERWEITERN", {0, 0, 0, 30, kWhite}},
    {kVisEinfacherRahmen, "RAHM_EINFACH", {30, kWhite}},
    {14, "HELLIGKEIT", {25}},
    {15, "HELLIGKEIT", {50}},
    {16, "HELLIGKEIT", {75}},
    {17, "HELLIGKEIT", {-25}},
    {18, "HELLIGKEIT", {-50}},
    {19, "HELLIGKEIT", {-75}},
};

const TKindOperation* KindOperation(int typ) {
    for (const TKindOperation& k : kKindOperations)
        if (k.Typ == typ) return &k;
    return nullptr;
}

// b over a, top-left corners together, opaque, clipped to a (a keeps its size).
void DrawOver(Bitmap24& a, const Bitmap24& b) {
    // With a at 100x80 and b at 120x50, 100 pixels (300 bytes) are copied in each of the top 50
    // rows; the lower 30 rows of a stay as they were.
    const int w = std::min(a.Width, b.Width), h = std::min(a.Height, b.Height);
    if (w <= 0 || h <= 0) return;
    for (int y = 0; y < h; ++y) std::memcpy(a.Row(y), b.Row(y), static_cast<std::size_t>(w) * 3);
}

// Widened before multiplying: 65 535 x 65 535 is 4 294 836 225, too large for 32 bits.
std::int64_t Pixels(const Bitmap24& p) { return std::int64_t{p.Width} * p.Height; }

} // namespace

// ---- the run ---------------------------------------------------------------

void TORVInvisibleVisPro::SetSourceImage(const Bitmap24& picture, int id, const QString& path) {
    source_ = picture;
    working_ = source_;
    TestImageId = id;
    TestImagePfad = path;
}

void TORVInvisibleVisPro::GetResultImage(Bitmap24& picture, int& id, QString& path) const {
    picture = working_;
    id = TestImageId;
    path = TestImagePfad;
}

// Slots together hold at most as many pixels as the largest picture the
// system reads: a program that copies or enlarges without end stops there.
bool TORVInvisibleVisPro::AddSlot(const Bitmap24& picture, int& number) {
    // Checked before anything is appended, so a refusal leaves the list, the total and the
    // caller's number unchanged.
    if (slotPixels_ + Pixels(picture) > kMaxPicturePixels) return false;
    slots_.push_back({});
    slots_.back().Image.Picture = picture;
    slots_.back().InUse = true;
    slotPixels_ += Pixels(picture);
    number = static_cast<int>(slots_.size());
    return true;
}

bool TORVInvisibleVisPro::Fetch(int slot, TPixelImage& work) const {
    work = TPixelImage();
    if (slot < 1 || slot > static_cast<int>(slots_.size()) || !slots_[static_cast<size_t>(slot - 1)].InUse) return false;
    work.Picture = slots_[static_cast<size_t>(slot - 1)].Image.Picture;
    return true;
}

void TORVInvisibleVisPro::StoreBack(TORVInVisibleVisKomp& k, TPixelImage& work) {
    const int slot = k.GetInput(0);
    if (slot >= 1 && slot <= static_cast<int>(slots_.size()) && slots_[static_cast<size_t>(slot - 1)].InUse) {
        Bitmap24& target = slots_[static_cast<size_t>(slot - 1)].Image.Picture;
        // The total must be adjusted before the move, while the target still has its old size. A
        // 100x100 picture grown by 30 rows adds 13 000 - 10 000 = 3000.
        slotPixels_ += Pixels(work.Picture) - Pixels(target);
        target = std::move(work.Picture);
    }
    k.SetOutput(0, slot);
}

bool TORVInvisibleVisPro::Execute(TORVInVisibleVisKomp& k) {
    const int in0 = k.GetInput(0);
    TPixelImage work;
    switch (k.Kind()) {
    case kVisStart: {
        int n = 0;
        if (!AddSlot(working_, n)) return false;
        k.SetOutput(0, n);
        return true;
    }
    case kVisEnde:
        Fetch(in0, work);
        working_ = std::move(work.Picture);
        return true;
    case kVisZweiKopien: {
        Fetch(in0, work);
        int n = 0;
        if (!AddSlot(work.Picture, n)) return false;
        // The first output passes the input slot on and only the second gets a new one. Both need
        // their own slot because later operations overwrite in place: input slot 1 with one slot
        // in the list gives outputs 1 and 2.
        k.SetOutput(0, in0);
        k.SetOutput(1, n);
        return true;
    }
    case kVisUebereinander: {
        TPixelImage over;
        Fetch(in0, work);
        Fetch(k.GetInput(1), over);
        // The result keeps the size of the lower picture, so the pixel total cannot grow and needs
        // no check here.
        DrawOver(work.Picture, over.Picture);
        StoreBack(k, work);
        return true;
    }
    default:
        break;
    }
    const TKindOperation* kind = KindOperation(k.Kind());
    const TOperation* op = kind ? FindOperation(kind->Code) : nullptr;
    if (!op) return false; // "Bild laden", "Bild speichern", "Addieren", unknown kinds: never run
    Fetch(in0, work);
    if (!work.Picture.Empty()) {
        TOpArgs args = DefaultArgs(*op);
        std::copy(kind->Args.begin(), kind->Args.end(), args.Values.begin());
        // A refused operation (the result would be too large) stops this
        // branch, so no half-done picture ever reaches "Ende".
        if (ApplyOperation(*op, work, args) != TOpResult::Done) return false;
        // The result replaces its input, so only the difference counts against the limit.
        // StoreBack does not check the limit itself. Indexing with in0 is valid because a
        // non-empty picture means Fetch found that slot.
        if (slotPixels_ + Pixels(work.Picture) - Pixels(slots_[static_cast<size_t>(in0 - 1)].Image.Picture) >
            kMaxPicturePixels)
            return false;
    }
    StoreBack(k, work);
    return true;
}

int TORVInvisibleVisPro::Run() {
    // Slot numbers mean something only within one run: the list starts empty.
    slots_.clear();
    slotPixels_ = 0;
    working_ = source_;
    for (TORVInVisibleVisKomp& k : components_) {
        k.ResetForRun();
        // Overrides the reset, which also makes other components without inputs ready; only a
        // start component may begin a run.
        k.Ready = k.Kind() == kVisStart;
    }
    // The connections leaving each component, in list order.
    const auto n = components_.size();
    std::vector<std::vector<const TVisConnection*>> leaving(n);
    for (const TVisConnection& c : Connections)
        if (c.StartKompId >= 1 && static_cast<size_t>(c.StartKompId) <= n)
            leaving[static_cast<size_t>(c.StartKompId - 1)].push_back(&c);

    std::vector<bool> failed(n, false);
    // For a list of start, end, filter connected start to filter to end, pass 1 runs start and
    // filter, pass 2 runs end, and pass 3 runs nothing and ends the loop.
    for (bool ranOne = true; ranOne;) {
        ranOne = false;
        for (size_t i = 0; i < n; ++i) {
            TORVInVisibleVisKomp& k = components_[i];
            if (!k.Ready || k.Executed || failed[i]) continue;
            if (!Silently(false, [&] { return Execute(k); })) {
                // Not tried again in later passes, and its outputs are not delivered, so
                // components that depend on them stay unready.
                failed[i] = true;
                continue;
            }
            k.Executed = true;
            ranOne = true;
            for (const TVisConnection* c : leaving[i]) {
                if (c->EndKompId < 1 || static_cast<size_t>(c->EndKompId) > n) continue;
                // An output number out of range yields -1, which leaves the receiving input
                // unfilled.
                components_[static_cast<size_t>(c->EndKompId - 1)].SetInput(c->EndInputId, k.GetOutput(c->StartOutputId));
            }
        }
    }
    int result = 0;
    for (TORVInVisibleVisKomp& k : components_) {
        if (k.Executed) continue;
        k.SetState(2);
        result = 10;
    }
    return result;
}

// ---- applying a program ------------------------------------------------------

Bitmap24 ApplyVisualProgram(const QString& programText, const Bitmap24& picture) {
    return Silently(picture, [&] {
        TORVInvisibleVisPro program;
        program.LoadFromText(programText);
        // Must follow loading, which sets the test image id and path from the text; this call
        // replaces them.
        program.SetSourceImage(picture, 0, QString());
        program.Run();
        const Bitmap24& result = program.WorkingImage();
        // The pixel limit alone does not bound a side: a narrow picture 65 520 wide, enlarged by
        // 30, reaches 65 550 and the original is returned.
        if (result.Width > kMaxPictureSide || result.Height > kMaxPictureSide) return picture;
        return result;
    });
}

TVisproResultCache::TVisproResultCache(std::size_t maxBytes) : maxBytes_(maxBytes) {}

TVisproResultCache::Key TVisproResultCache::MakeKey(const QString& text, const Bitmap24& picture) {
    Key k;
    k.Text = text;
    // The sides belong to the key because a 2x3 and a 3x2 picture can hold the same bytes.
    k.Width = picture.Width;
    k.Height = picture.Height;
    // Two independent hashes of the pixels: a change anywhere is another picture.
    const auto* data = picture.Data.data();
    k.Hash1 = qHashBits(data, picture.Data.size(), 0x9E3779B97F4A7C15ull);
    k.Hash2 = qHashBits(data, picture.Data.size(), 0xC2B2AE3D27D4EB4Full);
    return k;
}

std::size_t TVisproResultCache::BytesOf(const Entry& e) {
    // Two bytes per UTF-16 unit of the text. Adding and evicting must compute the same size for an
    // entry, or bytes_ drifts.
    return e.Result->Data.size() + static_cast<std::size_t>(e.K.Text.size()) * 2;
}

Bitmap24 TVisproResultCache::Apply(const QString& programText, const Bitmap24& picture) {
    Key key = MakeKey(programText, picture);
    {
        std::lock_guard lock(mutex_);
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (!(it->K == key)) continue;
            // Relinks the hit at the front without copying it, which keeps the list in order of
            // use.
            entries_.splice(entries_.begin(), entries_, it);
            return *entries_.front().Result;
        }
    }
    // The lock is free during the run, so two threads missing the same key may both run the
    // program.
    auto result = std::make_shared<const Bitmap24>(ApplyVisualProgram(programText, picture));
    std::lock_guard lock(mutex_);
    ++runs_;
    Entry e{std::move(key), result};
    const std::size_t size = BytesOf(e);
    // A result larger than the whole budget is returned but not kept; adding it would push out
    // every other entry first.
    if (size <= maxBytes_) {
        entries_.push_front(std::move(e));
        bytes_ += size;
        // Evicts from the least recently used end. With a budget of 100, entries of 60 and 30
        // (oldest) and a new one of 50, the total goes 140, 110, 50. The new entry fits by itself,
        // so it survives.
        while (bytes_ > maxBytes_) {
            bytes_ -= BytesOf(entries_.back());
            entries_.pop_back();
        }
    }
    return *result;
}

void TVisproResultCache::Clear() {
    std::lock_guard lock(mutex_);
    // The run counter is kept, and a run still in progress adds its entry afterwards.
    entries_.clear();
    bytes_ = 0;
}

std::size_t TVisproResultCache::Count() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

std::size_t TVisproResultCache::Runs() const {
    std::lock_guard lock(mutex_);
    return runs_;
}

TVisproResultCache& VisproResults() {
    // Created on the first call, with the default budget of 64 MiB.
    static TVisproResultCache cache;
    return cache;
}

} // namespace orv
