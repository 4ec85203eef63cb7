#pragma once
// Applying a visual program to a picture: the preview's optimised display and
// orvctl. The run itself is TORVInvisibleVisPro::Run (visprogram.h).
#include "processing/raster.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>

namespace orv {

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
