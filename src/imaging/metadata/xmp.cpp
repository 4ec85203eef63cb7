// The XMP packet: read with Qt's XML stream reader (namespace-aware, so any
// prefix the writer chose works), written with its stream writer.
#include "imaging/metadata/filemeta.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <cmath>

namespace orv {

namespace {

const QString kRdf = QStringLiteral("http://www.w3.org/1999/02/22-rdf-syntax-ns#");
const QString kDc = QStringLiteral("http://purl.org/dc/elements/1.1/");
const QString kXmpNs = QStringLiteral("http://ns.adobe.com/xap/1.0/");
const QString kLr = QStringLiteral("http://ns.adobe.com/lightroom/1.0/");
const QString kExifNs = QStringLiteral("http://ns.adobe.com/exif/1.0/");
const QString kPhotoshop = QStringLiteral("http://ns.adobe.com/photoshop/1.0/");
const QString kXmlNs = QStringLiteral("http://www.w3.org/XML/1998/namespace");

// None has two uses: FieldOf returns it for names that are not read, and the Collector holds it
// while no field is open.
enum class Field { None, Subject, Hierarchical, Title, Description, Rating, DateOriginal, CreateDate, DateCreated };

// Serves attributes and elements alike. Namespace and local name must both match exactly,
// including case; the prefix plays no part.
Field FieldOf(QStringView ns, QStringView name) {
    if (ns == kDc) {
        if (name == u"subject") return Field::Subject;
        if (name == u"title") return Field::Title;
        if (name == u"description") return Field::Description;
    } else if (ns == kLr) {
        if (name == u"hierarchicalSubject") return Field::Hierarchical;
    } else if (ns == kXmpNs) {
        if (name == u"Rating") return Field::Rating;
        if (name == u"CreateDate") return Field::CreateDate;
    } else if (ns == kExifNs) {
        if (name == u"DateTimeOriginal") return Field::DateOriginal;
    } else if (ns == kPhotoshop) {
        if (name == u"DateCreated") return Field::DateCreated;
    }
    return Field::None;
}

// "2021-06-30T14:05:09+02:00", "2021-06-30T14:05", "2021-06-30" or the EXIF
// form "2021:06:30 14:05:09": the wall-clock time as written, its zone left
// aside (the archive keeps local times as the camera showed them).
QDateTime ParseXmpDate(QString text) {
    text = text.trimmed();
    // The size test covers the indexes 4 and 7. "2021:06:30 14:05:09" becomes
    // "2021-06-30T14:05:09", which the ISO parser accepts.
    if (text.size() >= 10 && text[4] == QLatin1Char(':') && text[7] == QLatin1Char(':')) {
        text[4] = text[7] = QLatin1Char('-');
        if (text.size() > 10) text[10] = QLatin1Char('T');
    }
    // The longer form goes first, or the seconds would be lost. Cutting
    // "2021-06-30T14:05:09+02:00" to 19 characters drops the zone.
    for (const int length : {19, 16}) {
        if (text.size() < length) continue;
        const QDateTime t = QDateTime::fromString(text.left(length), Qt::ISODate);
        if (t.isValid()) return t;
    }
    // A bare date is taken as midnight of that day.
    const QDate d = QDate::fromString(text.left(10), Qt::ISODate);
    return d.isValid() ? QDateTime(d, QTime(0, 0)) : QDateTime();
}

// Holds the state of the one field being read. ParseXmp sets Current and FieldDepth at the field's
// start tag, gathers text into Direct or Item, and calls Finish at its end tag. Results go
// straight into Meta, which refers to the caller's record and must outlive the collector.
struct Collector {
    TFileMetadata& Meta;
    Field Current = Field::None;
    // Element depth of the open field; it has a meaning only while Current is not None.
    int FieldDepth = 0;
    int ItemDepth = 0;        // depth of the rdf:li being read, 0 outside one
    QString Direct;           // the field's own text (a simple value)
    QString Item, ItemLang;
    QStringList Items;
    QString DefaultItem;      // the x-default entry of a language alternative

    // The reader may deliver one text in several pieces, so they are added up here; whatever goes
    // past the bound is dropped.
    static void Append(QString& to, QStringView text) {
        if (to.size() < kMetaMaxLongText) to += text.left(kMetaMaxLongText - to.size());
    }

    // Stores a single-valued field. ParseXmp also calls it for attributes while another field may
    // be open, so it must leave the collecting state alone.
    void Simple(Field f, const QString& value) {
        switch (f) {
        case Field::Rating: {
            bool ok = false;
            const double r = value.trimmed().toDouble(&ok);
            // The first rating wins. The range is tested before rounding, so 3.5 becomes 4 but 5.2
            // is dropped rather than lowered to 5. A NaN fails both comparisons.
            if (ok && !Meta.Rating && r >= -1.0 && r <= 5.0) Meta.Rating = int(std::lround(r));
            break;
        }
        case Field::DateOriginal:
        case Field::CreateDate:
        case Field::DateCreated: {
            const QDateTime t = ParseXmpDate(value);
            // The capture date wins over the others wherever it stands in the packet.
            if (t.isValid() && (!Meta.Aufnahme.isValid() || f == Field::DateOriginal)) Meta.Aufnahme = t;
            break;
        }
        default:
            break;
        }
    }

    // Stores the gathered field and makes the collector ready for the next one.
    void Finish() {
        auto list = [&](QStringList& to) {
            // An item may be a whole hierarchical path, hence the bound of 1000 * 32 = 32000
            // characters. Items are appended, so a second element of the same field extends the
            // list.
            for (const QString& i : std::as_const(Items))
                if (to.size() < kMetaMaxKeywords && !i.isEmpty() && i.size() <= kMetaMaxTextLength * kMetaMaxLevels)
                    to << i;
        };
        // For a single value the x-default entry goes first, then the first list item, then the
        // element's own text. The last is trimmed because it can hold the line breaks around child
        // elements.
        const QString first = !DefaultItem.isEmpty() ? DefaultItem : !Items.isEmpty() ? Items.first() : Direct.trimmed();
        switch (Current) {
        case Field::Subject: list(Meta.Subject); break;
        case Field::Hierarchical: list(Meta.Hierarchical); break;
        case Field::Title: if (Meta.Title.isEmpty()) Meta.Title = first; break;
        case Field::Description: if (Meta.Description.isEmpty()) Meta.Description = first; break;
        // Ratings and dates written as elements instead of attributes end up here.
        default: Simple(Current, first); break;
        }
        // Without this reset no further field could open, and old items would leak into the next
        // one.
        Current = Field::None;
        Items.clear();
        Direct.clear();
        DefaultItem.clear();
    }
};

} // namespace

// Walks the packet once, with depth counting the open elements, so an element has the same depth
// at its start and end tags. In the layout WriteXmp produces, dc:subject stands at depth 4, its
// rdf:Bag at 5 and each rdf:li at 6. Malformed XML ends the loop; a field still open at that point
// is not stored, as Finish runs at the end tag.
TFileMetadata ParseXmp(QByteArrayView xml) {
    TFileMetadata meta;
    QXmlStreamReader r(xml.toByteArray());
    Collector c{meta};
    int depth = 0;
    while (!r.atEnd()) {
        switch (r.readNext()) {
        case QXmlStreamReader::StartElement: {
            ++depth;
            // Simple values may stand as attributes of any element (rdf:Description).
            for (const QXmlStreamAttribute& a : r.attributes()) {
                // Only single-valued fields are taken from attributes; a title or keyword
                // attribute is passed over.
                const Field f = FieldOf(a.namespaceUri(), a.name());
                if (f == Field::Rating || f == Field::DateOriginal || f == Field::CreateDate || f == Field::DateCreated)
                    c.Simple(f, a.value().toString());
            }
            // A field opens only when none is open, so a known element nested inside another field
            // does not replace it.
            if (c.Current == Field::None) {
                const Field f = FieldOf(r.namespaceUri(), r.name());
                if (f != Field::None) {
                    c.Current = f;
                    c.FieldDepth = depth;
                }
            } else if (c.ItemDepth == 0 && r.namespaceUri() == kRdf && r.name() == u"li") {
                // An rdf:li nested in this one does not start a new item; its text joins the outer
                // item.
                c.ItemDepth = depth;
                c.Item.clear();
                c.ItemLang = r.attributes().value(kXmlNs, QStringLiteral("lang")).toString();
            }
            break;
        }
        // Within an item, text of any depth counts. Outside one, only text directly in the field
        // element does, which leaves out the indentation inside an rdf:Bag.
        case QXmlStreamReader::Characters:
            if (c.ItemDepth)
                Collector::Append(c.Item, r.text());
            else if (c.Current != Field::None && depth == c.FieldDepth)
                Collector::Append(c.Direct, r.text());
            break;
        case QXmlStreamReader::EndElement:
            // The item must be closed before Finish reads Items, and depth may drop only after
            // both comparisons. ItemDepth 0 matches no end tag, since depth is at least 1 here.
            if (c.ItemDepth == depth) {
                c.ItemDepth = 0;
                if (c.ItemLang == u"x-default" && c.DefaultItem.isEmpty()) c.DefaultItem = c.Item;
                if (c.Items.size() < kMetaMaxKeywords) c.Items << c.Item;
            }
            if (c.Current != Field::None && c.FieldDepth == depth) c.Finish();
            --depth;
            break;
        default:
            break;
        }
    }
    // A packet broken off keeps what was read until there.
    return meta;
}

namespace {

// Without the characters XML 1.0 cannot hold (most control characters).
QString XmlText(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        // Works on UTF-16 units; surrogates pass, so characters beyond the 16-bit range stay
        // whole.
        if (u >= 0x20 ? (u != 0xFFFE && u != 0xFFFF) : (u == 0x09 || u == 0x0A || u == 0x0D)) out += ch;
    }
    return out;
}

} // namespace

QByteArray WriteXmp(const TFileMetadata& meta) {
    QByteArray out;
    QXmlStreamWriter w(&out);
    // Indenting can put a line break ahead of the first instruction; the loop near the end removes
    // it.
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(1);
    w.writeProcessingInstruction(QStringLiteral("xpacket"),
                                 QStringLiteral("begin=\"\uFEFF\" id=\"W5M0MpCehiHzreSzNTczkc9d\""));
    w.writeNamespace(QStringLiteral("adobe:ns:meta/"), QStringLiteral("x"));
    w.writeStartElement(QStringLiteral("adobe:ns:meta/"), QStringLiteral("xmpmeta"));
    // Each prefix is declared before its first use, otherwise the writer would make up prefixes of
    // its own.
    w.writeNamespace(kRdf, QStringLiteral("rdf"));
    w.writeStartElement(kRdf, QStringLiteral("RDF"));
    w.writeNamespace(kDc, QStringLiteral("dc"));
    w.writeNamespace(kXmpNs, QStringLiteral("xmp"));
    w.writeNamespace(kLr, QStringLiteral("lr"));
    w.writeNamespace(kExifNs, QStringLiteral("exif"));
    w.writeStartElement(kRdf, QStringLiteral("Description"));
    w.writeAttribute(kRdf, QStringLiteral("about"), QString());
    // Attributes have to be written before the first child element closes the start tag. A rating
    // of 0 is written, an unset one is not.
    if (meta.Rating) w.writeAttribute(kXmpNs, QStringLiteral("Rating"), QString::number(*meta.Rating));
    if (meta.Aufnahme.isValid()) {
        // Written without a zone, so ParseXmp gets back the same wall-clock time.
        const QString t = meta.Aufnahme.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
        w.writeAttribute(kXmpNs, QStringLiteral("CreateDate"), t);
        w.writeAttribute(kExifNs, QStringLiteral("DateTimeOriginal"), t);
    }
    // An empty list writes no element at all. The order of the items is kept.
    auto bag = [&](const QString& ns, const QString& name, const QStringList& items) {
        if (items.isEmpty()) return;
        w.writeStartElement(ns, name);
        w.writeStartElement(kRdf, QStringLiteral("Bag"));
        for (const QString& i : items) w.writeTextElement(kRdf, QStringLiteral("li"), XmlText(i));
        w.writeEndElement();
        w.writeEndElement();
    };
    // The x-default mark is what ParseXmp looks for when it picks the text of a title or
    // description.
    auto alt = [&](const QString& name, const QString& text) {
        if (text.isEmpty()) return;
        w.writeStartElement(kDc, name);
        w.writeStartElement(kRdf, QStringLiteral("Alt"));
        w.writeStartElement(kRdf, QStringLiteral("li"));
        w.writeAttribute(kXmlNs, QStringLiteral("lang"), QStringLiteral("x-default"));
        w.writeCharacters(XmlText(text));
        w.writeEndElement();
        w.writeEndElement();
        w.writeEndElement();
    };
    bag(kDc, QStringLiteral("subject"), meta.Subject);
    bag(kLr, QStringLiteral("hierarchicalSubject"), meta.Hierarchical);
    alt(QStringLiteral("title"), meta.Title);
    alt(QStringLiteral("description"), meta.Description);
    w.writeEndElement(); // Description
    w.writeEndElement(); // RDF
    w.writeEndElement(); // xmpmeta
    w.writeProcessingInstruction(QStringLiteral("xpacket"), QStringLiteral("end=\"w\""));
    // The packet starts at the first byte, as readers that scan for it expect.
    while (out.startsWith('\n')) out.remove(0, 1);
    out += '\n';
    return out;
}

} // namespace orv
