// Running a visual program: the kinds' operations, the passes over the
// graph, ApplyVisualProgram and its result cache.
#include "visrun.h"
#include "visprogram.h"

#include "app/failure.h"
#include "processing/operations.h"

#include <QHashFunctions>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <utility>

namespace orv {

namespace {

constexpr double kWhite = 0xFFFFFF;

// The kinds that are one registry operation on the picture at input 0, with
// the values they give the operation's parameters (by key).
struct TKindOperation {
    int Typ;
    const char* Code;
    std::initializer_list<std::pair<const char*, double>> Args;
};
const TKindOperation kKindOperations[] = {
    {kVisOrangeFilter, "GRAUSTUFEN", {{"rot", 78}, {"gruen", 22}, {"blau", 0}}},
    {kVisObenVergroessern, "LEINWAND_ERWEITERN", {{"oben", 30}, {"unten", 0}, {"links", 0}, {"rechts", 0}, {"farbe", kWhite}}},
    {kVisUntenVergroessern, "LEINWAND_ERWEITERN", {{"oben", 0}, {"unten", 30}, {"links", 0}, {"rechts", 0}, {"farbe", kWhite}}},
    {kVisLinksVergroessern, "LEINWAND_ERWEITERN", {{"oben", 0}, {"unten", 0}, {"links", 30}, {"rechts", 0}, {"farbe", kWhite}}},
    {kVisRechtsVergroessern, "LEINWAND_ERWEITERN", {{"oben", 0}, {"unten", 0}, {"links", 0}, {"rechts", 30}, {"farbe", kWhite}}},
    {kVisEinfacherRahmen, "RAHM_EINFACH", {{"breite", 30}, {"farbe", kWhite}}},
    {14, "HELLIGKEIT", {{"versatz", 25}}},
    {15, "HELLIGKEIT", {{"versatz", 50}}},
    {16, "HELLIGKEIT", {{"versatz", 75}}},
    {17, "HELLIGKEIT", {{"versatz", -25}}},
    {18, "HELLIGKEIT", {{"versatz", -50}}},
    {19, "HELLIGKEIT", {{"versatz", -75}}},
};

const TKindOperation* KindOperation(int typ) {
    for (const TKindOperation& k : kKindOperations)
        if (k.Typ == typ) return &k;
    return nullptr;
}

// b over a, top-left corners together, opaque, clipped to a (a keeps its size).
void DrawOver(Bitmap24& a, const Bitmap24& b) {
    const int w = std::min(a.Width, b.Width), h = std::min(a.Height, b.Height);
    if (w <= 0 || h <= 0) return;
    for (int y = 0; y < h; ++y) std::memcpy(a.Row(y), b.Row(y), static_cast<std::size_t>(w) * 3);
}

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

bool TORVInvisibleVisPro::WithinLimits() {
    if (!stopReason_.isEmpty()) return false;
    // A cancel counts before the first step too; the budgets are spent by steps.
    if (limits_->Cancelled && limits_->Cancelled())
        stopReason_ = QStringLiteral("Das visuelle Programm wurde abgebrochen.");
    else if (steps_ == 0)
        return true;
    else if (work_ > limits_->MaxWork)
        stopReason_ = QStringLiteral("Das visuelle Programm wurde abgebrochen: es braucht zu viele Schritte für "
                                     "ein Bild dieser Größe.");
    else if (std::chrono::steady_clock::now() - started_ > limits_->MaxTime)
        stopReason_ = QStringLiteral("Das visuelle Programm wurde abgebrochen: es lief länger als %1 Sekunden.")
                          .arg(std::chrono::duration_cast<std::chrono::seconds>(limits_->MaxTime).count());
    return stopReason_.isEmpty();
}

// The slots together hold at most the limit's pixels (by default the largest
// picture the system reads): a program that copies or enlarges without end
// stops there, before it takes the memory.
bool TORVInvisibleVisPro::RoomFor(std::int64_t addedPixels) {
    if (slotPixels_ + addedPixels <= limits_->MaxPixels) return true;
    stopReason_ = QStringLiteral("Das visuelle Programm wurde abgebrochen: seine Bilder wären zusammen größer als "
                                 "%1 Megapixel.")
                      .arg(limits_->MaxPixels / 1'000'000.0, 0, 'g', 4);
    return false;
}

bool TORVInvisibleVisPro::AddSlot(const Bitmap24& picture, int& number) {
    if (!RoomFor(Pixels(picture))) return false;
    slots_.push_back({});
    slots_.back().Image.Picture = picture;
    slots_.back().InUse = true;
    slotPixels_ += Pixels(picture);
    work_ += Pixels(picture);
    number = static_cast<int>(slots_.size());
    return true;
}

bool TORVInvisibleVisPro::Fetch(int slot, TPixelImage& work) {
    work = TPixelImage();
    if (slot < 1 || slot > static_cast<int>(slots_.size()) || !slots_[static_cast<size_t>(slot - 1)].InUse) return false;
    work.Picture = slots_[static_cast<size_t>(slot - 1)].Image.Picture;
    work_ += Pixels(work.Picture);
    return true;
}

void TORVInvisibleVisPro::StoreBack(TORVInVisibleVisKomp& k, TPixelImage& work) {
    const int slot = k.GetInput(0);
    if (slot >= 1 && slot <= static_cast<int>(slots_.size()) && slots_[static_cast<size_t>(slot - 1)].InUse) {
        Bitmap24& target = slots_[static_cast<size_t>(slot - 1)].Image.Picture;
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
        k.SetOutput(0, in0);
        k.SetOutput(1, n);
        return true;
    }
    case kVisUebereinander: {
        TPixelImage over;
        Fetch(in0, work);
        Fetch(k.GetInput(1), over);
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
        for (const auto& [key, value] : kind->Args) args.Set(key, value);
        // A refused operation (the result would be too large) stops this
        // branch, so no half-done picture ever reaches "Ende".
        if (ApplyOperation(*op, work, args) != TOpResult::Done) return false;
        work_ += Pixels(work.Picture);
        if (!RoomFor(Pixels(work.Picture) - Pixels(slots_[static_cast<size_t>(in0 - 1)].Image.Picture))) return false;
    }
    StoreBack(k, work);
    return true;
}

int TORVInvisibleVisPro::Run(const TVisRunLimits& limits) {
    // Slot numbers mean something only within one run: the list starts empty.
    slots_.clear();
    slotPixels_ = 0;
    working_ = source_;
    limits_ = &limits;
    started_ = std::chrono::steady_clock::now();
    work_ = 0;
    steps_ = 0;
    stopReason_.clear();
    for (TORVInVisibleVisKomp& k : components_) {
        k.ResetForRun();
        k.Ready = k.Kind() == kVisStart;
    }
    // The connections leaving each component, in list order.
    const auto n = components_.size();
    std::vector<std::vector<const TVisConnection*>> leaving(n);
    for (const TVisConnection& c : Connections)
        if (c.StartKompId >= 1 && static_cast<size_t>(c.StartKompId) <= n)
            leaving[static_cast<size_t>(c.StartKompId - 1)].push_back(&c);

    std::vector<bool> failed(n, false);
    for (bool ranOne = true; ranOne && stopReason_.isEmpty();) {
        ranOne = false;
        for (size_t i = 0; i < n; ++i) {
            TORVInVisibleVisKomp& k = components_[i];
            if (!k.Ready || k.Executed || failed[i]) continue;
            if (!WithinLimits()) break;
            if (!Silently(false, [&] { return Execute(k); })) {
                failed[i] = true;
                continue;
            }
            k.Executed = true;
            ++steps_;
            ranOne = true;
            for (const TVisConnection* c : leaving[i]) {
                if (c->EndKompId < 1 || static_cast<size_t>(c->EndKompId) > n) continue;
                components_[static_cast<size_t>(c->EndKompId - 1)].SetInput(c->EndInputId, k.GetOutput(c->StartOutputId));
            }
        }
    }
    limits_ = nullptr;
    int result = kVisRunComplete;
    for (TORVInVisibleVisKomp& k : components_) {
        if (k.Executed) continue;
        k.SetState(2);
        result = kVisRunIncomplete;
    }
    if (stopReason_.isEmpty()) return result;
    // The memory goes at once, and nothing half-done stands for the result.
    slots_.clear();
    slotPixels_ = 0;
    working_ = source_;
    return kVisRunStopped;
}

// ---- applying a program ------------------------------------------------------

namespace {

// The applied result; nothing when the run was cancelled (its unchanged copy
// is no result to keep).
std::optional<Bitmap24> RunProgram(const QString& programText, const Bitmap24& picture,
                                   const std::function<bool()>& cancelled) {
    return Silently(std::optional<Bitmap24>(picture), [&]() -> std::optional<Bitmap24> {
        TORVInvisibleVisPro program;
        if (!program.LoadFromText(programText)) return picture;
        program.SetSourceImage(picture, 0, QString());
        TVisRunLimits limits;
        limits.Cancelled = cancelled;
        if (program.Run(limits) == kVisRunStopped && cancelled && cancelled()) return std::nullopt;
        return program.WorkingImage();
    });
}

} // namespace

Bitmap24 ApplyVisualProgram(const QString& programText, const Bitmap24& picture,
                            const std::function<bool()>& cancelled) {
    return RunProgram(programText, picture, cancelled).value_or(picture);
}

TVisproResultCache::TVisproResultCache(std::size_t maxBytes) : maxBytes_(maxBytes) {}

TVisproResultCache::Key TVisproResultCache::MakeKey(const QString& text, const Bitmap24& picture) {
    Key k;
    k.Text = text;
    k.Width = picture.Width;
    k.Height = picture.Height;
    // Two independent hashes of the pixels: a change anywhere is another picture.
    const auto* data = picture.Data.data();
    k.Hash1 = qHashBits(data, picture.Data.size(), 0x9E3779B97F4A7C15ull);
    k.Hash2 = qHashBits(data, picture.Data.size(), 0xC2B2AE3D27D4EB4Full);
    return k;
}

std::size_t TVisproResultCache::BytesOf(const Entry& e) {
    return e.Result->Data.size() + static_cast<std::size_t>(e.K.Text.size()) * 2;
}

Bitmap24 TVisproResultCache::Apply(const QString& programText, const Bitmap24& picture,
                                   const std::function<bool()>& cancelled) {
    Key key = MakeKey(programText, picture);
    {
        std::lock_guard lock(mutex_);
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (!(it->K == key)) continue;
            entries_.splice(entries_.begin(), entries_, it);
            return *entries_.front().Result;
        }
    }
    std::optional<Bitmap24> ran = RunProgram(programText, picture, cancelled);
    if (!ran) return picture;
    auto result = std::make_shared<const Bitmap24>(std::move(*ran));
    std::lock_guard lock(mutex_);
    ++runs_;
    Entry e{std::move(key), result};
    const std::size_t size = BytesOf(e);
    if (size <= maxBytes_) {
        entries_.push_front(std::move(e));
        bytes_ += size;
        while (bytes_ > maxBytes_) {
            bytes_ -= BytesOf(entries_.back());
            entries_.pop_back();
        }
    }
    return *result;
}

void TVisproResultCache::Clear() {
    std::lock_guard lock(mutex_);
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
    static TVisproResultCache cache;
    return cache;
}

} // namespace orv
