// Running a visual program: the passes over the graph, the kinds' handlers,
// ApplyVisualProgram and its result cache.
#include "visrun.h"

#include "app/failure.h"
#include "processing/operations.h"

#include <QHashFunctions>

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

namespace orv {

namespace {

// b over a, top-left corners together, opaque, clipped to a (a keeps its size).
void DrawOver(Bitmap24& a, const Bitmap24& b) {
    const int w = std::min(a.Width, b.Width), h = std::min(a.Height, b.Height);
    if (w <= 0 || h <= 0) return;
    // Row by row, because the two pictures may differ in width. With a at 100 x 80 and b at 120 x
    // 50, 50 rows of 300 bytes are copied and a's rows 50 to 79 stay as they were.
    for (int y = 0; y < h; ++y) std::memcpy(a.Row(y), b.Row(y), static_cast<std::size_t>(w) * 3);
}

// Widened before multiplying: 50000 x 50000 is 2.5 thousand million, more than a 32-bit int holds.
std::int64_t Pixels(const Bitmap24& p) { return std::int64_t{p.Width} * p.Height; }

} // namespace

// ---- a component in a run -----------------------------------------------------

TVisKompRun::TVisKompRun(int inputs, int outputs)
    : Ready(inputs <= 0), inputs_(static_cast<size_t>(std::max(inputs, 0)), -1),
      outputs_(static_cast<size_t>(std::max(outputs, 0)), -1) {}

void TVisKompRun::SetInput(int index, int slot) {
    if (index < 0 || index >= InputCount()) return;
    inputs_[static_cast<size_t>(index)] = slot;
    // Recomputed from all inputs on each delivery. A -1 passed on from an output that holds
    // nothing therefore leaves the component waiting.
    Ready = std::find(inputs_.begin(), inputs_.end(), -1) == inputs_.end();
}

int TVisKompRun::GetInput(int index) const {
    return index < 0 || index >= InputCount() ? -1 : inputs_[static_cast<size_t>(index)];
}

int TVisKompRun::GetOutput(int index) const {
    return index < 0 || index >= OutputCount() ? -1 : outputs_[static_cast<size_t>(index)];
}

void TVisKompRun::SetOutput(int index, int slot) {
    if (index >= 0 && index < OutputCount()) outputs_[static_cast<size_t>(index)] = slot;
}

// ---- the run ---------------------------------------------------------------

void TVisRun::SetSource(const Bitmap24& picture) {
    source_ = picture;
    result_ = source_;
}

TRunState TVisRun::State(int kompId) const {
    if (kompId < 1 || kompId > static_cast<int>(components_.size())) return TRunState::Idle;
    return components_[static_cast<size_t>(kompId - 1)].State;
}

bool TVisRun::WithinLimits() {
    // The first reason stays until the next Run clears it, so a later check can neither replace it
    // nor let the run go on.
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
bool TVisRun::RoomFor(std::int64_t addedPixels) {
    // Reaching the limit exactly is allowed. Going over it also sets the stop reason, which ends
    // the whole run and not just the component that asked.
    if (slotPixels_ + addedPixels <= limits_->MaxPixels) return true;
    stopReason_ = QStringLiteral("Das visuelle Programm wurde abgebrochen: seine Bilder wären zusammen größer als "
                                 "%1 Megapixel.")
                      .arg(limits_->MaxPixels / 1'000'000.0, 0, 'g', 4);
    return false;
}

bool TVisRun::AddSlot(const Bitmap24& picture, int& number) {
    // Asked before the copy is made, so a refused picture takes no memory and leaves the list and
    // both counters unchanged.
    if (!RoomFor(Pixels(picture))) return false;
    slots_.push_back({});
    slots_.back().Image.Picture = picture;
    slots_.back().InUse = true;
    slotPixels_ += Pixels(picture);
    work_ += Pixels(picture);
    number = static_cast<int>(slots_.size());
    return true;
}

// The pointer goes into the slot list itself and must not be held across AddSlot, whose push_back
// may move the slots.
TPixelImage* TVisRun::SlotImage(int slot) {
    if (slot < 1 || slot > static_cast<int>(slots_.size()) || !slots_[static_cast<size_t>(slot - 1)].InUse)
        return nullptr;
    return &slots_[static_cast<size_t>(slot - 1)].Image;
}

// Copies the picture, so changes to work leave the slot alone. For a slot not in use work ends up
// empty.
bool TVisRun::Fetch(int slot, TPixelImage& work) {
    work = TPixelImage();
    const TPixelImage* image = SlotImage(slot);
    if (!image) return false;
    work.Picture = image->Picture;
    work_ += Pixels(work.Picture);
    return true;
}

void TVisRun::StoreBack(TVisKompRun& k, TPixelImage& work) {
    const int slot = k.GetInput(0);
    if (TPixelImage* image = SlotImage(slot)) {
        Bitmap24& target = image->Picture;
        // Accounted before the move, while both sizes can still be read. Only the difference
        // counts, since the new picture takes the place of the old one.
        slotPixels_ += Pixels(work.Picture) - Pixels(target);
        target = std::move(work.Picture);
    }
    // The output carries the number of input 0, not a new slot. Two connections leaving one output
    // thus share one picture, and what the first receiver changes in place the second one sees;
    // TwoCopies is the kind that separates them.
    k.SetOutput(0, slot);
}

// False marks the component as failed. Without a stop reason that ends just its branch, while
// other ready components still run; with one, Run gives up altogether.
bool TVisRun::Execute(int typ, TVisKompRun& k) {
    const TVisKind* kind = FindVisKind(typ);
    if (!kind) return false;
    const int in0 = k.GetInput(0);
    TPixelImage work;
    switch (kind->Handler) {
    case TVisHandler::None: return false; // ports only: never runs
    case TVisHandler::Start: {
        int n = 0;
        // Run has set result_ to the source, and it stays so until an "Ende" has run.
        if (!AddSlot(result_, n)) return false;
        k.SetOutput(0, n);
        return true;
    }
    case TVisHandler::Ende:
        // The result is a copy, because the slot may still be changed in place by a component that
        // runs later. If several "Ende" run, the last one wins.
        Fetch(in0, work);
        result_ = std::move(work.Picture);
        return true;
    case TVisHandler::TwoCopies: {
        Fetch(in0, work);
        int n = 0;
        // Added from the fetched copy, not from a reference into the slot list, which would dangle
        // if the list grew. Both copies count as work: a picture of 1 million pixels costs 2
        // million.
        if (!AddSlot(work.Picture, n)) return false;
        k.SetOutput(0, in0);
        k.SetOutput(1, n);
        return true;
    }
    case TVisHandler::DrawOver: {
        TPixelImage over;
        Fetch(in0, work);
        Fetch(k.GetInput(1), over);
        DrawOver(work.Picture, over.Picture);
        StoreBack(k, work);
        return true;
    }
    case TVisHandler::Operation: break;
    }
    const TOperation* op = FindOperation(kind->Operation);
    if (!op) return false;
    // The operation changes the picture in its slot, where the next receiver
    // of that output finds it: the same as fetching a copy and storing it
    // back, without the two copies. The budget counts the fetch all the same.
    TPixelImage* image = SlotImage(in0);
    if (image && !image->Picture.Empty()) {
        // Kept because the operation may change the size. Enlarging 1,000,000 pixels to 1,200,000
        // adds 2,200,000 to the work but 200,000 to the pixels held.
        const std::int64_t before = Pixels(image->Picture);
        work_ += before;
        TOpArgs args = DefaultArgs(*op);
        for (const auto& [key, value] : kind->Args) args.Set(key, value);
        // A refused operation (the result would be too large) stops this
        // branch, so no half-done picture ever reaches "Ende".
        if (ApplyOperation(*op, *image, args) != TOpResult::Done) return false;
        work_ += Pixels(image->Picture);
        slotPixels_ += Pixels(image->Picture) - before;
        // The new size is known only after the operation, so the total is checked here with
        // nothing further to add.
        if (!RoomFor(0)) return false;
    }
    k.SetOutput(0, in0);
    return true;
}

int TVisRun::Run(const TVisDocument& document, const TVisRunLimits& limits) {
    // Slot numbers mean something only within one run: the list starts empty.
    slots_.clear();
    slotPixels_ = 0;
    // Each run starts from the source again, not from what the previous run produced.
    result_ = source_;
    limits_ = &limits;
    started_ = std::chrono::steady_clock::now();
    work_ = 0;
    steps_ = 0;
    stopReason_.clear();
    const std::vector<TORVInVisibleVisKomp>& komps = document.Components();
    const auto n = komps.size();
    components_.clear();
    components_.reserve(n);
    for (const TORVInVisibleVisKomp& k : komps) {
        components_.emplace_back(k.InputCount(), k.OutputCount());
        // Replaces the constructor's rule, by which any component without inputs would be ready.
        // Here just the start kind begins by itself; the others wait for SetInput.
        components_.back().Ready = k.Kind() == kVisStart;
        components_.back().State = TRunState::Waiting;
    }
    // The connections leaving each component, in list order.
    std::vector<std::vector<const TVisConnection*>> leaving(n);
    // Connections whose start names no component are dropped here; those with a bad end are
    // skipped on delivery.
    for (const TVisConnection& c : document.Connections())
        if (c.StartKompId >= 1 && static_cast<size_t>(c.StartKompId) <= n)
            leaving[static_cast<size_t>(c.StartKompId - 1)].push_back(&c);

    const int total = static_cast<int>(n);
    // List order decides how many passes are needed. For "Ende", an operation, Start in that
    // order, the passes run Start, then the operation, then "Ende", and a fourth finds nothing to
    // do and ends the loop. Listed the other way round, one pass runs all three and the second
    // ends it.
    for (bool ranOne = true; ranOne && stopReason_.isEmpty();) {
        ranOne = false;
        for (size_t i = 0; i < n; ++i) {
            TVisKompRun& k = components_[i];
            if (!k.Ready || k.State != TRunState::Waiting) continue;
            // Leaves this pass; the stop reason just set then ends the outer loop too.
            if (!WithinLimits()) break;
            k.State = TRunState::Running;
            if (limits.Progress) limits.Progress(static_cast<int>(i + 1), steps_, total);
            if (!Silently(false, [&] { return Execute(komps[i].Kind(), k); })) {
                k.State = TRunState::Failed;
                continue;
            }
            k.State = TRunState::Done;
            // Failed components are not counted, so steps_ equals total at the end only if every
            // component was executed.
            ++steps_;
            ranOne = true;
            for (const TVisConnection* c : leaving[i]) {
                if (c->EndKompId < 1 || static_cast<size_t>(c->EndKompId) > n) continue;
                // Delivered at once, so a receiver further down the list can run in this same
                // pass. One that has already run is not run again, because its state is no longer
                // Waiting.
                components_[static_cast<size_t>(c->EndKompId - 1)].SetInput(c->EndInputId, k.GetOutput(c->StartOutputId));
            }
        }
    }
    limits_ = nullptr;
    // An empty document counts as complete, with 0 of 0 steps.
    if (stopReason_.isEmpty()) return steps_ == total ? kVisRunComplete : kVisRunIncomplete;
    // The memory goes at once, and nothing half-done stands for the result.
    slots_.clear();
    slotPixels_ = 0;
    result_ = source_;
    return kVisRunStopped;
}

// ---- applying a program ------------------------------------------------------

namespace {

// The applied result; nothing when the run was cancelled (its unchanged copy
// is no result to keep).
std::optional<Bitmap24> RunProgram(const QString& programText, const Bitmap24& picture,
                                   const std::function<bool()>& cancelled) {
    return Silently(std::optional<Bitmap24>(picture), [&]() -> std::optional<Bitmap24> {
        TVisDocument program;
        // Text that cannot be read yields the unchanged picture as a proper result, so the cache
        // keeps it like any other.
        if (!program.LoadFromText(programText)) return picture;
        TVisRun run;
        run.SetSource(picture);
        TVisRunLimits limits;
        limits.Cancelled = cancelled;
        // Run reports a cancel and an exceeded limit alike, so cancelled is asked again to tell
        // them apart. After a limit the unchanged source is returned as a result.
        if (run.Run(program, limits) == kVisRunStopped && cancelled && cancelled()) return std::nullopt;
        return run.Result();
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
    // The text is compared in full but the pixels only through these hashes. Width and height
    // belong to the key because the same bytes can form pictures of different shapes.
    k.Hash1 = qHashBits(data, picture.Data.size(), 0x9E3779B97F4A7C15ull);
    k.Hash2 = qHashBits(data, picture.Data.size(), 0xC2B2AE3D27D4EB4Full);
    return k;
}

std::size_t TVisproResultCache::BytesOf(const Entry& e) {
    // Two bytes for each UTF-16 unit of the text. The value must be the same when an entry is
    // added and when it is dropped, or bytes_ would drift.
    return e.Result->Data.size() + static_cast<std::size_t>(e.K.Text.size()) * 2;
}

Bitmap24 TVisproResultCache::Apply(const QString& programText, const Bitmap24& picture,
                                   const std::function<bool()>& cancelled) {
    Key key = MakeKey(programText, picture);
    {
        std::lock_guard lock(mutex_);
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (!(it->K == key)) continue;
            // Moves the entry to the front without copying it, which keeps the list in order of
            // use.
            entries_.splice(entries_.begin(), entries_, it);
            return *entries_.front().Result;
        }
    }
    // As the lock is not held here, two callers missing the same key may both run the program and
    // both add an entry. Lookup takes the one nearer the front, and the other ages out.
    std::optional<Bitmap24> ran = RunProgram(programText, picture, cancelled);
    if (!ran) return picture;
    auto result = std::make_shared<const Bitmap24>(std::move(*ran));
    std::lock_guard lock(mutex_);
    ++runs_;
    Entry e{std::move(key), result};
    const std::size_t size = BytesOf(e);
    // A result larger than the whole budget is returned but not kept, as it would push out
    // everything else. This also means the loop below stops before it reaches the new entry: with
    // a budget of 64, adding 10 to entries of 30 and 30 gives 70, and dropping the oldest leaves
    // 40.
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
    // The run count is kept. A run under way during the clearing still adds its entry afterwards.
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
    // Created on the first call; the language makes that initialisation happen once even when
    // several threads arrive together.
    static TVisproResultCache cache;
    return cache;
}

} // namespace orv
