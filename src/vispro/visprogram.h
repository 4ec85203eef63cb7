#pragma once
// Visual programs: a small graph of picture operations. Components (one per
// operation, in the order they were added) have numbered inputs and outputs;
// connections carry a picture from an output of one component to an input of
// another. The model is stored in two text forms:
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
// with one is written empty.
//
// Components are never removed: a component's identifier is its 1-based
// position in the list, and connections refer to components by identifier.
#include "processing/pixelimage.h"

#include <QString>
#include <QStringView>

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

namespace orv {

// Largest number of components a reader accepts. A program of the editor has
// a few dozen; a text of hundreds of thousands (hostile, or no program at
// all) is refused before it takes memory.
inline constexpr int kMaxVisComponents = 1000;
// Largest connection count, and point count of one connection, a reader accepts.
inline constexpr int kMaxVisCount = 10000;

// Bounds of one run. The pictures a run holds are checked before a step
// takes their memory, the work and the time after every step, Cancelled
// before every step; a run that passes one stops at once (Run gives
// kVisRunStopped).
struct TVisRunLimits {
    // Pixels of every picture the run holds at once.
    std::int64_t MaxPixels = kMaxPicturePixels;
    // Pixels the steps copy or produce together: the work of a run, the
    // same on every machine (about 40 steps on the largest picture).
    std::int64_t MaxWork = 40 * kMaxPicturePixels;
    // Time from the run's start.
    std::chrono::steady_clock::duration MaxTime = std::chrono::seconds(60);
    // Asked before every step; true ends the run (the user cancelled it).
    std::function<bool()> Cancelled;
};

// Results of a run.
inline constexpr int kVisRunComplete = 0;   // every component ran
inline constexpr int kVisRunIncomplete = 10; // some did not (state 2)
inline constexpr int kVisRunStopped = 20;    // a limit or a cancel ended the run

// One row of the kind table: code (stored as "Typ"), caption, port counts.
struct TVisKind {
    int Typ;
    const char* Caption;
    int Inputs;
    int Outputs;
};

// Kind codes.
enum TVisKindCode : int {
    kVisStart = 1,
    kVisEnde = 2,
    kVisBildLaden = 3,
    kVisBildSpeichern = 4,
    kVisOrangeFilter = 5,
    kVisZweiKopien = 6,
    kVisAddieren = 7,
    kVisUebereinander = 8,
    kVisObenVergroessern = 9,
    kVisUntenVergroessern = 10,
    kVisLinksVergroessern = 11,
    kVisRechtsVergroessern = 12,
    kVisEinfacherRahmen = 13,
    kVisSaettigungPlus25 = 14,
    kVisSaettigungMinus75 = 19,
};

// Every kind, in code order.
const std::vector<TVisKind>& VisKinds();
// The row of a kind code; null for a code in no row (0, negative, unknown).
const TVisKind* FindVisKind(int typ);

// Whole number in the text: an optional "-" and 1 or more decimal digits,
// within 32 bits. Blanks around it are allowed. False for anything else.
bool ParseVisNumber(QStringView text, int& value);

// A component without its editor control.
class TORVInVisibleVisKomp {
public:
    // Sets the kind, caption and port counts from the kind table, every input
    // and output to -1, and ready exactly when there are no inputs. Takes
    // effect only while the kind is 0; later calls are ignored. A code in no
    // row keeps both counts 0 and the caption empty (the code is kept).
    void SetKind(int typ);
    int Kind() const { return typ_; }
    const QString& Caption() const { return caption_; }
    int InputCount() const { return static_cast<int>(inputs_.size()); }
    int OutputCount() const { return static_cast<int>(outputs_.size()); }

    // Stores the slot number at the input (ignored unless 0 <= index < input
    // count); ready when no input holds -1.
    void SetInput(int index, int slot);
    // The slot at the input or output; -1 for an index out of range.
    int GetInput(int index) const;
    int GetOutput(int index) const;
    void SetOutput(int index, int slot);

    // Back to the state before a run: state 0, inputs -1, not executed,
    // ready only without inputs.
    void ResetForRun();

    int Identifier = 0;
    int Left = 0, Top = 0; // position of its control in the editor
    bool Ready = false;
    bool Executed = false;
    int State() const { return state_; }
    void SetState(int state) { state_ = state < 0 ? 0 : (state > 2 ? 2 : state); }

private:
    int typ_ = 0;
    QString caption_;
    std::vector<int> inputs_, outputs_;
    int state_ = 0;
};

struct TVisPoint {
    int X = 0, Y = 0;
    friend bool operator==(const TVisPoint&, const TVisPoint&) = default;
};

struct TVisConnection {
    int StartKompId = 0;
    int StartOutputId = 0;
    int EndKompId = 0;
    int EndInputId = 0;
    std::vector<TVisPoint> Points; // the polyline in the editor; its size is PCOUNT
    friend bool operator==(const TVisConnection&, const TVisConnection&) = default;
};

// A picture passed between components during a run; its number is its
// 1-based position in the program's slot list.
struct TVisImageSlot {
    TPixelImage Image;
    bool InUse = false;
};

// A visual program without an editor surface: read from either form, written
// to either form, and run on a picture (running: visrun.cpp).
class TORVInvisibleVisPro {
public:
    TORVInvisibleVisPro();
    ~TORVInvisibleVisPro();
    TORVInvisibleVisPro(const TORVInvisibleVisPro&) = delete;
    TORVInvisibleVisPro& operator=(const TORVInvisibleVisPro&) = delete;

    QString Name;          // VISPRONAME
    QString TestImagePfad; // TESTIMAGEPFAD; may be empty
    int TestImageId = 0;   // TESTIMAGEID: archive id (> 0), -1 for a file, 0 none
    QString FilePath;      // the .vis file last read or written; empty otherwise
    int DatabaseId = -1;   // VISPRO.ID it was stored under; -1 when none

    // Appends the component; its identifier is the new component count.
    int AddComponent(const TORVInVisibleVisKomp& component);
    std::vector<TORVInVisibleVisKomp>& Components() { return components_; }
    const std::vector<TORVInVisibleVisKomp>& Components() const { return components_; }
    std::vector<TVisConnection> Connections;

    // Why the last read gave false, in German for the user; empty after a
    // read that succeeded.
    const QString& LoadError() const { return loadError_; }

    // The program text. Sets Name to name and clears FilePath. False (text
    // empty, nothing changed) when the name holds a line break.
    bool SaveToText(const QString& name, QString& text);
    // Appends the components and connections of a program text and takes
    // name, test path and id from its main section. Sections without the
    // expected number of lines are skipped. False when reading stopped
    // early (an unclosed section header, a point count that is no number or
    // above kMaxVisCount, more than kMaxVisComponents components or
    // kMaxVisCount connections in all); what was read until then stays.
    bool LoadFromText(QStringView text);

    // The .vis form. Writing sets Name to the file's name without folder and
    // extension, replaces the whole file, sets FilePath and DatabaseId -1.
    // False when nothing could be written (name with a line break, folder
    // not writable). Reading: missing numbers read as 0, missing texts as
    // empty; false when the file cannot be read or a count is above its
    // limit (what was read until then stays).
    bool SaveToIniFile(const QString& path);
    bool LoadFromIniFile(const QString& path);
    // The two halves of the .vis form on text, for the file operations above
    // and for checks without a file.
    bool SaveToIniText(QString& text) const;
    bool LoadFromIniText(QStringView text);

    // ---- running ------------------------------------------------------------
    // The picture a run starts from (copied; the working image becomes a copy
    // too); id and path are kept as the test image's.
    void SetSourceImage(const Bitmap24& picture, int id, const QString& path);
    // The working image: after a run the picture that reached "Ende", or the
    // unchanged source when "Ende" did not run.
    void GetResultImage(Bitmap24& picture, int& id, QString& path) const;
    const Bitmap24& WorkingImage() const { return working_; }
    // Runs the graph: passes over the components in list order, each ready
    // component executed once and its outputs delivered at once; the passes
    // stop after one that executed nothing, so a cycle never runs.
    // kVisRunComplete when every component ran, kVisRunIncomplete otherwise
    // (those that did not run get state 2). kVisRunStopped when a limit or a
    // cancel ended the run: the working image is the unchanged source then,
    // so no half-done picture is ever taken for the result, and
    // RunStopReason says why in German.
    int Run(const TVisRunLimits& limits = {});
    const QString& RunStopReason() const { return stopReason_; }

private:
    // The budget of the run in progress: false (with the reason kept) when
    // it is spent or the run was cancelled.
    bool WithinLimits();
    bool RoomFor(std::int64_t addedPixels);
    bool Execute(TORVInVisibleVisKomp& k);
    bool Fetch(int slot, TPixelImage& work);
    void StoreBack(TORVInVisibleVisKomp& k, TPixelImage& work);
    bool AddSlot(const Bitmap24& picture, int& number);

    std::vector<TORVInVisibleVisKomp> components_;
    Bitmap24 source_, working_;
    std::vector<TVisImageSlot> slots_;
    std::int64_t slotPixels_ = 0;
    QString loadError_;
    // The run in progress.
    const TVisRunLimits* limits_ = nullptr;
    std::chrono::steady_clock::time_point started_;
    std::int64_t work_ = 0;
    int steps_ = 0;
    QString stopReason_;
};

} // namespace orv
