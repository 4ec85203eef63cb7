#pragma once
// Running a visual program: TVisRun executes a document (visdocument.h) on a
// source picture and keeps what the run gave, per component and as the
// result picture, apart from the document. ApplyVisualProgram and its cache
// apply a program text to a picture for the preview's optimised display.
//
// A run may happen on a worker thread on its own copy of the document: it
// reports its progress and asks whether to stop through TVisRunLimits.
#include "visdocument.h"

#include "processing/pixelimage.h"
#include "processing/raster.h"

#include <QString>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

namespace orv {

// Bounds of one run. The pictures a run holds are checked before a step
// takes their memory, the work and the time after every step, Cancelled
// before every step; a run that passes one stops at once (Run gives
// kVisRunStopped).
struct TVisRunLimits {
    // Pixels of every picture the run holds at once.
    std::int64_t MaxPixels = kMaxPicturePixels;
    // Pixels the steps copy or produce together: the work of a run, the
    // same on every machine (about 40 steps on the largest picture).
    std::int64_t MaxWork = 40 * kMaxPicturePixels;
    // Time from the run's start.
    std::chrono::steady_clock::duration MaxTime = std::chrono::seconds(60);
    // Asked before every step; true ends the run (the user cancelled it).
    // Called on the thread that runs.
    std::function<bool()> Cancelled;
    // Told before each step: the identifier of the component about to run
    // (its state is Running then) and how many components have run so far
    // out of how many there are. Called on the thread that runs.
    std::function<void(int kompId, int done, int total)> Progress;
};

// Results of a run.
inline constexpr int kVisRunComplete = 0;   // every component ran
inline constexpr int kVisRunIncomplete = 10; // some did not
inline constexpr int kVisRunStopped = 20;    // a limit or a cancel ended the run

// What a run made of one component.
enum class TRunState {
    Idle,    // no run since the component was placed (or since Reset)
    Waiting, // the run ended before the component got all its inputs
    Running, // being executed now
    Done,    // executed
    Failed,  // given its inputs but could not run: a kind without operation,
             // or an operation that refused the picture
};

// A component during a run: the slot numbers at its inputs and outputs (-1
// where nothing arrived or was produced).
class TVisKompRun {
public:
    explicit TVisKompRun(int inputs = 0, int outputs = 0);
    // Stores the slot number at the input (ignored unless 0 <= index < input
    // count); ready when no input holds -1.
    void SetInput(int index, int slot);
    // The slot at the input or output; -1 for an index out of range.
    int GetInput(int index) const;
    int GetOutput(int index) const;
    void SetOutput(int index, int slot);
    int InputCount() const { return static_cast<int>(inputs_.size()); }
    int OutputCount() const { return static_cast<int>(outputs_.size()); }

    bool Ready = false;
    TRunState State = TRunState::Idle;

private:
    std::vector<int> inputs_, outputs_;
};

// A picture passed between components during a run; its number is its
// 1-based position in the run's slot list.
struct TVisImageSlot {
    TPixelImage Image;
    bool InUse = false;
};

class TVisRun {
public:
    // The picture runs start from (copied); the result becomes a copy too.
    void SetSource(const Bitmap24& picture);
    const Bitmap24& Source() const { return source_; }
    // After a run the picture that reached "Ende", or the unchanged source
    // when "Ende" did not run or the run was stopped.
    const Bitmap24& Result() const { return result_; }

    // Runs the document: passes over the components in list order, each
    // ready component executed once and its outputs delivered at once; the
    // passes stop after one that executed nothing, so a cycle never runs.
    // kVisRunComplete when every component ran, kVisRunIncomplete otherwise.
    // kVisRunStopped when a limit or a cancel ended the run: the result is
    // the unchanged source then, so no half-done picture is ever taken for
    // the result, and StopReason says why in German.
    int Run(const TVisDocument& document, const TVisRunLimits& limits = {});
    const QString& StopReason() const { return stopReason_; }

    // Per component of the document last run, in its order.
    const std::vector<TVisKompRun>& Components() const { return components_; }
    // The state of the component of that identifier; Idle for one the last
    // run did not know.
    TRunState State(int kompId) const;
    // Forgets the last run's states (the document changed), keeps the result.
    void Reset() { components_.clear(); }

private:
    bool WithinLimits();
    bool RoomFor(std::int64_t addedPixels);
    bool Execute(int kind, TVisKompRun& k);
    // The picture of the slot of that number; null for a number of no slot in use.
    TPixelImage* SlotImage(int slot);
    bool Fetch(int slot, TPixelImage& work);
    void StoreBack(TVisKompRun& k, TPixelImage& work);
    bool AddSlot(const Bitmap24& picture, int& number);

    Bitmap24 source_, result_;
    std::vector<TVisKompRun> components_;
    std::vector<TVisImageSlot> slots_;
    std::int64_t slotPixels_ = 0;
    // The run in progress.
    const TVisRunLimits* limits_ = nullptr;
    std::chrono::steady_clock::time_point started_;
    std::int64_t work_ = 0;
    int steps_ = 0;
    QString stopReason_;
};


// The picture as the program text turns it: the picture that reached "Ende",
// or an unchanged copy when "Ende" did not run, the text is refused by the
// reader, or the run fails or passes one of the default TVisRunLimits.
// cancelled, when given, is asked before every step: true ends the run (a
// display that no longer needs the picture).
Bitmap24 ApplyVisualProgram(const QString& programText, const Bitmap24& picture,
                            const std::function<bool()>& cancelled = {});

// Results of ApplyVisualProgram by program text and picture content, so that
// painting the same picture again (another size, another turn, back from
// another picture) does not run its program again. A changed program or a
// changed picture is simply another entry. Least recently used entries go
// first once the results together exceed the byte budget. Thread-safe; runs
// happen outside the lock.
class TVisproResultCache {
public:
    explicit TVisproResultCache(std::size_t maxBytes = 64u << 20);
    // A cancelled run gives the unchanged picture and is not kept.
    Bitmap24 Apply(const QString& programText, const Bitmap24& picture,
                   const std::function<bool()>& cancelled = {});
    void Clear();
    std::size_t Count() const;
    std::size_t Runs() const; // programs run so far (cache misses)

private:
    struct Key {
        QString Text;
        int Width = 0, Height = 0;
        std::uint64_t Hash1 = 0, Hash2 = 0;
        bool operator==(const Key&) const = default;
    };
    struct Entry {
        Key K;
        std::shared_ptr<const Bitmap24> Result;
    };
    static Key MakeKey(const QString& text, const Bitmap24& picture);
    static std::size_t BytesOf(const Entry& e);

    mutable std::mutex mutex_;
    std::list<Entry> entries_; // most recently used first
    std::size_t bytes_ = 0, maxBytes_, runs_ = 0;
};

// The cache the preview controls share.
TVisproResultCache& VisproResults();

} // namespace orv
