// libFuzzer harness for this process's side of camera RAW files: the answer
// of orv-rawdecode (LibRaw itself runs there, outside this process), read as
// each kind of reply, its sizes checked against the limits, and what passes
// turned into a picture or decoded as the embedded preview. Any input is
// taken or refused with EPictureError.
#include "fuzzinput.h"
#include "imaging/codecs/rawreader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static orv::Bitmap24 pic; // reused, as the import reuses its raster
    static const orv::TPictureMemory memory(64 * 64 * 3);
    const std::span<const std::uint8_t> reply(data, size);
    using orv::rawreply::Kind;
    for (Kind kind : {Kind::Info, Kind::Picture, Kind::Preview}) {
        try {
            const orv::TRawReply r = orv::ParseRawReply(reply, kind);
            orv::CheckRawSizes(r.Sizes, size);
            if (kind == Kind::Picture) {
                orv::TakeRawPicture(r, memory, pic);
                fuzz::Check(pic.Width == int(r.Width) && pic.Height == int(r.Height));
            }
            // A preview comes alone or with the picture.
            if (kind != Kind::Info) orv::TakeRawPreview(r, 64, pic);
        } catch (const orv::EPictureError&) {
        }
    }
    return 0;
}
