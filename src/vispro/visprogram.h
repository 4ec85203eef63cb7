#pragma once
// TORVInvisibleVisPro: a visual program with its last run, the one object
// callers hold to read a program in either stored form, try it on a picture
// and read what it gave. The document (components, connections, positions,
// name, test image) is visdocument.h, the run visrun.h.
#include "visdocument.h"
#include "visrun.h"

#include "processing/raster.h"

#include <QString>

namespace orv {

class TORVInvisibleVisPro : public TVisDocument {
public:
    TORVInvisibleVisPro();
    ~TORVInvisibleVisPro();
    TORVInvisibleVisPro(const TORVInvisibleVisPro&) = delete;
    TORVInvisibleVisPro& operator=(const TORVInvisibleVisPro&) = delete;

    // The picture a run starts from (copied; the working image becomes a copy
    // too); id and path are kept as the test image's.
    void SetSourceImage(const Bitmap24& picture, int id, const QString& path);
    // Reads the picture at the test image path as the source image. A path
    // that cannot be read leaves an empty source image and keeps the test
    // image's id and path, so the program stays usable and the user can pick
    // another picture; false then, with the reason in TestImageError. An
    // empty path gives an empty source image and true.
    bool LoadTestImage();
    const QString& TestImageError() const { return testImageError_; }
    // The working image with the test image's id and path: after a run the
    // picture that reached "Ende", or the unchanged source when "Ende" did
    // not run.
    void GetResultImage(Bitmap24& picture, int& id, QString& path) const;
    const Bitmap24& WorkingImage() const { return run_.Result(); }
    const Bitmap24& SourceImage() const { return run_.Source(); }

    // Runs the program as it is now (TVisRun::Run).
    int Run(const TVisRunLimits& limits = {});
    const QString& RunStopReason() const { return run_.StopReason(); }
    // The last run: states and slots per component.
    const TVisRun& LastRun() const { return run_; }
    // Takes the outcome of a run made elsewhere (on a worker, on a copy of
    // this document) as the last run.
    void TakeRun(TVisRun run) { run_ = std::move(run); }

private:
    TVisRun run_;
    QString testImageError_;
};

} // namespace orv
