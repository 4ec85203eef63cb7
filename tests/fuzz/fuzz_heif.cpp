// libFuzzer harness for this process's side of HEIF files (HEIC, AVIF): the
// answer of orv-rawdecode (libheif itself runs there, outside this process),
// read as each kind of HEIF reply, its size checked against the limits, and
// a picture that passes taken from a small picture memory with its profile
// converted. Any input is taken or refused with EPictureError.
#include "fuzzinput.h"
#include "imaging/codecs/heifreader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static orv::Bitmap24 pic; // reused, as the import reuses its raster
    static const orv::TPictureMemory memory(64 * 64 * 3);
    const std::span<const std::uint8_t> reply(data, size);
    using orv::rawreply::Kind;
    for (Kind kind : {Kind::HeifInfo, Kind::HeifPicture}) {
        try {
            const orv::TRawReply r = orv::ParseRawReply(reply, kind, "HEIF");
            orv::CheckHeifSizes(r.Sizes, size, "HEIF");
            if (kind == Kind::HeifPicture) {
                orv::TakeHeifPicture(r, memory, pic);
                fuzz::Check(pic.Width == int(r.Width) && pic.Height == int(r.Height));
            }
        } catch (const orv::EPictureError&) {
        }
    }
    return 0;
}
