// Windows icons.
#include "imaging/picturecodecs.h"

namespace orv {

extern const TPictureCodec kIcoCodec{PictureFormat::Ico, "ICO", {"ico"}, {"ico"}};

} // namespace orv
