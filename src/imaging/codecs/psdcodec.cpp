// Photoshop documents.
#include "imaging/picturecodecs.h"

namespace orv {

extern const TPictureCodec kPsdCodec{PictureFormat::Psd, "PSD", {"psd", "pdd"}, {"psd", "pdd"}};

} // namespace orv
