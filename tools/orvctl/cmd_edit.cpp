// Image operations from the shell: apply a sequence of registry operations to
// a picture through the work image (the path the editor's undo list replays)
// and list the registry.
#include "orvctl.h"

#include "imaging/orvdibimage.h"
#include "processing/operations.h"
#include "processing/workimagemodel.h"

#include <string>
#include <vector>

namespace {

// Gives the one-letter type shown in the parameter column of the listing. The question mark after
// the switch is reached only by a value outside the four named kinds.
const char* KindText(orv::TParamKind kind) {
    switch (kind) {
    case orv::TParamKind::Integer: return "I";
    case orv::TParamKind::Colour: return "C";
    case orv::TParamKind::Boolean: return "B";
    case orv::TParamKind::Real: return "R";
    }
    return "?";
}

// 17 significant digits are enough to read the same double back. Whole numbers stay short (5 gives
// "5"), but 0.1 shows as 0.10000000000000001.
QString Number(double v) { return QString::number(v, 'g', 17); }

// code, label, parameters (name kind default min..max), cost; tab-separated.
void PrintRegistry() {
    for (const orv::TOperation& op : orv::Operations()) {
        QStringList params;
        for (const orv::TParamDecl& p : op.Params)
            params << QString::fromUtf8(p.Name) + " " + KindText(p.Kind) + " " + Number(p.Default) + " " +
                          Number(p.Min) + ".." + Number(p.Max);
        QString cost = QString::number(op.Cost);
        if (!op.Recorded) cost += QStringLiteral(" (nur Programme)");
        // Code and label are passed with their explicit length, so neither needs a terminating
        // null.
        orvctl::out() << QString::fromUtf8(op.Code.data(), qsizetype(op.Code.size())) << '\t'
                      << QString::fromUtf8(op.Label.data(), qsizetype(op.Label.size())) << '\t'
                      << (params.isEmpty() ? QStringLiteral("-") : params.join(QStringLiteral(", "))) << '\t' << cost
                      << '\n';
    }
}

// One parsed command-line step. Op is borrowed from the registry lookup and not owned; after
// ParseStep returns true it is not null and Args has been filled for that operation.
struct TStep {
    const orv::TOperation* Op = nullptr;
    orv::TOpArgs Args;
};

// "CODE" or "CODE:V1,V2,..." into a step; false with a message.
bool ParseStep(const QString& text, TStep& step, QString& error) {
    // Only the first colon separates: "X:1,2" gives code "X" and the values "1" and "2".
    const qsizetype colon = text.indexOf(':');
    const QString code = colon < 0 ? text : text.left(colon);
    step.Op = orv::FindOperation(code.toStdString());
    if (!step.Op) {
        error = QStringLiteral("unknown operation \"%1\" (orvctl edit --list shows them)").arg(code);
        return false;
    }
    // Checked before the values are parsed, so such a code gets this message even when its values
    // are wrong too.
    if (step.Op->Scope == orv::TOpScope::Marker || step.Op->Scope == orv::TOpScope::Position) {
        error = QStringLiteral("%1 is no picture operation").arg(code);
        return false;
    }
    // Without a colon the list stays empty. "CODE:" is different: splitting the empty rest yields
    // one empty value, which ParseArgs then has to judge.
    std::vector<std::string> values;
    if (colon >= 0)
        for (const QString& v : text.mid(colon + 1).split(',')) values.push_back(v.trimmed().toStdString());
    std::string why;
    if (!orv::ParseArgs(*step.Op, values, step.Args, why)) {
        error = QString::fromStdString(why);
        return false;
    }
    return true;
}

} // namespace

ORVCTL_COMMAND("edit", "edit IN OUT CODE[:V1,V2,...] ...  apply image operations in order and write OUT "
                       "(by its extension); edit --list prints every operation") {
    QStringList rest = args;
    // Must come before the count check, because --list on its own has fewer than three arguments.
    if (orvctl::TakeFlag(rest, QStringLiteral("--list"))) {
        PrintRegistry();
        return 0;
    }
    if (rest.size() < 3) {
        orvctl::err() << "usage: orvctl edit IN OUT CODE[:V1,V2,...] ...  |  orvctl edit --list\n";
        return 2;
    }
    // Every step is parsed before the picture is loaded, so a mistyped last step ends with code 2
    // before any image work. Failures from loading onwards return 1.
    std::vector<TStep> steps;
    for (qsizetype i = 2; i < rest.size(); ++i) {
        TStep step;
        QString error;
        if (!ParseStep(rest[i], step, error)) {
            orvctl::err() << "orvctl edit: " << error << "\n";
            return 2;
        }
        steps.push_back(std::move(step));
    }
    orv::TOrvDIBImage img;
    QString why;
    if (img.LoadFromFile(rest[0], &why) != 0) {
        orvctl::err() << "orvctl edit: " << why << "\n";
        return 1;
    }
    orv::TWorkImageModel work;
    work.SetBaseImage(img);
    img.Clear();
    for (qsizetype i = 0; i < qsizetype(steps.size()); ++i) {
        // Each step works on the result of the one before, so the order of the arguments matters.
        // Step i came from rest[i + 2], which the message quotes as typed.
        if (work.Apply(*steps[std::size_t(i)].Op, steps[std::size_t(i)].Args).Result != orv::TOpResult::Done) {
            // Also a result beyond the decoders' limit: nothing is written
            // that could not be read again.
            orvctl::err() << "orvctl edit: " << rest[i + 2] << " was refused; nothing written: "
                          << QString::fromStdString(orv::LastOperationFailure()) << "\n";
            return 1;
        }
    }
    // The picture as it is seen: the composite (transparent parts on white).
    img.Picture = work.Composite();
    QString error;
    // OUT is first touched here, after all steps have succeeded; a refused step leaves an existing
    // file as it was.
    if (!orvctl::SavePictureByExtension(img, rest[1], error)) {
        orvctl::err() << "orvctl edit: " << error << "\n";
        return 1;
    }
    return 0;
}
