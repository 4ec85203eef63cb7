// Encapsulated PostScript.
#include "imaging/picturecodecs.h"

namespace orv {

extern const TPictureCodec kEpsCodec{PictureFormat::Eps, "EPS", {"eps"}, {"eps"}};

} // namespace orv
