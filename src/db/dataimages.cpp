#include "dataimages.h"

#include "app/errorcodes.h"
#include "app/failure.h"
#include "datahaupt.h"
#include "datamodules.h"

namespace orv {

Tdataimages::Tdataimages() : Tdataimages(Modules().Haupt.get()) {}

Tdataimages::Tdataimages(Tdatahaupt* haupt) {
    ProtectVoid({err::kDataImagesCreate, kLayerData, nullptr}, [&] {
        if (!haupt) throw fb::DbError(QStringLiteral("Tdatahaupt gibt es nicht."));
        fb::Database& db = haupt->Connection();
        TSelect_ = std::make_unique<fb::Transaction>(db);
        TInsert_ = std::make_unique<fb::Transaction>(db);
        TransImages_ = std::make_unique<fb::Transaction>(db);
        TransImages1_ = std::make_unique<fb::Transaction>(db);
    });
}

Tdataimages::~Tdataimages() = default;

fb::Transaction& Tdataimages::Select() {
    if (!TSelect_) throw fb::DbError(QStringLiteral("TSelect ist an keine Verbindung gebunden."));
    return *TSelect_;
}

fb::Transaction& Tdataimages::Insert() {
    if (!TInsert_) throw fb::DbError(QStringLiteral("TInsert ist an keine Verbindung gebunden."));
    return *TInsert_;
}

} // namespace orv
