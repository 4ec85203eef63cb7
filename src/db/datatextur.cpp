// The texture vector of a stored picture: AddTextur and ReadTextureVector.
#include "dataimages.h"

#include "app/errorcodes.h"
#include "app/failure.h"
#include "imaging/orvdibimage.h"

#include <stdexcept>

namespace orv {

namespace {

// Pads to two digits: 3 gives TEX03, 12 gives TEX12. Writing and reading share it, so the column
// names agree.
QString TexColumn(int k) { return QStringLiteral("TEX%1").arg(k, 2, 10, QLatin1Char('0')); }

} // namespace

// Computes the vector and hands it to the overload below, whose own Protect has already turned a
// failure there into -1.
int Tdataimages::AddTextur(const TOrvDIBImage& original) {
    return Protect({err::kAddTextur, kLayerData, nullptr}, -1, [&] {
        Insert(); // without a transaction that is the failure to report
        if (original.Picture.Empty()) throw std::domain_error("Das Bild ist leer; es hat keinen Texturvektor.");
        return AddTextur(ComputeTextureVector(original.Picture));
    });
}

// Inserts in the transaction supplied by Insert() and does not commit, so the row lasts only if
// that transaction is committed later.
int Tdataimages::AddTextur(const TTextureVector& v) {
    return Protect({err::kAddTextur, kLayerData, nullptr}, -1, [&] {
        fb::Transaction& tr = Insert();
        QStringList columns, marks;
        for (int k = 1; k <= 32; ++k) {
            columns << TexColumn(k);
            marks << QStringLiteral("?");
        }
        fb::Query ins(tr, QStringLiteral("INSERT INTO TEXTUR (%1) VALUES (%2)")
                              .arg(columns.join(QLatin1Char(',')), marks.join(QLatin1Char(','))));
        // The vector counts from 0, parameters and columns from 1: v[0] goes to TEX01, v[31] to
        // TEX32.
        for (int k = 0; k < 32; ++k) ins.Bind(k + 1, int(v[k]));
        ins.Execute();
        return static_cast<int>(fb::GenId(tr, QStringLiteral("GEN_TEXTUR")));
    });
}

// Returns 0 even when the picture is unknown or has no texture row; vector then keeps its previous
// contents, so 0 alone does not prove that it was filled.
int Tdataimages::ReadTextureVector(int bildId, TTextureVector& vector) {
    return Protect({err::kReadTextureVector, kLayerData, nullptr}, -1, [&] {
        fb::Transaction& tr = Select();
        fb::ReadScope rs(tr);
        fb::Query q(tr, QStringLiteral("SELECT TEXTUR.* FROM BILDER JOIN TEXTUR ON TEXTUR.ID = BILDER.TEXTURID "
                                       "WHERE BILDER.ID = ?"));
        q.Bind(1, bildId);
        q.Execute();
        if (q.Next())
            for (int k = 1; k <= 32; ++k) vector[k - 1] = q.Int(TexColumn(k));
        return 0;
    });
}

} // namespace orv
