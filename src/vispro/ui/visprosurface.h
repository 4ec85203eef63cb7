#pragma once
// TOrvVispro: the drawing surface of one program in the editor. It paints
// the connections and the component controls (120 x 40, coloured by their
// state after the last run, ports as squares), where the geometry unit
// (visgeometry.h) puts them and hits them, and turns the mouse into
// edits of its program:
//   press on a body      selects the component and starts moving it
//   press on an output   starts a connection; releasing on an input of any
//                        component (the last created one where controls
//                        overlap, itself included) adds it
//   press on an input    nothing
//   press elsewhere      selects the connection under the mouse, if any
//   Del                  removes the selected component with its
//                        connections, or the selected connection
// Every change of the program is announced by Changed.
#include "vispro/visgeometry.h"
#include "vispro/visprogram.h"

#include <QPoint>
#include <QRect>
#include <QWidget>

#include <memory>

namespace orv {

class TOrvVispro : public QWidget {
    Q_OBJECT
public:
    explicit TOrvVispro(QWidget* parent = nullptr);
    ~TOrvVispro() override;

    TORVInvisibleVisPro& Program() { return *program_; }
    const TORVInvisibleVisPro& Program() const { return *program_; }
    // Replaces the program (a new or a loaded one) and repaints.
    void SetProgram(std::unique_ptr<TORVInvisibleVisPro> program);

    // Appends a component of the kind with its control's top-left at at; its
    // identifier.
    int AddKind(int typ, QPoint at);
    // Moves the component's control, and the ends of its lines, by delta.
    void MoveComponent(int id, QPoint delta);
    // Removes the component with its lines, or the line; clears the selection.
    void RemoveComponent(int id);
    void RemoveConnection(int index);

    // The selection: a component (> 0) or a connection (>= 0); -1/0 none.
    int SelectedComponent() const { return selectedKomp_; }
    int SelectedConnection() const { return selectedConn_; }
    // Ends a move or connection drag in progress without an edit.
    void CancelDrag();
    // Grows the surface so that it holds every control and at least minimum.
    void FitSize(QSize minimum);

signals:
    void Changed();

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void PaintKomp(QPainter& p, const TORVInVisibleVisKomp& k) const;
    void Select(int komp, int conn);

    std::unique_ptr<TORVInvisibleVisPro> program_;
    int selectedKomp_ = 0;
    int selectedConn_ = -1;
    // The drag in progress: moving a component (grab point inside it), or a
    // connection from an output of a component to the mouse.
    enum class Drag { None, Move, Connect } drag_ = Drag::None;
    int dragKomp_ = 0;
    int dragOutput_ = -1;
    QPoint grab_, dragStart_, mouse_;
};

} // namespace orv
