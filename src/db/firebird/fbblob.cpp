#include "fbblob.h"

#include "fbcall.h"

#include "processing/scratch.h"

#include <algorithm>

using namespace Firebird;

namespace orv::fb {

namespace {

constexpr unsigned kBlobChunk = 65535; // largest blob segment

// Ends a blob after a failure: cancel (a new blob) or close (a read one).
void EndBlob(IBlob* blob, bool cancel) noexcept {
    EndOrRelease(blob, [&](CheckStatusWrapper* st) {
        if (cancel)
            blob->cancel(st);
        else
            blob->close(st);
    });
}

} // namespace

ISC_QUAD WriteBlob(IAttachment* att, ITransaction* tra, const QByteArray& bytes) {
    ISC_QUAD id{};
    IBlob* blob = Call([&](ThrowStatusWrapper* st) { return att->createBlob(st, tra, &id, 0, nullptr); });
    // A successful close releases the blob; after a failure it is cancelled.
    OnFailure cancel([&] { EndBlob(blob, true); });
    Call([&](ThrowStatusWrapper* st) {
        for (qsizetype pos = 0; pos < bytes.size(); pos += kBlobChunk) {
            const auto n = static_cast<unsigned>(std::min<qsizetype>(kBlobChunk, bytes.size() - pos));
            blob->putSegment(st, n, bytes.constData() + pos);
        }
        blob->close(st);
    });
    return id;
}

void ReadBlob(IAttachment* att, ITransaction* tra, ISC_QUAD id, QByteArray& out) {
    IBlob* blob = Call([&](ThrowStatusWrapper* st) { return att->openBlob(st, tra, &id, 0, nullptr); });
    // Resizing an unshared array within its capacity keeps its memory: the
    // pages of an earlier blob are used again instead of fresh ones.
    out.resize(0);
    OnFailure close([&] { EndBlob(blob, false); });
    Call([&](ThrowStatusWrapper* st) {
        // The whole length first: pictures of many megabytes are common, and
        // the segments are read straight into place.
        const unsigned char items[] = {isc_info_blob_total_length};
        unsigned char info[32] = {};
        blob->getInfo(st, sizeof items, items, sizeof info, info);
        if (info[0] == isc_info_blob_total_length) {
            const int len = info[1] | (info[2] << 8);
            int total = 0;
            for (int k = 0; k < len && k < 4; ++k) total |= info[3 + k] << (8 * k);
            if (total > 0) {
                const char* before = out.constData();
                out.resize(total);
                // Fresh memory for a large blob: huge pages fault in far fewer times.
                if (out.constData() != before) AdviseHugePages(out.data(), static_cast<std::size_t>(total));
            }
        }
        qsizetype filled = 0;
        char buffer[kBlobChunk]; // for what goes beyond the length given
        for (;;) {
            const bool inPlace = filled < out.size();
            char* to = inPlace ? out.data() + filled : buffer;
            const auto room = inPlace ? static_cast<unsigned>(std::min<qsizetype>(kBlobChunk, out.size() - filled))
                                      : kBlobChunk;
            unsigned got = 0;
            const int rc = blob->getSegment(st, room, to, &got);
            if (rc != IStatus::RESULT_OK && rc != IStatus::RESULT_SEGMENT) break;
            if (!inPlace) out.append(buffer, static_cast<qsizetype>(got));
            filled += got;
        }
        out.truncate(filled);
        blob->close(st);
    });
}

} // namespace orv::fb
