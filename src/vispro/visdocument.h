#pragma once
// A visual program as a document: components (one per operation, in the
// order they were added) with numbered inputs and outputs, connections that
// carry a picture from an output of one component to an input of another,
// the positions the editor shows them at, and the program's name and test
// image. What a run computes is kept apart (TVisRun, visrun.h), so the editor
// changes the document while the last run's results stay readable.
//
// Stored forms:
//
//   program text   the form kept in the archive (VISPRO.PROGRAMM) and copied
//                  verbatim into backups. Every line ends with LF CR.
//                      [MAIN] VISPRONAME= TESTIMAGEPFAD= TESTIMAGEID=
//                             VISKOMPCOUNT= CONNECTIONCOUNT=
//                      [Komp<i>] Left= Top= Typ=
//                      [CONN<j>] ENDINPUTID= ENDKOMPID= STARTOUTPUTID=
//                                STARTKOMPID= PCOUNT= PKTX<k>= PKTY<k>=
//                  Values are taken by line position. Only a "[" at the start
//                  of a line opens a section, so names and paths may hold
//                  brackets.
//   .vis file      the same keys in INI form with CR LF line ends; sections
//                  and keys compared without regard to case.
//
// Writing and reading again gives the same bytes in both forms. Neither
// reader trusts its input: numbers are an optional minus and decimal digits
// within 32 bits (anything else is "not a number"), negative counts read as
// 0, and more than kMaxVisComponents components or kMaxVisCount connections
// or points of one connection stop reading with failure and a German reason
// (LoadError). A name with a line break cannot be written; a test image path
// with one is written empty. Connections are kept as read, also those that
// name no component or port (a run passes over them).
//
// A component's identifier is its 1-based position in the list, which is
// how both forms refer to it. Removing a component therefore renumbers the
// ones after it and the connections that refer to them.
#include "viskinds.h"

#include <QString>
#include <QStringView>

#include <functional>
#include <vector>

namespace orv {

// Largest number of components a reader accepts. A program of the editor has
// a few dozen; a text of hundreds of thousands (hostile, or no program at
// all) is refused before it takes memory.
inline constexpr int kMaxVisComponents = 1000;
// Largest connection count, and point count of one connection, a reader accepts.
inline constexpr int kMaxVisCount = 10000;

// Whole number in the text: an optional "-" and 1 or more decimal digits,
// within 32 bits. Blanks around it are allowed. False for anything else.
bool ParseVisNumber(QStringView text, int& value);

// A component of the document: its kind and where its control stands.
class TORVInVisibleVisKomp {
public:
    // Sets the kind, caption and port counts from the kind table. Takes
    // effect only while the kind is 0; later calls are ignored. A code in no
    // row keeps both counts 0 and the caption empty (the code is kept).
    void SetKind(int typ);
    int Kind() const { return typ_; }
    const QString& Caption() const { return caption_; }
    int InputCount() const { return inputs_; }
    int OutputCount() const { return outputs_; }

    int Identifier = 0;
    int Left = 0, Top = 0; // position of its control in the editor

private:
    int typ_ = 0;
    QString caption_;
    int inputs_ = 0, outputs_ = 0;
};

struct TVisPoint {
    int X = 0, Y = 0;
    friend bool operator==(const TVisPoint&, const TVisPoint&) = default;
};

struct TVisConnection {
    int StartKompId = 0;
    int StartOutputId = 0; // 0-based
    int EndKompId = 0;
    int EndInputId = 0;    // 0-based
    // The polyline in the editor, its size is PCOUNT: the first point at the
    // output it leaves, the last at the input it reaches.
    std::vector<TVisPoint> Points;
    friend bool operator==(const TVisConnection&, const TVisConnection&) = default;
};

class TVisDocument {
public:
    TVisDocument();
    ~TVisDocument();
    // A copy holds the same program and has no change listener (a run on a
    // worker takes one).
    TVisDocument(const TVisDocument& other);
    TVisDocument& operator=(const TVisDocument& other);

    // ---- change notification ---------------------------------------------
    // Called after every change of the document (structure, positions, name,
    // test image, file path, database id, a read); setting a value it
    // already has is no change. One listener; an empty function removes it.
    void SetChangeListener(std::function<void()> listener);
    // True after a change since the program was created, read or marked
    // saved; SaveToIniFile marks it saved, a store in the archive calls
    // MarkSaved itself.
    bool Modified() const { return modified_; }
    void MarkSaved() { modified_ = false; }

    // ---- identity --------------------------------------------------------
    const QString& Name() const { return name_; }       // VISPRONAME
    void SetName(const QString& name);
    const QString& TestImagePfad() const { return testPfad_; } // TESTIMAGEPFAD; may be empty
    // TESTIMAGEID: archive id (> 0), -1 for a file, 0 none.
    int TestImageId() const { return testId_; }
    void SetTestImage(int id, const QString& path);
    const QString& FilePath() const { return filePath_; } // the .vis file last read or written; empty otherwise
    int DatabaseId() const { return databaseId_; }        // VISPRO.ID it is stored under; -1 when none
    void SetDatabaseId(int id);

    // ---- structure -------------------------------------------------------
    const std::vector<TORVInVisibleVisKomp>& Components() const { return components_; }
    // The component of that identifier; null when there is none.
    const TORVInVisibleVisKomp* Component(int id) const;
    const std::vector<TVisConnection>& Connections() const { return connections_; }

    // Appends a component of that kind at that position; its identifier
    // (the new component count).
    int AddComponent(int kind, int left, int top);
    // Appends the component as it is (kind, position); its identifier.
    int AddComponent(const TORVInVisibleVisKomp& component);
    // Joins output `output` of component `from` to input `input` of
    // component `to` with a two-point line (where the drag left the output,
    // where it ended on the input). False, and nothing changed, unless both
    // components exist and have those ports. A component may feed itself;
    // several connections may leave one output or reach one input.
    bool Connect(int from, int output, int to, int input, TVisPoint start, TVisPoint end);
    // Appends a connection exactly as a stored program holds it, unchecked.
    void AddStoredConnection(TVisConnection connection);
    // Puts the control of the component at (left, top) and moves the ends of
    // its connections by the same displacement: the first point of each one
    // leaving it, the last point of each one reaching it. Inner points stay;
    // a connection of fewer than two points has no ends to move. False for
    // an identifier of no component.
    bool Move(int id, int left, int top);
    // Removes the component and every connection leaving or reaching it; the
    // components after it move up one identifier, and so do the connections'
    // references to them. False for an identifier of no component.
    bool RemoveComponent(int id);
    // Removes the connection at that 0-based position. False out of range.
    bool RemoveConnection(int index);
    // Empties the program: no components, no connections, no name, no test
    // image, no file, no database id.
    void Clear();

    // ---- stored forms ----------------------------------------------------
    // Why the last read gave false, in German for the user; empty after a
    // read that succeeded.
    const QString& LoadError() const { return loadError_; }

    // The program text. Sets the name and clears the file path. False (text
    // empty, nothing changed) when the name holds a line break.
    bool SaveToText(const QString& name, QString& text);
    // Appends the components and connections of a program text and takes
    // name, test path and id from its main section. Sections without the
    // expected number of lines are skipped. False when reading stopped
    // early (an unclosed section header, a point count that is no number or
    // above kMaxVisCount, more than kMaxVisComponents components or
    // kMaxVisCount connections in all); what was read until then stays.
    bool LoadFromText(QStringView text);

    // The .vis form. Writing sets the name to the file's name without folder
    // and extension, replaces the whole file, sets the file path and the
    // database id -1. False when nothing could be written (name with a line
    // break, folder not writable). Reading sets the file path and database
    // id -1 as well; missing numbers read as 0, missing texts as empty;
    // false when the file cannot be read or a count is above its limit
    // (what was read until then stays).
    bool SaveToIniFile(const QString& path);
    bool LoadFromIniFile(const QString& path);
    // The two halves of the .vis form on text, for the file operations above
    // and for checks without a file.
    bool SaveToIniText(QString& text) const;
    bool LoadFromIniText(QStringView text);

private:
    void Changed();
    // After a read: one notification, and the program counts as unchanged.
    void Loaded();
    bool ReadText(QStringView text);
    bool ReadIniText(QStringView text);
    void AppendRead(TORVInVisibleVisKomp k);

    struct Listener {
        std::function<void()> Call;
        Listener() = default;
        Listener(const Listener&) {}
        Listener& operator=(const Listener&) { return *this; }
    };

    QString name_, testPfad_, filePath_;
    int testId_ = 0;
    int databaseId_ = -1;
    std::vector<TORVInVisibleVisKomp> components_;
    std::vector<TVisConnection> connections_;
    QString loadError_;
    bool modified_ = false;
    Listener listener_;
};

} // namespace orv
